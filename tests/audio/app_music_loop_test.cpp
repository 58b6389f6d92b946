/*
 * Checks the app's background music in two parts: the static helpers that compute the pause before
 * the next track and read a playlist, and a live player fed by a loopback site. In the live part a
 * playlist and its tracks are served first, then start() builds the player and setOn(true) sets
 * off the loading. The outcome is read from the commands that SilentSounds records, the entries in
 * timers, the server's hit counts and the files in the cache folder. Loading is asynchronous, so
 * the tests turn the event loop until a condition holds before they check it.
 */
#include "audio/app_music.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio/sounds.hpp"
#include "support/http_server.hpp"
#include "support/loop_support.hpp"
#include "support/scoped_env.hpp"

using namespace quillet;
using namespace std::chrono_literals;
using testing_support::runLoopUntil;
using testing_support::TestHttpServer;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(AppMusicScheduleTest, TheNextTrackStartsTwoSecondsAfterTheRoundedClampedLength) {
  struct Case {
    std::optional<double> seconds;
    long expected;
  };
  // The length is held between 10 and 3600 seconds, rounded, and 2 is added: 5 becomes 10 and
  // gives 12, 7200 gives 3602. 60.5 rounds up to 61 and gives 63; a track without a length counts
  // as 180.
  for (const Case& c : std::vector<Case>{
           {5, 12}, {7200, 3602}, {61.6, 64}, {60.5, 63}, {std::nullopt, 182}, {10, 12}}) {
    EXPECT_EQ(AppMusic::untilNext({"a.v1.mp3", c.seconds}).count(), c.expected)
        << c.seconds.value_or(-1);
  }
}

TEST(AppMusicPlaylistTest, TakesOnlyValidEntriesAndStaysInsideTheCache) {
  for (const char* good : {"calm-morning.v1.mp3", "a.v12.mp3", "0-0.v0.mp3"}) {
    EXPECT_TRUE(AppMusic::validTrackName(good)) << good;
  }
  // Names become file names in the cache, so path separators must fail as surely as a missing
  // version number, capitals, an underscore, an empty stem or text after the extension.
  for (const char* bad : {"calm.mp3", "Calm.v1.mp3", "calm.v.mp3", "calm.v1.MP3", "../x.v1.mp3",
                          "a/b.v1.mp3", ".v1.mp3", "calm.v1.mp3.txt", "calm_morning.v1.mp3"}) {
    EXPECT_FALSE(AppMusic::validTrackName(bad)) << bad;
  }
  // An entry with a bad name, no name or a bare string is dropped by itself. A length that is not
  // a number costs only the length: c.v2.mp3 stays, without one.
  auto tracks = AppMusic::parsePlaylist(bytesOf(
      R"({"tracks": [{"file": "a.v1.mp3", "seconds": 61.6}, {"file": "B.v1.mp3"}, {"file": "c.v2.mp3", "seconds": "long"},
                     "d.v1.mp3", {"seconds": 3}], "other": 1})"));
  EXPECT_EQ(tracks, (std::vector<AppMusic::Track>{{"a.v1.mp3", 61.6}, {"c.v2.mp3", std::nullopt}}));
  // JSON of the wrong shape yields an empty list, while text that is not JSON throws.
  EXPECT_TRUE(AppMusic::parsePlaylist(bytesOf(R"([1, 2])")).empty());
  EXPECT_TRUE(AppMusic::parsePlaylist(bytesOf(R"({"tracks": {}})")).empty());
  EXPECT_THROW(AppMusic::parsePlaylist(bytesOf("<html>")), std::runtime_error);
}

