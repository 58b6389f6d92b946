#include "stats/summary/stats_summary.hpp"

#include <algorithm>
#include <climits>
#include <limits>

#include "sources/catalog/catalog.hpp"
#include "stats/log/stats_store.hpp"

namespace quillet {

namespace {

constexpr std::size_t trendLength = 60;
constexpr std::size_t shownSizes = 6;

// Running figures of a list of times above 0.
struct Times {
  std::int64_t count = 0;
  std::int64_t sum = 0;
  std::int64_t best = std::numeric_limits<std::int64_t>::max();

  void add(std::int64_t seconds) {
    if (seconds <= 0) return;
    ++count;
    // Times beyond a few years are nonsense from outside; the sum saturates.
    sum = sum > std::numeric_limits<std::int64_t>::max() - seconds
              ? std::numeric_limits<std::int64_t>::max()
              : sum + seconds;
    best = std::min(best, seconds);
  }
  std::optional<TimeStat> stat() const {
    if (count == 0) return std::nullopt;
    // Rounded half away from zero, without overflow for large sums.
    std::int64_t whole = sum / count;
    std::int64_t rest = sum % count;
    return TimeStat{best, whole + (rest * 2 >= count ? 1 : 0)};
  }
};

// The streak of a feed whose solves are `solves` (indices into the store's solves).
std::optional<StreamStreak> streakOfSolves(const StatsStore::FeedIndex& index,
                                           const std::vector<std::uint32_t>& solves,
                                           const StreakPrefs& prefs, std::string_view feed,
                                           const std::vector<Day>& arrivals,
                                           const PuzzleSource* source, Day today) {
  auto override = prefs.override();
  if (solves.empty() && !override) return std::nullopt;
  // The walks read the solves' days as numbers from the index, never the solves.
  std::vector<StreamCalendar::Number> solveDays;
  solveDays.reserve(solves.size());
  for (std::uint32_t i : solves) solveDays.push_back(index.facts[i].arrived);
  const bool dated = source && source->kind == SourceKind::dated;
  // The kind first: the weekly walk needs no calendar, so a feed whose kind comes out
  // weekly never sorts its days.
  StreakKind kind = StreakKind::weekly;
  if (prefs.kind) {
    kind = *prefs.kind;
  } else if (dated) {
    kind = stats::calendarOf(source, {}).defaultKindOn(today);
  } else {
    double perWeek = stats::observedPerWeek(arrivals, solveDays, today);
    kind = perWeek >= 5.0 ? StreakKind::daily : StreakKind::weekly;
  }
  std::optional<StreamCalendar> calendar;
  if (kind == StreakKind::daily || kind == StreakKind::weekday) {
    calendar = stats::calendarOf(source, arrivals, solveDays);
  }
  std::vector<StreakSolveAt> streakSolves;
  streakSolves.reserve(solves.size());
  for (std::uint32_t i : solves) {
    const StatsStore::FeedIndex::Facts& days = index.facts[i];
    streakSolves.push_back({dated && days.hasDate ? days.dated : days.arrived, days.day});
  }
  StreamStreak streak{std::string(feed), kind, {}, {}};
  switch (kind) {
    case StreakKind::off:
      break;
    case StreakKind::weekly:
      streak.result = streaks::weeklyStreak(streakSolves, today, override);
      break;
    case StreakKind::daily:
      streak.result = streaks::dailyStreak(*calendar, streakSolves, today, override);
      break;
    case StreakKind::weekday: {
      streak.byWeekday = streaks::weekdayStreaks(*calendar, streakSolves, today);
      const StreakResult* shown = nullptr;
      for (const auto& [weekday, result] : streak.byWeekday) {
        if (!shown || result.current > shown->current) shown = &result;
        streak.result.best = std::max(streak.result.best, result.best);
        streak.result.last = std::max(streak.result.last, result.last);
      }
      if (shown && shown->current > 0) {
        streak.result.current = shown->current;
        streak.result.atRisk = shown->atRisk;
      }
      if (streak.result.current > 0) streak.result.last = 0;
      break;
    }
  }
  return streak;
}

}  // namespace

namespace stats {

std::optional<TimeStat> times(const std::vector<std::int64_t>& seconds) {
  Times figures;
  for (std::int64_t value : seconds) figures.add(value);
  return figures.stat();
}

}  // namespace stats

std::optional<StreamStreak> StatsSummary::streakOf(const StatsStore& store, std::string_view feed,
                                                   const std::vector<Day>& arrivals,
                                                   const PuzzleSource* source, Day today) {
  static const std::vector<std::uint32_t> none;
  const StatsStore::FeedIndex& index = store.feedIndex();
  const auto found = index.numbers.find(std::string(feed));
  return streakOfSolves(index, found == index.numbers.end() ? none : index.indices[found->second],
                        store.prefsOf(feed), feed, arrivals, source, today);
}

StatsSummary StatsSummary::of(const StatsStore& store, const ArrivalDays& arrivals,
                              const std::optional<std::string>& feed, Day today,
                              const SourceOf& sourceOf, const stats::Zone& zone) {
  // The feeds as numbers and what the pass reads of each solve, packed (kept by the store
  // between changes), so that this pass reads neither the solves nor their lists of ids.
  const StatsStore::FeedIndex& feeds = store.feedIndex();
  const std::vector<StatsStore::FeedIndex::Facts>& facts = feeds.facts;

  // One sort by moment; a solve without one stands at its day's local midnight.
  std::vector<std::pair<std::int64_t, std::uint32_t>> order;
  order.reserve(facts.size());
  std::map<Day, std::int64_t> midnights;
  for (std::uint32_t i = 0; i < facts.size(); ++i) {
    const StatsStore::FeedIndex::Facts& solve = facts[i];
    std::int64_t moment = 0;
    if (solve.hasAt) {
      moment = solve.at;
    } else {
      auto [at, added] = midnights.try_emplace(solve.calendarDay, 0);
      if (added) at->second = zone.midnightOf(solve.calendarDay);
      moment = at->second;
    }
    order.emplace_back(moment, i);
  }
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  StatsSummary summary;
  Times weekdays[8];
  int weekdayOrder[7] = {};
  int weekdaysMet = 0;
  std::map<std::pair<std::int64_t, std::int64_t>, Times> sizes;
  std::optional<std::uint32_t> chosen;
  if (feed) {
    auto found = feeds.numbers.find(*feed);
    chosen = found == feeds.numbers.end() ? UINT32_MAX : found->second;
  }
  std::vector<std::int64_t> counts(feeds.names.size(), 0);
  std::vector<char> met(feeds.names.size(), 0);
  std::vector<std::uint32_t> feedsMet;
  std::vector<std::uint32_t> timed;
  // This month's days as numbers.
  const Day monthStart = today.year() / today.month() / 1;
  const std::int32_t monthFirst = StreamCalendar::numberOf(monthStart);
  const std::int32_t monthLast =
      StreamCalendar::numberOf(today.year() / today.month() / std::chrono::last);

  for (const auto& [moment, index] : order) {
    const StatsStore::FeedIndex::Facts& solve = facts[index];
    const std::uint32_t* first = feeds.feeds.data() + feeds.starts[index];
    const std::uint32_t* last = feeds.feeds.data() + feeds.starts[index + 1];
    for (const std::uint32_t* f = first; f < last; ++f) {
      if (!met[*f]) {
        met[*f] = 1;
        feedsMet.push_back(*f);
      }
    }
    if (chosen && std::find(first, last, *chosen) == last) continue;
    for (const std::uint32_t* f = first; f < last; ++f) ++counts[*f];
    ++summary.total;
    if (solve.day >= monthFirst && solve.day <= monthLast) ++summary.thisMonth;
    if (!summary.dayCounts.empty() &&
        std::prev(summary.dayCounts.end())->first == solve.calendarDay) {
      ++std::prev(summary.dayCounts.end())->second;
    } else {
      ++summary.dayCounts.emplace_hint(summary.dayCounts.end(), solve.calendarDay, 0)->second;
    }
    if (solve.seconds > 0) {
      // 1 (Monday) to 7 (Sunday) of the puzzle's date, else the solve's day; day 0 of the
      // numbers, 1970-01-01, was a Thursday.
      const int shifted = (solve.dated + 3) % 7;
      const int weekday = (shifted < 0 ? shifted + 7 : shifted) + 1;
      if (weekdays[weekday].count == 0) weekdayOrder[weekdaysMet++] = weekday;
      weekdays[weekday].add(solve.seconds);
      if (solve.hasSize) sizes[{solve.width, solve.height}].add(solve.seconds);
      if (solve.hasAt) timed.push_back(index);
    }
    if (solve.clean == 1) ++summary.clean;
    if (solve.clean == 0) ++summary.helped;
  }

  std::size_t from = timed.size() > trendLength ? timed.size() - trendLength : 0;
  for (std::size_t i = from; i < timed.size(); ++i) {
    const StatsStore::FeedIndex::Facts& solve = facts[timed[i]];
    summary.trend.emplace_back(solve.at, solve.seconds);
  }

  for (std::uint32_t f = 0; f < counts.size(); ++f) {
    if (counts[f] > 0) summary.feedCounts.emplace(feeds.names[f], counts[f]);
  }
  // Every feed met, in the order first met, or the chosen one.
  if (feed) {
    feedsMet.assign(1, chosen.value_or(UINT32_MAX));
  }
  static const std::vector<Day> noDays;
  static const std::vector<std::uint32_t> noSolves;
  for (std::uint32_t f : feedsMet) {
    const std::string& id = f < feeds.names.size() ? feeds.names[f] : *feed;
    auto days = arrivals.find(id);
    const PuzzleSource* source = sourceOf ? sourceOf(id) : nullptr;
    auto streak = streakOfSolves(feeds, f < feeds.names.size() ? feeds.indices[f] : noSolves,
                                 store.prefsOf(id), id,
                                 days == arrivals.end() ? noDays : days->second, source, today);
    if (streak && streak->kind != StreakKind::off) summary.streaks.push_back(std::move(*streak));
  }

  std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, Times>> bySize(sizes.begin(),
                                                                              sizes.end());
  std::stable_sort(bySize.begin(), bySize.end(),
                   [](const auto& a, const auto& b) { return a.second.count > b.second.count; });
  if (bySize.size() > shownSizes) bySize.resize(shownSizes);
  for (const auto& [size, figures] : bySize) {
    std::string text = std::to_string(size.first) + "\u00d7" + std::to_string(size.second);
    summary.sizeTimes.emplace_back(std::move(text), *figures.stat());
  }
  for (int i = 0; i < weekdaysMet; ++i) {
    summary.weekdayTimes.emplace_back(weekdayOrder[i], *weekdays[weekdayOrder[i]].stat());
  }
  return summary;
}

std::optional<StreamStreak> StatsSummary::top() const {
  const StreamStreak* best = nullptr;
  for (const StreamStreak& streak : streaks) {
    if (!best || streak.result.current > best->result.current ||
        (streak.result.current == best->result.current && streak.result.best > best->result.best)) {
      best = &streak;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace quillet
