/*
 * Runs the ratings store against a local HTTP server and a real ratings.json, covering the whole
 * path of a rating: validation, queue, file, upload, and the download of community stars by
 * bucket. Most tests set the server's answer, call rate(), flush() or refresh(), wait for the
 * task, then compare the store, the requests received and often a second store opened on the same
 * file. Time comes from a clock the tests control, so a change of day needs no waiting. Since
 * rate() starts an upload of its own, the server's answer must be in place before it is called.
 */
#include "stats/ratings/ratings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "support/http_server.hpp"
#include "support/loop_support.hpp"
#include "support/state_folder.hpp"

using namespace quillet;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::TestHttpServer;
namespace fs = std::filesystem;

namespace {

// Valid puzzle ids have 16 lowercase hex digits. The first two name the bucket a refresh asks for,
// so these three fall into a1, b1 and c1.
const std::string idA = "a1b2c3d4e5f60718";
const std::string idB = "b1b2c3d4e5f60718";
const std::string idC = "c1b2c3d4e5f60718";

// Holds the file path, the clock value and the server that the stores of a test share. Two stores
// opened in one test use the same file, which is how persistence is checked.
class RatingsTest : public testing_support::StateFolderTest {
 protected:
  fs::path file() const { return dir / "ratings.json"; }

  // The relay address as it is configured: ws://127.0.0.1:<port>, with `suffix`.
  std::unique_ptr<Ratings> open(std::string suffix = "") {
    Ratings::Options options;
    // The store reads the fixture's value at each call, so changing now moves the day of a store
    // that is already open.
    options.clock = [this] { return now; };
    std::string relay = server.origin();
    // Swaps the four characters of "http" for "ws" and leaves "://" and the port as they are.
    relay.replace(0, 4, "ws");
    options.relay = relay + suffix;
    // Must stay below the 3000 ms delay of the late answer in the flush test, or that case would
    // no longer time out.
    options.timeLimit = 1500ms;
    return std::make_unique<Ratings>(file(), options);
  }

  std::vector<std::string> queuedPuzzles(const Ratings& ratings) const {
    std::vector<std::string> out;
    for (const RatingItem& item : ratings.queue()) out.push_back(item.puzzle);
    return out;
  }

  // Rates without the flush that rate() starts reaching the server.
  void rateOffline(Ratings& ratings, const std::string& id, int stars, std::int64_t seconds) {
    // A 500 makes the store keep the item. Waiting for the flush afterwards means no upload is
    // still running when the test changes the server's answer, which otherwise stays at 500.
    server.serve("/ratings", "", 500, "text/plain");
    ratings.rate(id, stars, seconds, true);
    awaitTask(ratings.flush(), 10s);
  }

  std::vector<TestHttpServer::Received> posts() const {
    std::vector<TestHttpServer::Received> out;
    for (const auto& request : server.received()) {
      if (request.method == "POST") out.push_back(request);
    }
    return out;
  }

