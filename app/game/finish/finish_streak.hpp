#pragma once

// The streak that the finish dialog shows: the longest live streak among the feeds of the
// finished puzzle.

#include <optional>
#include <string>
#include <vector>

#include "stats/summary/stats_summary.hpp"

namespace quillet {

class Settings;
class StatsStore;
struct Entry;

namespace finish {

// The live streak (shown, not off, current count above 0) with the largest current count
// among `feeds`, the first found on equal counts; none while streaks are hidden. The
// arrival days are those of `entries` (the library's) under `libraryPath`.
std::optional<StreamStreak> bestStreak(const Settings& settings, const StatsStore& store,
                                       const std::vector<std::string>& feeds,
                                       const std::vector<Entry>& entries,
                                       const std::string& libraryPath, Day today);

}  // namespace finish

}  // namespace quillet
