#pragma once

// The streak badges of the library list's feed headers: each feed's live streak, worked
// out from the solve log at most once per feed until the log, a streak preference, the
// library, the day or the streaks statistic changes, and what its badge says.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "home/model/streak_cache.hpp"
#include "library/library.hpp"
#include "stats/log/solve.hpp"
#include "stats/summary/stats_summary.hpp"

namespace quillet {

class Settings;
class SourcesState;
class StatsStore;

namespace stats_page {
class SourceLookup;
}

namespace home_model {

class LibraryIndex;

// A feed's streak as its header's badge shows it.
struct FeedStreak {
  std::int64_t count = 0;
  std::string text;   // the count in the language's digits
  std::string label;  // the tooltip: "Streak: 3 days"
  bool atRisk = false;
  bool operator==(const FeedStreak&) const = default;
};

// The badge of a live streak: its current count, at risk only while the at-risk hint is
// shown, with the tooltip that says so.
FeedStreak feedStreakOf(const Settings& settings, const StreamStreak& streak);

class FeedStreaks {
 public:
  // The solve log is asked for through `store` each time it is read (the live store by
  // default): the store may be replaced while the list is shown, so none is kept.
  using StoreOf = std::function<const StatsStore&()>;
  explicit FeedStreaks(StoreOf store = {});
  ~FeedStreaks();
  FeedStreaks(const FeedStreaks&) = delete;
  FeedStreaks& operator=(const FeedStreaks&) = delete;

  // What the streaks are worked out from, given at every rebuild of the list: cheap, it
  // only notes what changed. Everything given must stay valid until the next call;
  // `feeds` is the index of `entries`.
  void update(const Settings& settings, std::span<const Entry> entries, const LibraryIndex& feeds,
              const SourcesState& sources, Day today);
  // The feed's badge, or none when it has no live streak (streaks hidden, the feed's kind
  // off, or a current count of 0). A store that replaced the one of the last update is
  // read afresh.
  std::optional<FeedStreak> of(const std::string& feedId);

  // How many feeds' streaks have been worked out so far.
  std::size_t computed() const { return computed_; }

 private:
  std::optional<StreamStreak> compute(const std::string& feedId);
  // Notes the log's state; another store than the last one noted drops what was worked
  // out from it.
  void note(const StatsStore& store);

  StoreOf storeOf_;
  const Settings* settings_ = nullptr;
  std::uint64_t store_ = 0;  // the serial of the store last noted
  std::span<const Entry> entries_;
  const LibraryIndex* feeds_ = nullptr;
  const SourcesState* sources_ = nullptr;
  Day today_{};
  StreakStamp stamp_;
  StreakCache<StreamStreak> cache_;
  // Made on the first streak asked for after the library changed.
  std::optional<StatsSummary::ArrivalDays> arrivals_;
  std::unique_ptr<stats_page::SourceLookup> sourceOf_;
  std::size_t computed_ = 0;
};

}  // namespace home_model
}  // namespace quillet