  std::int64_t now = 1'772'000'000'000;  // day number 20509
  TestHttpServer server;
};

TEST_F(RatingsTest, QueuesOnlyValidRatings) {
  // With any answer that accepts or drops the item, the flush started by rate() could empty the
  // queue before its size is checked.
  server.serve("/ratings", "", 500, "text/plain");
  struct Case {
    std::optional<std::string> id;
    int stars;
    std::int64_t seconds;
    bool share;
    bool queued;
  };
  // Both ends of the time range count: 30 and 86400 seconds are queued, 29 and 86401 are not. The
  // last two ids fail for uppercase digits and for having 15 characters.
  const Case cases[] = {
      {idA, 4, 30, true, true},
      {idA, 4, 29, true, false},
      {idA, 4, 86400, true, true},
      {idA, 4, 86401, true, false},
      {idA, 4, 300, false, false},
      {std::nullopt, 4, 300, true, false},
      {"A1B2C3D4E5F60718", 4, 300, true, false},
      {"a1b2c3d4e5f6071", 4, 300, true, false},
  };
  for (const Case& c : cases) {
    auto fresh = open();
    fresh->rate(c.id, c.stars, c.seconds, c.share);
    EXPECT_EQ(fresh->queue().size(), c.queued ? 1u : 0u)
        << c.id.value_or("none") << " " << c.seconds << " " << c.share;
    // The flush has to end before the file is removed and the store destroyed; the next case then
    // starts with an empty queue.
    awaitTask(fresh->flush(), 10s);
    fs::remove(file());
  }
}

TEST_F(RatingsTest, StarsOutsideOneToFiveAreSentAsNullAndANewerRatingReplacesTheOlder) {
  auto ratings = open();
  rateOffline(*ratings, idA, 0, 120);
  ASSERT_EQ(ratings->queue().size(), 1u);
  EXPECT_EQ(ratings->queue()[0].json(), R"({"puzzle":")" + idA + R"(","rater":")" +
                                            ratings->raterFor(idA) +
                                            R"(","stars":null,"seconds":120})");
  rateOffline(*ratings, idB, 5, 60);
  rateOffline(*ratings, idA, 3, 90);
  // A replaced rating moves to the back instead of keeping its place: A, B, then A again leaves B,
  // A.
  EXPECT_EQ(queuedPuzzles(*ratings), (std::vector<std::string>{idB, idA}));
  EXPECT_EQ(ratings->queue()[1].stars, 3);
  // The queue and the secret survive a restart.
  std::string rater = ratings->raterFor(idA);
  ratings.reset();
  auto again = open();
  EXPECT_EQ(queuedPuzzles(*again), (std::vector<std::string>{idB, idA}));
  EXPECT_EQ(again->raterFor(idA), rater);
}

TEST_F(RatingsTest, RaterIdsAreStablePerPuzzleAndDifferBetweenInstalls) {
  auto ratings = open();
  std::string a = ratings->raterFor(idA);
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, ratings->raterFor(idB));
  EXPECT_EQ(a, ratings->raterFor(idA));
  // Removing the file removes the stored secret, so the next store has to make a new one, and the
  // same puzzle gives another rater id.
  fs::remove(file());
  EXPECT_NE(open()->raterFor(idA), a);  // a new install: a new secret
}

TEST_F(RatingsTest, TheFileIsOwnerOnlyAndADamagedOneIsKeptAside) {
  // The returned store is dropped at once; constructing it is enough to create the file.
  open();
  struct stat found {};
  ASSERT_EQ(::stat(file().c_str(), &found), 0);
  // st_mode also holds the file type, so the mask keeps just the permission bits.
  EXPECT_EQ(found.st_mode & 0777, 0600u);

  const std::string damaged = R"({"secret":"short","queue":[)";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // store opens it.
  std::ofstream(file()) << damaged;
  auto ratings = open();
  EXPECT_TRUE(ratings->queue().empty());
  bool kept = false;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // Only the start of the kept file's name is fixed here, so the folder is searched and the
    // content compared in full.
    if (entry.path().filename().string().starts_with("ratings.json.damaged")) {
      kept = files::readText(entry.path()) == damaged;
    }
  }
  EXPECT_TRUE(kept);
  // The original path now holds a new, readable file whose secret has the full 64 characters,
  // unlike the five of the damaged one.
  auto text = files::readText(file());
  ASSERT_TRUE(text);
  auto document = JsonDocument::parse(*text, 1 << 20);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->root()["secret"].str().size(), 64u);
}

TEST_F(RatingsTest, AStoredQueueIsReadUpToFiveHundredItems) {
  std::string text = R"({"secret":")" + std::string(64, 'a') + R"(","queue":[)";
  for (int i = 0; i < 600; ++i) {
    text += (i ? "," : "") + std::string(R"({"puzzle":"p)") + std::to_string(i) +
            R"(","rater":"r","stars":4,"seconds":100})";
  }
  // The number and the object with a numeric puzzle are no valid items, and they also lie past the
  // limit. Bucket "zz" has text where the fetch day belongs and is dropped, which leaves one
  // bucket.
  text += R"(,5,{"puzzle":1}],"buckets":{"a1":{"fetched":3,"stars":{")" + idA +
          R"(":[42,10,12,9]}},"zz":{"fetched":"x","stars":{}}}})";
  std::ofstream(file()) << text;
  auto ratings = open();
  ASSERT_EQ(ratings->queue().size(), 500u);
  // The first 500 items are kept, p0 to p499; the 100 after them are cut off.
  EXPECT_EQ(ratings->queue().back().puzzle, "p499");
  // The four stored numbers are average in tenths, ratings, finishes and minutes, so 42 becomes
  // 4.2.
  EXPECT_EQ(ratings->starsFor(idA), (PuzzleStars{4.2, 10, 12, 9}));
  EXPECT_EQ(ratings->buckets().size(), 1u);
}

