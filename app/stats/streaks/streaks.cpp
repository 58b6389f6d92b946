/*
 * Works out streaks from days held as plain numbers counted from 1970-01-01. A calendar tells
 * which days are slots, by a weekday pattern or by a sorted list of observed days, and so when the
 * time for a slot runs out. Daily and per-weekday streaks turn the solves into units, marked done,
 * open or missed, and pass them in slot order through one scan that counts runs and applies an
 * override. Weekly streaks use that scan only when there is an override, and otherwise count runs
 * of solved weeks directly. The streak calls that take dates convert them and hand over to those
 * on numbers.
 */
#include "stats/streaks/streaks.hpp"

#include <algorithm>

#include "sources/catalog/catalog.hpp"

namespace quillet {

namespace chr = std::chrono;
using Number = StreamCalendar::Number;

namespace {

// 1 (Monday) to 7 (Sunday); day 0, 1970-01-01, was a Thursday.
int weekdayAt(Number day) {
  // Day 0 gives 3 + 1 = 4, Thursday. A C++ remainder keeps the sign of its dividend, so day -4
  // gives -1, which is raised to 6 and returned as 7, Sunday.
  int r = (day + 3) % 7;
  return (r < 0 ? r + 7 : r) + 1;
}

// The Monday on or before `day`: day 0 is weekday 4, so its week starts at -3.
Number weekStartAt(Number day) {
  return day - (weekdayAt(day) - 1);
}

}  // namespace

StreamCalendar::Number StreamCalendar::numberOf(Day day) {
  return static_cast<Number>(chr::sys_days(day).time_since_epoch().count());
}

Day StreamCalendar::dayOf(Number number) {
  return Day(chr::sys_days(chr::days(number)));
}

// An empty list makes every weekday a slot, and a negative delay counts as 0. Numbers outside 1 to
// 7 set no flag, which also keeps them from indexing past the array.
StreamCalendar StreamCalendar::weekdays(std::vector<int> weekdays, int delayDays) {
  StreamCalendar calendar;
  calendar.weekdays_ = std::move(weekdays);
  calendar.delay_ = std::max(0, delayDays);
  for (int weekday : calendar.weekdays_) {
    if (weekday >= 1 && weekday <= 7) calendar.weekdaySet_[weekday] = true;
  }
  if (calendar.weekdays_.empty()) {
    std::fill(calendar.weekdaySet_ + 1, calendar.weekdaySet_ + 8, true);
  }
  return calendar;
}

StreamCalendar StreamCalendar::observed(std::vector<Day> days) {
  std::vector<Number> numbers;
  numbers.reserve(days.size());
  for (Day day : days) numbers.push_back(numberOf(day));
  return observedAt(std::move(numbers));
}

StreamCalendar StreamCalendar::observedAt(std::vector<Number> days) {
  StreamCalendar calendar;
  calendar.observed_ = true;
  calendar.days_ = std::move(days);
  // The binary searches on `days_` need this order, and perWeek counts entries, so a repeated day
  // would raise its rate.
  std::sort(calendar.days_.begin(), calendar.days_.end());
  calendar.days_.erase(std::unique(calendar.days_.begin(), calendar.days_.end()),
                       calendar.days_.end());
  return calendar;
}

std::vector<Day> StreamCalendar::days() const {
  std::vector<Day> out;
  out.reserve(days_.size());
  for (Number day : days_) out.push_back(dayOf(day));
  return out;
}

bool StreamCalendar::isSlotAt(Number day) const {
  if (observed_) return std::binary_search(days_.begin(), days_.end(), day);
  return weekdaySet_[weekdayAt(day)];
}

bool StreamCalendar::isSlot(Day day) const {
  return isSlotAt(numberOf(day));
}

std::vector<Day> StreamCalendar::slots(Day from, Day to) const {
  std::vector<Day> out;
  const Number first = numberOf(from), last = numberOf(to);
  if (observed_) {
    auto begin = std::lower_bound(days_.begin(), days_.end(), first);
    auto end = std::upper_bound(days_.begin(), days_.end(), last);
    // When `from` is later than `to`, `begin` can stand beyond `end`; comparing with < then gives
    // an empty list where != would run on.
    for (auto it = begin; it < end; ++it) out.push_back(dayOf(*it));
    return out;
  }
  // A slot of a pattern is listed only if its delay has also run out by `to`: with a delay of 2
  // and `to` at day 10, day 8 is the last one looked at.
  for (Number d = first; d + delay_ <= last; ++d) {
    if (weekdaySet_[weekdayAt(d)]) out.push_back(dayOf(d));
  }
  return out;
}

Day StreamCalendar::available(Day slot) const {
  return dayOf(availableAt(numberOf(slot)));
}

// Strictly later than `day`, so a slot never follows itself; `none` when no later slot is known.
Number StreamCalendar::nextSlotAt(Number day) const {
  if (observed_) {
    auto next = std::upper_bound(days_.begin(), days_.end(), day);
    return next == days_.end() ? none : *next;
  }
  // Seven steps meet each weekday once, ending on that of `day` itself, so a calendar with one
  // slot a week answers day + 7.
  for (int i = 1; i <= 7; ++i) {
    if (weekdaySet_[weekdayAt(day + i)]) return day + i;
  }
  return none;
}

std::optional<Day> StreamCalendar::nextSlot(Day day) const {
  Number next = nextSlotAt(numberOf(day));
  if (next == none) return std::nullopt;
  return dayOf(next);
}

double StreamCalendar::perWeek(Day today) const {
  if (!observed_) {
    if (weekdays_.empty()) return 7;
    return static_cast<double>(weekdays_.size());
  }
  const Number now = numberOf(today);
  // The window is the 56 days that end today; today - 56 itself is out. The count is divided by
  // the weeks since the first day found in it, not by 8, so a short history is not thinned out: 10
  // days since a first one 13 days ago give 10 / 2 = 5 a week.
  auto recent = std::upper_bound(days_.begin(), days_.end(), now - 56);
  if (recent == days_.end()) return 0;
  long count = static_cast<long>(days_.end() - recent);
  // Without the lower limit of one week, three days in a row ending today would read as 7 a week
  // instead of 3.
  double weeks = std::max(1.0, static_cast<double>(now - *recent + 1) / 7.0);
  return static_cast<double>(count) / weeks;
}

// A Monday to Friday pattern is just enough for daily; four weekdays give weekly.
StreakKind StreamCalendar::defaultKindOn(Day today) const {
  return perWeek(today) >= 5.0 ? StreakKind::daily : StreakKind::weekly;
}

namespace stats {

// A dated source brings its own weekday pattern and `days` goes unused. For another kind, or a
// null source, the days passed in are the slots.
StreamCalendar calendarOf(const PuzzleSource* source, std::vector<Day> days) {
  if (source && source->kind == SourceKind::dated) {
    return StreamCalendar::weekdays(source->days, source->delay_days);
  }
  return StreamCalendar::observed(std::move(days));
}

StreamCalendar calendarOf(const PuzzleSource* source, const std::vector<Day>& days,
                          std::vector<Number> more) {
  if (source && source->kind == SourceKind::dated) {
    return StreamCalendar::weekdays(source->days, source->delay_days);
  }
  more.reserve(more.size() + days.size());
  // A day present in both lists does no harm, as observedAt sorts and removes repeats.
  for (Day day : days) more.push_back(StreamCalendar::numberOf(day));
  return StreamCalendar::observedAt(std::move(more));
}

namespace {

// The distinct days of `recent` (all inside the window) per week.
double perWeekOf(std::vector<Number>& recent, Number now) {
  if (recent.empty()) return 0;
  // Works in place on the caller's list: front() must be the earliest day, and a day found in both
  // lists must count once.
  std::sort(recent.begin(), recent.end());
  recent.erase(std::unique(recent.begin(), recent.end()), recent.end());
  double weeks = std::max(1.0, static_cast<double>(now - recent.front() + 1) / 7.0);
  return static_cast<double>(recent.size()) / weeks;
}

}  // namespace

// Gives the rate that perWeek gives for an observed calendar of both lists, but sorts only the
// days in the window. The two must keep the same window and the same division.
double observedPerWeek(const std::vector<Day>& days, const std::vector<Number>& more, Day today) {
  const Number now = StreamCalendar::numberOf(today);
  const Day windowStart = StreamCalendar::dayOf(now - 56);
  // Most days lie years before the window: their year alone tells, read as a plain number.
  const int windowYear = static_cast<int>(windowStart.year());
  std::vector<Number> recent;
  for (Day day : days) {
    const int year = static_cast<int>(day.year());
    // An earlier year is out and a later one in at once; only days of the window's first year need
    // the full comparison.
    if (year < windowYear) continue;
    if (year == windowYear && !(day > windowStart)) continue;
    recent.push_back(StreamCalendar::numberOf(day));
  }
  for (Number day : more) {
    if (day > now - 56) recent.push_back(day);
  }
  return perWeekOf(recent, now);
}

double observedPerWeek(const std::vector<Day>& days, const std::vector<Day>& more, Day today) {
  const Number now = StreamCalendar::numberOf(today);
  // Whole days before the window are passed over without turning them into numbers.
  const Day windowStart = StreamCalendar::dayOf(now - 56);
  std::vector<Number> recent;
  for (const auto* list : {&days, &more}) {
    for (Day day : *list) {
      if (day > windowStart) recent.push_back(StreamCalendar::numberOf(day));
    }
  }
  return perWeekOf(recent, now);
}

}  // namespace stats

namespace streaks {

// None when no later slot is known. If the slot after day 10 is day 11, available that same day,
// the deadline is 12, and as solves count before the deadline, one made on day 11 still does.
std::optional<Day> countDeadline(const StreamCalendar& calendar, Day slot) {
  auto next = calendar.nextSlot(slot);
  if (!next) return std::nullopt;
  return addDays(calendar.available(*next), 1);
}

}  // namespace streaks

namespace {

// One slot, or one week, of a walk. It is missed when neither `done` nor `open` is set; `done`
// goes first where both are, as for a current week already solved. `risk` is set on open units
// only.
struct Unit {
  Number slot;
  bool done = false;
  bool open = false;
  bool risk = false;
};

// The deadline of a slot (the day after the next slot's puzzle arrives), or none.
Number deadlineAt(const StreamCalendar& calendar, Number slot) {
  Number next = calendar.nextSlotAt(slot);
  return next == StreamCalendar::none ? StreamCalendar::none : calendar.availableAt(next) + 1;
}

bool holds(const std::vector<Number>& sorted, Number day) {
  return std::binary_search(sorted.begin(), sorted.end(), day);
}

// The first day of `sorted` later than `day`, or none.
Number after(const std::vector<Number>& sorted, Number day) {
  auto next = std::upper_bound(sorted.begin(), sorted.end(), day);
  return next == sorted.end() ? StreamCalendar::none : *next;
}

// `n` stands for everything up to and including the day `from`; only later units add to it or end
// it.
struct Override {
  std::int64_t n;
  Number from;
};

std::optional<Override> overrideAt(const std::optional<StreakOverride>& override) {
  if (!override) return std::nullopt;
  return Override{override->n, StreamCalendar::numberOf(override->from)};
}

// The units of the walk from the first counted slot (or the override's day) to today.
// A long run of missed slots reads like one missed slot, so once a whole week has gone
// by with nothing but missed slots the walk goes straight on to the next counted slot:
// its cost follows the solves, not the span of days between them.
std::vector<Unit> slotUnits(const StreamCalendar& calendar,
                            const std::vector<StreakSolveAt>& solves, Number today,
                            const std::optional<Override>& override) {
  std::vector<Number> counted;
  counted.reserve(solves.size());
  for (const StreakSolveAt& solve : solves) {
    Number day = solve.day;
    if (day > today) continue;
    Number slot = solve.slot;
    Number deadline = deadlineAt(calendar, slot);
    // A solve at or after the deadline is not counted, so its slot reads as missed. A slot with no
    // later one has no deadline and takes a solve of any day up to today.
    if (deadline == StreamCalendar::none || day < deadline) counted.push_back(slot);
  }
  std::sort(counted.begin(), counted.end());
  counted.erase(std::unique(counted.begin(), counted.end()), counted.end());

  Number first = counted.empty() ? StreamCalendar::none : counted.front();
  // An override older than the first counted slot starts the walk earlier, so that slots missed in
  // between can end its count.
  if (override && (first == StreamCalendar::none || override->from < first)) {
    first = override->from;
  }
  std::vector<Unit> units;
  if (first == StreamCalendar::none) return units;

  auto unitOf = [&](Number s) {
    Unit unit{s};
    if (holds(counted, s)) {
      unit.done = true;
      return unit;
    }
    Number deadline = deadlineAt(calendar, s);
    Number next = calendar.nextSlotAt(s);
    // With the next puzzle available on day 11 and the deadline on day 12, the slot is open on day
    // 10, open and at risk on day 11, and missed from day 12.
    unit.open = deadline == StreamCalendar::none || today < deadline;
    unit.risk = unit.open && deadline != StreamCalendar::none && next != StreamCalendar::none &&
                !(today < calendar.availableAt(next));
    return unit;
  };

  if (calendar.isObserved()) {
    const auto& days = calendar.dayNumbers();
    auto end = std::upper_bound(days.begin(), days.end(), today);
    // `first` may be an override's day after today, which can put the start beyond `end`; hence <.
    for (auto it = std::lower_bound(days.begin(), days.end(), first); it < end; ++it) {
      units.push_back(unitOf(*it));
    }
    return units;
  }

  // Slots this far back are past their deadline whatever comes after them.
  const Number surelyMissed = today - (calendar.delayDays() + 8);
  // The last slot that was done or open. Starting one day before `first` lets the first week of
  // misses be measured from the start of the walk.
  Number lastKept = first - 1;
  for (Number s = first; s + calendar.delayDays() <= today;) {
    if (!calendar.isSlotAt(s)) {
      ++s;
      continue;
    }
    Unit unit = unitOf(s);
    units.push_back(unit);
    // The first week of misses is walked in full, so each weekday that has slots gets a missed
    // unit of its own. Without it weekdayStreaks, which scans the weekdays apart, would join two
    // runs across the gap.
    if (unit.done || unit.open || s - lastKept < 7 || s >= surelyMissed) {
      if (unit.done || unit.open) lastKept = s;
      ++s;
      continue;
    }
    // The jump goes no further than this, as later slots may still be open: with a delay of 1 and
    // today at 100 it is day 91, whose next slot is at most day 98, available on 99, with the
    // deadline on 100.
    Number target = surelyMissed;
    if (Number next = after(counted, s); next != StreamCalendar::none && next < target) {
      target = next;
    }
    // Scan ignores units up to the override's day, so a miss met before it cannot stand for one
    // after it. Landing on the day after lets a later miss end the override's count.
    if (override && override->from >= s && override->from + 1 < target) {
      target = override->from + 1;
    }
    s = std::max(target, s + 1);
  }
  return units;
}

// The walk's count over units given one by one, in the order of their slots.
class Scan {
 public:
  explicit Scan(const std::optional<Override>& override)
      : override_(override), started_(!override) {}

