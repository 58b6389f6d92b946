#pragma once

// Sound effects and the music's playback: the one interface `Sounds` behind the global
// `Sounds::instance()`, the gate that keeps rapid repeats of an effect from piling up,
// the silent stand-in (which records what it was asked to play) and `SoloudSounds`,
// which plays through the audio engine.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "audio/audio_engine.hpp"
#include "platform/async.hpp"

namespace quillet {

enum class Sfx { tick, untick, shuffle, swipe, wordEnd, checkSuccess, checkMiss, finish };

// Each effect's asset file, in the order the effects are loaded.
inline constexpr std::array<std::pair<Sfx, std::string_view>, 8> kSfxAssets{{
    {Sfx::tick, "sounds/tick.wav"},
    {Sfx::untick, "sounds/untick.wav"},
    {Sfx::shuffle, "sounds/shuffle.wav"},
    {Sfx::swipe, "sounds/swipe.wav"},
    {Sfx::wordEnd, "sounds/word_end.wav"},
    {Sfx::checkSuccess, "sounds/check_success.wav"},
    {Sfx::checkMiss, "sounds/check_miss.wav"},
    {Sfx::finish, "sounds/finish.wav"},
}};

// The music player's commands.
struct PlayTrack {
  std::string file;                 // the track's file name in the playlist
  std::vector<std::uint8_t> bytes;  // the whole track (an MP3 file)
};
struct StopMusic {};
using MusicCommand = std::variant<PlayTrack, StopMusic>;

// Drops an effect asked for again too soon after the last one of its slot, and lets a
// check result silence a word-finished sound that is still sounding. Time comes from a
// monotonic clock, so a clock stepping back cannot mute the effects.
class EffectGate {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit EffectGate(Clock clock = &std::chrono::steady_clock::now);

  // True when the effect may play now.
  bool allow(Sfx effect);
  // Whether the last effect asked for replaces a pending wordEnd.
  bool replaces() const { return replaces_; }

  static std::chrono::milliseconds gapOf(Sfx effect);

 private:
  Clock clock_;
  std::map<int, std::chrono::steady_clock::time_point> last_;  // slot → time let through
  std::optional<Sfx> sharedOwner_;
  bool replaces_ = false;
};

class Sounds {
 public:
  virtual ~Sounds() = default;
  // Prepares the implementation; never fails to its caller.
  virtual Task<void> init() = 0;
  virtual bool effectsOn() const = 0;
  virtual void setEffectsOn(bool on) = 0;
  virtual void setMusicOn(bool on) = 0;
  // Asks for one effect; returns at once.
  virtual void effect(Sfx effect) = 0;
  virtual Task<void> music(MusicCommand command) = 0;

  // The global sounds; its first read makes a SilentSounds. Start-up replaces it.
  static std::shared_ptr<Sounds>& instance();
};

// Plays nothing and records what it was asked to play.
class SilentSounds : public Sounds {
 public:
  explicit SilentSounds(EffectGate::Clock clock = &std::chrono::steady_clock::now)
      : gate_(std::move(clock)) {}
  Task<void> init() override;
  bool effectsOn() const override { return effectsOn_; }
  void setEffectsOn(bool on) override { effectsOn_ = on; }
  void setMusicOn(bool) override {}
  void effect(Sfx effect) override;
  Task<void> music(MusicCommand command) override;

  const std::vector<Sfx>& played() const { return played_; }
  const std::vector<MusicCommand>& commands() const { return commands_; }

 private:
  bool effectsOn_ = true;
  std::vector<Sfx> played_;
  std::vector<MusicCommand> commands_;
  EffectGate gate_;
};

// Plays through the audio engine: effects at 0.35, music tracks at 0.5.
class SoloudSounds : public Sounds {
 public:
  static constexpr double kEffectVolume = 0.35;
  static constexpr double kMusicVolume = 0.5;

  explicit SoloudSounds(std::shared_ptr<AudioEngine> engine,
                        EffectGate::Clock clock = &std::chrono::steady_clock::now);
  // Loads every effect; on a failure prints "Sound is off: …" once and stays silent.
  Task<void> init() override;
  bool effectsOn() const override { return effectsOn_; }
  void setEffectsOn(bool on) override { effectsOn_ = on; }
  void setMusicOn(bool on) override;
  void effect(Sfx effect) override;
  Task<void> music(MusicCommand command) override;

  bool ready() const { return ready_; }
  bool musicOn() const { return musicOn_; }

 private:
  Task<void> stopTrack();

  std::shared_ptr<AudioEngine> engine_;
  bool effectsOn_ = true;
  bool musicOn_ = false;
  bool ready_ = false;
  std::map<Sfx, AudioEngine::Source> sources_;
  EffectGate gate_;
  std::optional<AudioEngine::Voice> wordEndVoice_;
  std::optional<AudioEngine::Source> trackSource_;
  std::optional<AudioEngine::Voice> trackVoice_;
  Lifetime lifetime_;
};

}  // namespace quillet
