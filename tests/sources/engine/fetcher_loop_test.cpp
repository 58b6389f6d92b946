/*
 * Drives the feed fetcher against a local HTTP server and a clock the tests set themselves, then
 * compares three views of the outcome: the requests the server counted, the files in the library
 * folder and the record kept for the feed. A typical test serves a catalogue and a feed, runs a
 * check or a single download to its end on the event loop, and reads those views back. Server,
 * `state`, `keys`, `library` and `now` come from the fixture and carry over from step to step
 * within a test. Loops over cases therefore use a new feed id, another day or an emptied Sources
 * folder, so that one case does not change the next.
 */
#include "sources/engine/fetcher.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "formats/unofficial_formats.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "platform/json.hpp"
#include "platform/user_message.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/puz_writer.hpp"
#include "shell/dates.hpp"
#include "sources/catalog/unofficial.hpp"
#include "store/library_store.hpp"
#include "support/feed_server.hpp"
#include "support/http_server.hpp"
#include "support/ipuz_support.hpp"
#include "support/loop_support.hpp"
#include "support/scoped_env.hpp"
#include "support/state_folder.hpp"

using namespace quillet;
using namespace std::chrono;
using testing_support::awaitTask;
using testing_support::ScopedEnv;
using testing_support::TestHttpServer;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Adds nothing to the shared fixture but a suite name of its own. GoogleTest builds a new fixture
// object for each test, so a changed `now` or `state` lasts to the end of that test and no
// further.
class FetcherLoopTest : public testing_support::FeedLoopTest {};

// ---------------------------------------------------------------------------------------
// The check

TEST_F(FetcherLoopTest, FirstCheckTakesTheNewestFourAndSeesTheRestThenNothingIsNew) {
  // A feed without a last check is treated as new: of its ten items the newest four are
  // downloaded, and the other six links are noted as seen so that later checks pass them over.
  const PuzzleSource feed = rssFeed("daily", "Daily Feed");
  serveCatalog({feed});
  serveItems("daily", 10);

  std::vector<std::string> lines;
  const SourcesReport first =
      check(std::nullopt, [&](const std::string& l) { lines.push_back(l); });
  EXPECT_EQ(first.added, 4);
  EXPECT_TRUE(first.errors.empty());
  // The callback receives one line per feed as its turn comes, so a single feed gives a single
  // line, worded by the localisation.
  EXPECT_EQ(lines, std::vector<std::string>{t().fetchChecking("Daily Feed")});
  EXPECT_EQ(puzzleHits("daily", 4), 4);
  // The second argument is a count and the third the index to start from, so this covers puzzles 4
  // to 9, the six older ones.
  EXPECT_EQ(puzzleHits("daily", 6, 4), 0);
  EXPECT_EQ(filesIn("Sources/Daily Feed").size(), 4u);

  // What the state file holds after the check.
  auto saved = SourcesState::load(dir / "sources.json");
  // Looked up in the copy read back from disk, not in the live `state`, so the counts below also
  // prove that the check wrote its result out.
  const SourceState* recorded = saved->find("daily");
  ASSERT_NE(recorded, nullptr);
  // All ten links are seen, while files, links and keys hold just the four that were saved. If the
  // six others were missing here, the next check would take them for new items.
  EXPECT_EQ(recorded->seen.size(), 10u);
  EXPECT_EQ(recorded->files.size(), 4u);
  EXPECT_EQ(recorded->links.size(), 4u);
  EXPECT_EQ(recorded->keys.size(), 4u);
  EXPECT_TRUE(recorded->lastChecked.has_value());
  // Paths are recorded relative to the library folder, so they have to be joined to `library`
  // before they can be looked up on disk.
  for (const auto& [path, at] : recorded->files) {
    EXPECT_TRUE(path.starts_with("Sources/Daily Feed/")) << path;
    EXPECT_TRUE(fs::exists(fs::path(library) / path)) << path;
  }

  now += hours(1);
  // Taking the difference leaves out the requests of the first check. A difference of two has no
  // room for any of the six skipped puzzles.
  const int before = server.totalHits();
  const SourcesReport second = check();
  EXPECT_EQ(second.added, 0);
  // Only the catalogue and the feed itself were asked for.
  EXPECT_EQ(server.totalHits() - before, 2);
}

// Once a feed has been checked before, the limit is thirty, and what goes beyond it is treated
// differently from a first check: the surplus is not marked as seen, so the next check can fetch
// it.
TEST_F(FetcherLoopTest, LaterChecksTakeThirtyAndLeaveTheRestUnseen) {
  const PuzzleSource feed = rssFeed("big", "Big");
  serveCatalog({feed});
  serveItems("big", 40, minutes(10));
  // The stamp is what turns this into a later check. Forty items ten minutes apart span six and a
  // half hours, so the two-day cut-off plays no part here.
  state->of("big").lastChecked = now - hours(1);

  EXPECT_EQ(check().added, 30);
  EXPECT_EQ(puzzleHits("big", 30), 30);
  EXPECT_EQ(puzzleHits("big", 10, 30), 0);
  const SourceState& after = *state->find("big");
  // Thirty and not forty: marking the ten left over as seen would lose them for good, since the
  // next check would then skip them.
  EXPECT_EQ(after.seen.size(), 30u);

  now += hours(1);
  // The remaining ten of the forty fit under the limit and are now fetched, with no item
  // downloaded twice.
  EXPECT_EQ(check().added, 10);
  EXPECT_EQ(puzzleHits("big", 10, 30), 10);
}

// The cut-off lies 48 hours before the last check, not before the present moment. An item dated 24
// hours before that check is taken, one dated 72 hours before it is not.
TEST_F(FetcherLoopTest, ItemsOlderThanTwoDaysBeforeTheLastCheckAreSeenNotFetched) {
  const PuzzleSource feed = rssFeed("cut", "Cut");
  serveCatalog({feed});
  // With the last check six hours back, the new item is 30 hours old and the old one 78 hours.
  // Both dates are built from this value, and the same value is stored as the stamp below.
  const StateTime last = now - hours(6);
  server.serve("/cut/new.puz", asText(numberedPuzzle(1)));
  server.serve("/cut/old.puz", asText(numberedPuzzle(2)));
  server.serve("/cut.xml", rss({{"New", last - hours(24), {server.url("/cut/new.puz")}},
                                {"Old", last - hours(72), {server.url("/cut/old.puz")}}}));
  state->of("cut").lastChecked = last;

  EXPECT_EQ(check().added, 1);
  EXPECT_EQ(server.hits("/cut/new.puz"), 1);
  EXPECT_EQ(server.hits("/cut/old.puz"), 0);
  // The old link must be in the record although it was never requested; that is how the check
  // settles it without a download.
  const auto& seen = state->find("cut")->seen;
  EXPECT_NE(std::find(seen.begin(), seen.end(), server.url("/cut/old.puz")), seen.end());
}

