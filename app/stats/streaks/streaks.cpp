#include "stats/streaks/streaks.hpp"

#include <algorithm>

#include "sources/catalog.hpp"

namespace quillet {

using streaks::addDays;
using streaks::daysBetween;
using streaks::weekdayOf;

StreamCalendar StreamCalendar::weekdays(std::vector<int> weekdays, int delayDays) {
  StreamCalendar calendar;
  calendar.weekdays_ = std::move(weekdays);
  calendar.delay_ = std::max(0, delayDays);
  for (int weekday : calendar.weekdays_) {
    if (weekday >= 1 && weekday <= 7) calendar.weekdaySet_[weekday] = true;
  }
  if (calendar.weekdays_.empty())
    std::fill(calendar.weekdaySet_ + 1, calendar.weekdaySet_ + 8, true);
  return calendar;
}

StreamCalendar StreamCalendar::observed(std::vector<Day> days) {
  StreamCalendar calendar;
  calendar.observed_ = true;
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  calendar.days_ = std::move(days);
  return calendar;
}

bool StreamCalendar::isSlot(Day day) const {
  if (observed_) return std::binary_search(days_.begin(), days_.end(), day);
  return weekdaySet_[weekdayOf(day)];
}

std::vector<Day> StreamCalendar::slots(Day from, Day to) const {
  std::vector<Day> out;
  if (observed_) {
    auto begin = std::lower_bound(days_.begin(), days_.end(), from);
    auto end = std::upper_bound(days_.begin(), days_.end(), to);
    if (begin < end) out.assign(begin, end);
    return out;
  }
  for (Day d = from; addDays(d, delay_) <= to; d = addDays(d, 1)) {
    if (weekdaySet_[weekdayOf(d)]) out.push_back(d);
  }
  return out;
}

Day StreamCalendar::available(Day slot) const {
  return observed_ ? slot : addDays(slot, delay_);
}

std::optional<Day> StreamCalendar::nextSlot(Day day) const {
  if (observed_) {
    auto next = std::upper_bound(days_.begin(), days_.end(), day);
    if (next == days_.end()) return std::nullopt;
    return *next;
  }
  for (int i = 1; i <= 7; ++i) {
    Day d = addDays(day, i);
    if (weekdaySet_[weekdayOf(d)]) return d;
  }
  return std::nullopt;
}

double StreamCalendar::perWeek(Day today) const {
  if (!observed_) {
    if (weekdays_.empty()) return 7;
    return static_cast<double>(weekdays_.size());
  }
  Day windowStart = addDays(today, -56);
  auto recent = std::upper_bound(days_.begin(), days_.end(), windowStart);
  if (recent == days_.end()) return 0;
  long count = static_cast<long>(days_.end() - recent);
  long d = daysBetween(*recent, today);
  double weeks = std::max(1.0, static_cast<double>(d + 1) / 7.0);
  return static_cast<double>(count) / weeks;
}

StreakKind StreamCalendar::defaultKindOn(Day today) const {
  return perWeek(today) >= 5.0 ? StreakKind::daily : StreakKind::weekly;
}

namespace stats {

StreamCalendar calendarOf(const PuzzleSource* source, std::vector<Day> days) {
  if (source && source->kind == SourceKind::dated) {
    return StreamCalendar::weekdays(source->days, source->delay_days);
  }
  return StreamCalendar::observed(std::move(days));
}

}  // namespace stats

namespace streaks {

std::optional<Day> countDeadline(const StreamCalendar& calendar, Day slot) {
  auto next = calendar.nextSlot(slot);
  if (!next) return std::nullopt;
  return addDays(calendar.available(*next), 1);
}

}  // namespace streaks

namespace {

struct Unit {
  Day slot;
  bool done = false;
  bool open = false;
  bool risk = false;
};

bool holds(const std::vector<Day>& sorted, Day day) {
  return std::binary_search(sorted.begin(), sorted.end(), day);
}

// The first day of `sorted` later than `day`, if any.
std::optional<Day> after(const std::vector<Day>& sorted, Day day) {
  auto next = std::upper_bound(sorted.begin(), sorted.end(), day);
  if (next == sorted.end()) return std::nullopt;
  return *next;
}

// The units of the walk from the first counted slot (or the override's day) to today.
// A long run of missed slots reads like one missed slot, so once a whole week has gone
// by with nothing but missed slots the walk goes straight on to the next counted slot:
// its cost follows the solves, not the span of days between them.
std::vector<Unit> slotUnits(const StreamCalendar& calendar, const std::vector<StreakSolve>& solves,
                            Day today, const std::optional<StreakOverride>& override) {
  std::vector<Day> counted;
  counted.reserve(solves.size());
  for (const StreakSolve& solve : solves) {
    if (solve.day > today) continue;
    auto deadline = streaks::countDeadline(calendar, solve.slot);
    if (!deadline || solve.day < *deadline) counted.push_back(solve.slot);
  }
  std::sort(counted.begin(), counted.end());
  counted.erase(std::unique(counted.begin(), counted.end()), counted.end());

  std::optional<Day> first;
  if (!counted.empty()) first = counted.front();
  if (override && (!first || override->from < *first)) first = override->from;
  std::vector<Unit> units;
  if (!first) return units;

  auto unitOf = [&](Day s) {
    Unit unit{s};
    if (holds(counted, s)) {
      unit.done = true;
      return unit;
    }
    auto deadline = streaks::countDeadline(calendar, s);
    auto next = calendar.nextSlot(s);
    unit.open = !deadline || today < *deadline;
    unit.risk = unit.open && deadline && next && !(today < calendar.available(*next));
    return unit;
  };

  if (calendar.isObserved()) {
    for (Day s : calendar.slots(*first, today)) units.push_back(unitOf(s));
    return units;
  }

  // Slots this far back are past their deadline whatever comes after them.
  const Day surelyMissed = addDays(today, -(calendar.delayDays() + 8));
  Day lastKept = addDays(*first, -1);
  for (Day s = *first; addDays(s, calendar.delayDays()) <= today;) {
    if (!calendar.isSlot(s)) {
      s = addDays(s, 1);
      continue;
    }
    Unit unit = unitOf(s);
    units.push_back(unit);
    if (unit.done || unit.open || daysBetween(lastKept, s) < 7 || s >= surelyMissed) {
      if (unit.done || unit.open) lastKept = s;
      s = addDays(s, 1);
      continue;
    }
    Day target = surelyMissed;
    if (auto next = after(counted, s); next && *next < target) target = *next;
    if (override && override->from >= s && addDays(override->from, 1) < target) {
      target = addDays(override->from, 1);
    }
    s = std::max(target, addDays(s, 1));
  }
  return units;
}

StreakResult scan(const std::vector<Unit>& units, const std::optional<StreakOverride>& override) {
  StreakResult result;
  bool started = !override;
  for (const Unit& unit : units) {
    if (!started) {
      if (!(override->from < unit.slot)) continue;
      result.current = override->n;
      result.best = std::max(result.best, override->n);
      started = true;
    }
    if (unit.done) {
      ++result.current;
      result.best = std::max(result.best, result.current);
    } else if (unit.open) {
      result.atRisk = result.atRisk || unit.risk;
    } else {
      if (result.current > 0) result.last = result.current;
      result.current = 0;
      result.atRisk = false;
    }
  }
  if (!started) {
    result.current = override->n;
    result.best = std::max(result.best, override->n);
  }
  if (result.current < 1) {
    result.atRisk = false;
  } else {
    result.last = 0;
  }
  return result;
}

}  // namespace

namespace streaks {

StreakResult dailyStreak(const StreamCalendar& calendar, const std::vector<StreakSolve>& solves,
                         Day today, const std::optional<StreakOverride>& override) {
  return scan(slotUnits(calendar, solves, today, override), override);
}

StreakResult weeklyStreak(const std::vector<StreakSolve>& solves, Day today,
                          const std::optional<StreakOverride>& override) {
  const Day thisWeek = weekStart(today);
  std::vector<Day> weeks;
  weeks.reserve(solves.size());
  for (const StreakSolve& solve : solves) {
    if (solve.day <= today) weeks.push_back(weekStart(solve.day));
  }
  std::sort(weeks.begin(), weeks.end());
  weeks.erase(std::unique(weeks.begin(), weeks.end()), weeks.end());
  std::optional<Day> first;
  if (!weeks.empty()) first = weeks.front();
  std::optional<StreakOverride> moved;
  if (override) {
    Day overrideWeek = weekStart(override->from);
    if (!first || overrideWeek < *first) first = overrideWeek;
    moved = StreakOverride{override->n, addDays(overrideWeek, 6)};
  }
  if (!first) return {};

  // A run of weeks without a solve reads like one such week: the walk goes on to the
  // next solved week (or the week after the override's) once a missed week is met.
  std::vector<Unit> units;
  for (Day w = *first; w <= thisWeek;) {
    Unit unit{w, holds(weeks, w), w == thisWeek, false};
    units.push_back(unit);
    Day step = addDays(w, 7);
    if (!unit.done && !unit.open) {
      Day target = thisWeek;
      if (auto next = after(weeks, w); next && *next < target) target = *next;
      if (moved && moved->from > w && addDays(moved->from, 1) < target) {
        target = addDays(moved->from, 1);
      }
      step = std::max(step, target);
    }
    w = step;
  }
  return scan(units, moved);
}

std::map<int, StreakResult> weekdayStreaks(const StreamCalendar& calendar,
                                           const std::vector<StreakSolve>& solves, Day today) {
  std::vector<Unit> byWeekday[8];
  for (const Unit& unit : slotUnits(calendar, solves, today, std::nullopt)) {
    byWeekday[weekdayOf(unit.slot)].push_back(unit);
  }
  std::map<int, StreakResult> out;
  for (int weekday = 1; weekday <= 7; ++weekday) {
    if (!byWeekday[weekday].empty()) out.emplace(weekday, scan(byWeekday[weekday], std::nullopt));
  }
  return out;
}

}  // namespace streaks

}  // namespace quillet
