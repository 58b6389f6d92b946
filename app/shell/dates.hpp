#pragma once

// The date texts the whole program uses to show and key dates.

#include <chrono>
#include <cstdint>
#include <string>

namespace quillet::main {

// "2026-03-05": the year without leading zeros, month and day with two digits. The day
// key of the solve log, of completed puzzles, of dated feeds and of the date pickers.
std::string isoDate(std::chrono::year_month_day date);

// The date in the current language, by the locale's pattern for year, abbreviated month
// and day ("Mar 5, 2026" in English).
std::string shortDate(std::chrono::year_month_day date);

// The same with the weekday and the full month ("Thursday, March 5, 2026").
std::string longDate(std::chrono::year_month_day date);

// The date by the current locale's best pattern for an ICU skeleton ("MMMd", "yMMMM",
// "EEEEE" …).
std::string skeletonDate(std::chrono::year_month_day date, const char* skeleton);

// A moment (milliseconds since the Unix epoch) in the local time zone, by the current
// locale's best pattern for a skeleton ("jm": hour and minute).
std::string skeletonTime(std::int64_t millis, const char* skeleton);

}  // namespace quillet::main