// Limits count links, but items are not split lightly: an item is begun while the count is below
// the limit and then finished, up to a ceiling of twice the limit. That makes 4 and 8 for a first
// check, 30 and 60 for a later one.
TEST_F(FetcherLoopTest, AnItemBegunUnderTheLimitIsFinishedButNeverPastTwiceTheLimit) {
  struct Case {
    std::string what;
    bool first;
    std::vector<int> linksPerItem;
    int want;
  } cases[] = {
      {"29 single links, then three", false,
       [] {
         // After 29 single links the count is still below 30, so the item with three links is
         // begun and finished: 29 + 3 = 32. The last single link is then not begun, as 32 is past
         // the limit.
         std::vector<int> v(29, 1);
         v.push_back(3);
         v.push_back(1);
         return v;
       }(),
       32},
      {"one item of a hundred links, first check", true, {100, 1}, 8},
      {"one item of a hundred links, later check", false, {100}, 60},
  };
  int feedNumber = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = "many" + std::to_string(feedNumber++);
    const PuzzleSource feed = rssFeed(id, "Many " + id);
    serveCatalog({feed});
    std::vector<Item> items;
    int n = 0;
    for (std::size_t i = 0; i < c.linksPerItem.size(); ++i) {
      // Items are dated one minute apart in falling order, so the first in the vector is the
      // newest and is taken first.
      Item item{"I" + std::to_string(i), now - minutes(static_cast<int>(i) + 1), {}};
      // `k` counts links within the item, while `n` runs on across all items, so every link gets
      // its own path and `n` ends up as the total.
      for (int k = 0; k < c.linksPerItem[i]; ++k, ++n) {
        const std::string path = "/" + id + "/" + std::to_string(n) + ".puz";
        // The counter was already raised when the id was made, so the cases use puzzles from 1000,
        // 2000 and 3000 on. Puzzles are recognised by content, and repeated ones would blur the
        // cases.
        server.serve(path, asText(numberedPuzzle(1000 * feedNumber + n)));
        item.links.push_back(server.url(path));
      }
      items.push_back(item);
    }
    server.serve("/" + id + ".xml", rss(items));
    // Without this stamp the feed counts as never checked and falls under the smaller limit.
    if (!c.first) state->of(id).lastChecked = now - hours(1);
    check(std::set<std::string>{id});
    EXPECT_EQ(puzzleHits(id, n), c.want);
  }
}

// Four downloads make three waits of five seconds. The waiting goes through a hook that records
// the durations, so the exact list can be compared; a wait before the first puzzle would show up
// as a fourth entry.
TEST_F(FetcherLoopTest, CrawlDelayComesBeforeEveryDownloadButTheFirst) {
  PuzzleSource feed = rssFeed("slow", "Slow");
  feed.crawl_delay = 5;
  serveCatalog({feed});
  serveItems("slow", 4);
  EXPECT_EQ(check().added, 4);
  EXPECT_EQ(waits(), (std::vector<seconds>{seconds(5), seconds(5), seconds(5)}));
}

// A check reports an error when the feed cannot be read or when none of its puzzles could be
// downloaded; one success out of three is enough for no error. In each case the feed is still
// stamped as checked and its keep rule still runs.
TEST_F(FetcherLoopTest, FailingFeedsAreReportedAndStillKeptAndStamped) {
  struct Case {
    std::string what;
    int good;  // puzzles that download, of three
    bool listing;
    // Empty means that neither the report nor the feed's record may hold an error.
    std::optional<Message> error;
  } cases[] = {
      {"all downloads fail", 0, true, msg::fetchPuzzlesNotDownloaded()},
      {"one download works", 1, true, std::nullopt},
      {"the feed is gone", 0, false, msg::netDownloadHttpError(404)},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = "f" + std::to_string(number++);
    PuzzleSource feed = rssFeed(id, "Feed " + id);
    serveCatalog({feed});
    std::vector<Item> items;
    for (int n = 0; n < 3; ++n) {
      const std::string path = "/" + id + "/" + std::to_string(n) + ".puz";
      // Paths from `c.good` upwards are listed in the feed but not served, so their downloads
      // fail.
      if (n < c.good) server.serve(path, asText(numberedPuzzle(100 * number + n)));
      items.push_back(Item{"I", now - hours(n + 1), {server.url(path)}});
    }
    // Left out in the third case, where the request for the feed itself then gets the 404 named in
    // the expected error.
    if (c.listing) server.serve("/" + id + ".xml", rss(items));
    // A recorded file that is gone: the keep rule still runs and drops it.
    state->of(id).files.set("Sources/Feed " + id + "/gone.puz", now - hours(100));

    const SourcesReport report = check(std::set<std::string>{id});
    const SourceState& after = *state->find(id);
    EXPECT_TRUE(after.lastChecked.has_value());
    EXPECT_EQ(after.files.contains("Sources/Feed " + id + "/gone.puz"), false);
    if (!c.error) {
      EXPECT_TRUE(report.errors.empty());
      EXPECT_FALSE(after.lastError.has_value());
    } else {
      // Kept as the message itself, not as its English text.
      EXPECT_EQ(report.errors, std::vector<std::string>{feed.name + ": " + c.error->in(t())});
      EXPECT_EQ(after.lastError, c.error);
    }
  }
}

// A dated feed has no list to read, so the days to ask for are worked out from the last check.
// With the clock on 15 March 2024, a first check covers seven days, a recent check still repeats
// yesterday, and a long gap is cut to fifteen days. A weekday filter and an end date then narrow
// that range.
TEST_F(FetcherLoopTest, DatedFeedsLookBackByTheirLastCheck) {
  struct Case {
    std::string what;
    std::optional<StateTime> lastChecked;
    // Weekday numbers with Monday as 1; 11 March 2024 is the one Monday in the seven-day range. An
    // empty list sets no restriction.
    std::vector<int> days;
    // The end date is itself included. It shortens the range without moving its start, so a first
    // check still begins on the 9th and stops after the 12th.
    std::optional<Day> until;
    std::vector<std::string> want;  // days asked for
  } cases[] = {
      {"first check",
       std::nullopt,
       {},
       std::nullopt,
       {"2024-03-09", "2024-03-10", "2024-03-11", "2024-03-12", "2024-03-13", "2024-03-14",
        "2024-03-15"}},
      {"three hours ago", now - hours(3), {}, std::nullopt, {"2024-03-14", "2024-03-15"}},
      {"twenty days ago",
       now - hours(24 * 20),
       {},
       std::nullopt,
       {"2024-03-01", "2024-03-02", "2024-03-03", "2024-03-04", "2024-03-05", "2024-03-06",
        "2024-03-07", "2024-03-08", "2024-03-09", "2024-03-10", "2024-03-11", "2024-03-12",
        "2024-03-13", "2024-03-14", "2024-03-15"}},
      {"Mondays only", std::nullopt, {1}, std::nullopt, {"2024-03-11"}},
      {"until the 12th",
       std::nullopt,
       {},
       ymd(2024, 3, 12),
       {"2024-03-09", "2024-03-10", "2024-03-11", "2024-03-12"}},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = "d" + std::to_string(number++);
    PuzzleSource feed{.id = id,
                      .name = "Dated " + id,
                      .kind = SourceKind::dated,
                      .url = server.url("/" + id + "/{yyyy}-{mm}-{dd}.puz"),
                      .days = c.days,
                      .onByDefault = true,
                      .until = c.until};
    serveCatalog({feed});
    std::vector<std::string> asked;
    // Puzzles are served for forty days, from 16 March back to 6 February. That is wider than any
    // expected range on both sides, so asking for tomorrow or too far back would succeed and
    // appear in `asked`.
    for (int k = 0; k < 40; ++k) {
      const std::string iso = main::isoDate(Day{sys_days(ymd(2024, 3, 16)) - days(k)});
      const std::string path = "/" + id + "/" + iso + ".puz";
      server.serve(path, asText(numberedPuzzle(1000 * number + k)));
    }
    if (c.lastChecked) state->of(id).lastChecked = c.lastChecked;
    const SourcesReport report = check(std::set<std::string>{id});
    // Counting down from 39 visits the oldest day first, which puts `asked` in the same ascending
    // order as `want`.
    for (int k = 39; k >= 0; --k) {
      const std::string iso = main::isoDate(Day{sys_days(ymd(2024, 3, 16)) - days(k)});
      if (server.hits("/" + id + "/" + iso + ".puz") > 0) asked.push_back(iso);
    }
    EXPECT_EQ(asked, c.want);
    // Every requested day had a puzzle of its own, so the number added equals the number of days
    // asked for.
    EXPECT_EQ(report.added, static_cast<int>(c.want.size()));
    // Each day is saved under its own date and recorded by it.
    EXPECT_EQ(state->find(id)->items.size(), c.want.size());
  }
}

