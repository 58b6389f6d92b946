#include "stats/summary/stats_summary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sources/catalog/catalog.hpp"
#include "stats/log/stats_store.hpp"

using namespace quillet;

namespace {

Day ymd(int y, unsigned m, unsigned d) {
  return Day(std::chrono::year(y), std::chrono::month(m), std::chrono::day(d));
}

// Days start at a UTC midnight here; the real zone is tested with the days themselves.
const stats::Zone utc{
    [](std::int64_t ms) {
      return Day(std::chrono::floor<std::chrono::days>(
          std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms))));
    },
    [](Day day) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::sys_days(day).time_since_epoch())
          .count();
    }};

std::int64_t at(Day day, int hour) {
  return utc.midnightOf(day) + hour * 3'600'000LL;
}

const Day today = ymd(2026, 3, 18);  // a Wednesday

// A store filled from JSON solve objects.
StatsStore storeOf(const std::vector<std::string>& solves) {
  StatsStore store("/nonexistent/stats.json");
  std::string text = R"({"solves":[)";
  for (std::size_t i = 0; i < solves.size(); ++i) text += (i ? "," : "") + solves[i];
  text += "]}";
  EXPECT_TRUE(store.readText(text)) << text;
  return store;
}

std::string solve(const std::string& key, Day day, std::string more = "") {
  return R"({"k":")" + key + R"(","day":")" + stats::dayText(day) + "\"" + more + "}";
}

TEST(StatsSummary, AnEmptyLogGivesNothing) {
  StatsStore store("/nonexistent/stats.json");
  auto summary = StatsSummary::of(store, {}, std::nullopt, today, {}, utc);
  EXPECT_EQ(summary.total + summary.thisMonth + summary.clean + summary.helped, 0);
  EXPECT_TRUE(summary.weekdayTimes.empty() && summary.sizeTimes.empty() && summary.trend.empty());
  EXPECT_TRUE(summary.feedCounts.empty() && summary.dayCounts.empty() && summary.streaks.empty());
  EXPECT_FALSE(summary.top());
}

TEST(StatsSummary, CountsEverySolveButTimesOnlyTimedOnes) {
  const Day saturday = ymd(2026, 3, 14);
  auto store = storeOf({
      // A Saturday puzzle solved on Sunday counts in Saturday's times.
      solve("sat", ymd(2026, 3, 15),
            R"(,"d":"2026-03-14","s":300,"c":true,"at":)" +
                std::to_string(at(ymd(2026, 3, 15), 9)) + R"(,"f":["a"])"),
      // Seconds 0: counted, but in no time figure and not in the trend.
      solve("zero", ymd(2026, 3, 16),
            R"(,"s":0,"c":false,"at":)" + std::to_string(at(ymd(2026, 3, 16), 9)) +
                R"(,"f":["a","b"])"),
      // Backfilled: counted, neither clean nor helped.
      solve("old", ymd(2026, 2, 20), R"(,"b":true,"f":["b"])"),
      solve("mon", ymd(2026, 3, 16),
            R"(,"s":101,"c":false,"w":15,"h":15,"at":)" + std::to_string(at(ymd(2026, 3, 16), 20))),
      solve("mon2", ymd(2026, 3, 9), R"(,"s":100,"w":15,"h":15)"),
  });
  auto summary = StatsSummary::of(store, {}, std::nullopt, today, {}, utc);
  EXPECT_EQ(summary.total, 5);
  EXPECT_EQ(summary.thisMonth, 4);
  EXPECT_EQ(summary.clean, 1);
  EXPECT_EQ(summary.helped, 2);
  // Weekdays in the order first met (by moment): Monday 9 March first, then Saturday.
  ASSERT_EQ(summary.weekdayTimes.size(), 2u);
  EXPECT_EQ(summary.weekdayTimes[0], (std::pair<int, TimeStat>{1, {100, 101}}));  // 100.5 up
  EXPECT_EQ(summary.weekdayTimes[1],
            (std::pair<int, TimeStat>{streaks::weekdayOf(saturday), {300, 300}}));
  ASSERT_EQ(summary.sizeTimes.size(), 1u);
  EXPECT_EQ(summary.sizeTimes[0].first, "15\u00d715");
  EXPECT_EQ(summary.trend, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                               {at(ymd(2026, 3, 15), 9), 300}, {at(ymd(2026, 3, 16), 20), 101}}));
  EXPECT_EQ(summary.feedCounts, (std::map<std::string, std::int64_t>{{"a", 2}, {"b", 2}}));
  EXPECT_EQ(summary.dayCounts.at(ymd(2026, 3, 16)), 2);
  EXPECT_EQ(summary.dayCounts.size(), 4u);

  // One feed: only its solves count, but feedCounts lists every feed they hold, and the
  // streaks hold at most that feed's.
  auto ofB = StatsSummary::of(store, {}, std::string("b"), today, {}, utc);
  EXPECT_EQ(ofB.total, 2);
  EXPECT_EQ(ofB.feedCounts, (std::map<std::string, std::int64_t>{{"a", 1}, {"b", 2}}));
  ASSERT_LE(ofB.streaks.size(), 1u);
  for (const auto& streak : ofB.streaks) EXPECT_EQ(streak.feed, "b");
}

