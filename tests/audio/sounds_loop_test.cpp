#include "audio/sounds.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/assets.hpp"
#include "platform/files.hpp"
#include "support/loop_support.hpp"

using namespace quillet;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::runLoopUntil;

namespace {

// The process's own clocks, moved by the tests: time passes on every clock at once without
// waiting, and the wall clock can be stepped on its own, as an NTP correction or the user
// does. Both offsets are 0 until a test moves them.
struct ProcessClocks {
  static inline std::atomic<std::int64_t> passedNs{0};  // on every clock; never taken back
  static inline std::atomic<std::int64_t> wallStepNs{0};

  static void pass(std::chrono::nanoseconds d) { passedNs += d.count(); }
  static void stepWall(std::chrono::nanoseconds d) { wallStepNs += d.count(); }
};

}  // namespace

// clock_gettime as the C library has it, moved by ProcessClocks' offsets. Defined in the
// program, it answers every caller of the process: std::chrono's clocks, GLib's loop.
extern "C" int clock_gettime(clockid_t id, struct timespec* time) noexcept {
  using Real = int (*)(clockid_t, struct timespec*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
  const int result = real(id, time);
  if (result != 0) return result;
  std::int64_t offset = 0;
  switch (id) {
    case CLOCK_REALTIME:
    case CLOCK_REALTIME_COARSE:
    case CLOCK_TAI:
      offset = ProcessClocks::passedNs + ProcessClocks::wallStepNs;
      break;
    case CLOCK_MONOTONIC:
    case CLOCK_MONOTONIC_COARSE:
    case CLOCK_MONOTONIC_RAW:
    case CLOCK_BOOTTIME:
      offset = ProcessClocks::passedNs;
      break;
    default:
      return result;
  }
  constexpr std::int64_t second = 1'000'000'000;
  std::int64_t seconds = time->tv_sec + offset / second;
  std::int64_t ns = time->tv_nsec + offset % second;
  if (ns >= second) {
    ns -= second;
    ++seconds;
  } else if (ns < 0) {
    ns += second;
    --seconds;
  }
  time->tv_sec = seconds;
  time->tv_nsec = ns;
  return result;
}

namespace {

// A clock that the test moves by hand.
struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  EffectGate::Clock fn() {
    return [this] { return now; };
  }
  void advance(std::chrono::milliseconds ms) { now += ms; }
};

TEST(EffectGateTest, GapsAndReplacementsFollowTheRules) {
  struct Step {
    std::chrono::milliseconds after;  // since the step before
    Sfx effect;
    bool allowed;
    bool replaces;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"ticks 39 ms apart", {{0ms, Sfx::tick, true, false}, {39ms, Sfx::tick, false, false}}},
      {"ticks 40 ms apart", {{0ms, Sfx::tick, true, false}, {40ms, Sfx::tick, true, false}}},
      {"tick and untick have their own slots",
       {{0ms, Sfx::tick, true, false}, {1ms, Sfx::untick, true, false}}},
      {"swipes 89 ms apart", {{0ms, Sfx::swipe, true, false}, {89ms, Sfx::swipe, false, false}}},
      {"swipes 90 ms apart", {{0ms, Sfx::swipe, true, false}, {90ms, Sfx::swipe, true, false}}},
      {"a check replaces a word end",
       {{0ms, Sfx::wordEnd, true, false}, {50ms, Sfx::checkMiss, true, true}}},
      {"a word end after a check is dropped",
       {{0ms, Sfx::checkSuccess, true, false}, {100ms, Sfx::wordEnd, false, false}}},
      {"a check after a check is dropped",
       {{0ms, Sfx::checkSuccess, true, false}, {100ms, Sfx::checkMiss, false, false}}},
      {"a second word end is dropped",
       {{0ms, Sfx::wordEnd, true, false}, {119ms, Sfx::wordEnd, false, false}}},
      {"a replacing check resets the shared slot",
       {{0ms, Sfx::wordEnd, true, false},
        {60ms, Sfx::checkSuccess, true, true},
        {100ms, Sfx::checkMiss, false, false}}},
      {"120 ms is not too soon",
       {{0ms, Sfx::finish, true, false}, {120ms, Sfx::finish, true, false}}},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    EffectGate gate(clock.fn());
    for (const auto& step : c.steps) {
      clock.advance(step.after);
      EXPECT_EQ(gate.allow(step.effect), step.allowed) << c.name;
      EXPECT_EQ(gate.replaces(), step.replaces) << c.name;
    }
  }
}