// This kind of feed has one fixed address whose content changes, so the link cannot tell whether
// there is something new. The key of the last saved puzzle does that job.
TEST_F(FetcherLoopTest, ALatestFeedSavesAPuzzleOnlyWhenItChanges) {
  const PuzzleSource feed{.id = "latest",
                          .name = "Latest",
                          .kind = SourceKind::latest,
                          .url = server.url("/latest.puz"),
                          .onByDefault = true};
  serveCatalog({feed});
  server.serve("/latest.puz", asText(numberedPuzzle(1)));
  EXPECT_EQ(check().added, 1);
  const auto key = state->find("latest")->lastKey;
  // The expected key is worked out from the served puzzle itself, so the test does not depend on
  // how keys are formed.
  EXPECT_EQ(key, std::optional<std::string>(PuzFile::parse(numberedPuzzle(1)).key()));

  now += hours(4);
  EXPECT_EQ(check().added, 0);
  // The second check did request the address again; it saved nothing because the puzzle had the
  // same key as before.
  EXPECT_EQ(server.hits("/latest.puz"), 2);
  EXPECT_EQ(state->find("latest")->lastKey, key);

  // A save that fails leaves the key, so the next check tries again.
  server.serve("/latest.puz", asText(numberedPuzzle(2)));
  // To make the save fail, the feed's folder is deleted and a plain file of the same name is put
  // in its place, so nothing can be written beneath it. The inner braces below close that file
  // before the check runs.
  fs::path folder = fs::path(library) / "Sources" / "Latest";
  fs::remove_all(folder);
  // The saved puzzle went away with the folder, so the record is emptied to match the disk.
  state->of("latest").files = {};
  { std::ofstream(folder.string()) << "not a folder"; }
  const SourcesReport failed = check();
  EXPECT_EQ(failed.added, 0);
  EXPECT_EQ(failed.errors.size(), 1u);
  // The key must still be that of puzzle 1. Had it moved on to puzzle 2 before the save succeeded,
  // the next check would find no change and the puzzle would never be saved.
  EXPECT_EQ(state->find("latest")->lastKey, key);
  // With the obstacle gone the same puzzle is saved on the next check, and the key moves on only
  // now.
  fs::remove(folder);
  EXPECT_EQ(check().added, 1);
  EXPECT_EQ(state->find("latest")->lastKey,
            std::optional<std::string>(PuzFile::parse(numberedPuzzle(2)).key()));
}

// The two feeds give different addresses for identical content, so it is the puzzle's key, shared
// between feeds through `keys`, that prevents a second copy.
TEST_F(FetcherLoopTest, OnePuzzleOfferedByTwoFeedsIsSavedOnce) {
  const PuzzleSource a = rssFeed("a", "A");
  const PuzzleSource b = rssFeed("b", "B");
  serveCatalog({a, b});
  server.serve("/same.puz", asText(numberedPuzzle(7)));
  server.serve("/other.puz", asText(numberedPuzzle(7)));
  server.serve("/a.xml", rss({{"Same", now - hours(1), {server.url("/same.puz")}}}));
  server.serve("/b.xml", rss({{"Same", now - hours(1), {server.url("/other.puz")}}}));

  EXPECT_EQ(check().added, 1);
  const std::string key = PuzFile::parse(numberedPuzzle(7)).key();
  EXPECT_TRUE(keys->contains(key));
  // Feed B still notes the key and the link, which settles the item for later checks. It lists no
  // file, so B's keep rule has no claim on the copy that A saved.
  const SourceState& second = *state->find("b");
  EXPECT_TRUE(second.keys.contains(key));
  EXPECT_TRUE(second.files.empty());
  EXPECT_EQ(second.seen, std::vector<std::string>{server.url("/other.puz")});
  EXPECT_EQ(filesIn("Sources/B").size(), 0u);
}

// A name is made of the item's local day and a title. The puzzle's own title comes first, then the
// item's title, then the feed's name. In the last case slash and colon, which would be trouble in
// a file name, become spaces: "a/b:c" gives "a b c".
TEST_F(FetcherLoopTest, FeedPuzzlesAreNamedByDayAndTitle) {
  struct Case {
    std::string itemTitle;
    std::string puzzleTitle;  // "-": none
    std::string want;
  } cases[] = {
      {"Daily", "-", "2024-03-05 - Daily.puz"},
      {"", "-", "2024-03-05 - Named Feed.puz"},
      {"Daily", "Own Title", "2024-03-05 - Own Title.puz"},
      {"Daily", "a/b:c", "2024-03-05 - a b c.puz"},
  };
  const PuzzleSource feed = rssFeed("named", "Named Feed");
  serveCatalog({feed});
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    // Emptied before each case, because the comparison expects exactly one file in the feed's
    // folder.
    fs::remove_all(fs::path(library) / "Sources");
    const std::string path = "/named/" + std::to_string(n) + ".puz";
    // The path above was built before `n` is raised here, so the first case serves puzzle 50 under
    // number 0. A different number per case keeps the puzzle from being skipped as already known.
    server.serve(path, asText(numberedPuzzle(50 + n++, c.puzzleTitle)));
    server.serve(
        "/named.xml",
        rss({{c.itemTitle, localMidnight(ymd(2024, 3, 5)) + hours(8), {server.url(path)}}}));
    // Sixteen hours after the item's date. From the second case on the feed has a last check at
    // this same moment, and the item still lies inside the two-day window before it.
    now = localMidnight(ymd(2024, 3, 6));
    check();
    EXPECT_EQ(filesIn("Sources/Named Feed"), std::vector<std::string>{c.want});
  }
}

// The state is written after each feed, not once at the end, so a program that stops in the middle
// loses no more than the feed it was working on.
TEST_F(FetcherLoopTest, ACheckCutOffHalfwayKeepsTheFeedsDone) {
  const PuzzleSource a = rssFeed("first", "First");
  const PuzzleSource b = rssFeed("second", "Second");
  serveCatalog({a, b});
  serveItems("first", 2);
  serveItems("second", 2);
  int lines = 0;
  // The callback announces each feed before its work begins. Throwing at the second call therefore
  // stops the check when the first feed is finished and the second has not been started.
  EXPECT_THROW(check(std::nullopt,
                     [&](const std::string&) {
                       if (++lines == 2) throw std::runtime_error("the program ends");
                     }),
               std::runtime_error);
  // Read from disk, since after a real interruption the file is all that would be left.
  auto saved = SourcesState::load(dir / "sources.json");
  ASSERT_NE(saved->find("first"), nullptr);
  EXPECT_EQ(saved->find("first")->files.size(), 2u);
  EXPECT_TRUE(saved->find("first")->lastChecked.has_value());
  const SourceState* second = saved->find("second");
  // Either no record or a record without a stamp will do. A stamp would be wrong, as the next
  // check would then treat the second feed as already visited and not as new.
  EXPECT_TRUE(second == nullptr || !second->lastChecked.has_value());
  EXPECT_EQ(filesIn("Sources/First").size(), 2u);
}

// A check works on a copy of the feed's record for a while. If the user drops the feed in that
// time, writing the copy back must not recreate the record.
TEST_F(FetcherLoopTest, UnfollowingAFeedMidCheckDoesNotBringItBack) {
  PuzzleSource feed = rssFeed("followed", "Followed");
  // Being off by default and listed in the directory part of the catalogue, with an empty main
  // list, the feed is followed solely because of the call to `addFromDirectory`. Removing it
  // therefore leaves no feed at all.
  feed.onByDefault = false;
  // A delay is needed for the test to work: the wait between downloads is the moment at which the
  // hook below unfollows the feed.
  feed.crawl_delay = 1;
  Json directory = Json::array();
  Json category = Json::object();
  category["id"] = "c";
  category["name"] = "C";
  category["sources"] = Json::array({feed.toJson()});
  directory.push_back(category);
  Json catalog = Json::object();
  catalog["sources"] = Json::array();
  catalog["directory"] = directory;
  server.serve("/sources.json", catalog.dump());
  serveItems("followed", 3);
  // An allowed age of zero forces the fetch, so the directory is known before the feed is added
  // from it.
  awaitTask(refreshCatalog(state, seconds::zero()));
  state->addFromDirectory(feed);
  ASSERT_EQ(state->all().size(), 1u);

  // Runs in the middle of the check, after at least one download, and then passes the wait on to
  // the fixture's recorder.
  fetchClock().wait = [this](seconds s) -> Task<void> {
    state->removeFromDirectory("followed");
    return recordWait(s);
  };
  const SourcesReport report = check();
  // The first puzzle is saved before the first wait. Whether the remaining two are still fetched
  // is left open.
  EXPECT_GE(report.added, 1);
  EXPECT_EQ(state->find("followed"), nullptr);
  EXPECT_TRUE(state->all().empty());
  // The file on disk must agree with memory, or the feed would come back at the next start.
  EXPECT_EQ(SourcesState::load(dir / "sources.json")->find("followed"), nullptr);
}