TEST(StatsSummary, TheTrendKeepsTheLatestSixty) {
  std::vector<std::string> solves;
  for (int i = 0; i < 61; ++i) {
    Day day = streaks::addDays(today, -61 + i);
    solves.push_back(
        solve("p" + std::to_string(i), day,
              R"(,"s":)" + std::to_string(100 + i) + R"(,"at":)" + std::to_string(at(day, 12))));
  }
  // Stored newest first: the summary sorts by moment.
  std::reverse(solves.begin(), solves.end());
  auto summary = StatsSummary::of(storeOf(solves), {}, std::nullopt, today, {}, utc);
  ASSERT_EQ(summary.trend.size(), 60u);
  EXPECT_EQ(summary.trend.front().second, 101);
  EXPECT_EQ(summary.trend.back().second, 160);
}

// Firsts and lasts follow the moments, not the store's order: the feeds and weekdays in
// the order first met (feeds of one solve in its list's order), the trend oldest first
// with equal moments in the store's order; days are counted however far apart they lie.
TEST(StatsSummary, FirstsAndLastsFollowTheMomentsNotTheStoresOrder) {
  const std::int64_t tie = at(ymd(2026, 3, 10), 9);
  auto store = storeOf({
      solve("late", ymd(2026, 3, 16),
            R"(,"s":50,"f":["x","w"],"at":)" + std::to_string(at(ymd(2026, 3, 16), 20))),
      solve("tie1", ymd(2026, 3, 10), R"(,"s":70,"f":["y"],"at":)" + std::to_string(tie)),
      // No moment: it stands at its day's midnight, before all the others of March.
      solve("midnight", ymd(2026, 3, 8), R"(,"s":90,"f":["z","w","z"])"),
      solve("tie2", ymd(2026, 3, 10), R"(,"s":80,"f":["y"],"at":)" + std::to_string(tie)),
      solve("ancient", ymd(1, 1, 1)),
  });
  auto summary = StatsSummary::of(store, {}, std::nullopt, today, {}, utc);
  EXPECT_EQ(summary.trend, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                               {tie, 70}, {tie, 80}, {at(ymd(2026, 3, 16), 20), 50}}));
  std::vector<int> weekdays;
  for (const auto& [weekday, times] : summary.weekdayTimes) weekdays.push_back(weekday);
  EXPECT_EQ(weekdays, (std::vector<int>{7, 2, 1}));  // Sunday 8, Tuesday 10, Monday 16
  std::vector<std::string> feeds;
  for (const StreamStreak& streak : summary.streaks) feeds.push_back(streak.feed);
  EXPECT_EQ(feeds, (std::vector<std::string>{"z", "w", "y", "x"}));
  EXPECT_EQ(
      summary.dayCounts,
      (std::map<Day, std::int64_t>{
          {ymd(1, 1, 1), 1}, {ymd(2026, 3, 8), 1}, {ymd(2026, 3, 10), 2}, {ymd(2026, 3, 16), 1}}));
}

