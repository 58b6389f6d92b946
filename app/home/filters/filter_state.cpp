/*
 * Turns the home page's filter state into what the widgets and the list need, and writes changes
 * back. Between the state and the picker, days are plain calendar days with no time zone; whatever
 * meets a point in time goes through the local zone. Menu choices are built anew on each call. The
 * setters change the state first and save after, so a failed save leaves the change in place.
 */
#include "home/filters/filter_state.hpp"

#include <ctime>
#include <exception>
#include <set>

#include "home/model/filter_labels.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "sources/state/feed_index.hpp"

namespace quillet::home_filters {

namespace {

using std::chrono::sys_days;
using Clock = std::chrono::system_clock;

Clock::time_point localMidnight(CalendarDay day) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(day.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(day.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(day.day()));
  // With -1 mktime works out whether summer time applies on that day; a fixed value could shift
  // the result by an hour. 5 March 2024 goes in as year 124, month 2, day 5.
  tm.tm_isdst = -1;
  return Clock::from_time_t(std::mktime(&tm));
}

void saveOn(HomePageState& state) {
  try {
    state.save();
  } catch (const std::exception& failure) {
    state.toast(L10n::current().printCouldNotSave(failure.what()));
  }
}

}  // namespace

std::optional<home_model::DateRange> viewRange(
    const std::optional<HomePageState::DateRange>& days) {
  if (!days) return std::nullopt;
  // The second end is the midnight that opens the last day, not the one that closes it.
  return home_model::DateRange{localMidnight(CalendarDay{days->first}),
                               localMidnight(CalendarDay{days->second})};
}

std::optional<DateRange> pickerRange(const std::optional<HomePageState::DateRange>& days) {
  if (!days) return std::nullopt;
  return DateRange{CalendarDay{days->first}, CalendarDay{days->second}};
}

HomePageState::DateRange stateRange(const DateRange& picked) {
  // No time zone is involved, so a range that goes to the picker and back is unchanged.
  return {sys_days{picked.start}, sys_days{picked.end}};
}

CalendarDay localDay(Clock::time_point time) {
  const std::time_t t = Clock::to_time_t(time);
  std::tm tm{};
  localtime_r(&t, &tm);
  return std::chrono::year{tm.tm_year + 1900} /
         std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)} /
         std::chrono::day{static_cast<unsigned>(tm.tm_mday)};
}

std::optional<DateRange> pickerBounds(std::span<const Entry> entries) {
  const auto span = home_model::datedSpan(entries);
  if (!span) return std::nullopt;
  return DateRange{localDay(span->start), localDay(span->end)};
}

std::vector<FeedChoice> feedChoices(const home_model::LibraryModel& model) {
  const auto& filter = model.view().feedFilter;
  std::vector<FeedChoice> out;
  out.push_back({"", L10n::current().statsAllFeeds(), !filter});
  // A set, so a feed shared by several entries is offered once.
  std::set<std::string> ids;
  for (const Entry& entry : model.view().entries) {
    for (const std::string& id : model.feedsOf(entry)) ids.insert(id);
  }
  const FeedIndex index(model.view().sources, model.libraryPath());
  for (LibraryFeed& feed : index.feedsWithIds(ids)) {
    // Worked out before feed.id is moved from below. A filter on a feed that is not listed leaves
    // no choice current.
    const bool current = filter && *filter == feed.id;
    out.push_back({std::move(feed.id), std::move(feed.name), current});
  }
  return out;
}

std::vector<RatingChoice> ratingChoices(int currentFilter, bool textOnly) {
  const AppLocalizations& m = L10n::current();
  std::vector<RatingChoice> out;
  out.push_back({0, m.libraryRatingAny(), 0, currentFilter == 0});
  for (int n = 5; n >= 1; --n) {
    // For 4, the text-only menu gets the full wording and no stars, the other one four stars with
    // the words after them. Nothing lies above 5, so it takes no "and up" in either form.
    RatingChoice choice{n, "", textOnly ? 0 : n, currentFilter == n};
    if (textOnly) {
      choice.text = n == 5 ? m.libraryRatingStars(5) : m.libraryRatingStarsAndUp(n);
    } else if (n != 5) {
      choice.text = "  " + m.libraryRatingAndUp();
    }
    out.push_back(std::move(choice));
  }
  out.push_back({-1, m.libraryNotRatedYet(), 0, currentFilter == -1});
  return out;
}

void setSort(HomePageState& state, LibrarySort sort) {
  state.settings().librarySort = sort;
  saveOn(state);
}

void setHideDone(HomePageState& state, bool hide) {
  state.settings().hideCompleted = hide;
  saveOn(state);
}

void clearFilters(HomePageState& state) {
  state.dateRange.reset();
  state.ratingFilter = 0;
  state.feedFilter.reset();
  state.settings().hideCompleted = false;
  state.search.clear();
  saveOn(state);
}

}  // namespace quillet::home_filters
