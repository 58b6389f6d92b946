/*
 * Holds the rules behind the picker: taps keep the start and end in order, and month steps are
 * clamped to what the layout may show. The dialog passes in which layout it uses, then reads the
 * state back through result(), monthCells() and the accessors to draw itself and to answer.
 */
#include "sources/dates/range_picker_state.hpp"

#include <algorithm>

namespace quillet {

using namespace std::chrono;

namespace {

year_month monthOf(CalendarDay day) {
  return day.year() / day.month();
}

}  // namespace

RangePickerState::RangePickerState(CalendarDay first, CalendarDay last,
                                   std::optional<DateRange> initial)
    : first_(first),
      last_(last),
      month_(monthOf(last)),
      firstMonth_(monthOf(first)),
      lastMonth_(monthOf(last)) {
  if (initial) {
    start_ = initial->start;
    end_ = initial->end;
    month_ = monthOf(initial->start);
  }
}

bool RangePickerState::isOpen(CalendarDay day) const {
  return sys_days(day) >= sys_days(first_) && sys_days(day) <= sys_days(last_);
}

void RangePickerState::tap(CalendarDay day, bool wide) {
  if (!isOpen(day)) return;
  const auto endRange = [&] {
    if (sys_days(day) < sys_days(*start_)) {
      end_ = start_;
      start_ = day;
    } else {
      end_ = day;
    }
  };
  if (wide) {
    if (!start_ || end_) {
      start_ = day;
      end_.reset();
    } else {
      endRange();
    }
    return;
  }
  if (!pickingEnd_ || !start_) {
    start_ = day;
    // Moving the start to the 12th drops an end on the 10th but keeps one on the 20th.
    if (end_ && sys_days(*end_) < sys_days(day)) end_.reset();
    pickingEnd_ = true;
  } else {
    endRange();
  }
}

void RangePickerState::shift(int delta, bool wide) {
  month_ += months(delta);
  const year_month highest = wide ? lastMonth_ - months(1) : lastMonth_;
  // The lower limit is applied last: with both bounds in June, highest is May in the wide layout,
  // and June must win.
  if (month_ > highest) month_ = highest;
  if (month_ < firstMonth_) month_ = firstMonth_;
}

void RangePickerState::fitWide() {
  const year_month highest = lastMonth_ - months(1);
  if (month_ > highest) month_ = std::max(highest, firstMonth_);
}

bool RangePickerState::canShiftBack() const {
  return month_ > firstMonth_;
}

bool RangePickerState::canShiftForward(bool wide) const {
  return month_ < (wide ? lastMonth_ - months(1) : lastMonth_);
}

std::optional<DateRange> RangePickerState::result() const {
  if (!start_) return std::nullopt;
  return DateRange{*start_, end_.value_or(*start_)};
}

std::array<std::optional<CalendarDay>, 42> RangePickerState::monthCells(year_month month) {
  std::array<std::optional<CalendarDay>, 42> cells{};
  const sys_days firstDay{month / day(1)};
  // Monday is 0.
  const unsigned lead = (weekday(firstDay).iso_encoding() + 6) % 7;
  const unsigned length = unsigned((month / std::chrono::last).day());
  for (unsigned d = 1; d <= length; ++d) {
    // 1 May 2024 was a Wednesday, so lead is (3 + 6) % 7 = 2 and the 1st lands in cell 2. The
    // longest case needs 6 + 31 = 37 cells, so the index stays below 42.
    cells[lead + d - 1] = CalendarDay(month / day(d));
  }
  return cells;
}

}  // namespace quillet