TEST(StatsSummary, SizeTimesKeepTheSixMostUsedSizes) {
  std::vector<std::string> solves;
  int n = 0;
  // Sizes 5×5 … 11×11 with 7, 6, … 1 timed solves; 11×11 has the fewest.
  for (int size = 5; size <= 11; ++size) {
    for (int i = 0; i < 12 - size; ++i) {
      solves.push_back(
          solve("k" + std::to_string(n++), ymd(2026, 3, 1),
                R"(,"s":60,"w":)" + std::to_string(size) + R"(,"h":)" + std::to_string(size)));
    }
  }
  auto summary = StatsSummary::of(storeOf(solves), {}, std::nullopt, today, {}, utc);
  ASSERT_EQ(summary.sizeTimes.size(), 6u);
  EXPECT_EQ(summary.sizeTimes.front().first, "5\u00d75");
  for (const auto& [size, stat] : summary.sizeTimes) EXPECT_NE(size, "11\u00d711");
}

// Sizes with as many timed solves keep the order of their widths, then heights, however
// the log meets them, also where the six shown end; a size counts only its timed solves.
TEST(StatsSummary, SizesWithAsManySolvesFollowTheirWidthsAndHeights) {
  const std::pair<int, int> met[] = {{21, 21}, {17, 15}, {5, 5},   {15, 17}, {15, 15}, {21, 21},
                                     {5, 5},   {15, 15}, {17, 15}, {15, 17}, {5, 5},   {9, 9},
                                     {9, 9},   {9, 9},   {9, 9},   {7, 7},   {7, 7}};
  std::vector<std::string> solves;
  int n = 0;
  for (const auto& [width, height] : met) {
    const std::string fields = R"(,"s":)" + std::to_string(61 + n) + R"(,"w":)" +
                               std::to_string(width) + R"(,"h":)" + std::to_string(height);
    solves.push_back(solve("k" + std::to_string(n), ymd(2026, 3, 1), fields));
    ++n;
  }
  // Untimed solves of a size do not make it one of the most used.
  for (int i = 0; i < 5; ++i) {
    solves.push_back(solve("u" + std::to_string(i), ymd(2026, 3, 2), R"(,"w":30,"h":30)"));
  }
  auto summary = StatsSummary::of(storeOf(solves), {}, std::nullopt, today, {}, utc);
  std::vector<std::string> sizes;
  for (const auto& [size, stat] : summary.sizeTimes) sizes.push_back(size);
  EXPECT_EQ(sizes, (std::vector<std::string>{"9\u00d79", "5\u00d75", "7\u00d77", "15\u00d715",
                                             "15\u00d717", "17\u00d715"}));
  // 5×5 was met third, seventh and eleventh: 63, 67 and 71 seconds.
  EXPECT_EQ(summary.sizeTimes[1].second, (TimeStat{63, 67}));
}

