#pragma once

// What the library filters change in the home page's state, apart from their widgets: the
// date range between the picker's calendar days, the state's days and the list model's
// local midnights; the choices the feed, rating and sort menus offer; and the settings the
// filter bar saves at once (the sort, hide-done and clearing every filter).

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "home/model/library_model.hpp"
#include "home/state/home_state.hpp"
#include "library/library.hpp"
#include "sources/dates/range_picker_state.hpp"

namespace quillet::home_filters {

// The state's range of days as the list model takes it: the local midnights of its first
// and last day, as the library scan dates entries.
std::optional<home_model::DateRange> viewRange(const std::optional<HomePageState::DateRange>& days);
// The state's range as the picker's calendar days, and back.
std::optional<DateRange> pickerRange(const std::optional<HomePageState::DateRange>& days);
HomePageState::DateRange stateRange(const DateRange& picked);
// The local day of a time.
CalendarDay localDay(std::chrono::system_clock::time_point time);
// The first and last day the date picker offers: the earliest and latest dates of all
// entries; none when no entry has a date.
std::optional<DateRange> pickerBounds(std::span<const Entry> entries);

// One item of the feed menu: "All feeds" (an empty id), then one per feed of the library.
struct FeedChoice {
  std::string id;
  std::string label;
  bool current = false;
  bool operator==(const FeedChoice&) const = default;
};
// The menu for the model's entries, in the order FeedIndex.feedsIn gives their feeds.
std::vector<FeedChoice> feedChoices(const home_model::LibraryModel& model);

// One item of the rating menu after its note: the filter value it sets, its text and,
// unless the menu is text-only, the stars drawn before the text.
struct RatingChoice {
  int value = 0;
  std::string text;
  int stars = 0;
  bool current = false;
  bool operator==(const RatingChoice&) const = default;
};
std::vector<RatingChoice> ratingChoices(int currentFilter, bool textOnly);

// The sort menu's order.
inline constexpr std::array<LibrarySort, 4> sortOrder = {LibrarySort::feed, LibrarySort::created,
                                                         LibrarySort::added, LibrarySort::played};

// Settings the bar changes and saves at once; a failed save is said on the home page.
// Neither rebuilds: the caller does.
void setSort(HomePageState& state, LibrarySort sort);
void setHideDone(HomePageState& state, bool hide);
// No date range, rating or feed filter, hide-done off and no search; the sort stays. Saved.
void clearFilters(HomePageState& state);

}  // namespace quillet::home_filters