// ---------------------------------------------------------------------------------------
// Keep rules

TEST_F(FetcherLoopTest, KeepRules) {
  const std::string folder = "Sources/Keep/";
  const LibraryStore store(library);
  // Twelve files, p0 the newest, saved a day apart.
  auto make = [&](std::string rule) {
    // Builds a fresh record with the given rule and writes twelve matching puzzles to the library,
    // so each case starts from the same files whatever the case before it deleted.
    auto feedState = std::make_shared<SourceState>();
    feedState->keep = Retention::parse(rule);
    for (int i = 11; i >= 0; --i) {
      const std::string path = folder + "p" + std::to_string(i) + ".puz";
      store.writeSync(path, numberedPuzzle(i));
      // The extra minute decides the "days:7" case: p7 is seven days and one minute old and so
      // just past the limit, while p6 is a day short of it.
      feedState->files.set(path, now - hours(24 * i) - minutes(1));
    }
    return feedState;
  };
  auto names = [](const std::vector<std::string>& list) {
    return std::set<std::string>(list.begin(), list.end());
  };
  // The rule selects candidates, then a puzzle that was started but not finished is spared. With
  // "days:7" the candidates are p7 to p11, and sparing p9 leaves four to delete. Being finished
  // outweighs being started: p0 is both in the "finished" case and is deleted.
  struct Case {
    std::string what;
    std::string rule;
    std::set<std::string> finished, started;
    int want;
    std::set<std::string> deleted;
  } cases[] = {
      {"newest 10: the finished old one goes, the started one stays", "newest:10", names({"p11"}),
       names({"p10"}), 1, names({"p11"})},
      {"newest 10: never opened, both go", "newest:10", {}, {}, 2, names({"p10", "p11"})},
      {"days 7: a week old is a candidate",
       "days:7",
       {},
       names({"p9"}),
       4,
       names({"p7", "p8", "p10", "p11"})},
      {"finished: any age", "finished", names({"p0", "p5"}), names({"p0"}), 2, names({"p0", "p5"})},
      {"all", "all", names({"p0"}), {}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(fs::path(library) / "Sources");
    auto feedState = make(c.rule);
    // The two callbacks are asked with the bare name, such as "p11", without folder or extension.
    // The sets in the cases are written in that form.
    const int count = awaitTask(applyRetention(
        feedState, store, [&](const std::string& n) { return c.finished.contains(n); },
        [&](const std::string& n) { return c.started.contains(n); }));
    EXPECT_EQ(count, c.want);
    std::set<std::string> gone;
    for (int i = 0; i < 12; ++i) {
      const std::string path = folder + "p" + std::to_string(i) + ".puz";
      if (!fs::exists(fs::path(library) / path)) gone.insert("p" + std::to_string(i));
      // Record and disk must agree for each of the twelve files: an entry goes when its file goes,
      // and stays when the file stays.
      EXPECT_EQ(feedState->files.contains(path), !gone.contains("p" + std::to_string(i)));
    }
    EXPECT_EQ(gone, c.deleted);
  }
}

// A dry run counts what a rule would delete and touches neither disk nor record. A real run also
// drops entries whose file has vanished, without counting them as deletions.
TEST_F(FetcherLoopTest, KeepRulesDropGoneFilesExceptInADryRun) {
  const LibraryStore store(library);
  auto feedState = std::make_shared<SourceState>();
  feedState->keep = Retention::parse("all");
  store.writeSync("Sources/K/a.puz", numberedPuzzle(1));
  store.writeSync("Sources/K/b.puz", numberedPuzzle(2));
  feedState->files.set("Sources/K/a.puz", now - hours(24 * 40));
  feedState->files.set("Sources/K/b.puz", now);
  feedState->files.set("Sources/K/gone.puz", now - hours(24 * 50));
  const auto no = [](const std::string&) { return false; };

  // A copy, so that it can be compared with the record after the dry run.
  const auto before = feedState->files;
  // The rule passed here replaces the feed's own "all" for this call. Under "days:30" the file of
  // 40 days counts; the entry of 50 days has no file behind it and does not, which gives 1.
  EXPECT_EQ(awaitTask(applyRetention(feedState, store, no, no, true, Retention::parse("days:30"))),
            1);
  EXPECT_EQ(feedState->files, before);
  EXPECT_TRUE(fs::exists(fs::path(library) / "Sources/K/a.puz"));

  // With its own rule "all" nothing is deleted, yet the entry without a file is dropped and two
  // remain.
  EXPECT_EQ(awaitTask(applyRetention(feedState, store, no, no)), 0);
  EXPECT_FALSE(feedState->files.contains("Sources/K/gone.puz"));
  EXPECT_EQ(feedState->files.size(), 2u);
}

// The record is treated as data that may name any path, so every deletion has to check that the
// file really lies within the Sources folder of the library.
TEST_F(FetcherLoopTest, DeletionsStayInsideTheFeedFolders) {
  const LibraryStore store(library);
  store.writeSync("Added/mine.puz", numberedPuzzle(1));
  store.writeSync("Sources/S/saved.puz", numberedPuzzle(2));
  // This folder lies beside the library. Its file can be reached in two ways, through the symbolic
  // link placed under Sources and through a path that climbs out with two dots.
  const fs::path outside = dir / "outside";
  fs::create_directories(outside);
  { std::ofstream(outside / "x.puz") << "keep me"; }
  fs::create_symlink(outside, fs::path(library) / "Sources" / "link");

  auto feedState = std::make_shared<SourceState>();
  // Under "newest:10" all five entries would be kept. The rule "finished" passed below, with
  // callbacks that say yes to everything, turns all of them into candidates, so the location of
  // the file is what makes the difference.
  feedState->keep = Retention::parse("newest:10");
  // Four of these paths lead outside the Sources folder: directly, by two dots, through the link,
  // and out of the library. The last is the one that may be deleted.
  for (const std::string path : {"Added/mine.puz", "Sources/../Added/mine.puz",
                                 "Sources/link/x.puz", "../outside/x.puz", "Sources/S/saved.puz"}) {
    feedState->files.set(path, now - hours(24));
    feedState->links.set("https://x/" + path, path);
  }
  const auto yes = [](const std::string&) { return true; };
  EXPECT_EQ(
      awaitTask(applyRetention(feedState, store, yes, yes, false, Retention::parse("finished"))),
      1);
  // Entries that point elsewhere are dropped from the record too, although their files are left
  // alone.
  EXPECT_EQ(feedState->files.size(), 0u);
  // The file in the Added folder still exists, but its link is not reported as being in the
  // library.
  EXPECT_EQ(awaitTask(linksInLibrary(library, feedState)), std::set<std::string>{});
  // A puzzle present on disk and in the record, so that the following calls have something to
  // report and to delete.
  feedState->files.set("Sources/S/again.puz", now);
  store.writeSync("Sources/S/again.puz", numberedPuzzle(3));
  feedState->links.set("https://x/again", "Sources/S/again.puz");
  EXPECT_EQ(awaitTask(linksInLibrary(library, feedState)),
            std::set<std::string>{"https://x/again"});
  EXPECT_EQ(awaitTask(deleteSourcePuzzles(library, feedState)), 1);  // once, though twice listed
  EXPECT_TRUE(feedState->files.empty());
  EXPECT_TRUE(feedState->links.empty());
  // The files the user added and those outside the library are still there after both kinds of
  // deletion.
  EXPECT_TRUE(fs::exists(fs::path(library) / "Added/mine.puz"));
  EXPECT_TRUE(fs::exists(outside / "x.puz"));
  EXPECT_FALSE(fs::exists(fs::path(library) / "Sources/S/saved.puz"));
  EXPECT_FALSE(fs::exists(fs::path(library) / "Sources/S/again.puz"));
}

TEST_F(FetcherLoopTest, DeletingAFeedsPuzzlesTakesTheFeedsTurnLikeAFetch) {
  // A fetch by hand and a delete of one feed, either one first: whichever runs second
  // sees what the first wrote back, so the record ends naming exactly the files that are
  // in the library.
  struct Case {
    const char* name;
    bool fetchFirst;
  };
  for (const Case& c : {Case{"the fetch runs first", true}, Case{"the delete runs first", false}}) {
    SCOPED_TRACE(c.name);
    // Separate ids give each order a feed, a folder and a record of its own.
    const std::string id = c.fetchFirst ? "fetchfirst" : "deletefirst";
    const PuzzleSource feed = rssFeed(id, c.fetchFirst ? "Fetch First" : "Delete First");
    state->addFromDirectory(feed);
    const LibraryStore store(library);
    const std::string old = "Sources/" + feed.name + "/old.puz";
    store.writeSync(old, numberedPuzzle(40));
    // The old puzzle is entered under both files and links, so the test can tell whether the
    // delete clears both.
    state->of(id).files.set(old, now - hours(48));
    state->of(id).links.set("https://example.test/old.puz", old);

    const std::string path = "/" + id + "/new.puz";
    const FeedItem item{"New", now - hours(2), "", {server.url(path)}};
    // Held in optionals because the two branches start the tasks in opposite orders, while both
    // are awaited after the branches. The tasks make progress whenever the loop runs, even before
    // they are awaited.
    std::optional<Task<ImportResult>> fetching;
    std::optional<Task<int>> deleting;
    if (c.fetchFirst) {
      // The answer is held back until released, which keeps the fetch in the middle of its work
      // for as long as the test needs.
      server.serveHeld(path, asText(numberedPuzzle(41)));
      fetching.emplace(downloadFeedItem(library, feed, state, item));
      // Waiting for the request to arrive makes sure the fetch has its turn before the delete is
      // started. Otherwise the order of the two would be left to chance.
      ASSERT_TRUE(runLoopUntil([&] { return server.hits(path) == 1; }));
      deleting.emplace(deleteFeedPuzzles(library, state, id));
      // The delete waits for the fetch, which holds the feed.
      runLoopUntil([] { return false; }, milliseconds(100));
      // The condition above never holds, so the loop simply runs for 100 milliseconds. A delete
      // that did not wait would have finished by then and the old file would be gone.
      EXPECT_FALSE(deleting->ready());
      EXPECT_TRUE(fs::exists(fs::path(library) / old));
      server.release(path);
    } else {
      server.serve(path, asText(numberedPuzzle(42)), 200, "application/octet-stream");
      // No held answer is needed in this order: the delete is started first, and the fetch has to
      // line up behind it.
      deleting.emplace(deleteFeedPuzzles(library, state, id));
      fetching.emplace(downloadFeedItem(library, feed, state, item));
    }
    const int deleted = awaitTask(*deleting);
    const ImportResult fetched = awaitTask(*fetching);
    EXPECT_EQ(fetched.added, 1);
    EXPECT_FALSE(fs::exists(fs::path(library) / old));

    const SourceState& record = state->of(id);
    EXPECT_FALSE(record.links.contains("https://example.test/old.puz"));
    EXPECT_FALSE(record.files.contains(old));
    // Gives the saved path for a link, or null when the link is not recorded.
    const std::string* saved = record.links.find(server.url(path));
    if (c.fetchFirst) {
      // The delete came second and took the fetched puzzle too.
      EXPECT_EQ(deleted, 2);
      EXPECT_EQ(saved, nullptr);
      EXPECT_TRUE(record.files.empty());
      EXPECT_TRUE(filesIn("Sources/" + feed.name).empty());
    } else {
      // The delete met just the old puzzle. The fetch that followed added its own entry to the
      // emptied record, and that entry must lead to a file on disk.
      EXPECT_EQ(deleted, 1);
      ASSERT_NE(saved, nullptr);
      EXPECT_EQ(record.files.size(), 1u);
      EXPECT_TRUE(record.files.contains(*saved));
      EXPECT_TRUE(fs::exists(fs::path(library) / *saved));
    }
  }
}

// ---------------------------------------------------------------------------------------
// Single downloads

TEST_F(FetcherLoopTest, ADatedDayThatDoesNotExistIsNoLongerOffered) {
  PuzzleSource feed{.id = "day",
                    .name = "Day",
                    .kind = SourceKind::dated,
                    .url = server.url("/day/{yyyy}{mm}{dd}.puz")};
  // A day goes on the missing list when the site has given a final answer: 404, 410, or content
  // that is no puzzle. A 500 may pass, so that day can be tried again.
  struct Case {
    std::string what;
    Day day;
    std::function<void(const std::string&)> serve;
    bool saved;
    bool missing;
  } cases[] = {
      {"a puzzle", ymd(2024, 3, 10),
       [&](const std::string& p) { server.serve(p, asText(numberedPuzzle(9))); }, true, false},
      {"404", ymd(2024, 3, 11), [&](const std::string& p) { server.serve(p, "", 404); }, false,
       true},
      {"410", ymd(2024, 3, 12), [&](const std::string& p) { server.serve(p, "", 410); }, false,
       true},
      {"500", ymd(2024, 3, 13), [&](const std::string& p) { server.serve(p, "", 500); }, false,
       false},
      {"unreadable", ymd(2024, 3, 14), [&](const std::string& p) { server.serve(p, "hello"); },
       false, true},
      {"tomorrow", ymd(2024, 3, 16),
       [&](const std::string& p) { server.serve(p, asText(numberedPuzzle(8))); }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string iso = main::isoDate(c.day);
    // Takes the digits out of the date, so "2024-03-11" becomes "20240311", the form that the
    // feed's address pattern produces.
    std::string path = "/day/" + iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2) + ".puz";
    c.serve(path);
    EXPECT_EQ(awaitTask(downloadDatedPuzzle(library, feed, state, c.day)), c.saved);
    EXPECT_EQ(state->of("day").missing.contains(iso), c.missing);
    // A day is offered unless it is marked missing or lies in the future. One that has been saved
    // remains on offer, as the first case shows.
    EXPECT_EQ(datedOffers(feed, state->of("day"), c.day, now),
              !c.missing && c.day != ymd(2024, 3, 16));
  }
  // The puzzle for tomorrow was being served, so the lack of a request shows that the date alone
  // ruled it out.
  EXPECT_EQ(server.hits("/day/20240316.puz"), 0);

  // A time-out or a refused connection is no answer from the site: the day stays offered.
  fetchClock().limits = http::Limits{milliseconds(300), milliseconds(300), milliseconds(300), {}};
  // The server takes the request and sends no headers. With the limits of 300 milliseconds set
  // above, the download gives up quickly.
  server.stallHeaders("/day/20240309.puz");
  EXPECT_FALSE(awaitTask(downloadDatedPuzzle(library, feed, state, ymd(2024, 3, 9))));
  EXPECT_FALSE(state->of("day").missing.contains("2024-03-09"));
  // One request did reach the server, so this failure is the time-out and not a refused
  // connection, and it was not tried a second time.
  EXPECT_EQ(server.hits("/day/20240309.puz"), 1);
  feed.url = testing_support::refusedAddress() + "/{yyyy}{mm}{dd}.puz";
  EXPECT_FALSE(awaitTask(downloadDatedPuzzle(library, feed, state, ymd(2024, 3, 7))));
  EXPECT_FALSE(state->of("day").missing.contains("2024-03-07"));

  // The same puzzle as another feed's: saved again.
  feed.url = server.url("/day/{yyyy}{mm}{dd}.puz");
  server.serve("/day/20240308.puz", asText(numberedPuzzle(9)));
  EXPECT_TRUE(awaitTask(downloadDatedPuzzle(library, feed, state, ymd(2024, 3, 8))));
  // The files are those for 10 and 8 March, both holding puzzle 9. `downloadDatedPuzzle` is not
  // given the known keys, so a day asked for by hand is saved even when the same puzzle is already
  // there.
  EXPECT_EQ(filesIn("Sources/Day").size(), 2u);
  const auto& links = state->of("day").links;
  EXPECT_TRUE(links.contains(server.url("/day/20240308.puz")));
}

// An item with several links can succeed in part: the good file is added, the unreadable one
// becomes a skip. Both links count as seen, but only the saved one is recorded with a path.
TEST_F(FetcherLoopTest, ABrowsedItemIsSavedOrSkippedOrFails) {
  const PuzzleSource feed = rssFeed("browse", "Browse");
  server.serve("/b/good.puz", asText(numberedPuzzle(3)));
  server.serve("/b/bad.puz", "not a puzzle");
  const FeedItem item{
      "Item", now - hours(2), "", {server.url("/b/good.puz"), server.url("/b/bad.puz")}};
  const ImportResult result = awaitTask(downloadFeedItem(library, feed, state, item));
  EXPECT_EQ(result.added, 1);
  ASSERT_EQ(result.skips.size(), 1u);
  EXPECT_EQ(state->of("browse").links.size(), 1u);
  EXPECT_EQ(state->of("browse").seen.size(), 2u);

  // When the sole link of an item cannot be downloaded there is nothing to report in part, so the
  // call throws a message for the user.
  const FeedItem missing{"Gone", std::nullopt, "", {server.url("/b/none.puz")}};
  EXPECT_THROW(awaitTask(downloadFeedItem(library, feed, state, missing)), UserMessage);
}

// A check of a feed and a fetch by hand of one of its items overlap, whichever of them
// waits longer for its download: the feed's record keeps the links and files of both.
TEST_F(FetcherLoopTest, OverlappingFetchesOfOneFeedKeepBothSidesLinks) {
  struct Case {
    const char* name;
    bool checkIsSlow;  // else the fetch by hand is
  };
  for (const Case& c : {Case{"the check waits longer", true}, Case{"the fetch by hand", false}}) {
    SCOPED_TRACE(c.name);
    const std::string id = c.checkIsSlow ? "slowcheck" : "slowhand";
    const PuzzleSource feed = rssFeed(id, c.checkIsSlow ? "Slow Check" : "Slow Hand");
    serveCatalog({feed});
    // Puzzles of their own in each case: the library knows the other case's by their keys.
    const int from = c.checkIsSlow ? 0 : 10;
    // The last argument sets the number of the first puzzle, so the cases use puzzles 0 and 1,
    // then 10 and 11.
    serveItems(id, 2, hours(1), from);
    const std::string first = "/" + id + "/" + std::to_string(from) + ".puz";
    const std::string second = "/" + id + "/" + std::to_string(from + 1) + ".puz";
    // In the second case this is the same address as `handPath`, because there the fetch by hand
    // is the slow side.
    const std::string slowPath = c.checkIsSlow ? first : "/" + id + "/extra.puz";
    const std::string handPath = "/" + id + "/extra.puz";
    if (c.checkIsSlow) {
      // Serves the first puzzle's path once more, now with a delay of 800 milliseconds, so the
      // quick fetch by hand is done while the check is still waiting.
      server.serveAfter(slowPath, asText(numberedPuzzle(from)), 800);
      server.serve(handPath, asText(numberedPuzzle(77 + from)), 200, "application/octet-stream");
    } else {
      server.serveAfter(slowPath, asText(numberedPuzzle(77 + from)), 800);
    }
    // This item is not in the feed's listing, so the check cannot fetch it and its link can come
    // from the fetch by hand alone.
    const FeedItem byHand{"Extra", now - hours(30), "", {server.url(handPath)}};

    std::optional<Task<ImportResult>> hand;
    std::function<void(const std::string&)> status;
    if (c.checkIsSlow) {
      // The check holds its copy of the record when it names the feed.
      status = [&](const std::string&) {
        // The guard starts the fetch once, however often the callback is called; a second
        // `emplace` would destroy a running task.
        if (!hand) hand.emplace(downloadFeedItem(library, feed, state, byHand));
      };
    } else {
      // Started before the check, this fetch is still waiting for its delayed answer while the
      // check does its work.
      hand.emplace(downloadFeedItem(library, feed, state, byHand));
    }
    // `checkSources` is called directly so that the test holds the task itself. `status` is
    // declared outside the branches and lives until the check has been awaited.
    Task<SourcesReport> checking =
        checkSources(library, state, finished, started, keys, status, std::nullopt);
    const SourcesReport report = awaitTask(checking, seconds(30));
    ASSERT_TRUE(hand.has_value());
    const ImportResult handResult = awaitTask(*hand, seconds(30));
    EXPECT_EQ(report.added, 2);
    EXPECT_EQ(handResult.added, 1);

    const SourceState& record = state->of(id);
    // Two links come from the check and one from the fetch by hand. Whichever side writes last has
    // to merge its changes into the current record; writing back its own earlier copy would lose
    // the other side's entries.
    for (const std::string& path : {first, second, handPath}) {
      const std::string* saved = record.links.find(server.url(path));
      EXPECT_NE(saved, nullptr) << path;
      if (!saved) continue;
      EXPECT_TRUE(record.files.contains(*saved)) << *saved;
      EXPECT_TRUE(fs::exists(fs::path(library) / *saved)) << *saved;
    }
    EXPECT_EQ(record.files.size(), 3u);
    EXPECT_TRUE(record.lastChecked.has_value());
  }
}

// ---------------------------------------------------------------------------------------
// Fetching and telling formats

Bytes fixture(const std::string& path) {
  return quillet::testing::fixtureBytes(path);
}

// `asPuzzle` is given bytes alone, with no file name, address or content type, so the format has
// to be recognised from the content. Each result must then be readable as a .puz file.
TEST_F(FetcherLoopTest, EveryFormatIsToldByItsContent) {
  const std::string files[] = {
      "ipuz/daily.ipuz",
      "jpz/small.jpz",
      "brainsonly/daily.txt",
      "tca/daily.json",
      "rcijeux/croises.js",
      "raetselzentrale/riddle.json",
      "fortytwo/puzzle.json",
      "przekroj/page.html",
      "crossword_compiler/arrows.xml",
      "gioca/small.html",
      "crosswordlabs/small.html",
      "coquetel/small.xml",
      "xd/rebus_circles.xd",
      "exolve/barred.html",
      "guardian/linked.json",
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file);
    Bytes puz;
    EXPECT_NO_THROW(puz = awaitTask(asPuzzle(fixture(file))));
    EXPECT_NO_THROW(PuzFile::parse(puz));
  }
  // A file that is a .puz already comes back byte for byte, without being rewritten.
  const Bytes plain = numberedPuzzle(4);
  EXPECT_EQ(awaitTask(asPuzzle(plain)), plain);
}

