#include "stats/streaks/streaks.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <vector>

#include "sources/catalog/catalog.hpp"
#include "stats/log/stats_store.hpp"
#include "stats/summary/stats_summary.hpp"

using namespace quillet;
using streaks::addDays;

namespace {

Day ymd(int y, unsigned m, unsigned d) {
  return Day(std::chrono::year(y), std::chrono::month(m), std::chrono::day(d));
}

// 2026-03-02 is a Monday.
const Day monday = ymd(2026, 3, 2);
Day on(int offset) {
  return addDays(monday, offset);
}

StreakResult result(std::int64_t current, std::int64_t best, bool atRisk, std::int64_t last) {
  return StreakResult{current, best, atRisk, last};
}

// The walk as plainly written: every slot from the first to today, no shortcuts. The
// library's walk must agree with it everywhere.
struct PlainUnit {
  Day slot;
  bool done = false, open = false, risk = false;
};

std::vector<PlainUnit> plainUnits(const StreamCalendar& calendar,
                                  const std::vector<StreakSolve>& solves, Day today,
                                  const std::optional<StreakOverride>& override) {
  std::set<Day> counted;
  for (const StreakSolve& solve : solves) {
    auto deadline = streaks::countDeadline(calendar, solve.slot);
    if ((!deadline || solve.day < *deadline) && solve.day <= today) counted.insert(solve.slot);
  }
  std::optional<Day> first;
  if (!counted.empty()) first = *counted.begin();
  if (override && (!first || override->from < *first)) first = override->from;
  std::vector<PlainUnit> units;
  if (!first) return units;
  for (Day s : calendar.slots(*first, today)) {
    PlainUnit unit{s};
    if (counted.contains(s)) {
      unit.done = true;
    } else {
      auto deadline = streaks::countDeadline(calendar, s);
      auto next = calendar.nextSlot(s);
      unit.open = !deadline || today < *deadline;
      unit.risk = unit.open && deadline && next && !(today < calendar.available(*next));
    }
    units.push_back(unit);
  }
  return units;
}

StreakResult plainScan(const std::vector<PlainUnit>& units,
                       const std::optional<StreakOverride>& override) {
  StreakResult r;
  bool started = !override;
  for (const PlainUnit& unit : units) {
    if (!started && override->from < unit.slot) {
      r.current = override->n;
      r.best = std::max(r.best, override->n);
      started = true;
    }
    if (!started) continue;
    if (unit.done) {
      r.best = std::max(r.best, ++r.current);
    } else if (unit.open) {
      r.atRisk = r.atRisk || unit.risk;
    } else {
      if (r.current > 0) r.last = r.current;
      r.current = 0;
      r.atRisk = false;
    }
  }
  if (!started) {
    r.current = override->n;
    r.best = std::max(r.best, override->n);
  }
  if (r.current < 1) r.atRisk = false;
  if (r.current >= 1) r.last = 0;
  return r;
}

StreakResult plainWeekly(const std::vector<StreakSolve>& solves, Day today,
                         const std::optional<StreakOverride>& override) {
  std::set<Day> weeks;
  for (const StreakSolve& solve : solves) {
    if (solve.day <= today) weeks.insert(streaks::weekStart(solve.day));
  }
  std::optional<Day> first;
  if (!weeks.empty()) first = *weeks.begin();
  std::optional<StreakOverride> moved;
  if (override) {
    Day week = streaks::weekStart(override->from);
    if (!first || week < *first) first = week;
    moved = StreakOverride{override->n, addDays(week, 6)};
  }
  if (!first) return {};
  std::vector<PlainUnit> units;
  for (Day w = *first; w <= streaks::weekStart(today); w = addDays(w, 7)) {
    units.push_back({w, weeks.contains(w), w == streaks::weekStart(today), false});
  }
  return plainScan(units, moved);
}

TEST(StreakRules, DailyFeedWithoutDelay) {
  auto calendar = StreamCalendar::weekdays({}, 0);
  // Puzzles of days 0..4 solved on their day; the puzzle of day 4 solved a day late.
  std::vector<StreakSolve> solves = {
      {on(0), on(0)}, {on(1), on(1)}, {on(2), on(2)}, {on(3), on(3)}, {on(4), on(5)}};
  struct Case {
    int today;
    StreakResult expected;
  };
  const Case cases[] = {
      {5, result(5, 5, false, 0)},  // day 5's puzzle is still open, not at risk
      {6, result(5, 5, true, 0)},   // unsolved puzzle of day 5: last chance today
      {7, result(0, 5, false, 5)},  // day 5 missed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(streaks::dailyStreak(calendar, solves, on(c.today), std::nullopt), c.expected)
        << "today +" << c.today;
  }
  // A solve two days late does not count; one dated after today does not either.
  EXPECT_EQ(streaks::dailyStreak(calendar, {{on(0), on(2)}}, on(2), std::nullopt).current, 0);
  EXPECT_EQ(streaks::dailyStreak(calendar, {{on(0), on(0)}, {on(1), on(3)}}, on(1), std::nullopt),
            result(1, 1, false, 0));
}

TEST(StreakRules, MondayToFridayFeed) {
  auto calendar = StreamCalendar::weekdays({1, 2, 3, 4, 5}, 0);
  std::vector<StreakSolve> week = {{on(0), on(0)}, {on(1), on(1)}, {on(2), on(2)}, {on(3), on(3)}};
  // Friday's puzzle, unsolved: open over the weekend, at risk on Monday, missed on Tuesday.
  EXPECT_EQ(streaks::dailyStreak(calendar, week, on(5), std::nullopt), result(4, 4, false, 0));
  EXPECT_EQ(streaks::dailyStreak(calendar, week, on(7), std::nullopt), result(4, 4, true, 0));
  EXPECT_EQ(streaks::dailyStreak(calendar, week, on(8), std::nullopt), result(0, 4, false, 4));
  // Solved on the Monday after, Friday's puzzle still counts.
  auto solved = week;
  solved.push_back({on(4), on(7)});
  EXPECT_EQ(streaks::dailyStreak(calendar, solved, on(7), std::nullopt).current, 5);
  EXPECT_EQ(streaks::countDeadline(calendar, on(4)), on(8));
}

TEST(StreakRules, DelayedFeedListsASlotWhenItsPuzzleArrives) {
  auto calendar = StreamCalendar::weekdays({}, 2);
  EXPECT_TRUE(calendar.slots(on(0), on(1)).empty());
  EXPECT_EQ(calendar.slots(on(0), on(2)), (std::vector<Day>{on(0)}));
  EXPECT_EQ(calendar.available(on(0)), on(2));
  EXPECT_EQ(streaks::countDeadline(calendar, on(0)), on(4));
  // Solved on the day it arrives: the streak is 1 and the next slot is not yet listed.
  EXPECT_EQ(streaks::dailyStreak(calendar, {{on(0), on(2)}}, on(2), std::nullopt),
            result(1, 1, false, 0));
}

TEST(StreakRules, ObservedCalendars) {
  const Day today = on(60);
  struct Case {
    const char* name;
    std::vector<int> arrivals;  // days before today
    double perWeek;
    StreakKind kind;
  };
  const Case cases[] = {
      {"4 in 56 days, first 20 days ago", {20, 13, 6, 0}, 4.0 / 3, StreakKind::weekly},
      {"5 in the last week", {6, 5, 3, 2, 1}, 5.0, StreakKind::daily},
      {"older than the window", {57, 80}, 0.0, StreakKind::weekly},
      {"none", {}, 0.0, StreakKind::weekly},
  };
  for (const Case& c : cases) {
    std::vector<Day> days;
    for (int before : c.arrivals) days.push_back(addDays(today, -before));
    auto calendar = StreamCalendar::observed(days);
    EXPECT_DOUBLE_EQ(calendar.perWeek(today), c.perWeek) << c.name;
    EXPECT_EQ(calendar.defaultKindOn(today), c.kind) << c.name;
  }
  // The latest arrival has no next slot: it is never missed and never at risk.
  auto calendar = StreamCalendar::observed({on(3), on(0), on(10), on(3)});
  EXPECT_EQ(calendar.days(), (std::vector<Day>{on(0), on(3), on(10)}));
  EXPECT_EQ(streaks::dailyStreak(calendar, {{on(0), on(0)}, {on(3), on(4)}}, on(200), std::nullopt),
            result(2, 2, false, 0));
}

TEST(StreakRules, WeeklyStreaks) {
  const Day today = on(16);  // Wednesday of the third week
  // Solves in this week and the two before: 3. Four weeks earlier, a streak of 2 that a
  // week without solves ended.
  std::vector<StreakSolve> solves = {{on(-28), on(-28)}, {on(-20), on(-20)}, {on(2), on(2)},
                                     {on(13), on(13)},   {on(15), on(15)},   {on(15), on(16)}};
  EXPECT_EQ(streaks::weeklyStreak(solves, today, std::nullopt), result(3, 3, false, 0));
  // This week without a solve yet does not break it; the last week without one does.
  EXPECT_EQ(streaks::weeklyStreak({{on(2), on(2)}, {on(9), on(9)}}, on(15), std::nullopt),
            result(2, 2, false, 0));
  EXPECT_EQ(streaks::weeklyStreak({{on(2), on(2)}, {on(9), on(9)}}, on(22), std::nullopt),
            result(0, 2, false, 2));
  // An override counts on from the week after its own.
  EXPECT_EQ(streaks::weeklyStreak({{on(9), on(9)}}, on(10), StreakOverride{12, on(3)}),
            result(13, 13, false, 0));
}

TEST(StreakRules, WeekdayStreaksCountEachWeekdayApart) {
  auto calendar = StreamCalendar::weekdays({1, 3}, 0);
  // Mondays solved three weeks running; Wednesdays once, then missed.
  std::vector<StreakSolve> solves = {
      {on(0), on(0)}, {on(7), on(7)}, {on(14), on(14)}, {on(2), on(2)}};
  auto byWeekday = streaks::weekdayStreaks(calendar, solves, on(15));
  ASSERT_EQ(byWeekday.size(), 2u);
  EXPECT_EQ(byWeekday.at(1), result(3, 3, false, 0));
  EXPECT_EQ(byWeekday.at(3), result(0, 1, false, 1));
}

// A feed with no solves but an override of 12 from yesterday, and the kind "off".
TEST(StreakRules, AFeedsStreakFollowsItsPreferences) {
  const Day today = on(10);
  auto store = std::make_unique<StatsStore>("/nonexistent/stats.json");
  auto prefsFor = [&](std::optional<StreakKind> kind) {
    std::string json =
        R"({"streaks":{"f":{"v":{"n":12,"from":")" + stats::dayText(addDays(today, -1)) + "\"";
    if (kind) json += R"(,"kind":")" + std::string(streakKindName(*kind)) + "\"";
    json += "},\"t\":1}}}";
    EXPECT_TRUE(store->readText(json));
  };
  struct Case {
    std::optional<StreakKind> kind;
    std::optional<std::int64_t> current;
  };
  const Case cases[] = {{StreakKind::daily, 12},
                        {StreakKind::weekly, 12},
                        {StreakKind::weekday, 0},
                        {StreakKind::off, 0},
                        {std::nullopt, 12}};
  for (const Case& c : cases) {
    store = std::make_unique<StatsStore>("/nonexistent/stats.json");
    prefsFor(c.kind);
    auto streak = StatsSummary::streakOf(*store, "f", {}, nullptr, today);
    ASSERT_TRUE(streak);
    EXPECT_EQ(streak->result.current, c.current) << (c.kind ? streakKindName(*c.kind) : "auto");
  }
  // Without solves and without an override there is no streak.
  StatsStore empty("/nonexistent/stats.json");
  EXPECT_FALSE(StatsSummary::streakOf(empty, "f", {on(1)}, nullptr, today));

  // Kind off gives the empty result even with solves.
  StatsStore solved("/nonexistent/stats.json");
  ASSERT_TRUE(solved.readText(
      R"({"solves":[{"k":"a","day":"2026-03-11","f":["f"]}],"streaks":{"f":{"v":{"kind":"off"}}}})"));
  auto off = StatsSummary::streakOf(solved, "f", {}, nullptr, today);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->kind, StreakKind::off);
  EXPECT_EQ(off->result, StreakResult{});
}

