#include "sources/dates/range_picker_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

using namespace std::chrono;

CalendarDay d(int y, unsigned m, unsigned dd) {
  return year(y) / month(m) / day(dd);
}

std::string text(const std::optional<CalendarDay>& day) {
  if (!day) return "-";
  return std::to_string(int(day->year())) + "-" + std::to_string(unsigned(day->month())) + "-" +
         std::to_string(unsigned(day->day()));
}

// "start end" after the taps.
std::string afterTaps(RangePickerState& state, const std::vector<CalendarDay>& taps, bool wide) {
  for (CalendarDay tap : taps) state.tap(tap, wide);
  return text(state.start()) + " " + text(state.end());
}

TEST(RangePickerState, WideTapsStartEndSwapAndStartAgain) {
  struct Case {
    const char* what;
    std::vector<CalendarDay> taps;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"first tap starts", {d(2026, 3, 10)}, "2026-3-10 -"},
      {"second tap ends", {d(2026, 3, 10), d(2026, 3, 14)}, "2026-3-10 2026-3-14"},
      {"earlier second tap swaps", {d(2026, 3, 10), d(2026, 3, 2)}, "2026-3-2 2026-3-10"},
      {"same day twice", {d(2026, 3, 10), d(2026, 3, 10)}, "2026-3-10 2026-3-10"},
      {"third tap starts anew", {d(2026, 3, 10), d(2026, 3, 14), d(2026, 3, 1)}, "2026-3-1 -"},
      {"closed days are ignored", {d(2026, 3, 10), d(2026, 4, 1), d(2025, 12, 31)}, "2026-3-10 -"},
  };
  for (const Case& c : cases) {
    RangePickerState state(d(2026, 1, 1), d(2026, 3, 31), std::nullopt);
    EXPECT_EQ(afterTaps(state, c.taps, true), c.shown) << c.what;
  }
}

TEST(RangePickerState, NarrowTapsFollowTheStartEndSwitch) {
  RangePickerState state(d(2026, 1, 1), d(2026, 3, 31), std::nullopt);
  EXPECT_FALSE(state.pickingEnd());
  EXPECT_EQ(afterTaps(state, {d(2026, 3, 10)}, false), "2026-3-10 -");
  EXPECT_TRUE(state.pickingEnd());
  // A tap before the start swaps.
  EXPECT_EQ(afterTaps(state, {d(2026, 3, 4)}, false), "2026-3-4 2026-3-10");
  EXPECT_TRUE(state.pickingEnd());
  // Further taps keep moving the end.
  EXPECT_EQ(afterTaps(state, {d(2026, 3, 20)}, false), "2026-3-4 2026-3-20");
  // Start chosen again: a day after the end drops the end, one before it keeps it.
  state.setPickingEnd(false);
  EXPECT_EQ(afterTaps(state, {d(2026, 3, 6)}, false), "2026-3-6 2026-3-20");
  state.setPickingEnd(false);
  EXPECT_EQ(afterTaps(state, {d(2026, 3, 25)}, false), "2026-3-25 -");
  EXPECT_TRUE(state.pickingEnd());
}

TEST(RangePickerState, TheResultIsTheRangeOrOneDayOrNothing) {
  RangePickerState state(d(2026, 1, 1), d(2026, 3, 31), std::nullopt);
  EXPECT_EQ(state.result(), std::nullopt);
  state.tap(d(2026, 2, 3), true);
  EXPECT_EQ(state.result(), (DateRange{d(2026, 2, 3), d(2026, 2, 3)}));
  state.tap(d(2026, 2, 9), true);
  EXPECT_EQ(state.result(), (DateRange{d(2026, 2, 3), d(2026, 2, 9)}));
}

TEST(RangePickerState, MonthsStayWithinTheBounds) {
  // At start: the initial range's month, else the last bound's.
  EXPECT_EQ(RangePickerState(d(2025, 6, 1), d(2026, 3, 31), std::nullopt).month(),
            year(2026) / month(3));
  RangePickerState state(d(2025, 6, 15), d(2026, 3, 31), DateRange{d(2025, 12, 5), d(2025, 12, 9)});
  EXPECT_EQ(state.month(), year(2025) / month(12));
  EXPECT_EQ(text(state.start()) + " " + text(state.end()), "2025-12-5 2025-12-9");

  // Narrow: up to the last bound's month; wide: up to the month before it.
  state.shift(+1, false);
  state.shift(+1, false);
  state.shift(+1, false);
  state.shift(+1, false);
  EXPECT_EQ(state.month(), year(2026) / month(3));
  EXPECT_FALSE(state.canShiftForward(false));
  EXPECT_TRUE(state.canShiftBack());
  state.fitWide();
  EXPECT_EQ(state.month(), year(2026) / month(2));
  EXPECT_FALSE(state.canShiftForward(true));
  state.shift(+1, true);
  EXPECT_EQ(state.month(), year(2026) / month(2));
  for (int i = 0; i < 12; ++i) state.shift(-1, true);
  EXPECT_EQ(state.month(), year(2025) / month(6));
  EXPECT_FALSE(state.canShiftBack());

  // Bounds within one month: the wide layout shows it and the next, neither button on.
  RangePickerState one(d(2026, 3, 2), d(2026, 3, 20), std::nullopt);
  one.fitWide();
  EXPECT_EQ(one.month(), year(2026) / month(3));
  EXPECT_FALSE(one.canShiftBack());
  EXPECT_FALSE(one.canShiftForward(true));
}

TEST(RangePickerState, MonthCellsStartOnMonday) {
  // March 2026 starts on a Sunday: six empty cells first; it has 31 days.
  const auto march = RangePickerState::monthCells(year(2026) / month(3));
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(march[i].has_value()) << i;
  EXPECT_EQ(march[6], d(2026, 3, 1));
  EXPECT_EQ(march[36], d(2026, 3, 31));
  EXPECT_FALSE(march[37].has_value());
  // June 2026 starts on a Monday.
  const auto june = RangePickerState::monthCells(year(2026) / month(6));
  EXPECT_EQ(june[0], d(2026, 6, 1));
  EXPECT_EQ(june[29], d(2026, 6, 30));
  // February 2028 (a leap year) has 29 days.
  const auto february = RangePickerState::monthCells(year(2028) / month(2));
  EXPECT_EQ(february[1 + 28], d(2028, 2, 29));
  EXPECT_FALSE(february[1 + 29].has_value());
}

}  // namespace
}  // namespace quillet
