#pragma once

// The date printed on a puzzle ("Sunday, January 7, 2024", "Sept. 3 2024") as a calendar
// day.

#include <chrono>
#include <optional>
#include <string_view>

namespace quillet {

// The first "<word> <day>, <year>" in `text` as a date when its word names a month (by its
// first three letters), the day is 1 to 31 and the year 1900 to 2200; a day past the month's
// end rolls over into the next month. Only the first such text is tried.
std::optional<std::chrono::year_month_day> parsePrintedDate(std::string_view text);

}  // namespace quillet