// A feed's streak, its first place and its counts come out the same whatever the order of
// its solves in the store (a synced log is not kept in the order of the days).
TEST(StatsSummary, StreaksDoNotHangOnTheStoresOrder) {
  // Weekly: solved in every week back to 16 February, none in the week of 9 February, and
  // in the two before it.
  const std::vector<Day> days = {ymd(2026, 1, 27), ymd(2026, 2, 3), ymd(2026, 2, 17),
                                 ymd(2026, 2, 24), ymd(2026, 3, 3), ymd(2026, 3, 10),
                                 ymd(2026, 3, 17)};
  const std::vector<std::size_t> orders[] = {
      {0, 1, 2, 3, 4, 5, 6}, {4, 0, 6, 2, 5, 1, 3}, {6, 5, 4, 3, 2, 1, 0}};
  for (const auto& order : orders) {
    std::vector<std::string> solves;
    for (std::size_t i : order) {
      solves.push_back(solve("k" + std::to_string(i), days[i],
                             R"(,"s":60,"f":["w"],"at":)" + std::to_string(at(days[i], 10))));
    }
    auto store = storeOf(solves);
    auto summary = StatsSummary::of(store, {}, std::nullopt, today, {}, utc);
    ASSERT_EQ(summary.streaks.size(), 1u);
    EXPECT_EQ(summary.streaks[0].kind, StreakKind::weekly);
    EXPECT_EQ(summary.streaks[0].result, (StreakResult{5, 5, false, 0}));
    EXPECT_EQ(StatsSummary::streakOf(store, "w", {}, nullptr, today)->result,
              summary.streaks[0].result);
    EXPECT_EQ(summary.feedCounts, (std::map<std::string, std::int64_t>{{"w", 7}}));
    EXPECT_EQ(summary.dayCounts.size(), 7u);
    ASSERT_EQ(summary.trend.size(), 7u);
    EXPECT_EQ(summary.trend.front().first, at(days[0], 10));
  }
}