TEST(StreakRules, ADatedSourceUsesItsWeekdaysAndThePuzzlesDate) {
  PuzzleSource source;
  source.id = "f";
  source.kind = SourceKind::dated;
  source.days = {6};  // Saturdays
  StatsStore store("/nonexistent/stats.json");
  // Saturday puzzles solved the day after, on Sundays; the file arrived on Friday.
  ASSERT_TRUE(store.readText(R"({"solves":[
    {"k":"a","day":"2026-03-08","f":["f"],"d":"2026-03-07","a":"2026-03-06"},
    {"k":"b","day":"2026-03-15","f":["f"],"d":"2026-03-14","a":"2026-03-13"}]})"));
  auto streak = StatsSummary::streakOf(store, "f", {}, &source, on(14));
  ASSERT_TRUE(streak);
  EXPECT_EQ(streak->kind, StreakKind::weekly);  // one puzzle a week
  EXPECT_EQ(streak->result.current, 2);
}

// The walk skips long runs of missed slots; it must give what the plain walk gives.
TEST(StreakRules, TheWalkAgreesWithThePlainWalk) {
  std::mt19937 random(20261215);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int round = 0; round < 3000; ++round) {
    const Day start = on(-pick(0, 900));
    const Day today = addDays(start, pick(0, 400));
    StreamCalendar calendar = StreamCalendar::weekdays({}, 0);
    if (pick(0, 3) == 0) {
      std::vector<Day> days;
      for (int i = pick(0, 30); i > 0; --i) days.push_back(addDays(start, pick(0, 420)));
      calendar = StreamCalendar::observed(days);
    } else {
      std::vector<int> weekdays;
      for (int w = 1; w <= 7; ++w) {
        if (pick(0, 2) == 0) weekdays.push_back(w);
      }
      calendar = StreamCalendar::weekdays(weekdays, pick(0, 3));
    }
    std::vector<StreakSolve> solves;
    for (int i = pick(0, 40); i > 0; --i) {
      // Clusters of consecutive solves with long gaps between them.
      Day slot = addDays(start, pick(0, 8) * 50 + pick(0, 20));
      solves.push_back({slot, addDays(slot, pick(0, 3) == 0 ? pick(0, 12) : pick(0, 1))});
    }
    std::optional<StreakOverride> override;
    if (pick(0, 2) == 0) override = StreakOverride{pick(0, 30), addDays(start, pick(-20, 420))};
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(streaks::dailyStreak(calendar, solves, today, override),
              plainScan(plainUnits(calendar, solves, today, override), override));
    ASSERT_EQ(streaks::weeklyStreak(solves, today, override), plainWeekly(solves, today, override));
    // In the order of their days too, as a log kept in the order of its solves gives them.
    std::vector<StreakSolve> ordered = solves;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const StreakSolve& a, const StreakSolve& b) { return a.day < b.day; });
    ASSERT_EQ(streaks::weeklyStreak(ordered, today, override),
              plainWeekly(ordered, today, override));
    std::map<int, StreakResult> plain;
    std::map<int, std::vector<PlainUnit>> units;
    for (const PlainUnit& unit : plainUnits(calendar, solves, today, std::nullopt)) {
      units[streaks::weekdayOf(unit.slot)].push_back(unit);
    }
    for (const auto& [weekday, list] : units) plain[weekday] = plainScan(list, std::nullopt);
    ASSERT_EQ(streaks::weekdayStreaks(calendar, solves, today), plain);
  }
}

