#pragma once

// Filling the solve log once from the library's older completion marks, and the feeds a
// library entry counts for in the statistics.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "stats/log/stats_store.hpp"

namespace quillet {

class FeedIndex;
class Settings;
struct Entry;

namespace stats {

// The local day of an entry's time (its puzzle date, its arrival), when it has one.
std::optional<Day> dayOf(const std::optional<std::chrono::system_clock::time_point>& time,
                         const Zone& zone = localZone());

// The feeds of the entry, without the pseudo feeds "own" and "gone".
std::vector<std::string> statFeedsOf(const FeedIndex& index, const Entry& entry);

// A record for each entry with a puzzle key whose completion mark in `settings` reads as
// a day; dates and arrival days are the local days of the entry's times.
std::vector<BackfillRecord> backfillRecords(const Settings& settings,
                                            const std::vector<Entry>& entries,
                                            const FeedIndex& index, const Zone& zone = localZone());

// Runs the one-time backfill of `store` from the library; false when it ran before.
bool backfillStats(StatsStore& store, const Settings& settings, const std::vector<Entry>& entries,
                   const FeedIndex& index, const Zone& zone = localZone());

}  // namespace stats

}  // namespace quillet