TEST_F(RatingsTest, BucketsAreWrittenBackEntryForEntry) {
  // Averages as tenths (clamped when read), counts of any size and sign, buckets and
  // entries in their order; what is saved reads back the same.
  const std::string head = R"({"secret":")" + std::string(64, 'a') + R"(","queue":[],"buckets":{)";
  // The averages 57 and 9 lie outside 10 to 50 and come back as 50 and 10. The other numbers must
  // survive unchanged, including the largest 64-bit value, -12 and the negative fetch day.
  std::ofstream(file()) << head << R"("a1":{"fetched":3,"stars":{")" << idA
                        << R"(":[57,0,9223372036854775807,-12],")" << idB
                        << R"(":[9,1,2,3]}},"b1":{"fetched":-4,"stars":{}}}})";
  auto ratings = open();
  const std::string expected = head + R"("a1":{"fetched":3,"stars":{")" + idA +
                               R"(":[50,0,9223372036854775807,-12],")" + idB +
                               R"(":[10,1,2,3]}},"b1":{"fetched":-4,"stars":{}}}})";
  EXPECT_EQ(ratings->toText(), expected);
  ratings->save();
  EXPECT_EQ(files::readText(file()), expected);
  EXPECT_EQ(open()->toText(), expected);
}

// The writer puts each entry together by hand; what it writes is what the JSON library
// writes of the same object, over buckets of any name and entries enough to pass several
// of its buffers on.
TEST_F(RatingsTest, TheFileIsWhatTheJsonLibraryWritesOfTheSameObject) {
  // Names that need care when written as JSON: a quote, a backslash, a long name, UTF-8 text and a
  // control character.
  const std::string names[] = {"a1", "q\"", "\\", std::string(70, 'n'), "caf\xC3\xA9", "\x01"};
  std::string text = R"({"secret":")" + std::string(64, 'a') + R"(","queue":[],"buckets":{)";
  Json expected = Json::object();
  expected["secret"] = std::string(64, 'a');
  expected["queue"] = Json::array();
  // The reference is taken after the last member goes into expected, so no later insertion there
  // can move what it points to.
  Json& buckets = expected["buckets"] = Json::object();
  for (std::size_t b = 0; b < std::size(names); ++b) {
    text += (b ? "," : "") + Json(names[b]).dump() + R"(:{"fetched":)" + std::to_string(b * 1000) +
            R"(,"stars":{)";
    Json stars = Json::object();
    for (int i = 0; i < 60; ++i) {
      char id[17];
      std::snprintf(id, sizeof id, "%016x", static_cast<unsigned>(b * 977 + i * 7919));
      // Averages stay within 10 to 50, so clamping changes nothing here. Signs and lengths vary: i
      // = 42 gives 11, -42, INT64_MAX - 42 and 42.
      const std::vector<std::int64_t> values = {10 + i % 41, i % 3 ? i : -i, INT64_MAX - i, i};
      text += (i ? ",\"" : "\"") + std::string(id) + "\":" + Json(values).dump();
      stars[id] = values;
    }
    text += "}}";
    buckets[names[b]] = Json{{"fetched", b * 1000}, {"stars", stars}};
  }
  text += "}}";
  std::ofstream(file()) << text;
  auto ratings = open();
  ASSERT_EQ(ratings->buckets().size(), std::size(names));
  // The library keeps an object's members in their order; the store keeps buckets and
  // entries by name.
  Json sorted = Json::object();
  sorted["secret"] = expected["secret"];
  sorted["queue"] = expected["queue"];
  sorted["buckets"] = Json::object();
  for (const auto& [name, bucket] : ratings->buckets()) {
    Json stars = Json::object();
    for (const BucketStars::Entry& entry : bucket.stars) {
      const std::string id(entry.puzzle());
      // The store supplies just the order of the names and ids; the values come from the object
      // built above, so a misread number would show up as a difference.
      stars[id] = buckets[name]["stars"][id];
    }
    sorted["buckets"][name] = Json{{"fetched", bucket.fetched}, {"stars", stars}};
  }
  EXPECT_EQ(ratings->toText(), sorted.dump());
  ratings->save();
  EXPECT_EQ(files::readText(file()), sorted.dump());
}