// Synced solves from year 1 or 9999: the walk's cost follows the solves, so these end at
// once and still count what is recent.
TEST(StreakRules, SolvesAtTheEndsOfTheCalendar) {
  const Day today = ymd(2026, 3, 12);
  std::vector<StreakSolve> solves = {{ymd(1, 1, 1), ymd(1, 1, 1)},
                                     {ymd(9999, 12, 31), ymd(2026, 3, 11)},
                                     {ymd(2026, 3, 11), ymd(2026, 3, 11)},
                                     {ymd(2026, 3, 12), ymd(2026, 3, 12)}};
  auto daily = StreamCalendar::weekdays({}, 0);
  EXPECT_EQ(streaks::dailyStreak(daily, solves, today, std::nullopt), result(2, 2, false, 0));
  EXPECT_EQ(streaks::dailyStreak(daily, solves, today, StreakOverride{5, ymd(1, 6, 1)}),
            result(2, 5, false, 0));
  EXPECT_EQ(streaks::weeklyStreak(solves, today, std::nullopt), result(1, 1, false, 0));
  auto byWeekday = streaks::weekdayStreaks(StreamCalendar::weekdays({1, 3, 4}, 1), solves, today);
  EXPECT_EQ(byWeekday.at(3).current, 1);
}

}  // namespace
