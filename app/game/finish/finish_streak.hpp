#pragma once

// The streak that the finish dialog shows: the longest live streak among the feeds of the
// finished puzzle, and its count and length as texts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stats/summary/stats_summary.hpp"

namespace quillet {

class AppLocalizations;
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

// "3 days", "1 week", "5 in a row" by the streak's kind.
std::string streakLength(const AppLocalizations& messages, StreakKind kind, std::int64_t count);

// The count with the current language's digit grouping ("1,234").
std::string countText(std::int64_t count);

}  // namespace finish

}  // namespace quillet
