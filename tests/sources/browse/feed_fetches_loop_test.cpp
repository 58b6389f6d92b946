/*
 * Runs day and item fetches through FeedFetches against a test server and checks what they leave
 * in the feed's SourceState and in the library folder. A fetch is a task that moves on while the
 * main loop turns, so a test can start two, look at the busy keys between them, and then wait with
 * awaitTask. The later tests put links straight into the record and check which of them savedLinks
 * reports, both for a whole record and for one that changes while it is being read.
 */
#include "sources/browse/feed_fetches.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>

#include "shell/dates.hpp"
#include "support/feed_server.hpp"

namespace quillet {
namespace {

using namespace std::chrono;
using namespace testing_support;
namespace fs = std::filesystem;

class FeedFetchesLoopTest : public FeedLoopTest {
 protected:
  // The date tokens are filled in for the day asked for, so this address and dayPath have to
  // agree: for "turns" and 10 March 2024 both come to /turns/2024-03-10.puz.
  PuzzleSource datedFeed(const std::string& id) {
    return PuzzleSource{.id = id,
                        .name = "Dated " + id,
                        .kind = SourceKind::dated,
                        .url = server.url("/" + id + "/{yyyy}-{mm}-{dd}.puz")};
  }
  std::string dayPath(const std::string& id, Day day) {
    return "/" + id + "/" + main::isoDate(day) + ".puz";
  }
  // FeedFetches::of is asked by feed id each time, so two calls for one feed meet in the same
  // object and can see each other's busy days.
  Task<std::optional<FeedFetches::DayDone>> fetch(const PuzzleSource& feed, Day day) {
    return FeedFetches::of(feed.id).fetchDay(library, feed, state, day);
  }
};

TEST_F(FeedFetchesLoopTest, FetchesOfOneFeedTakeTurnsSoNoSavedLinkIsLost) {
  const PuzzleSource feed = datedFeed("turns");
  const Day slow = ymd(2024, 3, 10), fast = ymd(2024, 3, 11);
  // The fetch started first gets the delayed answer. If the two ran side by side, the second would
  // end first and both would be writing to one record.
  server.serveAfter(dayPath("turns", slow), asText(numberedPuzzle(10)), 300);
  server.serve(dayPath("turns", fast), asText(numberedPuzzle(11)));

  FeedFetches& fetches = FeedFetches::of("turns");
  int changes = 0;
  sigc::connection watch = fetches.signal_changed().connect([&] { ++changes; });
  auto first = fetch(feed, slow);
  auto second = fetch(feed, fast);
  // Both are busy at once; the second waits for the first.
  EXPECT_TRUE(fetches.busy(FeedFetches::dayKey(slow)));
  EXPECT_TRUE(fetches.busy(FeedFetches::dayKey(fast)));
  const auto a = awaitTask(first);
  const auto b = awaitTask(second);
  // Both results are optionals and are dereferenced on the next line.
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->saved && a->changed && b->saved && b->changed);
  EXPECT_TRUE(fetches.keys().empty());
  EXPECT_EQ(changes, 4);  // each one taken on and ended
  // A sigc::connection does not disconnect when it goes out of scope, and the handler refers to a
  // local counter.
  watch.disconnect();

  const SourceState& record = state->of("turns");
  EXPECT_TRUE(record.links.contains(datedLink(feed, slow)));
  EXPECT_TRUE(record.links.contains(datedLink(feed, fast)));
  // The record alone shows that links were noted; this also shows that both files are in the
  // library.
  const auto saved = awaitTask(FeedFetches::savedLinks(library, record));
  EXPECT_EQ(saved.size(), 2u);
}

TEST_F(FeedFetchesLoopTest, ADayBeingFetchedIsNotFetchedAgain) {
  const PuzzleSource feed = datedFeed("once");
  const Day day = ymd(2024, 3, 12);
  server.serveAfter(dayPath("once", day), asText(numberedPuzzle(12)), 200);
  auto first = fetch(feed, day);
  auto again = fetch(feed, day);
  // The second ask ends at once without a fetch.
  ASSERT_TRUE(again.ready());
  // nullopt means that the ask was turned away. A fetch that ran and failed gives a DayDone with
  // saved false instead.
  EXPECT_EQ(again.get(), std::nullopt);
  const auto done = awaitTask(first);
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->saved);
  EXPECT_EQ(server.hits(dayPath("once", day)), 1);
  // Once it has ended the day may be fetched again.
  const auto later = awaitTask(fetch(feed, day));
  ASSERT_TRUE(later);
  EXPECT_EQ(server.hits(dayPath("once", day)), 2);
}

// `saved` tells of a puzzle in the library, `changed` of a change to the record. They differ for
// 404, 410 and unreadable answers: nothing is saved, but the day goes into `missing`. A 500 leaves
// the record alone, so a passing failure does not mark the day as missing. A day after today
// changes nothing either, though the server has a puzzle for it.
TEST_F(FeedFetchesLoopTest, WhatADayFetchChangesInTheRecord) {
  const PuzzleSource feed = datedFeed("outcome");
  struct Case {
    const char* what;
    Day day;
    // 1 is not an HTTP status but marks the row whose answer is a 200 with text that is no puzzle.
    int status;  // 0: nothing served
    bool saved, changed, missing;
  } cases[] = {
      {"a puzzle", ymd(2024, 3, 1), 200, true, true, false},
      {"not found", ymd(2024, 3, 2), 404, false, true, true},
      {"gone", ymd(2024, 3, 3), 410, false, true, true},
      {"a server failure", ymd(2024, 3, 4), 500, false, false, false},
      {"unreadable", ymd(2024, 3, 5), 1, false, true, true},
      {"after today", ymd(2024, 3, 16), 200, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dayPath("outcome", c.day);
    if (c.status == 200) server.serve(path, asText(numberedPuzzle(unsigned(c.day.day()))));
    if (c.status == 1) server.serve(path, "not a puzzle at all", 200, "text/plain");
    if (c.status > 1 && c.status != 200) server.serve(path, "no", c.status, "text/plain");
    const auto done = awaitTask(fetch(feed, c.day));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->saved, c.saved);
    EXPECT_EQ(done->changed, c.changed);
    EXPECT_EQ(state->of("outcome").missing.contains(main::isoDate(c.day)), c.missing);
  }
}

