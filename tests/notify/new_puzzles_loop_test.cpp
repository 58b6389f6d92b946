/*
 * Runs the search for new puzzles against a local HTTP server, from single feeds up to the whole
 * daily check. lookForNewPuzzles takes a source, its state and a time and gives links, and the
 * server's hit counts show which addresses were really asked for. The last test puts a catalogue,
 * saved feed state and live settings in place, then reads the outcome from the method channel and
 * the notice log. Where the day matters, the time comes from localNoon, so the results do not
 * depend on when the tests run.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "notify/new_puzzles.hpp"
#include "platform/files.hpp"
#include "platform/json_in.hpp"
#include "platform/method_channel.hpp"
#include "puzzle/puz_file.hpp"
#include "settings/settings.hpp"
#include "sources/catalog/unofficial.hpp"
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
using Links = std::vector<std::string>;

namespace {

using Clock = std::chrono::system_clock;

// Read as three rows of three, the solution is CAT, O.E and WED: two words across and two down,
// one for each of the four clues. Only the title varies between puzzles.
std::string puzText(const std::string& title) {
  quillet::testing::RawPuz p;
  p.solution = "CATO.EWED";
  p.title = title;
  p.author = "Ann";
  p.clues = {"Pet", "Bovine", "Colour", "Married"};
  const auto bytes = quillet::testing::buildPuz(p);
  return {bytes.begin(), bytes.end()};
}

// Gets the key by parsing the bytes, so the expected links follow the parser and no key is written
// out by hand.
std::string keyOf(const std::string& puz) {
  return PuzFile::parse(std::vector<std::uint8_t>(puz.begin(), puz.end())).key();
}

// An RSS feed of six items /p/0.puz … /p/5.puz, dated 10, 9, 8, 5 and 4 March 2024;
// item 4 has no date, so the feed reader lists it last.
std::string sixItems(const std::string& origin) {
  const char* dates[] = {"Sun, 10", "Sat, 09", "Fri, 08", "Tue, 05", nullptr, "Mon, 04"};
  std::string items;
  for (int i = 0; i < 6; ++i) {
    items += "<item><title>No. " + std::to_string(i) + "</title><link>" + origin + "/p/" +
             std::to_string(i) + ".puz</link>";
    // The undated item has no pubDate element at all, not an empty one.
    if (dates[i]) items += std::string("<pubDate>") + dates[i] + " Mar 2024 06:00:00 GMT</pubDate>";
    items += "</item>";
  }
  return R"(<?xml version="1.0"?><rss version="2.0"><channel><title>D</title>)" + items +
         "</channel></rss>";
}

class NewPuzzlesLoopTest : public testing_support::StateFolderTest {
 protected:
  // The base class goes first. The hook is shared by the whole program and the new one captures
  // this fixture, so the old one is kept to be put back in TearDown.
  void SetUp() override {
    StateFolderTest::SetUp();
    site.emplace("QUILLET_SITE", server.origin());
    previousAllowed = unofficial::unofficialAllowed();
    unofficial::unofficialAllowed() = [this] { return unofficialOn; };
    server.serve("/rss.xml", sixItems(server.origin()), 200, "application/rss+xml");
  }
  // Puts the old hook back before the fixture that the lambda points to is destroyed, and clears
  // the withdrawn list, which would otherwise carry over into later tests.
  void TearDown() override {
    unofficial::unofficialAllowed() = previousAllowed;
    withdrawnNow() = Withdrawn();
    StateFolderTest::TearDown();
  }

  PuzzleSource feed(const std::string& id, SourceKind kind, const std::string& path) const {
    PuzzleSource s;
    s.id = id;
    s.name = "Feed " + id;
    s.kind = kind;
    s.url = server.url(path);
    return s;
  }

  Links look(const PuzzleSource& source, const SourceState& st, Clock::time_point now) {
    return awaitTask(lookForNewPuzzles(source, st, now));
  }

  // Gives the links in the order of the numbers. The comparisons are between vectors, so the order
  // of the results is checked as well.
  Links pages(std::initializer_list<int> numbers) const {
    Links out;
    for (int n : numbers) out.push_back(server.url("/p/" + std::to_string(n) + ".puz"));
    return out;
  }

  TestHttpServer server;
  // Optional so that it can be set in SetUp, after the base class has done its part.
  std::optional<ScopedEnv> site;
  std::function<bool()> previousAllowed;
  // Read each time the hook is called, so a test can switch it halfway through.
  bool unofficialOn = true;
};

TEST_F(NewPuzzlesLoopTest, AListedFeedGivesItsNewestUnseenLinks) {
  const PuzzleSource rss = feed("rss", SourceKind::rss, "/rss.xml");
  const auto now = localNoon(2024, 3, 10);
  struct Case {
    const char* what;
    std::optional<Clock::time_point> lastChecked;
    Links seen;
    Links expected;
  };
  // The feed's order is 0, 1, 2, 3, 5, 4. A first check takes the first four and then drops the
  // seen ones, so with 1 and 3 seen it gives 0 and 2, and items 5 and 4 do not fill the gaps. A
  // check after one on the 5th has its limit at noon on the 3rd, which lets every dated item
  // through: without the seen item 0 that leaves 1, 2, 3, 5, 4.
  const Case cases[] = {
      {"a first check looks at 4 items", std::nullopt, {}, pages({0, 1, 2, 3})},
      {"seen links are left out", std::nullopt, pages({1, 3}), pages({0, 2})},
      // Checked on the 9th at noon: items dated before the 7th at noon are too old, the
      // undated one is kept.
      {"a later check skips items 48 hours older than it",
       localNoon(2024, 3, 9),
       {},
       pages({0, 1, 2, 4})},
      {"a later check looks past the first 4", localNoon(2024, 3, 5), pages({0}),
       pages({1, 2, 3, 5, 4})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SourceState st;
    st.lastChecked = c.lastChecked;
    st.seen = c.seen;
    EXPECT_EQ(look(rss, st, now), c.expected);
  }

  // Fixed feeds and listing pages are listed the same way: first check, link 8 seen.
  PuzzleSource fixed = feed("fixed", SourceKind::fixed, "/fixed.html");
  // The first four are 7, 8, 9 and 10; link 8 is seen, so three remain and 11 is not reached.
  fixed.items = pages({7, 8, 9, 10, 11});
  // A listing page names its puzzles by number, newest first after sorting; links on
  // other hosts and paths the pattern refuses are not puzzles.
  server.serve("/list.html",
               "<a href=\"/p/3.puz\">3</a> <a href='/p/12.puz'>12</a>"
               "<a href=\"/p/8.puz\">8</a> <a href=\"/about.html\">about</a>"
               "<a href=\"http://other.example/p/99.puz\">99</a>"
               "<a href=\"p/10.puz\">10</a> <a href=\"/p/1.puz\">1</a>",
               200, "text/html");
  PuzzleSource listing = feed("listing", SourceKind::listing, "/list.html");
  // The captured number is what the links are sorted by: 12, 10, 8, 3, 1. The first four without
  // the seen 8 give 12, 10 and 3. The link written as p/10.puz is relative and has to be resolved
  // against the page before the pattern can match its path.
  listing.pattern = "^/p/(\\d+)\\.puz$";
  const struct {
    const char* what;
    PuzzleSource source;
    Links expected;
  } kinds[] = {
      {"a fixed list", fixed, pages({7, 9, 10})},
      {"a listing page", listing, pages({12, 10, 3})},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    SourceState st;
    st.seen = pages({8});
    EXPECT_EQ(look(kind.source, st, now), kind.expected);
  }
}

TEST_F(NewPuzzlesLoopTest, ALatestFeedGivesItsPuzzleUnlessItIsTheLastOne) {
  const std::string puz = puzText("Latest");
  server.serve("/latest.puz", puz, 200, "application/octet-stream");
  const PuzzleSource latest = feed("latest", SourceKind::latest, "/latest.puz");
  SourceState st;
  // The address of such a feed stays the same from puzzle to puzzle, so the puzzle's key is added
  // as a fragment to tell the links apart.
  EXPECT_EQ(look(latest, st, Clock::now()), Links{server.url("/latest.puz") + "#" + keyOf(puz)});
  st.lastKey = keyOf(puz);
  EXPECT_EQ(look(latest, st, Clock::now()), Links{});
  // The key is known only from the file itself, so the check that found nothing new had to
  // download it too.
  EXPECT_EQ(server.hits("/latest.puz"), 2);
}

TEST_F(NewPuzzlesLoopTest, ADatedFeedTriesItsPublishingDaysOfTheLastWeek) {
  // Sunday 10 March 2024; the feed publishes on Monday, Wednesday and Friday, and has no
  // puzzle for Friday the 8th.
  const auto sunday = localNoon(2024, 3, 10);
  // The placeholders are filled in for each day that is tried. Counting back from Sunday the 10th,
  // days 1, 3 and 5 fall on the 4th, 6th and 8th.
  PuzzleSource dated = feed("dated", SourceKind::dated, "/d/{yyyy}-{mm}-{dd}.puz");
  dated.days = {1, 3, 5};
  server.serve("/d/2024-03-04.puz", puzText("Mon"), 200, "application/octet-stream");
  server.serve("/d/2024-03-06.puz", puzText("Wed"), 200, "application/octet-stream");
  EXPECT_EQ(look(dated, SourceState(), sunday),
            (Links{server.url("/d/2024-03-04.puz"), server.url("/d/2024-03-06.puz")}));
  // The 8th is asked for as well, though the server has nothing there, and its failure does not
  // cost the other days their links. The total of three shows that no further day was tried.
  for (const char* day : {"04", "06", "08"}) {
    EXPECT_EQ(server.hits(std::string("/d/2024-03-") + day + ".puz"), 1) << day;
  }
  EXPECT_EQ(server.totalHits(), 3);

  // Days before the last check's day and seen links are not tried again.
  SourceState st;
  // The 4th lies before the last check and the 6th is seen, so only the 8th is asked for again:
  // its second hit, and the fourth in all.
  st.lastChecked = localNoon(2024, 3, 5);
  st.seen = {server.url("/d/2024-03-06.puz")};
  EXPECT_EQ(look(dated, st, sunday), Links{});
  EXPECT_EQ(server.hits("/d/2024-03-08.puz"), 2);
  EXPECT_EQ(server.totalHits(), 4);

  // A daily feed gives at most today's link, its day in the fragment.
  PuzzleSource daily = feed("daily", SourceKind::dated, "/daily.puz");
  daily.daily = true;
  server.serve("/daily.puz", puzText("Today"), 200, "application/octet-stream");
  // The address is the same each day, so the date in the fragment is what makes today's link
  // differ from yesterday's.
  EXPECT_EQ(look(daily, SourceState(), sunday), Links{server.url("/daily.puz#2024-03-10")});
  EXPECT_EQ(server.hits("/daily.puz"), 1);
}

TEST_F(NewPuzzlesLoopTest, FeedsThatMayNotBeUsedGiveNothingWithoutADownload) {
  PuzzleSource unofficialFeed = feed("unof", SourceKind::rss, "/rss.xml");
  unofficialFeed.unofficial = true;
  unofficialOn = false;
  EXPECT_EQ(look(unofficialFeed, SourceState(), Clock::now()), Links{});
  // Switched back on so that the next refusal can come only from the withdrawn list, which matches
  // the feed by its id.
  unofficialOn = true;
  withdrawnNow() = Withdrawn({WithdrawnEntry{"gone", "", "", ""}});
  EXPECT_EQ(look(feed("gone", SourceKind::rss, "/rss.xml"), SourceState(), Clock::now()), Links{});
  // Zero requests show that both feeds were refused before anything was fetched, not filtered
  // afterwards.
  EXPECT_EQ(server.totalHits(), 0);
}

TEST(NewPuzzleNotifications, BelledFeedsAreTheFollowedFeedsThatAreOnWithTheirBellOn) {
  SourcesState state;
  auto own = [&](const std::string& id, bool onByDefault) {
    PuzzleSource s;
    s.id = id;
    s.name = id;
    s.url = "https://" + id + ".example/feed.xml";
    s.custom = true;
    s.onByDefault = onByDefault;
    state.custom.push_back(s);
  };
  own("a", false);  // on, bell on
  own("b", true);   // on by default, bell on
  own("c", true);   // switched off, bell on
  own("d", true);   // on, bell off
  own("e", false);  // no state at all
  state.of("a").on = true;
  state.of("a").bell = true;
  // The on switch of b is left unset, so its default decides. For c below, an explicit off wins
  // over a default of on.
  state.of("b").bell = true;
  state.of("c").on = false;
  state.of("c").bell = true;
  state.of("d").on = true;
  std::vector<std::string> ids;
  for (const auto& source : NewPuzzleNotifications::belledFeeds(state)) ids.push_back(source.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
  // Feed e is still known to the state; it is missing from the result because neither it nor its
  // bell is on.
  EXPECT_NE(state.find("e"), nullptr);
}

// The whole check over the live settings and feed state, seen through its channel.
TEST_F(NewPuzzlesLoopTest, TheCheckPostsTheBelledFeedsNewPuzzlesOnceADay) {
  // SetUp points QUILLET_SITE at this server, so this is the catalogue that the check reads. The
  // feed is on by default, which is why only its bell has to be set below.
  server.serve("/sources.json",
               R"({"sources":[{"id":"daily","name":"Daily","kind":"rss","onByDefault":true,
                  "url":")" +
                   server.url("/rss.xml") + R"("}]})");
  SourcesState saved;
  saved.of("daily").bell = true;
  // The check is handed nothing but a time, so the feed state has to be in its file beforehand.
  saved.save();
  Settings::live()->newPuzzleNotifications = true;

  std::vector<MethodCall> calls;
  // The handler captures calls by reference, so it is removed at the end of the test, before the
  // vector goes away.
  MethodChannel::setHandler(std::string(newPuzzlesChannel), [&](const MethodCall& call) {
    calls.push_back(call);
    return MethodResponse::success();
  });
  const auto sunday = localNoon(2024, 3, 10);
  awaitTask(newPuzzlesCheck(sunday));
  // A run with news makes two calls in this order: the post, then done, which also ends a run
  // without news.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "post");
  const auto args = JsonDocument::parse(std::get<std::string>(calls[0].arguments), 1 << 16);
  ASSERT_TRUE(args);
  EXPECT_EQ(args->root()["title"].str(), "4 new puzzles are out");
  EXPECT_EQ(args->root()["text"].str(), "From Daily (4). Tap to get them.");
  EXPECT_EQ(calls[1].method, "done");
  const NoticeLog log = NoticeLog::load();
  EXPECT_EQ(log.day, "2024-03-10");
  // This is the feed's first check, so four of its six items count, and the same four are
  // remembered as told.
  EXPECT_EQ(log.told, pages({0, 1, 2, 3}));
  // The feed state is not saved by the check.
  EXPECT_FALSE(SourcesState::load()->catalogAt);

  // The same day again: nothing is posted.
  calls.clear();
  // Two hours after noon is still the same local day, and the day in the log is what stops the
  // second post.
  awaitTask(newPuzzlesCheck(sunday + std::chrono::hours(2)));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "done");
  MethodChannel::setHandler(std::string(newPuzzlesChannel), nullptr);
}

}  // namespace