TEST(EffectGateTest, AWallClockSteppingBackCannotMuteTheEffects) {
  // Between two ticks 45 ms pass and the process's wall clock steps an hour back. The gate
  // reads the monotonic clock, and lets the second tick through; a gate on the wall clock
  // would find it an hour too soon.
  const EffectGate::Clock wallClock = [] {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::system_clock::now().time_since_epoch()));
  };
  struct Case {
    const char* name;
    std::optional<EffectGate::Clock> clock;  // none: the gate's own
    bool secondTick;
  };
  for (const Case& c : {Case{"the gate's own clock", std::nullopt, true},
                        Case{"a gate on the wall clock", wallClock, false}}) {
    EffectGate gate = c.clock ? EffectGate(*c.clock) : EffectGate();
    EXPECT_TRUE(gate.allow(Sfx::tick)) << c.name;
    const auto wallBefore = std::chrono::system_clock::now();
    const auto steadyBefore = std::chrono::steady_clock::now();
    ProcessClocks::pass(45ms);
    ProcessClocks::stepWall(-1h);
    EXPECT_LT(std::chrono::system_clock::now(), wallBefore - 59min) << c.name;
    EXPECT_GE(std::chrono::steady_clock::now() - steadyBefore, 45ms) << c.name;
    EXPECT_EQ(gate.allow(Sfx::tick), c.secondTick) << c.name;
    ProcessClocks::stepWall(1h);
  }
}

TEST(SilentSoundsTest, RecordsWhatWouldPlay) {
  FakeClock clock;
  SilentSounds sounds(clock.fn());
  sounds.effect(Sfx::wordEnd);
  clock.advance(50ms);
  sounds.effect(Sfx::checkMiss);
  EXPECT_EQ(sounds.played(), std::vector<Sfx>{Sfx::checkMiss});

  // Off: nothing is recorded and the gate is not consulted.
  sounds.setEffectsOn(false);
  clock.advance(200ms);
  sounds.effect(Sfx::tick);
  sounds.setEffectsOn(true);
  sounds.effect(Sfx::tick);
  EXPECT_EQ(sounds.played(), (std::vector<Sfx>{Sfx::checkMiss, Sfx::tick}));

  awaitTask(sounds.music(StopMusic{}));
  EXPECT_EQ(sounds.commands().size(), 1u);
}

// An engine that records what it is asked.
class FakeEngine : public AudioEngine {
 public:
  bool failInit = false;
  std::vector<std::string> loaded;
  std::vector<std::pair<Source, double>> plays;
  std::vector<Voice> stopped;
  std::vector<Source> released;
  bool ready = false;

  bool initialised() const override { return ready; }
  Task<void> initialise() override {
    co_await delay(1ms);
    if (failInit) throw std::runtime_error("no audio output device");
    ready = true;
  }
  Task<Source> loadAsset(std::filesystem::path path) override {
    loaded.push_back(path.filename().string());
    co_return static_cast<Source>(loaded.size());
  }
  Task<Source> loadBytes(std::string name, std::vector<std::uint8_t>) override {
    loaded.push_back(name);
    co_return static_cast<Source>(100 + loaded.size());
  }
  Voice play(Source source, double volume) override {
    plays.emplace_back(source, volume);
    return static_cast<Voice>(1000 + plays.size());
  }
  Task<void> stop(Voice voice) override {
    stopped.push_back(voice);
    co_return;
  }
  Task<void> release(Source source) override {
    released.push_back(source);
    co_return;
  }
  std::size_t activeVoices() override { return plays.size() - stopped.size(); }
};

TEST(SoloudSoundsTest, AFailedStartPrintsOneLineAndStaysSilent) {
  auto engine = std::make_shared<FakeEngine>();
  engine->failInit = true;
  SoloudSounds sounds(engine);
  testing::internal::CaptureStderr();
  awaitTask(sounds.init());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Sound is off: no audio output device\n");
  EXPECT_FALSE(sounds.ready());
  sounds.effect(Sfx::tick);
  sounds.setMusicOn(true);
  awaitTask(sounds.music(PlayTrack{"a.v1.mp3", {1, 2, 3}}));
  EXPECT_TRUE(engine->plays.empty());
}