TEST_F(FetcherLoopTest, SniffingEdges) {
  // Turns each outcome into text: "read" for success, the reason for a read problem, and a marked
  // text for anything else, so an unexpected exception cannot pass for a reason.
  auto whyOf = [](Bytes bytes) -> std::string {
    try {
      awaitTask(asPuzzle(std::move(bytes)));
      return "read";
    } catch (const ReadProblem& p) {
      return std::string(english(p.why()));
    } catch (const std::exception& e) {
      return std::string("other: ") + e.what();
    }
  };
  // In a .puz file the words ACROSS&DOWN follow a two-byte checksum. Two filler bytes and those
  // eleven letters make thirteen bytes, which is too little to be taken for such a file.
  Bytes thirteen{'x', 'x'};
  for (char c : std::string("ACROSS&DOWN")) thirteen.push_back(static_cast<std::uint8_t>(c));
  Bytes damaged = numberedPuzzle(5);
  // Sixty bytes still hold the marker, so the file is recognised as a .puz and must fail for being
  // damaged, not for being some other kind of file.
  damaged.resize(60);
  const std::string notCrossword(english(Why::notCrosswordFile));
  EXPECT_EQ(whyOf(thirteen), notCrossword);
  EXPECT_NE(whyOf(damaged), notCrossword);
  EXPECT_NE(whyOf(damaged), "read");
  // These four bytes are the signature that begins a zip archive. The signature alone is not
  // enough; with one byte more the data gets a different answer.
  EXPECT_EQ(whyOf({'P', 'K', 3, 4}), notCrossword);
  EXPECT_NE(whyOf({'P', 'K', 3, 4, 5}), notCrossword);
  EXPECT_EQ(whyOf({'h', 'e', 'l', 'l', 'o'}), notCrossword);
}

