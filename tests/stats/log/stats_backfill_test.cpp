/*
 * Puts together completion marks, library entries and a feed index by hand and checks which of
 * them become records, and with what day, feeds and dates. The marks and the entries meet by name,
 * the entries and the feeds by puzzle key. At the end the same input goes to a store that is
 * already flagged as backfilled, which must stay empty.
 */
#include "stats/log/stats_backfill.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "settings/settings.hpp"
#include "sources/state/feed_index.hpp"
#include "sources/state/state.hpp"

using namespace quillet;

namespace {

Day ymd(int y, unsigned m, unsigned d) {
  return Day(std::chrono::year(y), std::chrono::month(m), std::chrono::day(d));
}

// Fixed to UTC so that the expected days do not depend on the machine's time zone. floor also puts
// moments before 1970 in the right day: -1 ms is 31 December 1969, where truncation would give 1
// January 1970.
const stats::Zone utc{
    [](std::int64_t ms) {
      return Day(std::chrono::floor<std::chrono::days>(
          std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms))));
    },
    [](Day day) {
      return static_cast<std::int64_t>(std::chrono::sys_days(day).time_since_epoch().count()) *
             86'400'000;
    }};

Entry entry(const std::string& name, std::optional<std::string> key) {
  Entry e;
  e.name = name;
  e.key = std::move(key);
  e.puzPath = "/lib/Added/" + name + ".puz";
  return e;
}

TEST(StatsBackfill, MakesRecordsOfCompletedPuzzlesWithTheirFeeds) {
  SourcesState state;
  PuzzleSource one;
  one.id = "one";
  one.name = "One";
  one.url = "https://one.example/feed.xml";
  state.catalog = std::vector<PuzzleSource>{one};
  state.of("one").keys.insert("aaaaaaaaaaaaaaaa");
  // "old" has seen a key but is not in the catalog, so the record of "gone" must come out without
  // feeds.
  state.of("old").keys.insert("bbbbbbbbbbbbbbbb");
  FeedIndex index(state, "/lib");

  Settings settings;
  settings.completed.emplace("fed", "2026-03-05T10:00:00");
  settings.completed.emplace("gone", "2026-03-06");
  // February 2026 has 28 days, so the 30th carries over to 2 March.
  settings.completed.emplace("own", "2026-02-30");
  // Neither this mark nor the next gives a record: one entry has no key, the other mark's text is
  // no date.
  settings.completed.emplace("nokey", "2026-03-07");
  settings.completed.emplace("badday", "soon");

  Entry fed = entry("fed", "aaaaaaaaaaaaaaaa");
  fed.date = std::chrono::sys_days(ymd(2026, 3, 4)) + std::chrono::hours(23);
  fed.modified = std::chrono::sys_days(ymd(2026, 3, 3));
  std::vector<Entry> entries = {fed,
                                entry("gone", "bbbbbbbbbbbbbbbb"),
                                entry("own", "cccccccccccccccc"),
                                entry("nokey", std::nullopt),
                                entry("badday", "dddddddddddddddd"),
                                entry("unmarked", "eeeeeeeeeeeeeeee")};

  auto records = stats::backfillRecords(settings, entries, index, utc);
  // Left are "fed", "gone" and "own"; "unmarked" has a key but no completion mark.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].key, "aaaaaaaaaaaaaaaa");
  EXPECT_EQ(records[0].day, ymd(2026, 3, 5));
  EXPECT_EQ(records[0].feeds, (std::vector<std::string>{"one"}));
  EXPECT_EQ(records[0].date, ymd(2026, 3, 4));
  EXPECT_EQ(records[0].added, ymd(2026, 3, 3));
  EXPECT_TRUE(records[1].feeds.empty());  // "gone" is no feed of the statistics
  EXPECT_TRUE(records[2].feeds.empty());  // nor is "own"
  EXPECT_EQ(records[2].day, ymd(2026, 3, 2));
  EXPECT_FALSE(records[1].date || records[1].added);

  StatsStore store("/nonexistent/stats.json");
  // The text is handed over directly, so the store's file need not exist.
  store.readText(R"({"backfilled":true})");
  EXPECT_FALSE(stats::backfillStats(store, settings, entries, index, utc));
  EXPECT_TRUE(store.solves().empty());
}

}  // namespace
