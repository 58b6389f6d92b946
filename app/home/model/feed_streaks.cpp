/*
 * Turns the solve log into streak badges on demand: update() records the inputs and drops what a
 * change made stale, and of() asks the cache, which can call compute(), and dresses the result as
 * a badge. note() takes the stamp the cache is asked with, in update() and again when of() meets
 * another store. The inputs are held by pointer between calls, and before the first update() of()
 * answers none.
 */
#include "home/model/feed_streaks.hpp"

#include "home/model/library_model.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "sources/catalog/catalog.hpp"
#include "sources/state/feed_index.hpp"
#include "stats/log/stats_backfill.hpp"
#include "stats/log/stats_store.hpp"
#include "stats/page/stats_figures.hpp"

namespace quillet::home_model {

FeedStreak feedStreakOf(const Settings& settings, const StreamStreak& streak) {
  const AppLocalizations& m = L10n::current();
  FeedStreak badge;
  badge.count = streak.result.current;
  badge.text = stats_page::statNumber(streak.result.current);
  badge.atRisk = streak.result.atRisk && settings.statShown("atRisk");
  const std::string length = stats_page::streakLength(m, streak.kind, streak.result.current);
  badge.label = badge.atRisk ? m.statsStreakOfResting(length) : m.statsStreakOf(length);
  return badge;
}

FeedStreaks::FeedStreaks(StoreOf store)
    : storeOf_(store ? std::move(store)
                     : StoreOf([]() -> const StatsStore& { return StatsStore::live(); })) {}
FeedStreaks::~FeedStreaks() = default;

void FeedStreaks::update(const Settings& settings, std::span<const Entry> entries,
                         const LibraryIndex& feeds, const SourcesState& sources, Day today) {
  // Another library (a scan, another folder or feed state) or another day: everything
  // is worked out afresh.
  const bool library = entries.data() != entries_.data() || entries.size() != entries_.size() ||
                       &feeds != feeds_ || &sources != sources_;
  if (library || today != today_) {
    cache_ = {};
    arrivals_.reset();
    sourceOf_.reset();
  }
  // Set before note(), which reads the entries, the day and the settings for its stamp.
  settings_ = &settings;
  entries_ = entries;
  feeds_ = &feeds;
  sources_ = &sources;
  today_ = today;
  note(storeOf_());
}

void FeedStreaks::note(const StatsStore& store) {
  // The arrival days outlive a change of store: they come from the entries, not from the log.
  if (store.serial() != store_) {
    cache_ = {};
    sourceOf_.reset();
    store_ = store.serial();
  }
  StreakStamp stamp;
  stamp.solves = store.solves().size();
  // Summed over the feeds, so a newer time on one of them changes the stamp: times 5 and 7 add 12,
  // and 9 in place of 7 makes it 14.
  for (const auto& [feed, prefs] : store.streaks()) stamp.preferenceTimes += prefs.t;
  stamp.entries = entries_.size();
  stamp.dayOfMonth = static_cast<int>(static_cast<unsigned>(today_.day()));
  stamp.shown = settings_->statShown("streaks");
  // The feeds' settings may have changed with the log: their lookup is made again.
  if (stamp.text() != stamp_.text()) sourceOf_.reset();
  stamp_ = stamp;
}

std::optional<FeedStreak> FeedStreaks::of(const std::string& feedId) {
  if (!settings_) return std::nullopt;
  if (const StatsStore& store = storeOf_(); store.serial() != store_) note(store);
  const std::optional<StreamStreak> streak =
      cache_.of(feedId, stamp_, [this](const std::string& id) { return compute(id); });
  if (!streak) return std::nullopt;
  return feedStreakOf(*settings_, *streak);
}

std::optional<StreamStreak> FeedStreaks::compute(const std::string& feedId) {
  // Counted before the check, so a feed worked out while streaks are hidden counts too.
  ++computed_;
  if (!settings_->statShown("streaks")) return std::nullopt;
  if (!arrivals_) {
    // The day each entry arrived in the library, under each of its feeds.
    arrivals_.emplace();
    // When the index does not cover these entries the map stays empty but set, so it is not tried
    // again until update() drops it.
    if (feeds_->covers(entries_)) {
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::optional<Day> arrived = stats::dayOf(entries_[i].modified);
        if (!arrived) continue;
        // An entry in two feeds gives its day to both.
        for (const std::string& id : feeds_->feedsOf(i)) {
          if (id == ownFeedId || id == goneFeedId) continue;
          (*arrivals_)[id].push_back(*arrived);
        }
      }
    }
  }
  if (!sourceOf_) sourceOf_ = std::make_unique<stats_page::SourceLookup>(*sources_);
  return stats_page::liveStreakOf(*settings_, storeOf_(), feedId, *arrivals_, (*sourceOf_)(feedId),
                                  today_);
}

}  // namespace quillet::home_model
