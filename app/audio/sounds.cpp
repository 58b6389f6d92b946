/*
 * Effect requests pass through an EffectGate, which remembers per slot when it last let one
 * through; replaces() must be read right after allow(), because the next allow() overwrites it.
 * SilentSounds records what gets through, while SoloudSounds plays it from the sources that init()
 * loaded and ignores effects and music until init() has succeeded. Music runs as coroutines that
 * stop the old track, load the new one and play it, checking their state again after waits because
 * other calls may have run meanwhile.
 */
#include "audio/sounds.hpp"

#include <cstdio>

#include "platform/assets.hpp"

namespace quillet {

namespace {

// The enum's values start at 0, so -1 cannot collide with the slot of an effect that has its own.
constexpr int kSharedSlot = -1;

bool shared(Sfx effect) {
  return effect == Sfx::wordEnd || effect == Sfx::checkSuccess || effect == Sfx::checkMiss;
}

// Awaits `task` and swallows its failure: an engine error only means a sound is not heard.
Task<void> quietly(Task<void> task) {
  try {
    co_await task;
  } catch (const std::exception&) {
  }
}

}  // namespace

// ---- EffectGate ----

EffectGate::EffectGate(Clock clock) : clock_(std::move(clock)) {}

std::chrono::milliseconds EffectGate::gapOf(Sfx effect) {
  using std::chrono::milliseconds;
  switch (effect) {
    case Sfx::tick:
    case Sfx::untick:
      return milliseconds(40);
    case Sfx::swipe:
      return milliseconds(90);
    default:
      return milliseconds(120);
  }
}

// A dropped request leaves the slot's time alone, so steady repeats cannot block an effect for
// good: with ticks at 0, 30 and 45 ms and a gap of 40, the second is dropped and the third passes.
// In the shared slot, wordEnd at 0 and checkSuccess at 50 is too soon for the gap of 120, but
// passes as a replacement; checkMiss at 100 is then dropped, since checkSuccess now owns the slot.
bool EffectGate::allow(Sfx effect) {
  const auto now = clock_();
  const bool isShared = shared(effect);
  const int slot = isShared ? kSharedSlot : static_cast<int>(effect);
  auto last = last_.find(slot);
  const bool tooSoon = last != last_.end() && now - last->second < gapOf(effect);
  replaces_ = isShared && tooSoon && effect != Sfx::wordEnd && sharedOwner_ == Sfx::wordEnd;
  if (tooSoon && !replaces_) return false;
  last_[slot] = now;
  if (isShared) sharedOwner_ = effect;
  return true;
}

// ---- Sounds ----

std::shared_ptr<Sounds>& Sounds::instance() {
  static std::shared_ptr<Sounds> sounds = std::make_shared<SilentSounds>();
  return sounds;
}

// ---- SilentSounds ----

Task<void> SilentSounds::init() {
  co_return;
}

void SilentSounds::effect(Sfx effect) {
  if (!effectsOn_ || !gate_.allow(effect)) return;
  if (gate_.replaces()) {
    for (auto it = played_.rbegin(); it != played_.rend(); ++it) {
      if (*it == Sfx::wordEnd) {
        // A reverse iterator's base() points one element past it, so it is advanced first to make
        // base() land on the wordEnd itself.
        played_.erase(std::next(it).base());
        break;
      }
    }
  }
  played_.push_back(effect);
}

Task<void> SilentSounds::music(MusicCommand command) {
  commands_.push_back(std::move(command));
  co_return;
}

// ---- SoloudSounds ----

SoloudSounds::SoloudSounds(std::shared_ptr<AudioEngine> engine, EffectGate::Clock clock)
    : engine_(std::move(engine)), gate_(std::move(clock)) {}

// The local copy of the engine outlives this object if it is destroyed during a wait, and the
// token is checked before members are touched again. One effect that fails to load leaves ready_
// false, which turns music off too.
Task<void> SoloudSounds::init() {
  auto alive = lifetime_.token();
  auto engine = engine_;
  try {
    if (!engine->initialised()) co_await engine->initialise();
    for (const auto& [effect, path] : kSfxAssets) {
      AudioEngine::Source source = co_await engine->loadAsset(assets::path(path));
      if (!alive) co_return;
      sources_[effect] = source;
    }
    if (alive) ready_ = true;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "Sound is off: %s\n", failure.what());
  }
}

void SoloudSounds::effect(Sfx effect) {
  if (!ready_ || !effectsOn_) return;
  if (!gate_.allow(effect)) return;
  auto source = sources_.find(effect);
  if (source == sources_.end()) return;
  try {
    if (gate_.replaces() && wordEndVoice_) quietly(engine_->stop(*wordEndVoice_)).detach();
    AudioEngine::Voice voice = engine_->play(source->second, kEffectVolume);
    wordEndVoice_ = effect == Sfx::wordEnd ? std::optional(voice) : std::nullopt;
  } catch (const std::exception&) {
    // Not heard; nothing else to do.
  }
}

void SoloudSounds::setMusicOn(bool on) {
  musicOn_ = on;
  if (!on) quietly(stopTrack()).detach();
}

Task<void> SoloudSounds::stopTrack() {
  // Cleared before waiting, so that two overlapping stops never stop or release twice.
  auto voice = std::exchange(trackVoice_, std::nullopt);
  auto source = std::exchange(trackSource_, std::nullopt);
  auto engine = engine_;
  if (voice) co_await engine->stop(*voice);
  if (source) co_await engine->release(*source);
}

Task<void> SoloudSounds::music(MusicCommand command) {
  if (!ready_) co_return;
  auto alive = lifetime_.token();
  auto engine = engine_;
  try {
    co_await stopTrack();
    if (!alive) co_return;
    auto* track = std::get_if<PlayTrack>(&command);
    if (!track || !musicOn_) co_return;
    AudioEngine::Source source = co_await engine->loadBytes(track->file, std::move(track->bytes));
    if (!alive) co_return;
    // Music may have been turned off, or another track started, while the track loaded.
    if (trackSource_ || trackVoice_) co_await stopTrack();
    if (!alive) co_return;
    if (!musicOn_) {
      co_await engine->release(source);
      co_return;
    }
    // Stored before play(), so that if play() throws, the next stopTrack() still releases the
    // source.
    trackSource_ = source;
    trackVoice_ = engine->play(source, kMusicVolume);
  } catch (const std::exception&) {
    // The track is not heard; the music player moves on at its time.
  }
}

}  // namespace quillet
