/*
 * Serves a small catalogue and its feeds from a loopback HTTP server and checks what fetchRef
 * gives for a reference to one puzzle: its bytes, or a RefProblem with a message. The fixture
 * points the app at that server and replaces the fetch clock and the unofficial-feeds switch with
 * lambdas that read its own members, so a test steers them by changing those members. Hit counts
 * on the server show whether a refusal came before a download and when the catalogue was asked for
 * again.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "puzzle/puz_file.hpp"
#include "sources/catalog/unofficial.hpp"
#include "sources/engine/fetcher.hpp"
#include "sources/state/feed_ref.hpp"
#include "sources/state/state.hpp"
#include "support/http_server.hpp"
#include "support/local_noon.hpp"
#include "support/loop_support.hpp"
#include "support/puz_builder.hpp"
#include "support/scoped_env.hpp"
#include "support/state_folder.hpp"

using namespace quillet;
using testing_support::awaitTask;
using testing_support::localNoon;
using testing_support::ScopedEnv;
using testing_support::TestHttpServer;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The nine solution squares read as the rows CAT, O.E and WED, which hold four answers, hence four
// clues. Only the title varies, and the 2024-03-04 case relies on that alone giving a different
// key.
Bytes puzBytes(const std::string& title) {
  quillet::testing::RawPuz p;
  p.solution = "CATO.EWED";
  p.title = title;
  p.author = "Ann";
  p.clues = {"Pet", "Bovine", "Colour", "Married"};
  return quillet::testing::buildPuz(p);
}

std::string text(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

// A catalogue on the loopback server with a directory feed of every kind, an unofficial
// feed and a withdrawn one; the puzzle "Good" is served where each feed keeps it, as of
// Wednesday 6 March 2024.
class FeedRefLoopTest : public testing_support::StateFolderTest {
 protected:
  void SetUp() override {
    StateFolderTest::SetUp();
    site.emplace("QUILLET_SITE", server.origin());
    previousClock = fetchClock();
    // Reads `now` at each call, so changing the member moves the time. The lambda holds a pointer
    // to the fixture and must not outlive it.
    fetchClock().now = [this] { return now; };
    _forgetCollections();
    previousAllowed = unofficial::unofficialAllowed();
    unofficial::unofficialAllowed() = [this] { return unofficialOn; };
    const std::string o = server.origin();
    // The listing pattern is escaped for JSON and is matched against a link's path, not its whole
    // address: /l/12.puz passes and /x/12.puz does not. The feed "gone" shares its address with
    // "latest", which is served, so its refusal must come from the withdrawn list.
    server.serve("/sources.json", R"({"sources":[],"directory":[{"id":"c","name":"C","sources":[
      {"id":"rss","name":"Daily","kind":"rss","url":")" +
                                      o + R"(/rss.xml"},
      {"id":"latest","name":"Latest","kind":"latest","url":")" +
                                      o + R"(/latest.puz"},
      {"id":"dated","name":"Dated","kind":"dated","url":")" +
                                      o + R"(/d/{yyyy}-{mm}-{dd}.puz"},
      {"id":"listing","name":"Listed","kind":"listing","url":")" +
                                      o + R"(/list.html",
       "pattern":"^/l/(\\d+)\\.puz$"},
      {"id":"month","name":"Monthly","kind":"monthIndex","url":")" +
                                      o + R"(/m/{yyyy}-{mm}.json"},
      {"id":"fixed","name":"Fixed","kind":"fixed","url":")" +
                                      o + R"(/fixed.html",
       "items":[")" + o + R"(/f/1.puz",")" +
                                      o + R"(/f/2.puz"]},
      {"id":"compiled","name":"Compiled","kind":"dated","daily":true,
       "format":"crosswordCompiler","url":")" +
                                      o + R"(/cc.html"},
      {"id":"coll","name":"Collected","kind":"collection","format":"montevideo",
       "url":")" + o + R"(/c.json"},
      {"id":"gone","name":"Gone","kind":"latest","url":")" +
                                      o + R"(/latest.puz"}]}],
      "unofficial":[{"id":"unof","name":"Other","kind":"rss","url":")" +
                                      o + R"(/u.xml"}],
      "withdrawn":[{"id":"gone"}]})");
    const std::string rss = R"(<?xml version="1.0"?><rss version="2.0"><channel><title>D</title>
      <item><title>One</title><link>)" +
                            o + R"(/p/1.puz</link></item></channel></rss>)";
    server.serve("/rss.xml", rss, 200, "application/rss+xml");
    server.serve("/u.xml", rss, 200, "application/rss+xml");
    for (const char* path : {"/p/1.puz", "/latest.puz", "/cc.html", "/d/2024-03-05.puz",
                             "/l/12.puz", "/mi/5.puz", "/f/1.puz"}) {
      server.serve(path, text(good), 200, "application/octet-stream");
    }
    // Three days fail in three ways, each with its own message: the 4th is a readable puzzle with
    // another key, the 3rd answers 200 with text that is no crossword, and the 2nd is not served
    // at all.
    server.serve("/d/2024-03-04.puz", text(puzBytes("Other")), 200, "application/octet-stream");
    server.serve("/d/2024-03-03.puz", "not a crossword at all", 200, "text/plain");
    // A month index takes two steps: the item 2024-03-05 leads to /m/2024-03.json, whose entry for
    // that day gives the puzzle's address, /mi/5.puz.
    server.serve("/m/2024-03.json", R"([{"date":"2024-03-05","feedUrl":")" + o + R"(/mi/5.puz"}])");
    server.serve("/m/2024-02.json", "[]");
  }
  void TearDown() override {
    // Both hooks point into the fixture, so they are replaced while it still exists. The withdrawn
    // list is shared by the process as well, and a fetched catalogue leaves "gone" in it for later
    // tests.
    unofficial::unofficialAllowed() = previousAllowed;
    fetchClock() = previousClock;
    withdrawnNow() = Withdrawn();
    StateFolderTest::TearDown();
  }

  // The message of the RefProblem that fetching the reference gives, or "" with the
  // bytes in `fetched`.
  std::string fetch(const PuzzleRef& ref) {
    // Only a RefProblem becomes text. Another exception passes through and fails the test, and
    // `fetched` keeps its earlier value whenever the fetch throws.
    try {
      fetched = awaitTask(fetchRef(state, ref));
      return "";
    } catch (const RefProblem& problem) {
      return problem.message();
    }
  }

  TestHttpServer server;
  std::optional<ScopedEnv> site;
  std::function<bool()> previousAllowed;
  FetchClock previousClock;
  bool unofficialOn = true;
  const Bytes good = puzBytes("Good");
  // Parsed from `good`, which must stay declared above it because members are initialised in order
  // of declaration.
  const std::string key = PuzFile::parse(good).key();
  // The feed engine's clock stands at this time.
  std::chrono::system_clock::time_point now = localNoon(2024, 3, 6);
  std::shared_ptr<SourcesState> state = std::make_shared<SourcesState>();
  Bytes fetched;
};

// The rows share one state and a clock standing at 6 March, so 7 and 9 March are future days. A
// row that expects no download shows that the reference is refused from the catalogue and the date
// alone, before the feed's site is asked.
TEST_F(FeedRefLoopTest, EachKindOfFeedGivesThePuzzleOrSaysWhyNot) {
  const std::string o = server.origin();
  struct Case {
    const char* what;
    std::string feed, item;
    std::string expected;  // the message, or "" for the puzzle
    bool downloads = true;
    // `unofficial` is what the reference claims, while `unofficialOn` is the device's switch. An
    // official feed claimed as unofficial counts as unknown, even with the switch on.
    bool unofficial = false;
    bool unofficialOn = true;
  };
  const Case cases[] = {
      {"an rss item", "rss", o + "/p/1.puz", ""},
      {"an rss item gone from the feed", "rss", o + "/p/9.puz",
       "Its feed doesn't list that puzzle any more."},
      {"the latest puzzle", "latest", o + "/latest.puz", ""},
      {"a dated day", "dated", "2024-03-05", ""},
      {"a dated day in the future", "dated", "2024-03-07",
       "That puzzle's date isn't one its feed has.", false},
      {"a dated item that is not exactly a day", "dated", "2024-3-5",
       "That puzzle's date isn't one its feed has.", false},
      {"a day whose puzzle has changed", "dated", "2024-03-04",
       "Dated has changed this puzzle since the host got it."},
      {"a day that serves no crossword", "dated", "2024-03-03",
       "Dated sent something QUILLET couldn't read."},
      {"a day the site does not have", "dated", "2024-03-02",
       "Couldn't get this puzzle from Dated just now."},
      // The day goes with the fetch: a daily page has only today's puzzle.
      {"a past day of a daily page", "compiled", "2024-03-05",
       "Compiled sent something QUILLET couldn't read.", false},
      {"a listing link", "listing", o + "/l/12.puz", ""},
      {"a listing link on another host", "listing", "http://other.example/l/12.puz",
       "Its feed doesn't offer that puzzle.", false},
      {"a listing link the pattern refuses", "listing", o + "/x/12.puz",
       "Its feed doesn't offer that puzzle.", false},
      {"a listing link that is not http", "listing", "ftp://127.0.0.1/l/12.puz",
       "Its feed doesn't offer that puzzle.", false},
      {"a month index day", "month", "2024-03-05", ""},
      {"a month index day it does not list", "month", "2024-03-01",
       "Its feed doesn't list that puzzle."},
      {"a month index day in the future", "month", "2024-03-09",
       "That puzzle's date isn't one its feed has.", false},
      {"a fixed link", "fixed", o + "/f/1.puz", ""},
      {"a link the fixed feed does not have", "fixed", o + "/f/3.puz",
       "Its feed doesn't offer that puzzle.", false},
      {"a collection link without an id", "coll", o + "/c.json",
       "Its feed doesn't offer that puzzle.", false},
      {"a collection link to another file", "coll", o + "/d.json#id=3",
       "Its feed doesn't offer that puzzle.", false},
      {"a withdrawn feed", "gone", o + "/latest.puz",
       "This puzzle's feed is no longer available in QUILLET.", false},
      {"a feed this device does not know", "nope", o + "/latest.puz",
       "This puzzle is from a feed this device doesn't know.", false},
      {"an official feed named as unofficial", "rss", o + "/p/1.puz",
       "This puzzle is from a feed this device doesn't know.", false, true},
      {"an unofficial feed", "unof", o + "/p/1.puz", "", true, true},
      {"an unofficial feed with unofficial feeds off", "unof", o + "/p/1.puz",
       "This puzzle is from an unofficial feed. Turn on Unofficial feeds to join it.", false, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unofficialOn = c.unofficialOn;
    fetched.clear();
    // The first fetch brings the catalogue; later ones find it fresh.
    const int before = server.totalHits() - server.hits("/sources.json");
    // The name in the reference differs from every feed's name here, so messages such as "Dated
    // has changed this puzzle" show that the name is taken from the catalogue.
    EXPECT_EQ(fetch(PuzzleRef{c.feed, c.item, key, c.unofficial, "Host's name"}), c.expected);
    if (c.expected.empty()) {
      EXPECT_EQ(fetched, good);
    }
    // Catalogue hits are taken out on both sides. If a first row brought the total from 0 to 3,
    // one of them for /sources.json, this would give 3 - 1 - 0 = 2.
    const int downloads = server.totalHits() - server.hits("/sources.json") - before;
    EXPECT_EQ(downloads > 0, c.downloads) << downloads;
  }
  EXPECT_EQ(server.hits("/sources.json"), 1);
}

TEST_F(FeedRefLoopTest, AnOldCatalogueIsFetchedAgainAndAFeedItWithdrawsIsRefused) {
  const PuzzleRef ref{"latest", server.url("/latest.puz"), key, false, "Latest"};
  EXPECT_EQ(fetch(ref), "");
  EXPECT_EQ(server.hits("/sources.json"), 1);

  // Seven hours on, the catalogue now withdraws the feed.
  server.serve("/sources.json", R"({"sources":[],"withdrawn":[{"id":"latest"}]})");
  // Noon plus seven hours is 19:00 on the same day, so the catalogue's age changes but the date
  // does not. With the clock left standing, the stored catalogue would still count as fresh.
  now += std::chrono::hours(7);
  try {
    awaitTask(fetchRef(state, ref));
    ADD_FAILURE() << "a withdrawn feed was fetched";
  } catch (const RefProblem& problem) {
    EXPECT_EQ(problem.message(), "This puzzle's feed is no longer available in QUILLET.");
  }
  EXPECT_EQ(server.hits("/sources.json"), 2);
  // Still the hit from the first fetch: the refusal comes after the catalogue is read again and
  // before the puzzle is asked for.
  EXPECT_EQ(server.hits("/latest.puz"), 1);
}

}  // namespace
