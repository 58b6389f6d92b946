/*
 * Finds the streak to show for a finished puzzle by asking for the live streak of each of its
 * feeds and keeping the largest. The library's entries are first sorted into arrival days per
 * feed, because the streak figures take those days as input.
 */
#include "game/finish/finish_streak.hpp"

#include <algorithm>
#include <memory>

#include "settings/settings.hpp"
#include "sources/state/feed_index.hpp"
#include "sources/state/state.hpp"
#include "stats/log/stats_backfill.hpp"
#include "stats/log/stats_store.hpp"
#include "stats/page/stats_figures.hpp"

namespace quillet::finish {

std::optional<StreamStreak> bestStreak(const Settings& settings, const StatsStore& store,
                                       const std::vector<std::string>& feeds,
                                       const std::vector<Entry>& entries,
                                       const std::string& libraryPath, Day today) {
  if (feeds.empty() || !settings.statShown("streaks")) return std::nullopt;
  std::shared_ptr<SourcesState> sources = SourcesState::live();
  // The arrival days of the puzzles of these feeds only.
  StatsSummary::ArrivalDays arrivals;
  const FeedIndex index(*sources, libraryPath);
  const std::vector<std::vector<std::string>> feedsOfEach = index.feedsOfEach(entries);
  // `feedsOfEach` runs parallel to `entries`, so one index serves both. An entry can belong to
  // several feeds and then adds its day to each; one without a readable day adds nothing.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::optional<Day> arrived = stats::dayOf(entries[i].modified);
    if (!arrived) continue;
    for (const std::string& id : feedsOfEach[i]) {
      if (std::find(feeds.begin(), feeds.end(), id) != feeds.end()) {
        arrivals[id].push_back(*arrived);
      }
    }
  }
  const stats_page::SourceLookup source(*sources);
  std::optional<StreamStreak> best;
  for (const std::string& feed : feeds) {
    auto streak = stats_page::liveStreakOf(settings, store, feed, arrivals, source(feed), today);
    // The strict comparison keeps the earlier feed on a tie: current counts of 3, 5 and 5 give the
    // second feed.
    if (streak && (!best || streak->result.current > best->result.current)) {
      best = std::move(streak);
    }
  }
  return best;
}

}  // namespace quillet::finish