TEST_F(RatingsTest, FlushSendsEachItemUntilTheServerRefusesOne) {
  struct Case {
    const char* name;
    int status;
    int delayMs;  // a late answer, past the time limit
    std::size_t left;
  };
  // A 204 or 400 settles the item and the flush goes on to the next, giving three requests. A 500
  // or a timeout stops it after the first request with all three items still queued.
  const Case cases[] = {
      {"204 takes each", 204, 0, 0},
      {"400 drops each", 400, 0, 0},
      {"500 keeps all", 500, 0, 3},
      {"late keeps all", 204, 3000, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the store would read the items left by the case before.
    fs::remove(file());
    auto ratings = open();
    rateOffline(*ratings, idA, 4, 100);
    rateOffline(*ratings, idB, 2, 200);
    rateOffline(*ratings, idC, 0, 300);
    // Queueing the three items has already sent requests that got a 500, so the ones of this flush
    // start at this index.
    std::size_t before = posts().size();
    if (c.delayMs) {
      server.serveAfter("/ratings", "", c.delayMs);
    } else {
      server.serve("/ratings", "", c.status, "text/plain");
    }
    awaitTask(ratings->flush(), 20s);
    EXPECT_EQ(ratings->queue().size(), c.left);
    auto sent = posts();
    EXPECT_EQ(sent.size() - before, c.left == 0 ? 3u : 1u);
    const auto& first = sent[before];
    EXPECT_EQ(first.path, "/ratings");
    EXPECT_EQ(first.contentType, "application/json");
    auto body = JsonDocument::parse(first.body, 1 << 16);
    ASSERT_TRUE(body);
    // Items go out oldest first, so the first request carries A's rating.
    EXPECT_EQ(body->root()["puzzle"].str(), idA);
    EXPECT_EQ(body->root()["stars"].asInt(), 4);
    EXPECT_EQ(body->root()["seconds"].asInt(), 100);
    // What is left is what the file holds.
    EXPECT_EQ(open()->queue().size(), c.left);
  }
}

TEST_F(RatingsTest, TwoFlushesAtOnceShareOneUpload) {
  auto ratings = open();
  rateOffline(*ratings, idA, 4, 100);
  std::size_t before = posts().size();
  server.serve("/ratings", "", 204, "text/plain");
  // Both calls are made before either is awaited, so the second finds the first still under way
  // and must join it instead of sending the item again.
  auto first = ratings->flush();
  auto second = ratings->flush();
  awaitTask(first, 10s);
  awaitTask(second, 10s);
  EXPECT_EQ(posts().size() - before, 1u);
  EXPECT_TRUE(ratings->queue().empty());
}

TEST_F(RatingsTest, ARelayWithATrailingSlashGetsOneSlashBeforeThePath) {
  auto ratings = open("/");
  server.serve("/ratings", "", 204, "text/plain");
  server.serve("/ratings/b/a1", "{}");
  ratings->rate(idA, 5, 100, true);
  // This joins the upload that rate() started, or finds the queue already empty; either way one
  // POST is sent, ahead of the GET of the refresh.
  awaitTask(ratings->flush(), 10s);
  awaitTask(ratings->refresh({idA}), 10s);
  ASSERT_EQ(server.received().size(), 2u);
  EXPECT_EQ(server.received()[0].path, "/ratings");
  EXPECT_EQ(server.received()[1].path, "/ratings/b/a1");
  // The secure scheme maps to https in the same way, and the trailing slash is dropped.
  EXPECT_EQ(ratings::httpBase("wss://relay.example/"), "https://relay.example");
}

TEST_F(RatingsTest, RefreshStoresCommunityStarsOncePerDay) {
  auto ratings = open();
  int notified = 0;
  ratings->signal_changed().connect([&] { ++notified; });
  // Averages 57 and 3 are clamped to 5.0 and 1.0. The entry with 1.5 is dropped for not being an
  // integer, and "A1" for not being a puzzle id.
  server.serve("/ratings/b/a1",
               R"({")" + idA + R"(":[57,3,4,0],")" + std::string("a1ffffffffffffff") +
                   R"(":[3,1,1,12],"a1eeeeeeeeeeeeee":[40,1,1.5,2],"A1":[40,1,1,1]})");
  server.serve("/ratings/b/b1", R"({")" + idB + R"(":[33,2,2,5]})");
  // The absent id and the short one are skipped, and the repeated idA adds no request: five
  // entries lead to one request each for a1 and b1.
  awaitTask(ratings->refresh({idA, std::nullopt, "short", idB, idA}), 10s);
  EXPECT_EQ(ratings->starsFor(idA), (PuzzleStars{5.0, 3, 4, 0}));  // 57 is clamped
  EXPECT_EQ(ratings->starsFor("a1ffffffffffffff"), (PuzzleStars{1.0, 1, 1, 12}));
  EXPECT_FALSE(ratings->starsFor("a1eeeeeeeeeeeeee"));  // not four integers
  EXPECT_EQ(ratings->starsFor(idB)->average, 3.3);
  EXPECT_FALSE(ratings->starsFor(std::nullopt));
  EXPECT_FALSE(ratings->starsFor("a"));
  // Listeners hear once for the whole refresh, not once per bucket.
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(server.hits("/ratings/b/a1"), 1);

  // Again the same UTC day: nothing is sent, saved or notified.
  awaitTask(ratings->refresh({idA, idB}), 10s);
  EXPECT_EQ(server.totalHits(), 2);
  EXPECT_EQ(notified, 1);
  // The next day: asked again.
  now += 86'400'000;
  awaitTask(ratings->refresh({idA}), 10s);
  EXPECT_EQ(server.hits("/ratings/b/a1"), 2);
  EXPECT_EQ(open()->starsFor(idB)->ratings, 2);  // kept in the file
}