TEST_F(FetcherLoopTest, FetchingByTheFeedsDeclaration) {
  // Three mebibytes of blanks (3 × 1,048,576 bytes). The size limit depends on the declared
  // format: the Guardian feed may fail on this content but not for its size, while the other feed
  // is refused as too large.
  const std::string big(3u << 20, ' ');
  server.serve("/big.json", big);
  PuzzleSource guardian{
      .id = "g", .name = "G", .url = server.url("/g"), .format = SourceFormat::guardian};
  PuzzleSource tca{.id = "t", .name = "T", .url = server.url("/t"), .format = SourceFormat::tca};
  auto failure = [](Task<Bytes> task) -> std::string {
    try {
      awaitTask(task);
      return "read";
    } catch (const std::exception& e) {
      return e.what();
    }
  };
  EXPECT_NE(failure(fetchSourcePuzzle(guardian, server.url("/big.json"))),
            t().netDownloadTooLarge());
  EXPECT_EQ(failure(fetchSourcePuzzle(tca, server.url("/big.json"))), t().netDownloadTooLarge());

  // The language of the feed goes into a puzzle that records none.
  server.serve("/g.json", asText(fixture("guardian/linked.json")));
  guardian.lang = "fr";
  // The part after the hash sign is not sent in an HTTP request, so the server still finds the
  // file under its plain path.
  const Bytes french = awaitTask(fetchSourcePuzzle(guardian, server.url("/g.json#x")));
  EXPECT_EQ(PuzFile::parse(french).extras().lang, std::optional<std::string>("fr"));

  // A daily Crossword Compiler page shows only today's puzzle.
  PuzzleSource cc{.id = "cc",
                  .name = "CC",
                  .url = server.url("/cc"),
                  .format = SourceFormat::crosswordCompiler,
                  .daily = true};
  server.serve("/cc.xml", asText(fixture("crossword_compiler/arrows.xml")));
  // A page that shows just the current puzzle cannot answer for yesterday. The date is checked
  // before any request, which the count of zero below confirms.
  EXPECT_THROW(awaitTask(fetchSourcePuzzle(cc, server.url("/cc.xml"), now - hours(24))),
               unofficial_formats::AnswersNotOut);
  EXPECT_EQ(server.hits("/cc.xml"), 0);
  EXPECT_NO_THROW(awaitTask(fetchSourcePuzzle(cc, server.url("/cc.xml"), now)));

  // A collection link must be the feed's own, with an id.
  PuzzleSource collection{.id = "m",
                          .name = "M",
                          .kind = SourceKind::collection,
                          .url = server.url("/all.js"),
                          .format = SourceFormat::montevideo};
  // The link names a different file from the feed's own address and must end in a read problem. An
  // exception of another type would leave the test body and fail the test as well.
  try {
    awaitTask(fetchSourcePuzzle(collection, server.url("/other.js#id=3")));
    ADD_FAILURE() << "read";
  } catch (const ReadProblem& p) {
    EXPECT_EQ(p.why(), Why::noCrosswordOnPage);
  }
}

