/*
 * Picks the localized texts of the filter chips and the count from the values passed in, asking
 * for the current language at each call, so nothing is kept between calls. An unset filter gives
 * the chip's plain name, a set one its value. datedSpan() finds the bounds of the dates in one
 * pass over the entries.
 */
#include "home/model/filter_labels.hpp"

#include <algorithm>
#include <ctime>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "shell/dates.hpp"
#include "sources/state/feed_index.hpp"

namespace quillet::home_model {

namespace {

// Takes the day in the local time zone, so one instant can fall on different days in different
// zones. std::tm counts years from 1900 and months from 0: 124 and 0 become January 2024.
std::string shortDay(TimePoint time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm tm{};
  localtime_r(&t, &tm);
  return main::shortDate(
      std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                  std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                  std::chrono::day{static_cast<unsigned>(tm.tm_mday)}});
}

}  // namespace

std::string ratingLabel(int ratingFilter) {
  const AppLocalizations& m = L10n::current();
  // 0 means no rating filter, a negative value the unrated entries, and a positive one the lowest
  // rating let through.
  if (ratingFilter == 0) return m.libraryRatingChip();
  if (ratingFilter < 0) return m.libraryNotRatedYet();
  return m.libraryRatingAtLeastChip(ratingFilter);
}

std::string countText(bool filtering, std::size_t count, std::size_t total) {
  const AppLocalizations& m = L10n::current();
  const auto n = static_cast<long long>(count);
  return filtering ? m.libraryShownOf(n, static_cast<long long>(total)) : m.libraryShown(n);
}

std::string sortShort(LibrarySort sort) {
  const AppLocalizations& m = L10n::current();
  switch (sort) {
    case LibrarySort::feed:
      return m.librarySortFeed();
    case LibrarySort::created:
      return m.librarySortCreatedShort();
    case LibrarySort::added:
      return m.librarySortAddedShort();
    case LibrarySort::played:
      return m.librarySortPlayed();
  }
  return {};
}

std::string sortLabel(LibrarySort sort) {
  const AppLocalizations& m = L10n::current();
  switch (sort) {
    case LibrarySort::feed:
      return m.librarySortFeed();
    case LibrarySort::created:
      return m.librarySortCreated();
    case LibrarySort::added:
      return m.librarySortAdded();
    case LibrarySort::played:
      return m.librarySortPlayed();
  }
  return {};
}

std::string feedChipLabel(const LibraryModel& model) {
  const auto& filter = model.view().feedFilter;
  if (!filter) return L10n::current().libraryFeedChip();
  // The index is built for this one lookup of the name.
  return FeedIndex(model.view().sources, model.libraryPath()).nameOf(*filter);
}

std::string dateChipLabel(const std::optional<DateRange>& range) {
  if (!range) return L10n::current().libraryDateChip();
  return L10n::current().datedListRange(shortDay(range->start), shortDay(range->end));
}

std::optional<DateRange> datedSpan(std::span<const Entry> entries) {
  std::optional<DateRange> span;
  for (const Entry& entry : entries) {
    if (!entry.date) continue;
    if (!span) {
      // The first dated entry is both ends and later ones only widen the range: days 5, 3 and 9
      // give 5 to 5, 3 to 5, then 3 to 9.
      span = DateRange{*entry.date, *entry.date};
    } else {
      span->start = std::min(span->start, *entry.date);
      span->end = std::max(span->end, *entry.date);
    }
  }
  return span;
}

}  // namespace quillet::home_model
