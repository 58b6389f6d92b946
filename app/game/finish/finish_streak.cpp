#include "game/finish/finish_streak.hpp"

#include <unicode/numfmt.h>

#include <algorithm>
#include <memory>

#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "sources/catalog.hpp"
#include "sources/feed_index.hpp"
#include "sources/state.hpp"
#include "stats/log/stats_backfill.hpp"
#include "stats/log/stats_store.hpp"

namespace quillet::finish {

std::optional<StreamStreak> bestStreak(const Settings& settings, const StatsStore& store,
                                       const std::vector<std::string>& feeds,
                                       const std::vector<Entry>& entries,
                                       const std::string& libraryPath, Day today) {
  if (feeds.empty() || !settings.statShown("streaks")) return std::nullopt;
  std::shared_ptr<SourcesState> sources = SourcesState::live();
  // The arrival days of the puzzles of these feeds only.
  std::vector<std::vector<Day>> arrivals(feeds.size());
  const FeedIndex index(*sources, libraryPath);
  const std::vector<std::vector<std::string>> feedsOfEach = index.feedsOfEach(entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::optional<Day> arrived = stats::dayOf(entries[i].modified);
    if (!arrived) continue;
    for (const std::string& id : feedsOfEach[i]) {
      auto at = std::find(feeds.begin(), feeds.end(), id);
      if (at != feeds.end())
        arrivals[static_cast<std::size_t>(at - feeds.begin())].push_back(*arrived);
    }
  }
  const std::vector<PuzzleSource> known = sources->all();
  std::optional<StreamStreak> best;
  for (std::size_t i = 0; i < feeds.size(); ++i) {
    auto source = std::find_if(known.begin(), known.end(),
                               [&](const PuzzleSource& s) { return s.id == feeds[i]; });
    auto streak = StatsSummary::streakOf(store, feeds[i], arrivals[i],
                                         source == known.end() ? nullptr : &*source, today);
    if (!streak || streak->kind == StreakKind::off || streak->result.current == 0) continue;
    if (!best || streak->result.current > best->result.current) best = std::move(streak);
  }
  return best;
}

std::string streakLength(const AppLocalizations& messages, StreakKind kind, std::int64_t count) {
  switch (kind) {
    case StreakKind::weekly:
      return messages.statsStreakWeeks(count);
    case StreakKind::weekday:
      return messages.statsStreakInARow(count);
    case StreakKind::daily:
    case StreakKind::off:
      break;
  }
  return messages.statsStreakDays(count);
}

std::string countText(std::int64_t count) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(
      icu::Locale(L10n::currentLocale().toString().c_str()), status));
  if (U_FAILURE(status) || !format) return std::to_string(count);
  icu::UnicodeString out;
  format->format(static_cast<int64_t>(count), out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

}  // namespace quillet::finish