TEST_F(FetcherLoopTest, SitePagesAreFollowedToTheirData) {
  // Reports the outcome as text. Network errors and other exceptions are not caught here, so they
  // fail the test instead of looking like a reading result.
  auto read = [](Task<Bytes> task) -> std::string {
    try {
      (void)PuzFile::parse(awaitTask(task));
      return "read";
    } catch (const unofficial_formats::AnswersNotOut&) {
      return "not out";
    } catch (const ReadProblem& p) {
      return std::string(english(p.why()));
    }
  };
  // A Crossword Compiler page names its data file, or its twin page does.
  server.serve("/cc/data.js", asText(fixture("crossword_compiler/arrows.js")));
  server.serve("/cc/today",
               R"(<html><script id="ccpuz-puzzle-data-1" src="/cc/data.js"></script>)");
  // This page has no data script, only a link to its print version. The fetcher has to follow that
  // link and find the script there.
  server.serve("/cc/week", R"(<html><a href="/cc/week-print">Print</a></html>)");
  server.serve("/cc/week-print",
               R"(<html><script id="ccpuz-puzzle-data-2" src="/cc/data.js"></script>)");
  server.serve("/cc/none", "<html>nothing here</html>");
  const PuzzleSource cc{.id = "cc",
                        .name = "CC",
                        .url = server.url("/cc/today"),
                        .format = SourceFormat::crosswordCompiler};
  EXPECT_EQ(read(fetchSourcePuzzle(cc, server.url("/cc/today"))), "read");
  EXPECT_EQ(read(fetchSourcePuzzle(cc, server.url("/cc/week"))), "read");
  EXPECT_EQ(server.hits("/cc/week-print"), 1);
  EXPECT_EQ(read(fetchSourcePuzzle(cc, server.url("/cc/none"))), english(Why::noCrosswordOnPage));

  // A Raetselzentrale page names its riddle and its day.
  server.serve("/api/r/4711", asText(fixture("raetselzentrale/riddle.json")));
  // The number in the page becomes the last part of the address of the data file, and the date
  // tells which day the riddle belongs to.
  server.serve("/rz/page",
               R"(<script>__riddleId = 4711; __datetime = "2024-03-15T06:00:00";</script>)");
  const PuzzleSource rz{.id = "rz",
                        .name = "RZ",
                        .url = server.url("/rz/page"),
                        .format = SourceFormat::raetselzentrale};
  // Asked for 14 March while the page says 15 March, the fetcher stops after the page and does not
  // request the riddle.
  EXPECT_EQ(read(fetchSourcePuzzle(rz, server.url("/rz/page"), now - hours(24))), "not out");
  EXPECT_EQ(server.hits("/api/r/4711"), 0);
  EXPECT_EQ(read(fetchSourcePuzzle(rz, server.url("/rz/page"), now)), "read");
  EXPECT_EQ(server.hits("/api/r/4711"), 1);

  // A 42 puzzles file that names another day than the one asked for.
  server.serve("/42.json", asText(fixture("fortytwo/puzzle.json")));
  const PuzzleSource fortyTwo{.id = "42",
                              .name = "42",
                              .url = server.url("/42.json"),
                              .format = SourceFormat::fortyTwoPuzzles};
  // The day the data file itself names. Seven hours in is still that day, while 24 hours more
  // falls on the next and is refused; with no date given there is nothing to compare and the file
  // is read.
  const StateTime itsDay = localMidnight(ymd(2026, 12, 14)) + hours(7);
  EXPECT_EQ(read(fetchSourcePuzzle(fortyTwo, server.url("/42.json"), itsDay)), "read");
  EXPECT_EQ(read(fetchSourcePuzzle(fortyTwo, server.url("/42.json"), itsDay + hours(24))),
            english(Why::noCrosswordOnPage));
  EXPECT_EQ(read(fetchSourcePuzzle(fortyTwo, server.url("/42.json"))), "read");
}

