#pragma once

// What the stats page shows, as text and numbers, and the small helpers that the library
// screen and the solving screen share with it: a feed's live streak, the days on which
// each feed's puzzles arrived, a feed's catalogue entry, streak lengths and counts in the
// current language. No GTK here.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stats/log/solve.hpp"
#include "stats/summary/stats_summary.hpp"

namespace quillet {

class AppLocalizations;
class Settings;
class SourcesState;
class StatsStore;
struct PuzzleSource;

namespace main {
struct LibraryView;
}

namespace stats_page {

// The count in the current language's decimal pattern, with grouping: 1234 reads "1,234"
// in English and "1.234" in German.
std::string statNumber(std::int64_t value);

// A streak's length in its kind's unit: weeks for the weekly kind, "in a row" for the
// weekday kind, days otherwise.
std::string streakLength(const AppLocalizations& messages, StreakKind kind, std::int64_t count);

// The library view that the home page publishes, or none while no home page has set one.
std::optional<main::LibraryView> libraryView();

// Feed id → the local days on which the library's entries of that feed arrived (their
// modification days), one per entry, in library order. Empty without a library view.
StatsSummary::ArrivalDays statsArrivals(const main::LibraryView* view,
                                        const stats::Zone& zone = stats::localZone());

// The first feed of the catalogue and the followed feeds with that id, or none.
std::optional<PuzzleSource> statsSourceOf(std::string_view id);

// The feeds of a feed state, looked up by id without copying the list at each call: what
// the summary's streaks ask for every feed.
class SourceLookup {
 public:
  explicit SourceLookup(const SourcesState& sources);
  const PuzzleSource* operator()(std::string_view id) const;
  StatsSummary::SourceOf function() const;
  // The feed's display name as the library shows it (FeedIndex::nameOf), from the same
  // copy of the feeds.
  std::string nameOf(std::string_view id) const;

 private:
  std::vector<PuzzleSource> all_;
};

// The feed's streak for a badge: none while streaks are hidden, when the feed has no
// streak, when its kind is off or when its current count is 0.
std::optional<StreamStreak> liveStreakOf(const Settings& settings, std::string_view feed,
                                         const main::LibraryView* view);

// The same from a store, a day and a lookup of its own (what the call above uses).
std::optional<StreamStreak> liveStreakOf(const Settings& settings, const StatsStore& store,
                                         std::string_view feed,
                                         const StatsSummary::ArrivalDays& arrivals,
                                         const PuzzleSource* source, Day today);

// The feeds the page's picker offers: every feed of a solve and every feed with streak
// preferences, each once, sorted by display name in UTF-16 code-unit order.
std::vector<std::string> feedList(const StatsStore& store,
                                  const std::function<std::string(std::string_view)>& nameOf);

// The name of a streak kind in the kind menu.
std::string kindName(const AppLocalizations& messages, StreakKind kind);

// The kind that the streak controls show: the stored one, else the streak's automatic
// one, else daily.
StreakKind shownKind(const StreakPrefs& prefs, const std::optional<StreamStreak>& streak);

// The count typed into the set-streak dialog: a whole number from 0 to 100000, spaces
// around it ignored; none for anything else.
std::optional<std::int64_t> parseStreakCount(std::string_view text);

// The whole percentages of clean solves and of solves with help, each rounded on its own
// (so they may not add up to 100). Both 0 when there are no solves.
std::pair<int, int> cleanPercents(std::int64_t clean, std::int64_t helped);

// A whole percentage in the current language's percent pattern ("67%", "67 %").
std::string percentText(int percent);

// The feeds with the most solves, most first (equal counts in id order), at most `limit`.
std::vector<std::pair<std::string, std::int64_t>> topFeeds(
    const std::map<std::string, std::int64_t>& counts, std::size_t limit = 10);

// The abbreviated name of a weekday (1 Monday … 7 Sunday) in the current language.
std::string weekdayName(int weekday);

// A day in the current language's medium pattern ("Mar 5, 2026").
std::string mediumDate(Day day);

// Today's local day.
Day today();

}  // namespace stats_page

}  // namespace quillet