TEST(StatsSummary, TimeStatsRoundHalvesAwayFromZero) {
  struct Case {
    std::vector<std::int64_t> seconds;
    std::optional<TimeStat> expected;
  };
  const Case cases[] = {
      {{}, std::nullopt},          {{0, 0}, std::nullopt},      {{1, 2}, TimeStat{1, 2}},
      {{1, 2, 2}, TimeStat{1, 2}}, {{1, 1, 2}, TimeStat{1, 1}}, {{0, 7, 8}, TimeStat{7, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(stats::times(c.seconds), c.expected);
}

// Weekdays and streak walks go by day numbers counted from 1970-01-01: days on both sides
// of it land on their own weekdays and walk on without a gap.
TEST(StatsSummary, DaysBeforeAndAfterTheEpochKeepTheirWeekdaysAndStreaks) {
  struct Case {
    Day date;
    int weekday;
  };
  for (Case c : {Case{ymd(1969, 12, 29), 1}, Case{ymd(1969, 12, 31), 3}, Case{ymd(1970, 1, 1), 4},
                 Case{ymd(1970, 1, 4), 7}, Case{ymd(1, 1, 1), 1}, Case{ymd(2026, 3, 15), 7}}) {
    // Solved on another day: the puzzle's own date gives the weekday.
    auto store =
        storeOf({solve("k", ymd(2026, 3, 18), R"(,"s":60,"d":")" + stats::dayText(c.date) + "\"")});
    auto summary = StatsSummary::of(store, {}, std::nullopt, today, {}, utc);
    ASSERT_EQ(summary.weekdayTimes.size(), 1u) << stats::dayText(c.date);
    EXPECT_EQ(summary.weekdayTimes[0].first, c.weekday) << stats::dayText(c.date);
  }

  PuzzleSource daily;
  daily.id = "d";
  daily.kind = SourceKind::dated;
  auto sourceOf = [&](std::string_view id) -> const PuzzleSource* {
    return id == "d" ? &daily : nullptr;
  };
  std::vector<std::string> solves;
  for (int i = -3; i <= 2; ++i) {
    const Day day = streaks::addDays(ymd(1970, 1, 1), i);
    solves.push_back(solve("s" + std::to_string(i + 3), day,
                           R"(,"d":")" + stats::dayText(day) + R"(","f":["d"])"));
  }
  auto store = storeOf(solves);
  struct Walk {
    Day today;
    StreakResult expected;
  };
  // The last slot solved is 3 January: 4 January's slot is open, at risk once 5 January's
  // puzzle is out, missed on 6 January.
  for (Walk w : {Walk{ymd(1970, 1, 3), {6, 6, false, 0}}, Walk{ymd(1970, 1, 4), {6, 6, false, 0}},
                 Walk{ymd(1970, 1, 5), {6, 6, true, 0}}, Walk{ymd(1970, 1, 6), {0, 6, false, 6}}}) {
    auto summary = StatsSummary::of(store, {}, std::nullopt, w.today, sourceOf, utc);
    ASSERT_EQ(summary.streaks.size(), 1u);
    EXPECT_EQ(summary.streaks[0].result, w.expected) << stats::dayText(w.today);
    EXPECT_EQ(StatsSummary::streakOf(store, "d", {}, &daily, w.today)->result, w.expected);
  }
}

TEST(StatsSummary, StreaksAndTheHeadline) {
  PuzzleSource daily;
  daily.id = "d";
  daily.kind = SourceKind::dated;
  auto store = storeOf({
      solve("a", ymd(2026, 3, 16), R"(,"d":"2026-03-16","f":["d"])"),
      solve("b", ymd(2026, 3, 17), R"(,"d":"2026-03-17","f":["d"])"),
      solve("c", ymd(2026, 3, 17), R"(,"f":["w"])"),
      solve("e", ymd(2026, 3, 17), R"(,"f":["off"])"),
  });
  store.readText(R"({"streaks":{"off":{"v":{"kind":"off"}}}})");
  auto sourceOf = [&](std::string_view id) -> const PuzzleSource* {
    return id == "d" ? &daily : nullptr;
  };
  auto summary =
      StatsSummary::of(store, {{"w", {ymd(2026, 3, 3)}}}, std::nullopt, today, sourceOf, utc);
  ASSERT_EQ(summary.streaks.size(), 2u);  // "off" left out
  EXPECT_EQ(summary.streaks[0].feed, "d");
  EXPECT_EQ(summary.streaks[0].kind, StreakKind::daily);
  EXPECT_EQ(summary.streaks[0].result.current, 2);
  EXPECT_EQ(summary.streaks[1].feed, "w");
  EXPECT_EQ(summary.streaks[1].kind, StreakKind::weekly);
  ASSERT_TRUE(summary.top());
  EXPECT_EQ(summary.top()->feed, "d");
}

}  // namespace

// A long log in no order of its moments, with ties, solves without a moment, a feed
// chosen and one solve far back: the trend and the days counted agree with a plain sort
// and count of the same solves.
TEST(StatsSummary, ALongLogAgreesWithAPlainSortAndCount) {
  std::mt19937 random(11);
  struct Entry {
    Day day;
    std::optional<std::int64_t> at;
    std::int64_t seconds;
    std::string feed;
  };
  std::vector<Entry> entries;
  std::vector<std::string> solves;
  for (int i = 0; i < 9000; ++i) {
    Entry entry;
    entry.day = streaks::addDays(today, -static_cast<long>(random() % 3000));
    // A few moments shared by many solves, so that ties are decided by the store's order.
    if (random() % 10 != 0) entry.at = at(entry.day, static_cast<int>(random() % 3) * 6);
    entry.seconds = random() % 5 == 0 ? 0 : 60 + static_cast<std::int64_t>(random() % 900);
    entry.feed = "f" + std::to_string(random() % 4);
    std::string more = R"(,"f":[")" + entry.feed + "\"]";
    if (entry.seconds) more += R"(,"s":)" + std::to_string(entry.seconds);
    if (entry.at) more += R"(,"at":)" + std::to_string(*entry.at);
    solves.push_back(solve("p" + std::to_string(i), entry.day, more));
    entries.push_back(entry);
  }
  // One solve far back, in feed f9 only: the log's days then span too many to count on a
  // line of days, while those of feed f2 alone do not.
  solves.push_back(R"({"k":"old","day":"1900-01-01","f":["f9"],"s":70,"at":5})");
  const StatsStore store = storeOf(solves);
  ASSERT_EQ(store.solves().size(), entries.size() + 1);

  // The latest 60 timed solves with a moment, by moment and then by place in the store.
  std::vector<std::pair<std::int64_t, std::size_t>> timed;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].at && entries[i].seconds > 0) timed.emplace_back(*entries[i].at, i);
  }
  timed.emplace_back(5, entries.size());
  std::sort(timed.begin(), timed.end());
  std::vector<std::pair<std::int64_t, std::int64_t>> trend;
  for (std::size_t k = timed.size() - 60; k < timed.size(); ++k) {
    const std::size_t i = timed[k].second;
    trend.emplace_back(timed[k].first, i < entries.size() ? entries[i].seconds : 70);
  }
  const auto all = StatsSummary::of(store, {}, std::nullopt, today, {}, utc);
  EXPECT_EQ(all.trend, trend);

  // Counted on a line of days, and, with the solve far back, sorted (every feed) or on a
  // line of the chosen feed's own days (f2).
  const StatsStore plain = storeOf(std::vector<std::string>(solves.begin(), solves.end() - 1));
  for (const bool odd : {false, true}) {
    for (const std::optional<std::string>& feed :
         {std::optional<std::string>(), std::optional<std::string>("f2")}) {
      SCOPED_TRACE(feed.value_or("every feed") + (odd ? ", with the solve far back" : ""));
      std::map<Day, std::int64_t> days;
      for (const Entry& entry : entries) {
        if (!feed || entry.feed == *feed) ++days[entry.day];
      }
      if (odd && !feed) ++days[ymd(1900, 1, 1)];
      const auto summary = StatsSummary::of(odd ? store : plain, {}, feed, today, {}, utc);
      EXPECT_EQ(summary.dayCounts, days);
      EXPECT_EQ(summary.total, std::accumulate(days.begin(), days.end(), std::int64_t{0},
                                               [](std::int64_t sum, const auto& day) {
                                                 return sum + day.second;
                                               }));
    }
  }
}