TEST_F(FetcherLoopTest, TheCatalogueIsFetchedWhenOld) {
  serveCatalog({rssFeed("a", "A")});
  awaitTask(refreshCatalog(state));
  EXPECT_EQ(server.hits("/sources.json"), 1);
  EXPECT_EQ(state->catalogAt, std::optional<StateTime>(now));
  // After five hours the catalogue still counts as fresh, so the call returns without a request.
  // Passing zero as the allowed age asks again at once.
  now += hours(5);
  awaitTask(refreshCatalog(state));
  EXPECT_EQ(server.hits("/sources.json"), 1);
  awaitTask(refreshCatalog(state, seconds::zero()));
  EXPECT_EQ(server.hits("/sources.json"), 2);
  // A catalogue dated in the future is no reason to wait.
  state->catalogAt = now + hours(1);
  awaitTask(refreshCatalog(state));
  EXPECT_EQ(server.hits("/sources.json"), 3);
  // A catalogue that cannot be fetched changes nothing.
  server.serve("/sources.json", "", 500);
  now += hours(7);
  // A failed fetch must leave this time alone, so that the age is still counted from the last good
  // catalogue. The failure is not thrown to the caller, and the feed listed before remains.
  const auto before = state->catalogAt;
  awaitTask(refreshCatalog(state));
  EXPECT_EQ(state->catalogAt, before);
  EXPECT_EQ(state->listed().size(), 1u);
}

// The permission is looked up through a replaceable function at each check. While it says no, the
// feed is not even requested.
TEST_F(FetcherLoopTest, UnofficialFeedsAreCheckedOnlyWhileAllowed) {
  PuzzleSource feed = rssFeed("unoff", "Unofficial");
  feed.unofficial = true;
  serveCatalog({feed});
  serveItems("unoff", 2);
  unofficial::unofficialAllowed() = [] { return false; };
  EXPECT_EQ(check().added, 0);
  EXPECT_EQ(server.hits("/unoff.xml"), 0);
  unofficial::unofficialAllowed() = [] { return true; };
  // Both puzzles arrive as soon as the permission is given, so the check that passed the feed over
  // had not marked them as seen.
  EXPECT_EQ(check().added, 2);
}

// One file holds all puzzles of a collection, and a link picks one by the id after the hash sign.
// Listing twice and then fetching a puzzle must all be served by a single download.
TEST_F(FetcherLoopTest, CollectionsAreFetchedOnceADay) {
  server.serve("/all.js", asText(fixture("montevideo/collection.js")));
  const PuzzleSource feed{.id = "m",
                          .name = "M",
                          .kind = SourceKind::collection,
                          .url = server.url("/all.js"),
                          .format = SourceFormat::montevideo};
  // Both listings use the same moment, about ten years after the test's clock, so the second falls
  // on the same day as the first and has to come from the stored copy.
  const Feed first = awaitTask(browseFeed(feed, now + hours(24 * 365 * 10)));
  ASSERT_FALSE(first.items.empty());
  const Feed second = awaitTask(browseFeed(feed, now + hours(24 * 365 * 10)));
  EXPECT_EQ(first.items, second.items);
  EXPECT_EQ(server.hits("/all.js"), 1);
  const auto seven = std::find_if(first.items.begin(), first.items.end(), [](const FeedItem& i) {
    return i.links.front().ends_with("#id=7");
  });
  ASSERT_NE(seven, first.items.end());
  const Bytes puz = awaitTask(fetchSourcePuzzle(feed, seven->links.front()));
  // The feed declares no language here, so the Spanish code comes from the reading of this format.
  EXPECT_EQ(PuzFile::parse(puz).extras().lang, std::optional<std::string>("es"));
  EXPECT_EQ(server.hits("/all.js"), 1);
}

TEST_F(FetcherLoopTest, ListingsOfEveryKind) {
  // An unofficial feed leaves out tomorrow's items; an official one keeps them.
  server.serve("/u.xml", rss({{"Tomorrow", now + hours(24), {server.url("/t.puz")}},
                              {"Today", now - hours(1), {server.url("/d.puz")}}}));
  PuzzleSource feed = rssFeed("u", "U");
  EXPECT_EQ(awaitTask(browseFeed(feed, now)).items.size(), 2u);
  feed.unofficial = true;
  EXPECT_EQ(awaitTask(browseFeed(feed, now)).items.size(), 1u);

  // Refused before any download.
  unofficial::unofficialAllowed() = [] { return false; };
  // Noted before the two refused calls and compared after them, which shows that neither the
  // permission nor the withdrawal check lets a request through.
  const int hits = server.hits("/u.xml");
  try {
    awaitTask(browseFeed(feed, now));
    ADD_FAILURE();
  } catch (const UserMessage& m) {
    EXPECT_EQ(std::string(m.what()), t().unofficialFeedsOff());
  }
  // Made official again, so that the next refusal can come from the withdrawal alone. The
  // permission stays off, which does not matter to the feeds below, as none of them is unofficial.
  feed.unofficial = false;
  withdrawnNow() = Withdrawn({WithdrawnEntry{"u", "", "", ""}});
  try {
    awaitTask(browseFeed(feed, now));
    ADD_FAILURE();
  } catch (const UserMessage& m) {
    EXPECT_EQ(std::string(m.what()), t().feedsWithdrawnNotice(1));
  }
  EXPECT_EQ(server.hits("/u.xml"), hits);
  // The list is reached through a function and not through the fixture, so it is emptied again
  // before the test goes on.
  withdrawnNow() = Withdrawn();

  // A listing page after a redirect: links on the new host count.
  server.serve("/list.html", "<a href=\"/puzzle/12.puz\">x</a><a href=\"/puzzle/13.puz\">y</a>",
               200, "text/html");
  server.redirect("/moved", {server.url("/list.html")});
  // The group in the pattern captures the puzzle number, which also makes the title. The page
  // names 12 before 13, but the result starts with the higher number.
  PuzzleSource listing{.id = "l",
                       .name = "L",
                       .kind = SourceKind::listing,
                       .url = server.url("/moved"),
                       .pattern = R"(/puzzle/(\d+)\.puz)"};
  const Feed listed = awaitTask(browseFeed(listing, now));
  ASSERT_EQ(listed.items.size(), 2u);
  EXPECT_EQ(listed.items[0].title, "L No. 13");

  // A month index in January reads December of the year before as well.
  const std::string januaryIndex =
      R"([{"date":"2024-01-02","feedUrl":")" + server.url("/m/0102.txt") + R"("}])";
  const std::string decemberIndex =
      R"([{"date":"2023-12-30","feedUrl":")" + server.url("/m/1230.txt") + R"("}])";
  server.serve("/months/2024-01.json", januaryIndex);
  server.serve("/months/2023-12.json", decemberIndex);
  PuzzleSource months{.id = "mi",
                      .name = "Months",
                      .kind = SourceKind::monthIndex,
                      .url = server.url("/months/{yyyy}-{mm}.json")};
  // On 5 January the pattern is filled in twice, as 2024-01 and as 2023-12, so stepping back a
  // month must lower the year too. The items of both files are joined with the newest first.
  const Feed index = awaitTask(browseFeed(months, localMidnight(ymd(2024, 1, 5)) + hours(9)));
  ASSERT_EQ(index.items.size(), 2u);
  EXPECT_EQ(main::isoDate(localDay(*index.items[0].date)), "2024-01-02");
  EXPECT_EQ(main::isoDate(localDay(*index.items[1].date)), "2023-12-30");
  // Both months failing: the first failure.
  server.remove("/months/2024-01.json");
  server.remove("/months/2023-12.json");
  EXPECT_THROW(awaitTask(browseFeed(months, localMidnight(ymd(2024, 1, 5)))), UserMessage);
}

}  // namespace
