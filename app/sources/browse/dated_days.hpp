#pragma once

// What the dated list and the dated calendar show, apart from their widgets: the days a
// dated feed publishes on, what the end of a day's row shows, the sentence that names
// the publishing weekdays and the weeks of a month grid.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/catalog/catalog.hpp"

namespace quillet {

class AppLocalizations;

namespace dated_list {

// The publishing days of `source` from `to` (or `last` when `to` is after it) back to
// `from`, newest first. A source without weekdays publishes every day.
std::vector<Day> publishingDays(const PuzzleSource& source, Day from, Day to, Day last);

// The name of a saved file without its folders and without a final ".puz", ".ipuz",
// ".jpz" or ".pdf" (any case); none when nothing is left.
std::optional<std::string> titleOf(std::string_view path);

// What the end of a day's row shows, in order of precedence.
enum class DayEnd { busy, unavailable, get, inLibrary };
DayEnd dayEnd(bool busy, bool unavailable, bool inLibrary);

// The text at the end of a day's row: "Not available", "Get", "In library"; nothing
// while the day is fetched (a spinner shows).
std::string endText(const AppLocalizations& l10n, DayEnd end);

// How many more days the show-more button offers: at most 60.
inline constexpr int pageOfDays = 60;
int moreToShow(std::size_t listed, std::size_t shown);

// A get-all run over more days than this asks first.
inline constexpr std::size_t askAbove = 30;

}  // namespace dated_list

namespace dated_calendar {

// "Mondays" … "Sundays" for 1 to 7; "Sundays" for any other value.
std::string calendarWeekdayPlural(const AppLocalizations& l10n, int weekday);

// Words joined into a sentence list: "", "a", "a and b", "a, b and c" …
std::string listText(const AppLocalizations& l10n, const std::vector<std::string>& items);

// "A puzzle every day." or "Puzzles on Mondays, Wednesdays and Fridays."
std::string publishes(const AppLocalizations& l10n, const PuzzleSource& source);

// The rows a month grid needs, Monday first: the first day's weekday (from Monday) plus
// the number of days, in weeks.
int weeksIn(std::chrono::year_month month);

// The cells of a month grid, `weeksIn(month)` rows of seven: the month's days, none
// before the first and after the last.
std::vector<std::optional<Day>> monthCells(std::chrono::year_month month);

// How a day of the grid looks.
enum class DayLook { inLibrary, open, closed };
DayLook dayLook(bool inLibrary, bool offered);

// The colour of the number and the check mark on a library day, which is filled with
// `fill`: white, or a near-black green when white would not stand out (the dark theme's
// light green fill).
std::uint32_t libraryDayInk(std::uint32_t fill);

}  // namespace dated_calendar
}  // namespace quillet