TEST(SoloudSoundsTest, EffectsPlayAtTheirVolumeAndACheckStopsAPendingWordEnd) {
  auto engine = std::make_shared<FakeEngine>();
  FakeClock clock;
  SoloudSounds sounds(engine, clock.fn());
  sounds.effect(Sfx::tick);  // before init: dropped
  awaitTask(sounds.init());
  ASSERT_TRUE(sounds.ready());
  EXPECT_EQ(engine->loaded,
            (std::vector<std::string>{"tick.wav", "untick.wav", "shuffle.wav", "swipe.wav",
                                      "word_end.wav", "check_success.wav", "check_miss.wav",
                                      "finish.wav"}));
  EXPECT_TRUE(engine->plays.empty());

  sounds.effect(Sfx::wordEnd);
  clock.advance(50ms);
  sounds.effect(Sfx::checkMiss);
  runLoopUntil([&] { return !engine->stopped.empty(); }, 1s);
  ASSERT_EQ(engine->plays.size(), 2u);
  EXPECT_EQ(engine->plays[0], std::make_pair(AudioEngine::Source(5), SoloudSounds::kEffectVolume));
  EXPECT_EQ(engine->stopped, std::vector<AudioEngine::Voice>{1001});

  // A tick in between clears the held word end: the check no longer stops it.
  clock.advance(500ms);
  sounds.effect(Sfx::wordEnd);
  clock.advance(10ms);
  sounds.effect(Sfx::tick);
  clock.advance(50ms);
  sounds.effect(Sfx::checkSuccess);
  testing_support::runLoopUntil([] { return false; }, 20ms);
  EXPECT_EQ(engine->stopped.size(), 1u);
  EXPECT_EQ(engine->plays.size(), 5u);
}

TEST(SoloudSoundsTest, MusicPlaysOnlyWhileAllowedAndStopsWhenTurnedOff) {
  auto engine = std::make_shared<FakeEngine>();
  SoloudSounds sounds(engine);
  awaitTask(sounds.init());

  // Music off: a track only stops what plays.
  awaitTask(sounds.music(PlayTrack{"a.v1.mp3", {1}}));
  EXPECT_TRUE(engine->plays.empty());

  sounds.setMusicOn(true);
  awaitTask(sounds.music(PlayTrack{"a.v1.mp3", {1}}));
  ASSERT_EQ(engine->plays.size(), 1u);
  EXPECT_EQ(engine->plays[0].second, SoloudSounds::kMusicVolume);

  // The next track replaces the first: its voice stops and its source goes.
  awaitTask(sounds.music(PlayTrack{"b.v1.mp3", {2}}));
  EXPECT_EQ(engine->stopped, std::vector<AudioEngine::Voice>{1001});
  EXPECT_EQ(engine->released.size(), 1u);

  sounds.setMusicOn(false);
  runLoopUntil([&] { return engine->released.size() == 2; }, 1s);
  EXPECT_EQ(engine->stopped, (std::vector<AudioEngine::Voice>{1001, 1002}));
  awaitTask(sounds.music(StopMusic{}));  // nothing left to stop
  EXPECT_EQ(engine->stopped.size(), 2u);
}

// The GStreamer engine, playing into a sink that needs no device.
TEST(GstreamerEngineTest, PlaysSeveralVoicesAndStopsOneByItsHandle) {
  auto engine = gstreamerEngine({"fakesink"});
  awaitTask(engine->initialise());
  ASSERT_TRUE(engine->initialised());
  auto tick = awaitTask(engine->loadAsset(assets::path("sounds/tick.wav")));
  auto finish = awaitTask(engine->loadAsset(assets::path("sounds/finish.wav")));

  auto long1 = engine->play(finish, 0.35);
  engine->play(finish, 0.8);
  engine->play(tick, 0.35);
  EXPECT_EQ(engine->activeVoices(), 3u);
  awaitTask(engine->stop(long1));
  EXPECT_EQ(engine->activeVoices(), 2u);
  // The rest end by themselves (finish.wav lasts under a second).
  EXPECT_TRUE(runLoopUntil([&] { return engine->activeVoices() == 0; }, 5s));

  // A track from bytes in memory (any format the decoders know; here a WAV file).
  auto bytes = files::readAll(assets::path("sounds/word_end.wav")).value();
  auto track = awaitTask(engine->loadBytes("word_end.v1.mp3", bytes));
  auto voice = engine->play(track, 0.5);
  EXPECT_EQ(engine->activeVoices(), 1u);
  awaitTask(engine->stop(voice));
  awaitTask(engine->release(track));
  EXPECT_EQ(engine->activeVoices(), 0u);
}

TEST(GstreamerEngineTest, NoAudioDeviceLeavesTheSoundsSilentWithOneLine) {
  auto sounds = std::make_shared<SoloudSounds>(gstreamerEngine({"quillet-no-such-sink"}));
  testing::internal::CaptureStderr();
  awaitTask(sounds->init());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Sound is off: no audio output device\n");
  EXPECT_FALSE(sounds->ready());
  sounds->effect(Sfx::finish);  // nothing happens, nothing fails
}

}  // namespace