TEST_F(RatingsTest, AFailedDownloadEndsTheRefreshAndIsAskedAgain) {
  struct Case {
    const char* name;
    std::string body;
    int status;
    bool endsRefresh;
  };
  // The first three cases end the refresh, so b1 is not asked and nobody is notified. A 404 skips
  // just its own bucket and b1 is still fetched. The long body is 1 MiB of x plus 8 characters, so
  // it exceeds the limit by little.
  const Case cases[] = {
      {"bad JSON", "{not json", 200, true},
      {"not an object", "[1,2]", 200, true},
      {"over 1 MiB", "{\"x\":\"" + std::string(1 << 20, 'x') + "\"}", 200, true},
      {"not found", "{}", 404, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file());
    // A new server for each case starts its hit counts at zero. It is declared before the store,
    // so it is destroyed after it.
    TestHttpServer local;
    Ratings::Options options;
    options.clock = [this] { return now; };
    options.relay = "ws" + local.origin().substr(4);
    Ratings ratings(file(), options);
    int notified = 0;
    ratings.signal_changed().connect([&] { ++notified; });
    local.serve("/ratings/b/a1", c.body, c.status);
    local.serve("/ratings/b/b1", R"({")" + idB + R"(":[40,1,1,1]})");
    awaitTask(ratings.refresh({idA, idB}), 10s);
    EXPECT_FALSE(ratings.starsFor(idA));
    EXPECT_EQ(local.hits("/ratings/b/b1"), c.endsRefresh ? 0 : 1);
    EXPECT_EQ(notified, c.endsRefresh ? 0 : 1);
    // A failed bucket is asked again at the next refresh.
    local.serve("/ratings/b/a1", R"({")" + idA + R"(":[40,1,1,1]})");
    awaitTask(ratings.refresh({idA}), 10s);
    EXPECT_TRUE(ratings.starsFor(idA));
  }
}

TEST_F(RatingsTest, AnUnreachableServerLeavesEverythingAsItWas) {
  Ratings::Options options;
  options.clock = [this] { return now; };
  options.relay = "ws" + testing_support::refusedAddress().substr(4);
  Ratings ratings(file(), options);
  ratings.rate(idA, 4, 100, true);
  awaitTask(ratings.flush(), 10s);
  awaitTask(ratings.refresh({idA}), 10s);
  // A refused connection counts like a 500: the rating stays queued for a later flush, and no
  // bucket is recorded by the failed refresh.
  EXPECT_EQ(ratings.queue().size(), 1u);
  EXPECT_TRUE(ratings.buckets().empty());
}

}  // namespace
