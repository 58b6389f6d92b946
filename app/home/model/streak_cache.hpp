#pragma once

// The streak shown beside each feed, computed at most once per feed until something it
// depends on changes: a logged solve, a streak preference, the library's size, the day,
// or the streaks statistic switched on or off. The streak rules themselves come from the
// stats code through a provider.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace quillet::home_model {

// What a cached streak was computed from, as one text.
struct StreakStamp {
  std::size_t solves = 0;         // solves in the stats store
  long long preferenceTimes = 0;  // the sum of the streak preferences' last-change times
  std::size_t entries = 0;        // library entries
  int dayOfMonth = 0;             // today, local time
  bool shown = false;             // the streaks statistic is shown
  std::string text() const;
};

template <class Streak>
class StreakCache {
 public:
  using Provider = std::function<std::optional<Streak>(const std::string& feedId)>;

  // The feed's streak under `stamp`; a stamp unlike the last one empties the cache first.
  // A feed whose provider gave none stays cached as none.
  std::optional<Streak> of(const std::string& feedId, const StreakStamp& stamp,
                           const Provider& provider) {
    const std::string now = stamp.text();
    if (now != stamp_) {
      streaks_.clear();
      stamp_ = now;
    }
    auto it = streaks_.find(feedId);
    if (it == streaks_.end()) it = streaks_.emplace(feedId, provider(feedId)).first;
    return it->second;
  }

 private:
  std::map<std::string, std::optional<Streak>> streaks_;
  std::string stamp_;
};

}  // namespace quillet::home_model
