// What a finished puzzle leaves behind (stars, solved here, done today, the rating with
// its solving time), the start-up's ratings uploads, and the stats steps after a scan.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "game/model/game.hpp"
#include "game/model/local_time.hpp"
#include "game/model/progress.hpp"
#include "home/state/home_state.hpp"
#include "platform/json_in.hpp"
#include "stats/log/stats_store.hpp"
#include "stats/ratings/ratings.hpp"
#include "stats/ratings/ratings_upkeep.hpp"
#include "support/home_support.hpp"
#include "support/http_server.hpp"
#include "support/scoped_env.hpp"

using namespace quillet;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::HomeStateTest;
using testing_support::runLoopUntil;
using testing_support::ScopedEnv;
using testing_support::TestHttpServer;
namespace fs = std::filesystem;

namespace {

class HomeFinishTest : public HomeStateTest {
 protected:
  void SetUp() override {
    HomeStateTest::SetUp();
    useLibrary();
    std::string relayUrl = server.origin();
    relayUrl.replace(0, 4, "ws");
    relay.emplace("QUILLET_RELAY", relayUrl);
    StatsStore::setLive(nullptr);
    server.serve("/ratings", "", 204, "text/plain");
  }
  void TearDown() override {
    upkeep.reset();
    StatsStore::setLive(nullptr);
    HomeStateTest::TearDown();
  }

  // The entry of a puzzle in the library whose saved progress took `seconds`.
  Entry solvedEntry(const std::string& name, int seconds) {
    put(name + ".puz", puz(name));
    rescan();
    const Entry found = entry(name);
    Game game(PuzFile::parse(puz(name)));
    game.setElapsedSeconds(seconds);
    Progress::save(game, found.name);
    return found;
  }

  std::vector<TestHttpServer::Received> requests(const std::string& method) const {
    std::vector<TestHttpServer::Received> out;
    for (const auto& request : server.received()) {
      if (request.method == method) out.push_back(request);
    }
    return out;
  }

  static std::string today() {
    return local_time::isoText(std::chrono::system_clock::now()).substr(0, 10);
  }

