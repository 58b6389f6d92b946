#pragma once

// Streak rules: a feed's publishing calendar, the slots it gives, and the walk over them
// that turns a feed's solves into its current and best streak.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "stats/log/solve.hpp"

namespace quillet {

struct PuzzleSource;

// When a feed's puzzles appear: on fixed weekdays (empty: every day) with a delay until
// each becomes available, or on the days its puzzles were seen arriving.
class StreamCalendar {
 public:
  // Days as numbers: days since 1970-01-01, so that the walks compare and step integers.
  using Number = std::int32_t;
  static Number numberOf(Day day);
  static Day dayOf(Number number);

  static StreamCalendar weekdays(std::vector<int> weekdays, int delayDays);
  // The distinct days of `days`, sorted.
  static StreamCalendar observed(std::vector<Day> days);
  static StreamCalendar observedAt(std::vector<Number> days);

  bool isObserved() const { return observed_; }
  const std::vector<int>& weekdayList() const { return weekdays_; }
  int delayDays() const { return delay_; }
  std::vector<Day> days() const;

  // The slots from `from` to `to` whose puzzle is available by `to`.
  std::vector<Day> slots(Day from, Day to) const;
  Day available(Day slot) const;
  std::optional<Day> nextSlot(Day day) const;
  // Puzzles per week: the weekdays' count, or the arrivals of the last 56 days per week.
  double perWeek(Day today) const;
  StreakKind defaultKindOn(Day today) const;

  // True when `day` is a slot (a listed weekday, or an observed day).
  bool isSlot(Day day) const;

  // The same on day numbers.
  bool isSlotAt(Number day) const;
  Number availableAt(Number slot) const { return observed_ ? slot : slot + delay_; }
  // The next slot after `day`, or `none`.
  static constexpr Number none = INT32_MIN;
  Number nextSlotAt(Number day) const;
  const std::vector<Number>& dayNumbers() const { return days_; }

 private:
  bool observed_ = false;
  std::vector<int> weekdays_;
  bool weekdaySet_[8] = {};
  int delay_ = 0;
  std::vector<Number> days_;
};

// One filled slot: the slot's day and the day of the solve.
struct StreakSolve {
  Day slot;
  Day day;
};
// The same as day numbers (StreamCalendar::numberOf).
struct StreakSolveAt {
  StreamCalendar::Number slot;
  StreamCalendar::Number day;
};

struct StreakResult {
  std::int64_t current = 0;
  std::int64_t best = 0;
  bool atRisk = false;
  std::int64_t last = 0;  // the last broken streak, while current is 0
  bool operator==(const StreakResult&) const = default;
};

namespace stats {

// A dated source's weekday calendar, else the observed calendar of `days`.
StreamCalendar calendarOf(const PuzzleSource* source, std::vector<Day> days);

// A dated source's weekday calendar, else the observed calendar of `days` and `more`.
StreamCalendar calendarOf(const PuzzleSource* source, const std::vector<Day>& days,
                          std::vector<StreamCalendar::Number> more);

// What StreamCalendar::observed of the days of both lists gives for perWeek(today),
// without sorting every day.
double observedPerWeek(const std::vector<Day>& days, const std::vector<Day>& more, Day today);
double observedPerWeek(const std::vector<Day>& days,
                       const std::vector<StreamCalendar::Number>& more, Day today);

}  // namespace stats

namespace streaks {

// The last day on which the slot's puzzle counts plus one: the day after the next slot's
// puzzle becomes available; nothing when there is no next slot.
std::optional<Day> countDeadline(const StreamCalendar& calendar, Day slot);

StreakResult dailyStreak(const StreamCalendar& calendar, const std::vector<StreakSolve>& solves,
                         Day today, const std::optional<StreakOverride>& override);
StreakResult weeklyStreak(const std::vector<StreakSolve>& solves, Day today,
                          const std::optional<StreakOverride>& override);
// Weekday → its own streak, for the weekdays that have slots, ascending.
std::map<int, StreakResult> weekdayStreaks(const StreamCalendar& calendar,
                                           const std::vector<StreakSolve>& solves, Day today);

// A weekly streak's solved weeks, gathered from the days of its solves one at a time (as
// day numbers), so that a caller holding the days elsewhere need not copy them first.
class WeeklyDays {
 public:
  using Number = StreamCalendar::Number;
  explicit WeeklyDays(Day today) : now_(StreamCalendar::numberOf(today)) {}
  void reserve(std::size_t days) { weeks_.reserve(days); }
  // A log is kept in the order of its solves: most often the weeks come in order, and a
  // week met again right away is passed over here, so there is nothing left to sort.
  void add(Number day) { add(day, day - weekStartOf(day)); }
  // The same with the days from the Monday of its week to `day` (0 to 6) known.
  void add(Number day, int sinceMonday) {
    if (day > now_) return;
    const Number week = day - sinceMonday;
    if (!weeks_.empty()) {
      if (week == weeks_.back()) return;
      ordered_ = ordered_ && week > weeks_.back();
    }
    weeks_.push_back(week);
  }
  StreakResult streak(const std::optional<StreakOverride>& override);

  // The Monday of the week of `day`.
  static Number weekStartOf(Number day) {
    const int r = (day + 3) % 7;  // day 0, 1970-01-01, was a Thursday
    return day - (r < 0 ? r + 7 : r);
  }

 private:
  Number now_;
  std::vector<Number> weeks_;
  bool ordered_ = true;
};

// The same on day numbers.
StreakResult dailyStreak(const StreamCalendar& calendar, const std::vector<StreakSolveAt>& solves,
                         Day today, const std::optional<StreakOverride>& override);
StreakResult weeklyStreak(const std::vector<StreakSolveAt>& solves, Day today,
                          const std::optional<StreakOverride>& override);
std::map<int, StreakResult> weekdayStreaks(const StreamCalendar& calendar,
                                           const std::vector<StreakSolveAt>& solves, Day today);

}  // namespace streaks

}  // namespace quillet
