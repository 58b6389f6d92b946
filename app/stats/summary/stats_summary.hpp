#pragma once

// The figures of the stats page, computed afresh from the solve log: counts, clean and
// helped solves, times by weekday and grid size, the recent trend, solves per day and
// per feed, and each feed's streak.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "stats/log/solve.hpp"
#include "stats/streaks/streaks.hpp"

namespace quillet {

class StatsStore;
struct PuzzleSource;

// A feed's streak as the screens show it.
struct StreamStreak {
  std::string feed;
  StreakKind kind = StreakKind::daily;
  StreakResult result;
  std::map<int, StreakResult> byWeekday;  // for the weekday kind
  bool operator==(const StreamStreak&) const = default;
};

struct TimeStat {
  std::int64_t best = 0;     // seconds
  std::int64_t average = 0;  // seconds, rounded half away from zero
  bool operator==(const TimeStat&) const = default;
};

class StatsSummary {
 public:
  // The catalogue entry of a feed id, or null.
  using SourceOf = std::function<const PuzzleSource*(std::string_view)>;
  using ArrivalDays = std::unordered_map<std::string, std::vector<Day>>;

  // The summary of every solve, or of the solves of `feed`. `arrivals` holds the days on
  // which each feed's puzzles arrived in the library; `zone` places solves without a
  // moment at their day's midnight.
  static StatsSummary of(const StatsStore& store, const ArrivalDays& arrivals,
                         const std::optional<std::string>& feed, Day today,
                         const SourceOf& sourceOf = {},
                         const stats::Zone& zone = stats::localZone());

  // One feed's streak, or nothing when it has no solves and no override.
  static std::optional<StreamStreak> streakOf(const StatsStore& store, std::string_view feed,
                                              const std::vector<Day>& arrivals,
                                              const PuzzleSource* source, Day today);

  // The streak to headline: the highest current, then the higher best, then the first.
  std::optional<StreamStreak> top() const;

  std::int64_t total = 0;
  std::int64_t thisMonth = 0;
  std::int64_t clean = 0;
  std::int64_t helped = 0;
  // Weekday 1..7 → times, in the order the weekdays were first met.
  std::vector<std::pair<int, TimeStat>> weekdayTimes;
  // "15×15" → times, for the six sizes with the most timed solves, most first.
  std::vector<std::pair<std::string, TimeStat>> sizeTimes;
  // The last 60 timed solves with a moment, oldest first: (ms since the epoch, seconds).
  std::vector<std::pair<std::int64_t, std::int64_t>> trend;
  std::map<std::string, std::int64_t> feedCounts;
  std::map<Day, std::int64_t> dayCounts;
  std::vector<StreamStreak> streaks;
};

namespace stats {

// The best and the rounded mean of the values above 0; nothing when there are none.
std::optional<TimeStat> times(const std::vector<std::int64_t>& seconds);

}  // namespace stats

}  // namespace quillet
