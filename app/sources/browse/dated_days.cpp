/*
 * Turns a feed's weekdays, a month or a day's flags into plain values: lists of days, grid cells,
 * states, sentences and an ink colour. The functions keep no state and work from their arguments
 * alone, so they can be called again whenever something changes. Weekdays are ISO numbers, 1 for
 * Monday to 7 for Sunday, both in a feed's days and in the gap before a month's first day.
 */
#include "sources/browse/dated_days.hpp"

#include <algorithm>
#include <cctype>

#include "l10n/app_localizations.hpp"
#include "platform/color_scheme.hpp"

namespace quillet {

using namespace std::chrono;

namespace dated_list {

std::vector<Day> publishingDays(const PuzzleSource& source, Day from, Day to, Day last) {
  const sys_days end = sys_days(to) > sys_days(last) ? sys_days(last) : sys_days(to);
  const sys_days start = sys_days(from);
  std::vector<Day> out;
  if (end < start) return out;
  // Indexed by ISO weekday, with 0 unused. Numbers outside 1 to 7 are ignored and duplicates do no
  // harm.
  bool every[8] = {};
  for (int d : source.days) {
    if (d >= 1 && d <= 7) every[d] = true;
  }
  const bool all = source.days.empty();
  out.reserve(static_cast<std::size_t>((end - start).count() + 1));
  // Calendar days, not hours: a daylight-saving change neither skips nor repeats one.
  for (sys_days at = end; at >= start; at -= days(1)) {
    if (all || every[weekday(at).iso_encoding()]) out.push_back(Day(at));
  }
  return out;
}

std::optional<std::string> titleOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  std::string name(cut == std::string_view::npos ? path : path.substr(cut + 1));
  // At most one ending goes: "a.puz.pdf" becomes "a.puz". The endings must be written in lower
  // case, as only the name's letters are lowered.
  for (std::string_view ending : {".puz", ".ipuz", ".jpz", ".pdf"}) {
    if (name.size() < ending.size()) continue;
    const std::string_view tail = std::string_view(name).substr(name.size() - ending.size());
    if (std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      name.resize(name.size() - ending.size());
      break;
    }
  }
  if (name.empty()) return std::nullopt;
  return name;
}

// Busy comes first, so a day fetched again after being unavailable shows its spinner.
DayEnd dayEnd(bool busy, bool unavailable, bool inLibrary) {
  if (busy) return DayEnd::busy;
  if (unavailable) return DayEnd::unavailable;
  if (!inLibrary) return DayEnd::get;
  return DayEnd::inLibrary;
}

std::string endText(const AppLocalizations& l10n, DayEnd end) {
  switch (end) {
    case DayEnd::busy:
      return {};
    case DayEnd::unavailable:
      return l10n.datedListUnavailable();
    case DayEnd::get:
      return l10n.feedsGet();
    case DayEnd::inLibrary:
      return l10n.feedsInLibrary();
  }
  return {};
}

int moreToShow(std::size_t listed, std::size_t shown) {
  // Also keeps the unsigned subtraction below from wrapping. With 100 listed and 60 shown the
  // result is 40; with 200 listed it is 60.
  if (listed <= shown) return 0;
  return static_cast<int>(std::min<std::size_t>(pageOfDays, listed - shown));
}

}  // namespace dated_list

namespace dated_calendar {

std::string calendarWeekdayPlural(const AppLocalizations& l10n, int weekday) {
  switch (weekday) {
    case 1:
      return l10n.calendarMondays();
    case 2:
      return l10n.calendarTuesdays();
    case 3:
      return l10n.calendarWednesdays();
    case 4:
      return l10n.calendarThursdays();
    case 5:
      return l10n.calendarFridays();
    case 6:
      return l10n.calendarSaturdays();
    default:
      return l10n.calendarSundays();
  }
}

std::string listText(const AppLocalizations& l10n, const std::vector<std::string>& items) {
  if (items.empty()) return {};
  std::string rest = items.back();
  if (items.size() == 1) return rest;
  // Built from the end: for a, b, c the pair "b and c" comes first, then a is put before it. With
  // two items the loop does not run.
  rest = l10n.calendarListPair(items[items.size() - 2], rest);
  for (std::size_t i = items.size() - 2; i-- > 0;) rest = l10n.calendarListMore(items[i], rest);
  return rest;
}

std::string publishes(const AppLocalizations& l10n, const PuzzleSource& source) {
  if (source.days.empty() || source.days.size() == 7) return l10n.calendarEveryDay();
  std::vector<int> days = source.days;
  std::sort(days.begin(), days.end());
  std::vector<std::string> names;
  names.reserve(days.size());
  for (int d : days) names.push_back(calendarWeekdayPlural(l10n, d));
  return l10n.calendarPublishesOn(listText(l10n, names));
}

int weeksIn(year_month month) {
  const sys_days first = sys_days(month / day(1));
  const int lead = static_cast<int>(weekday(first).iso_encoding()) - 1;
  const int length = static_cast<int>(unsigned((month / last).day()));
  // Adding 6 rounds up to whole weeks. September 2024 starts on a Sunday: (6 + 30 + 6) / 7 is 6
  // rows.
  return (lead + length + 6) / 7;
}

std::vector<std::optional<Day>> monthCells(year_month month) {
  const sys_days first = sys_days(month / day(1));
  const int lead = static_cast<int>(weekday(first).iso_encoding()) - 1;
  const int length = static_cast<int>(unsigned((month / last).day()));
  std::vector<std::optional<Day>> cells(static_cast<std::size_t>(weeksIn(month) * 7));
  // For September 2024 days fill indexes 6 to 35 of 42. The lead must match the one in weeksIn(),
  // or the last days could fall outside the vector.
  for (int i = 0; i < length; ++i) cells[static_cast<std::size_t>(lead + i)] = Day(first + days(i));
  return cells;
}

DayLook dayLook(bool inLibrary, bool offered) {
  if (inLibrary) return DayLook::inLibrary;
  return offered ? DayLook::open : DayLook::closed;
}

std::uint32_t libraryDayInk(std::uint32_t fill) {
  constexpr Argb kWhite = 0xFFFFFFFF;
  constexpr Argb kDeep = 0xFF052E16;
  // Takes the ink with the higher contrast against the fill; a tie goes to white.
  return color::contrast(kWhite, fill) >= color::contrast(kDeep, fill) ? kWhite : kDeep;
}

}  // namespace dated_calendar
}  // namespace quillet
