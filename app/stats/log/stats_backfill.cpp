/*
 * Turns the library's completion marks into solve records and hands them to the store in one go.
 * The store's backfilled flag decides whether the library is walked at all; the feed and day
 * helpers here also serve the recording of a finished game.
 */
#include "stats/log/stats_backfill.hpp"

#include <chrono>

#include "library/library.hpp"
#include "settings/settings.hpp"
#include "sources/state/feed_index.hpp"

namespace quillet::stats {

std::optional<Day> dayOf(const std::optional<std::chrono::system_clock::time_point>& time,
                         const Zone& zone) {
  if (!time) return std::nullopt;
  // The cast drops any fraction of a millisecond, since the zone takes whole milliseconds.
  return zone.dayOf(
      std::chrono::duration_cast<std::chrono::milliseconds>(time->time_since_epoch()).count());
}

std::vector<std::string> statFeedsOf(const FeedIndex& index, const Entry& entry) {
  std::vector<std::string> feeds = index.feedsOf(entry);
  std::erase_if(feeds, [](const std::string& id) { return id == ownFeedId || id == goneFeedId; });
  return feeds;
}

std::vector<BackfillRecord> backfillRecords(const Settings& settings,
                                            const std::vector<Entry>& entries,
                                            const FeedIndex& index, const Zone& zone) {
  std::vector<BackfillRecord> records;
  for (const Entry& entry : entries) {
    if (!entry.key) continue;
    auto mark = settings.completed.find(entry.name);
    if (mark == settings.completed.end()) continue;
    // Only the leading date counts, with no zone conversion: "2026-03-05T23:10" gives 5 March. A
    // mark that doesn't parse skips the entry.
    auto day = streaks::parseDay(mark->second);
    if (!day) continue;
    // Entries sharing a key and day end up as one solve, because a backfilled solve has no moment
    // and its id is then key and day.
    records.push_back(BackfillRecord{*entry.key, *day, statFeedsOf(index, entry),
                                     dayOf(entry.date, zone), dayOf(entry.modified, zone)});
  }
  return records;
}

bool backfillStats(StatsStore& store, const Settings& settings, const std::vector<Entry>& entries,
                   const FeedIndex& index, const Zone& zone) {
  // Tested before the records are built, to spare the walk; the store tests the same flag again.
  if (store.backfilled()) return false;
  return store.backfill(backfillRecords(settings, entries, index, zone));
}

}  // namespace quillet::stats