// The player against the loopback site, with a fake clock for the next-track timer.
class AppMusicTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quillet-music-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The folder itself is not created here; a test that needs files in it beforehand makes it
    // first.
    cache = fs::path(tmpl) / "music";
  }
  void TearDown() override {
    // The player goes before its folder is removed, and while the timers its callbacks point to
    // still exist.
    music.reset();
    fs::remove_all(cache.parent_path());
  }

  // Without a folder the player runs with no disk cache. The fixed seed keeps the shuffled order
  // the same from run to run.
  void start(std::optional<fs::path> folder) {
    AppMusic::Options options;
    options.seed = 7;
    options.schedule = [this](std::chrono::seconds delay, std::function<void()> run) {
      timers.push_back({delay, std::move(run), false});
      // The cancel callback holds an index, not a reference, because timers may reallocate as it
      // grows. Entries are never erased, so the index stays valid.
      std::size_t index = timers.size() - 1;
      return std::function<void()>([this, index] { timers[index].cancelled = true; });
    };
    music = std::make_unique<AppMusic>(folder, sounds, options);
  }

  // Every entry lasts 30 seconds, so a track that plays asks for a timer of 32 seconds.
  void playlist(const std::vector<std::string>& files) {
    std::string json = R"({"tracks": [)";
    for (std::size_t i = 0; i < files.size(); ++i) {
      json += (i ? "," : "") + std::string(R"({"file": ")") + files[i] + R"(", "seconds": 30})";
    }
    server.serve("/music/playlist.json", json + "]}");
  }

  std::vector<std::string> tracksPlayed() const {
    std::vector<std::string> out;
    for (const auto& c : sounds->commands()) {
      if (auto* play = std::get_if<PlayTrack>(&c)) out.push_back(play->file);
    }
    return out;
  }
  std::size_t stops() const {
    std::size_t n = 0;
    for (const auto& c : sounds->commands()) n += std::holds_alternative<StopMusic>(c);
    return n;
  }
  // Only cancelling takes a timer out of this count; one that a test has run by hand still counts
  // as live.
  std::size_t liveTimers() const {
    std::size_t n = 0;
    for (const auto& t : timers) n += !t.cancelled;
    return n;
  }

  struct Timer {
    std::chrono::seconds delay;
    std::function<void()> run;
    bool cancelled;
  };
  // The server is declared before site, whose initialiser needs its origin.
  TestHttpServer server;
  testing_support::ScopedEnv site{"QUILLET_SITE", server.origin()};
  std::shared_ptr<SilentSounds> sounds = std::make_shared<SilentSounds>();
  std::vector<Timer> timers;
  fs::path cache;
  std::unique_ptr<AppMusic> music;
};

// Tracks a and b are listed but not served, so c is the one that can play wherever the shuffle
// puts it.
TEST_F(AppMusicTest, SkipsTracksThatCannotBeHadAndCarriesOnInTheShuffledOrder) {
  playlist({"a.v1.mp3", "b.v1.mp3", "c.v1.mp3"});
  server.serve("/music/c.v1.mp3", "track c");
  start(cache);
  music->setOn(true);
  ASSERT_TRUE(runLoopUntil([&] { return !tracksPlayed().empty(); }));
  EXPECT_EQ(tracksPlayed(), std::vector<std::string>{"c.v1.mp3"});
  // The cursor stands just past the track that played.
  const auto& order = music->playlist();
  auto at =
      std::find(order.begin(), order.end(), AppMusic::Track{"c.v1.mp3", 30.0}) - order.begin();
  EXPECT_EQ(music->cursor(), static_cast<std::size_t>(at + 1));
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].delay, 32s);
  EXPECT_TRUE(fs::exists(cache / "c.v1.mp3"));

  // When the timer runs out the next tracks are tried from the cursor on; c comes again
  // from the cache, not from the site.
  timers[0].run();
  ASSERT_TRUE(runLoopUntil([&] { return tracksPlayed().size() == 2; }));
  EXPECT_EQ(server.hits("/music/c.v1.mp3"), 1);
  // The cursor keeps counting past the end of the list. With c at index 1 it stands at 2 after the
  // first play, then positions 2, 3 and 4 are tried, the last being c again, and it ends at 5.
  EXPECT_EQ(music->cursor(), 3u + at + 1);
}

TEST_F(AppMusicTest, ATvThatPlaysMusicSilencesTheComputer) {
  playlist({"a.v1.mp3"});
  server.serve("/music/a.v1.mp3", "track a");
  start(std::nullopt);
  music->setOn(true);
  ASSERT_TRUE(runLoopUntil([&] { return tracksPlayed().size() == 1; }));
  music->setTvPlaying(true);
  EXPECT_FALSE(music->playing());
  // playing() turns false at once, but the stop command is waited for in the loop. The pending
  // timer must be cancelled too, or it would start a track while the TV plays.
  ASSERT_TRUE(runLoopUntil([&] { return stops() == 1; }));
  EXPECT_EQ(liveTimers(), 0u);
  music->setTvPlaying(false);
  ASSERT_TRUE(runLoopUntil([&] { return tracksPlayed().size() == 2; }));
  // Without a cache folder every play downloads the track.
  EXPECT_EQ(server.hits("/music/a.v1.mp3"), 2);
}

TEST_F(AppMusicTest, TurningMusicOffDuringADownloadDropsTheTrackButKeepsItCached) {
  playlist({"slow.v1.mp3"});
  server.serveAfter("/music/slow.v1.mp3", "slow track", 150);
  start(cache);
  music->setOn(true);
  // Waiting for the hit makes sure the request has gone out before the music is turned off; the
  // delayed answer then arrives with the music off.
  ASSERT_TRUE(runLoopUntil([&] { return server.hits("/music/slow.v1.mp3") == 1; }));
  music->setOn(false);
  ASSERT_TRUE(runLoopUntil([&] { return fs::exists(cache / "slow.v1.mp3"); }));
  // The condition never holds, so this just turns the loop for 50 ms, giving a track that wrongly
  // plays late the time to show up.
  runLoopUntil([] { return false; }, 50ms);
  EXPECT_TRUE(tracksPlayed().empty());
  EXPECT_EQ(liveTimers(), 0u);
}

