#pragma once

// Dates typed by the user in the locale's short date form ("3/5/26" in English,
// "05.03.26" in German), as the date-range picker's text entry reads them.

#include <optional>
#include <string>
#include <string_view>

#include "l10n/locale.hpp"
#include "sources/dates/range_picker_state.hpp"

namespace quillet::typed_dates {

// The locale's short date pattern ("M/d/yy", "dd.MM.yy" …).
std::string shortPattern(const Locale& locale);

// The day in that pattern.
std::string format(CalendarDay day, const Locale& locale);

// The day typed in that pattern (surrounding spaces allowed, nothing else after it), or
// none when the text is not a real date in that form.
std::optional<CalendarDay> parse(std::string_view text, const Locale& locale);

// Why a typed range cannot be used.
enum class Problem { badStart, badEnd, outOfRange, endBeforeStart };

struct Reading {
  std::optional<DateRange> range;  // set when there is no problem
  std::optional<Problem> problem;
};

// Reads the two fields against the bounds.
Reading readRange(std::string_view from, std::string_view to, CalendarDay first, CalendarDay last,
                  const Locale& locale);

}  // namespace quillet::typed_dates