TEST_F(FeedFetchesLoopTest, AnItemThatSavesOneLinkAndFailsOnTheNextHasChangedTheRecord) {
  const PuzzleSource feed = rssFeed("items", "Items");
  server.serve("/items/1.puz", asText(numberedPuzzle(1)));
  server.serve("/items/2.puz", "busy", 503, "text/plain");
  FeedItem both;
  both.title = "Both";
  // The order matters: the first link has to be saved before the second one fails.
  both.links = {server.url("/items/1.puz"), server.url("/items/2.puz")};
  const auto done = awaitTask(FeedFetches::of("items").fetchItem(library, feed, state, both));
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->failure);
  // A failed item has no result even though one of its puzzles was saved, so `changed` is what
  // tells a caller that the record differs.
  EXPECT_FALSE(done->result);
  EXPECT_TRUE(done->changed);
  EXPECT_TRUE(state->of("items").links.contains(server.url("/items/1.puz")));

  FeedItem failing;
  failing.title = "Fails";
  failing.links = {server.url("/items/2.puz")};
  // The same failing link by itself saves nothing first, so the record stays as it was.
  const auto nothing = awaitTask(FeedFetches::of("items").fetchItem(library, feed, state, failing));
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->failure);
  EXPECT_FALSE(nothing->changed);
}

// A link counts as saved when its path is relative, stays under Sources and names an existing
// file. The file's content plays no part, as the single "x" shows.
TEST_F(FeedFetchesLoopTest, SavedLinksFollowTheEnginesRule) {
  SourceState& record = state->of("rule");
  fs::create_directories(fs::path(library) / "Sources" / "Rule");
  std::ofstream(fs::path(library) / "Sources" / "Rule" / "a.puz") << "x";
  // This file exists so that the paths leading to it are refused for where they point, not because
  // nothing is there.
  std::ofstream(fs::path(library) / "outside.puz") << "x";
  record.links.set("https://x/a", "Sources/Rule/a.puz");
  record.links.set("https://x/gone", "Sources/Rule/gone.puz");
  record.links.set("https://x/outside", "outside.puz");
  // It begins with Sources/ but resolves to outside.puz, so comparing the start of the text would
  // not be enough.
  record.links.set("https://x/escape", "Sources/../outside.puz");
  record.links.set("https://x/absolute", "/etc/passwd");
  const auto saved = awaitTask(FeedFetches::savedLinks(library, record));
  const std::map<std::string, std::string> want = {{"https://x/a", "Sources/Rule/a.puz"}};
  EXPECT_EQ(saved, want);
  // The engine's own test agrees.
  const auto engine = awaitTask(linksInLibrary(library, std::make_shared<SourceState>(record)));
  EXPECT_EQ(engine, std::set<std::string>{"https://x/a"});
}

TEST_F(FeedFetchesLoopTest, LinksCopiedInSlicesFollowAFeedChangedBetweenThem) {
  // More links than one turn copies, every other one with its file in the library.
  const fs::path folder = fs::path(library) / "Sources" / "Sliced";
  fs::create_directories(folder);
  SourceState& record = state->of("sliced");
  constexpr int kLinks = 4500;
  for (int i = 0; i < kLinks; ++i) {
    const std::string name = std::to_string(i) + ".puz";
    if (i % 2 == 0) std::ofstream(folder / name) << "x";
    record.links.set("https://x/" + std::to_string(i), "Sources/Sliced/" + name);
  }
  // This form takes the state and an id, not a reference to the record, because the record may
  // move in memory between two slices.
  auto reading = FeedFetches::savedLinks(library, state, "sliced");
  EXPECT_FALSE(reading.ready());
  // The first slice is copied in a later turn; then the oldest links are cut and other
  // feeds added, which moves the feed's record.
  g_main_context_iteration(nullptr, TRUE);
  // Of links 0 to 4499 the newest 2500 stay, 2000 to 4499. Some of those cut may already have been
  // copied by the first slice and must not turn up in the result.
  state->of("sliced").links.keepNewest(2500);
  for (int i = 0; i < 50; ++i) state->of("other" + std::to_string(i));
  const auto saved = awaitTask(reading);
  std::map<std::string, std::string> want;
  // Starts at 4500 - 2500 = 2000 and takes even numbers, the ones with a file, which makes 1250
  // links.
  for (int i = kLinks - 2500; i < kLinks; i += 2) {
    want.emplace("https://x/" + std::to_string(i), "Sources/Sliced/" + std::to_string(i) + ".puz");
  }
  EXPECT_EQ(saved, want);
  // A feed with no record has no saved links.
  EXPECT_TRUE(awaitTask(FeedFetches::savedLinks(library, state, "none")).empty());
}

}  // namespace
}  // namespace quillet