TEST_F(AppMusicTest, OffAndOnDuringTheFirstPlaylistLoadStartsOneChainOfTracks) {
  server.serveAfter("/music/playlist.json", R"({"tracks": [{"file": "a.v1.mp3", "seconds": 30}]})",
                    150);
  server.serve("/music/a.v1.mp3", "track a");
  start(cache);
  // The delayed answer keeps the first load open across all three calls. If that load also went on
  // to play, there would be two tracks and two live timers.
  music->setOn(true);
  music->setOn(false);
  music->setOn(true);
  ASSERT_TRUE(runLoopUntil([&] { return tracksPlayed().size() == 1; }));
  runLoopUntil([] { return false; }, 300ms);  // let the other load end too
  EXPECT_EQ(tracksPlayed().size(), 1u);
  EXPECT_EQ(liveTimers(), 1u);
}

TEST_F(AppMusicTest, APlaylistLoadPrunesTheCache) {
  fs::create_directories(cache);
  // One file for each outcome: an unlisted track is deleted, a listed one is kept, and a file not
  // named like a track is left alone, as is anything in a subfolder.
  for (const char* name : {"old.v1.mp3", "a.v1.mp3", "notes.txt"})
    std::ofstream(cache / name) << "x";
  fs::create_directories(cache / "sub");
  std::ofstream(cache / "sub" / "deep.v1.mp3") << "x";
  playlist({"a.v1.mp3"});
  start(cache);
  music->setOn(true);
  ASSERT_TRUE(runLoopUntil([&] { return tracksPlayed().size() == 1; }));
  EXPECT_FALSE(fs::exists(cache / "old.v1.mp3"));
  EXPECT_TRUE(fs::exists(cache / "a.v1.mp3"));
  EXPECT_TRUE(fs::exists(cache / "notes.txt"));
  EXPECT_TRUE(fs::exists(cache / "sub" / "deep.v1.mp3"));
  EXPECT_EQ(server.hits("/music/a.v1.mp3"), 0);  // played from the cache

  // A valid playlist without tracks: no music, and every cached track goes.
  music->setOn(false);
  server.serve("/music/playlist.json", R"({"tracks": []})");
  AppMusic fresh(cache, sounds);
  fresh.setOn(true);
  ASSERT_TRUE(runLoopUntil([&] { return !fs::exists(cache / "a.v1.mp3"); }));
  EXPECT_TRUE(fs::exists(cache / "notes.txt"));
}

TEST_F(AppMusicTest, NoMusicFromAnUnusablePlaylistAndTheNextStartTriesAgain) {
  start(cache);
  struct Case {
    const char* name;
    std::function<void()> serve;
  };
  const std::vector<Case> cases = {
      {"not JSON",
       [&] { server.serve("/music/playlist.json", "<html>busy</html>", 200, "text/html"); }},
      {"over the cap",
       [&] { server.serve("/music/playlist.json", std::string(AppMusic::kPlaylistCap + 1, ' ')); }},
      {"missing", [&] { server.remove("/music/playlist.json"); }},
  };
  for (const auto& c : cases) {
    c.serve();
    // Counting from here demands one new request per round, which shows that a failed load is not
    // remembered as the playlist.
    int before = server.hits("/music/playlist.json");
    music->setOn(true);
    ASSERT_TRUE(runLoopUntil([&] { return server.hits("/music/playlist.json") == before + 1; }))
        << c.name;
    runLoopUntil([] { return false; }, 30ms);
    EXPECT_TRUE(music->playlist().empty()) << c.name;
    // Turning the music off makes the next setOn(true) a new start, and with it a new attempt to
    // load.
    music->setOn(false);
  }
  EXPECT_TRUE(tracksPlayed().empty());

  // A track over its cap is skipped like a missing one.
  playlist({"big.v1.mp3"});
  // One byte over the cap is enough for the track to be neither played nor cached.
  server.serve("/music/big.v1.mp3", std::string(AppMusic::kTrackCap + 1, 'x'), 200, "audio/mpeg");
  music->setOn(true);
  ASSERT_TRUE(runLoopUntil([&] { return server.hits("/music/big.v1.mp3") == 1; }));
  runLoopUntil([] { return false; }, 200ms);
  EXPECT_TRUE(tracksPlayed().empty());
  EXPECT_FALSE(fs::exists(cache / "big.v1.mp3"));
}

}  // namespace