// The latest timed solves are found walking back from the end of the log; whatever the
// order of the log, they must be those a plain sort gives, for every feed and for one.
TEST(StatsSummary, TheTrendAgreesWithAPlainSortInEveryOrder) {
  std::mt19937 random(52);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  enum Order { byMoment, byDayThenAnyHour, backwards, anyOrder };
  for (int round = 0; round < 120; ++round) {
    const Order order = static_cast<Order>(round % 4);
    struct Entry {
      Day day;
      std::optional<std::int64_t> at;
      std::int64_t seconds;
      std::vector<std::string> feeds;
    };
    const int count = pick(0, 3) == 0 ? pick(0, 70) : pick(70, 400);
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
      Entry entry;
      entry.day = streaks::addDays(ymd(2025, 6, 1), order == anyOrder ? pick(0, 200) : i / 3);
      // Few hours a day, so that equal moments are common.
      const int hour = order == byMoment ? (i % 3) * 4 : pick(0, 2) * 4;
      if (pick(0, 9) != 0) entry.at = at(entry.day, hour);
      entry.seconds = pick(0, 4) == 0 ? 0 : pick(30, 900);
      entry.feeds = {"f" + std::to_string(pick(0, 2))};
      if (pick(0, 5) == 0) entry.feeds.push_back("f" + std::to_string(pick(0, 2)));
      entries.push_back(entry);
    }
    if (order == backwards) std::reverse(entries.begin(), entries.end());
    std::vector<std::string> solves;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& entry = entries[i];
      std::string more = R"(,"f":[")" + entry.feeds[0] + "\"";
      if (entry.feeds.size() > 1) more += R"(,")" + entry.feeds[1] + "\"";
      more += "]";
      if (entry.seconds) more += R"(,"s":)" + std::to_string(entry.seconds);
      if (entry.at) more += R"(,"at":)" + std::to_string(*entry.at);
      solves.push_back(solve("t" + std::to_string(i), entry.day, more));
    }
    const StatsStore store = storeOf(solves);
    ASSERT_EQ(store.solves().size(), entries.size());
    for (const std::optional<std::string>& feed :
         {std::optional<std::string>(), std::optional<std::string>("f1"),
          std::optional<std::string>("nowhere")}) {
      std::vector<std::pair<std::int64_t, std::size_t>> timed;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const bool in =
            !feed || std::find(entry.feeds.begin(), entry.feeds.end(), *feed) != entry.feeds.end();
        if (in && entry.at && entry.seconds > 0) timed.emplace_back(*entry.at, i);
      }
      std::sort(timed.begin(), timed.end());
      std::vector<std::pair<std::int64_t, std::int64_t>> trend;
      for (std::size_t k = timed.size() > 60 ? timed.size() - 60 : 0; k < timed.size(); ++k) {
        trend.emplace_back(timed[k].first, entries[timed[k].second].seconds);
      }
      SCOPED_TRACE("round " + std::to_string(round) + ", " + feed.value_or("every feed"));
      EXPECT_EQ(StatsSummary::of(store, {}, feed, today, {}, utc).trend, trend);
    }
  }
}

