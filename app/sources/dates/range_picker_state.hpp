#pragma once

// What the date-range picker shows and how taps and month steps change it: the bounds,
// the chosen start and end, the month in view and, on a narrow screen, whether the next
// tap sets the end. No widgets here; the picker dialog rebuilds from it.

#include <array>
#include <chrono>
#include <optional>

namespace quillet {

using CalendarDay = std::chrono::year_month_day;

// A span of days, both ends included, start never after end.
struct DateRange {
  CalendarDay start;
  CalendarDay end;
  bool operator==(const DateRange&) const = default;
};

class RangePickerState {
 public:
  // `first` and `last` bound the days that may be chosen; `initial` is shown at start.
  RangePickerState(CalendarDay first, CalendarDay last, std::optional<DateRange> initial);

  // Not before the first bound and not after the last.
  bool isOpen(CalendarDay day) const;

  // A tap on `day`: wide, the first tap starts a range and the second ends it (a day
  // before the start swaps the two), a third starts anew; narrow, the Start/End switch
  // says which end the tap sets. Days outside the bounds are ignored.
  void tap(CalendarDay day, bool wide);
  // Moves the month in view by `delta` months within what the layout may show.
  void shift(int delta, bool wide);
  // Holds the wide layout's left month so that its right-hand month never passes the
  // last bound's month.
  void fitWide();

  bool canShiftBack() const;
  bool canShiftForward(bool wide) const;

  const std::optional<CalendarDay>& start() const { return start_; }
  const std::optional<CalendarDay>& end() const { return end_; }
  std::chrono::year_month month() const { return month_; }
  bool pickingEnd() const { return pickingEnd_; }
  void setPickingEnd(bool on) { pickingEnd_ = on; }
  CalendarDay first() const { return first_; }
  CalendarDay last() const { return last_; }

  // The range from the start to the end, or to the start alone; none without a start.
  std::optional<DateRange> result() const;

  // The 42 cells of a month grid (six weeks, Monday first): the month's days, none before
  // and after them.
  static std::array<std::optional<CalendarDay>, 42> monthCells(std::chrono::year_month month);

 private:
  CalendarDay first_, last_;
  std::optional<CalendarDay> start_, end_;
  std::chrono::year_month month_;
  std::chrono::year_month firstMonth_, lastMonth_;
  bool pickingEnd_ = false;
};

}  // namespace quillet