  TestHttpServer server;
  std::optional<ScopedEnv> relay;
  std::unique_ptr<RatingsUpkeep> upkeep;
};

TEST_F(HomeFinishTest, AFinishRecordsStarsSolvedHereDoneTodayAndRatesWithTheSolvingTime) {
  upkeep = std::make_unique<RatingsUpkeep>(dir / "ratings.json");
  ASSERT_EQ(Ratings::global(), &upkeep->ratings());
  struct Case {
    const char* name;
    int stars;
    bool share;
    std::optional<int> earlier;
    std::optional<int> kept;
    std::string sentStars;
  };
  const Case cases[] = {
      {"four", 4, true, std::nullopt, 4, "4"},
      {"zero", 0, true, 2, std::nullopt, "null"},
      {"private", 5, false, std::nullopt, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Entry solved = solvedEntry(c.name, 95);
    settings->shareRatings = c.share;
    if (c.earlier) settings->ratings[c.name] = *c.earlier;
    const std::size_t before = requests("POST").size();
    recordFinished(*settings, solved, c.stars, std::chrono::system_clock::now());

    auto stars = settings->ratings.find(c.name);
    EXPECT_EQ(stars == settings->ratings.end() ? std::nullopt : std::optional<int>(stars->second),
              c.kept);
    EXPECT_TRUE(settings->solvedHere.contains(c.name));
    ASSERT_TRUE(settings->completed.contains(c.name));
    EXPECT_EQ(settings->completed.find(c.name)->second, today());
    // Saved: a fresh read of the file holds the same.
    const auto reread = Settings::loadFrom(Settings::file());
    EXPECT_TRUE(reread->solvedHere.contains(c.name));
    EXPECT_TRUE(reread->completed.contains(c.name));

    if (c.sentStars.empty()) {
      EXPECT_TRUE(upkeep->ratings().queue().empty());
      EXPECT_EQ(requests("POST").size(), before);
      continue;
    }
    ASSERT_TRUE(runLoopUntil([&] { return requests("POST").size() == before + 1; }));
    const auto post = requests("POST").back();
    EXPECT_EQ(post.path, "/ratings");
    auto body = JsonDocument::parse(post.body, 4096);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->root()["puzzle"].str(), *solved.key);
    EXPECT_EQ(body->root()["seconds"].asInt(), 95);
    if (c.sentStars == "null") {
      EXPECT_TRUE(body->root()["stars"].isNull());
    } else {
      EXPECT_EQ(std::to_string(body->root()["stars"].asInt()), c.sentStars);
    }
    // Sent and answered 204: nothing stays queued.
    ASSERT_TRUE(runLoopUntil([&] { return upkeep->ratings().queue().empty(); }));
  }
}

TEST_F(HomeFinishTest, TheHomePagesFinishDoesTheSameAndItsScansBackfillAndRefreshStars) {
  upkeep = std::make_unique<RatingsUpkeep>(dir / "ratings.json");
  // A puzzle marked done before the solve log existed.
  put("older.puz", puz("older", "DOGO.EWED"));
  settings->completed["older"] = "2026-01-02";
  const Entry solved = solvedEntry("p", 61);

  // The scan filled the log once from the completion marks.
  const StatsStore& log = StatsStore::live();
  EXPECT_TRUE(log.backfilled());
  ASSERT_EQ(log.solves().size(), 1u);
  EXPECT_EQ(log.solves()[0].key, *entry("older").key);
  EXPECT_TRUE(log.solves()[0].backfilled);
  EXPECT_TRUE(StatsStore::load(dir / "stats.json")->backfilled());
  // …and asked for the community stars of each bucket of the library's keys.
  ASSERT_TRUE(runLoopUntil([&] { return !requests("GET").empty(); }));
  for (const auto& get : requests("GET")) {
    EXPECT_EQ(get.path.rfind("/ratings/b/", 0), 0u) << get.path;
  }

  home().finished(solved, 3);
  ASSERT_TRUE(settings->ratings.contains("p"));
  EXPECT_EQ(settings->ratings.find("p")->second, 3);
  EXPECT_TRUE(settings->solvedHere.contains("p"));
  ASSERT_TRUE(settings->completed.contains("p"));
  EXPECT_EQ(settings->completed.find("p")->second, today());
  ASSERT_TRUE(runLoopUntil([&] { return !requests("POST").empty(); }));
  auto body = JsonDocument::parse(requests("POST").back().body, 4096);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->root()["seconds"].asInt(), 61);
  EXPECT_EQ(body->root()["stars"].asInt(), 3);
}

TEST_F(HomeFinishTest, StartUpFlushesTheStoredQueueAtOnceAndThenOnItsPeriod) {
  // A queue left by an earlier run, whose upload failed then.
  server.serve("/ratings", "", 500, "text/plain");
  {
    Ratings earlier(dir / "ratings.json");
    earlier.rate("a1b2c3d4e5f60718", 4, 300, true);
    ASSERT_TRUE(runLoopUntil([&] { return requests("POST").size() == 1; }));
    awaitTask(earlier.flush());
    ASSERT_EQ(earlier.queue().size(), 1u);
  }
  server.serve("/ratings", "", 204, "text/plain");
  EXPECT_EQ(Ratings::global(), nullptr);
  upkeep = std::make_unique<RatingsUpkeep>(dir / "ratings.json", Ratings::Options{}, 50ms);
  EXPECT_EQ(Ratings::global(), &upkeep->ratings());
  // The first upload starts with the store, without waiting for the period.
  EXPECT_EQ(upkeep->flushes(), 1);
  ASSERT_TRUE(runLoopUntil([&] { return upkeep->ratings().queue().empty(); }));
  EXPECT_EQ(requests("POST").size(), 2u);
  EXPECT_EQ(requests("POST").back().body, requests("POST").front().body);
  // Then on the loop at its period.
  ASSERT_TRUE(runLoopUntil([&] { return upkeep->flushes() >= 3; }));
  // Gone with the upkeep: no global store, and its timer no longer runs.
  upkeep.reset();
  EXPECT_EQ(Ratings::global(), nullptr);
}

}  // namespace