  void add(const Unit& unit) {
    if (!started_) {
      // Units the override covers are passed over, and the first later one starts from its count:
      // n = 5 and then two done units give 6 and 7.
      if (!(override_->from < unit.slot)) return;
      result_.current = override_->n;
      result_.best = std::max(result_.best, override_->n);
      started_ = true;
    }
    if (unit.done) {
      ++result_.current;
      result_.best = std::max(result_.best, result_.current);
    } else if (unit.open) {
      // An open unit neither adds to the run nor ends it.
      result_.atRisk = result_.atRisk || unit.risk;
    } else {
      // The test keeps `last` through a row of misses: the second one finds `current` at 0 and
      // would overwrite the length of the ended run.
      if (result_.current > 0) result_.last = result_.current;
      result_.current = 0;
      result_.atRisk = false;
    }
  }

  StreakResult result() const {
    StreakResult result = result_;
    // No unit came after the override's day, so its count stands as given.
    if (!started_) {
      result.current = override_->n;
      result.best = std::max(result.best, override_->n);
    }
    // Only a running streak can be at risk, and `last` is given only when none is running.
    if (result.current < 1) {
      result.atRisk = false;
    } else {
      result.last = 0;
    }
    return result;
  }

 private:
  // A reference, so the optional passed in has to outlive the scan. It is read only while
  // `started_` is false, which implies that it holds a value.
  const std::optional<Override>& override_;
  bool started_;
  StreakResult result_;
};

StreakResult scan(const std::vector<Unit>& units, const std::optional<Override>& override) {
  Scan walk(override);
  for (const Unit& unit : units) walk.add(unit);
  return walk.result();
}

std::vector<StreakSolveAt> numbered(const std::vector<StreakSolve>& solves) {
  std::vector<StreakSolveAt> out;
  out.reserve(solves.size());
  for (const StreakSolve& solve : solves) {
    out.push_back({StreamCalendar::numberOf(solve.slot), StreamCalendar::numberOf(solve.day)});
  }
  return out;
}

}  // namespace

namespace streaks {

StreakResult dailyStreak(const StreamCalendar& calendar, const std::vector<StreakSolve>& solves,
                         Day today, const std::optional<StreakOverride>& override) {
  return dailyStreak(calendar, numbered(solves), today, override);
}

StreakResult weeklyStreak(const std::vector<StreakSolve>& solves, Day today,
                          const std::optional<StreakOverride>& override) {
  return weeklyStreak(numbered(solves), today, override);
}

std::map<int, StreakResult> weekdayStreaks(const StreamCalendar& calendar,
                                           const std::vector<StreakSolve>& solves, Day today) {
  return weekdayStreaks(calendar, numbered(solves), today);
}

StreakResult dailyStreak(const StreamCalendar& calendar, const std::vector<StreakSolveAt>& solves,
                         Day today, const std::optional<StreakOverride>& override) {
  // The same converted override decides where the walk may begin and where the scan starts to
  // count.
  auto at = overrideAt(override);
  return scan(slotUnits(calendar, solves, StreamCalendar::numberOf(today), at), at);
}

StreakResult weeklyStreak(const std::vector<StreakSolveAt>& solves, Day today,
                          const std::optional<StreakOverride>& override) {
  WeeklyDays weeks(today);
  weeks.reserve(solves.size());
  // Only the day of the solve is passed on; its slot plays no part in weekly streaks.
  for (const StreakSolveAt& solve : solves) weeks.add(solve.day);
  return weeks.streak(override);
}

StreakResult WeeklyDays::streak(const std::optional<StreakOverride>& override) {
  std::vector<Number>& weeks = weeks_;
  if (!ordered_) {
    std::sort(weeks.begin(), weeks.end());
    // The count below adds one for each entry, so several solves in one week must leave a single
    // entry.
    weeks.erase(std::unique(weeks.begin(), weeks.end()), weeks.end());
    ordered_ = true;
  }
  const Number thisWeek = weekStartOf(now_);
  if (!override) {
    // Runs of solved weeks: a missed week between two solved ones ends a run, and so does
    // one between the last solved week and this one (this week itself is still open).
    if (weeks.empty()) return {};
    StreakResult result;
    Number previous = weeks.front();
    for (Number week : weeks) {
      // Neighbouring weeks are 7 apart: weeks 4, 11 and 25 give a run of 2, ended by the gap of
      // 14, and then a run of 1.
      if (week - previous > 7) {
        if (result.current > 0) result.last = result.current;
        result.current = 0;
      }
      ++result.current;
      result.best = std::max(result.best, result.current);
      previous = week;
    }
    // With 25 as the last solved week, the run goes on while this week is 32 and is over once it
    // is 39.
    if (thisWeek - previous > 7) {
      if (result.current > 0) result.last = result.current;
      result.current = 0;
    }
    if (result.current > 0) result.last = 0;
    return result;
  }
  Number first = weeks.empty() ? StreamCalendar::none : weeks.front();
  std::optional<Override> moved;
  if (auto at = overrideAt(override)) {
    Number overrideWeek = weekStartAt(at->from);
    if (first == StreamCalendar::none || overrideWeek < first) first = overrideWeek;
    // Moved to the Sunday, so that the override covers its whole week: a `from` on day 6, a
    // Wednesday, belongs to week 4 and becomes day 10, and week 11 is the first to count.
    moved = Override{at->n, overrideWeek + 6};
  }
  if (first == StreamCalendar::none) return {};

  // A run of weeks without a solve reads like one such week: the walk goes on to the
  // next solved week (or the week after the override's) once a missed week is met.
  // The walk only goes forward, so the solved weeks are passed with a cursor, and each
  // week is counted as it is met.
  Scan walk(moved);
  auto solved = weeks.begin();
  for (Number w = first; w <= thisWeek;) {
    while (solved != weeks.end() && *solved < w) ++solved;
    const bool done = solved != weeks.end() && *solved == w;
    // This week is open, so having no solve in it yet ends nothing; weekly units carry no risk.
    Unit unit{w, done, w == thisWeek, false};
    walk.add(unit);
    Number step = w + 7;
    if (!unit.done && !unit.open) {
      // Stopping at this week at the latest keeps its own unit in the walk.
      Number target = thisWeek;
      // The first solved week after w: where the cursor stands, as w itself is not solved.
      if (solved != weeks.end() && *solved < target) target = *solved;
      // The day after that Sunday is a Monday, so the walk stays on week starts and can still
      // match the solved weeks.
      if (moved && moved->from > w && moved->from + 1 < target) target = moved->from + 1;
      step = std::max(step, target);
    }
    w = step;
  }
  return walk.result();
}

std::map<int, StreakResult> weekdayStreaks(const StreamCalendar& calendar,
                                           const std::vector<StreakSolveAt>& solves, Day today) {
  // Indexed by weekday, with 0 left empty. The units keep their slot order within a weekday, as
  // Scan needs, and a missed Tuesday leaves the run of Mondays alone.
  std::vector<Unit> byWeekday[8];
  for (const Unit& unit :
       slotUnits(calendar, solves, StreamCalendar::numberOf(today), std::nullopt)) {
    byWeekday[weekdayAt(unit.slot)].push_back(unit);
  }
  std::map<int, StreakResult> out;
  for (int weekday = 1; weekday <= 7; ++weekday) {
    // A weekday without units gets no entry, rather than a streak of 0.
    if (!byWeekday[weekday].empty()) out.emplace(weekday, scan(byWeekday[weekday], std::nullopt));
  }
  return out;
}

}  // namespace streaks

}  // namespace quillet