// The feed index numbers the sizes it meets; the times per size must be those a plain count
// gives, with a few sizes and with more than the index looks for one by one, for every
// feed and for one.
TEST(StatsSummary, SizeTimesAgreeWithAPlainCount) {
  std::mt19937 random(5252);
  for (const int kinds : {3, 40}) {
    struct Entry {
      std::int64_t width, height, seconds;
      std::string feed;
    };
    std::vector<Entry> entries;
    std::vector<std::string> solves;
    for (int i = 0; i < 1500; ++i) {
      // Sizes met more often the smaller their number, so that the counts differ.
      const int kind = static_cast<int>(random() % kinds) * static_cast<int>(random() % 2);
      Entry entry{3 + kind % 7, 3 + kind / 7,
                  random() % 6 == 0 ? 0 : 30 + static_cast<std::int64_t>(random() % 900),
                  "f" + std::to_string(random() % 3)};
      std::string more = R"(,"f":[")" + entry.feed + R"("],"w":)" + std::to_string(entry.width) +
                         R"(,"h":)" + std::to_string(entry.height);
      if (entry.seconds) more += R"(,"s":)" + std::to_string(entry.seconds);
      solves.push_back(solve("z" + std::to_string(i), streaks::addDays(today, -(i % 300)), more));
      entries.push_back(entry);
    }
    const StatsStore store = storeOf(solves);
    for (const std::optional<std::string>& feed :
         {std::optional<std::string>(), std::optional<std::string>("f2")}) {
      std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::int64_t>> bySize;
      for (const Entry& entry : entries) {
        if ((!feed || entry.feed == *feed) && entry.seconds > 0) {
          bySize[{entry.width, entry.height}].push_back(entry.seconds);
        }
      }
      std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, std::vector<std::int64_t>>>
          ranked(bySize.begin(), bySize.end());
      std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.second.size() > b.second.size();
      });
      std::vector<std::pair<std::string, TimeStat>> expected;
      for (std::size_t i = 0; i < ranked.size() && i < 6; ++i) {
        expected.emplace_back(std::to_string(ranked[i].first.first) + "\u00d7" +
                                  std::to_string(ranked[i].first.second),
                              *stats::times(ranked[i].second));
      }
      SCOPED_TRACE(std::to_string(kinds) + " sizes, " + feed.value_or("every feed"));
      EXPECT_EQ(StatsSummary::of(store, {}, feed, today, {}, utc).sizeTimes, expected);
    }
  }
}
