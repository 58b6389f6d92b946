#include "stats/summary/stats_summary.hpp"

#include <algorithm>
#include <climits>
#include <limits>
#include <tuple>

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
    // Times beyond a few years are nonsense from outside; the sum saturates (both are
    // positive, so it can only run over the top).
    if (__builtin_add_overflow(sum, seconds, &sum)) sum = std::numeric_limits<std::int64_t>::max();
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

// The streak of a feed whose solves have the days `solves`.
std::optional<StreamStreak> streakOfSolves(
    const std::vector<StatsStore::FeedIndex::SolveDays>& solves, const StreakPrefs& prefs,
    std::string_view feed, const std::vector<Day>& arrivals, const PuzzleSource* source,
    Day today) {
  auto override = prefs.override();
  if (solves.empty() && !override) return std::nullopt;
  // The walks read the solves' days as numbers from the index, never the solves.
  const bool dated = source && source->kind == SourceKind::dated;
  const auto streakSolves = [&] {
    std::vector<StreakSolveAt> out;
    out.reserve(solves.size());
    for (const StatsStore::FeedIndex::SolveDays& days : solves) {
      out.push_back({dated && days.hasDate ? days.dated : days.arrived, days.day});
    }
    return out;
  };
  // The solves' arrival days, as the observed rate and the calendar read them.
  const auto arrivedDays = [&](bool recentOnly) {
    // The rate reads only the last 56 days: the others are left out here already.
    const StreamCalendar::Number after = StreamCalendar::numberOf(today) - 56;
    std::vector<StreamCalendar::Number> out;
    if (!recentOnly) out.reserve(solves.size());
    for (const StatsStore::FeedIndex::SolveDays& days : solves) {
      if (!recentOnly || days.arrived > after) out.push_back(days.arrived);
    }
    return out;
  };
  // The kind first: the weekly walk needs no calendar, so a feed whose kind comes out
  // weekly never sorts its days.
  StreakKind kind = StreakKind::weekly;
  if (prefs.kind) {
    kind = *prefs.kind;
  } else if (dated) {
    kind = stats::calendarOf(source, {}).defaultKindOn(today);
  } else {
    double perWeek = stats::observedPerWeek(arrivals, arrivedDays(true), today);
    kind = perWeek >= 5.0 ? StreakKind::daily : StreakKind::weekly;
  }
  std::optional<StreamCalendar> calendar;
  if (kind == StreakKind::daily || kind == StreakKind::weekday) {
    calendar = stats::calendarOf(source, arrivals, arrivedDays(false));
  }
  StreamStreak streak{std::string(feed), kind, {}, {}};
  switch (kind) {
    case StreakKind::off:
      break;
    case StreakKind::weekly: {
      // The weekly walk reads only the solves' days: they go in straight from the index.
      streaks::WeeklyDays weeks(today);
      weeks.reserve(solves.size());
      for (const StatsStore::FeedIndex::SolveDays& days : solves) {
        weeks.add(days.day, days.sinceMonday);
      }
      streak.result = weeks.streak(override);
      break;
    }
    case StreakKind::daily:
      streak.result = streaks::dailyStreak(*calendar, streakSolves(), today, override);
      break;
    case StreakKind::weekday: {
      streak.byWeekday = streaks::weekdayStreaks(*calendar, streakSolves(), today);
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
  static const std::vector<StatsStore::FeedIndex::SolveDays> none;
  const StatsStore::FeedIndex& index = store.feedIndex();
  const auto found = index.numbers.find(std::string(feed));
  return streakOfSolves(found == index.numbers.end() ? none : index.days[found->second],
                        store.prefsOf(feed), feed, arrivals, source, today);
}

StatsSummary StatsSummary::of(const StatsStore& store, const ArrivalDays& arrivals,
                              const std::optional<std::string>& feed, Day today,
                              const SourceOf& sourceOf, const stats::Zone& zone) {
  // The feeds as numbers and what the pass reads of each solve, packed (kept by the store
  // between changes), so that this pass reads neither the solves nor their lists of ids.
  const StatsStore::FeedIndex& feeds = store.feedIndex();
  const std::vector<StatsStore::FeedIndex::Facts>& facts = feeds.facts;

  // The solves in the order of their moments (a solve without one stands at its day's
  // local midnight; equal moments in the store's order). Only firsts and lasts depend on
  // that order: which feed and which weekday came first, and the latest timed solves. So
  // instead of sorting the log, each first keeps its least place, and the latest are found
  // walking back from the end.
  using Place = std::pair<std::int64_t, std::uint32_t>;  // moment, index in the store
  constexpr Place never{std::numeric_limits<std::int64_t>::max(), UINT32_MAX};
  std::map<Day, std::int64_t> midnights;
  auto momentOf = [&](const StatsStore::FeedIndex::Facts& solve) {
    if (solve.hasAt) return solve.at;
    auto [at, added] = midnights.try_emplace(solve.calendarDay, 0);
    if (added) at->second = zone.midnightOf(solve.calendarDay);
    return at->second;
  };

  StatsSummary summary;
  Times weekdays[8];
  Place weekdayFirst[8];
  std::fill(std::begin(weekdayFirst), std::end(weekdayFirst), never);
  // The times of each size the feed index numbered; then the sizes beyond its numbers, in
  // the order first met, and the one met last.
  std::vector<Times> sizeTimes(feeds.sizes.size());
  struct SizeTimes {
    std::int64_t width;
    std::int64_t height;
    Times times;
  };
  std::vector<SizeTimes> sizes;
  std::size_t lastSize = 0;
  std::optional<std::uint32_t> chosen;
  if (feed) {
    auto found = feeds.numbers.find(*feed);
    chosen = found == feeds.numbers.end() ? UINT32_MAX : found->second;
  }
  std::vector<std::int64_t> counts(feeds.names.size(), 0);
  // Per feed: the place of its first solve, then its place in that solve's list.
  using FeedPlace = std::tuple<std::int64_t, std::uint32_t, std::ptrdiff_t>;
  std::vector<FeedPlace> feedFirst(feeds.names.size(), FeedPlace{never.first, never.second, 0});
  // Solves per day: counted on a line of days when every day is a valid date and the log
  // fills its span well enough, else gathered and counted afterwards.
  const std::int64_t span = std::int64_t{feeds.highDay} - feeds.lowDay + 1;
  const bool lined = feeds.plainDays && !facts.empty() &&
                     span <= static_cast<std::int64_t>(facts.size()) * 4 + 1024;
  std::vector<std::int64_t> perDay(lined ? static_cast<std::size_t>(span) : 0, 0);
  std::vector<std::int32_t> countedDays;
  if (!lined) countedDays.reserve(facts.size());
  bool plainDays = true;
  // This month's days as numbers.
  const Day monthStart = today.year() / today.month() / 1;
  const std::int32_t monthFirst = StreamCalendar::numberOf(monthStart);
  const std::int32_t monthLast =
      StreamCalendar::numberOf(today.year() / today.month() / std::chrono::last);

  // The pass goes through the store in its order: a feed met again in the same solve never
  // comes before itself, so its first place is told by the moment and the index alone.
  // The counts are kept in locals and the lists read through plain pointers, so that the
  // counts written in the loop cannot be taken for changes of what it reads.
  std::int64_t total = 0, thisMonth = 0, clean = 0, helped = 0;
  const StatsStore::FeedIndex::Facts* const factsData = facts.data();
  const std::uint32_t* const feedsData = feeds.feeds.data();
  const std::uint32_t* const starts = feeds.starts.data();
  std::int64_t* const countsData = counts.data();
  FeedPlace* const feedFirstData = feedFirst.data();
  std::int64_t* const perDayData = perDay.data();
  const std::int32_t lowDay = feeds.lowDay;
  const std::uint32_t factCount = static_cast<std::uint32_t>(facts.size());
  for (std::uint32_t index = 0; index < factCount; ++index) {
    const StatsStore::FeedIndex::Facts& solve = factsData[index];
    const Place place{momentOf(solve), index};
    const std::uint32_t* first = feedsData + starts[index];
    const std::uint32_t* last = feedsData + starts[index + 1];
    for (const std::uint32_t* f = first; f < last; ++f) {
      FeedPlace& met = feedFirstData[*f];
      if (place < Place{std::get<0>(met), std::get<1>(met)})
        met = FeedPlace{place.first, place.second, f - first};
    }
    if (chosen && std::find(first, last, *chosen) == last) continue;
    for (const std::uint32_t* f = first; f < last; ++f) ++countsData[*f];
    ++total;
    if (solve.day >= monthFirst && solve.day <= monthLast) ++thisMonth;
    if (lined) {
      ++perDayData[solve.day - lowDay];
    } else {
      countedDays.push_back(solve.day);
      plainDays = plainDays && solve.plainDay;
    }
    if (solve.seconds > 0) {
      // 1 (Monday) to 7 (Sunday) of the puzzle's date, else the solve's day.
      const int weekday = solve.weekday;
      if (place < weekdayFirst[weekday]) weekdayFirst[weekday] = place;
      weekdays[weekday].add(solve.seconds);
      if (solve.hasSize && solve.size != StatsStore::FeedIndex::otherSize) {
        sizeTimes[solve.size].add(solve.seconds);
      } else if (solve.hasSize) {
        if (lastSize >= sizes.size() || sizes[lastSize].width != solve.width ||
            sizes[lastSize].height != solve.height) {
          lastSize = 0;
          while (lastSize < sizes.size() &&
                 (sizes[lastSize].width != solve.width || sizes[lastSize].height != solve.height))
            ++lastSize;
          if (lastSize == sizes.size()) sizes.push_back({solve.width, solve.height, {}});
        }
        sizes[lastSize].times.add(solve.seconds);
      }
    }
    clean += solve.clean == 1;
    helped += solve.clean == 0;
  }
  summary.total = total;
  summary.thisMonth = thisMonth;
  summary.clean = clean;
  summary.helped = helped;

  // Solves per day.
  if (lined) {
    for (std::size_t i = 0; i < perDay.size(); ++i) {
      if (perDay[i] == 0) continue;
      summary.dayCounts.emplace_hint(summary.dayCounts.end(),
                                     StreamCalendar::dayOf(static_cast<std::int32_t>(
                                         feeds.lowDay + static_cast<std::int64_t>(i))),
                                     perDay[i]);
    }
  } else if (plainDays && !countedDays.empty()) {
    const auto [low, high] = std::minmax_element(countedDays.begin(), countedDays.end());
    const std::int64_t span = std::int64_t{*high} - *low + 1;
    if (span <= static_cast<std::int64_t>(countedDays.size()) * 4 + 1024) {
      // Counted on a line of days when the log fills its span well enough.
      std::vector<std::int64_t> perDay(static_cast<std::size_t>(span), 0);
      for (std::int32_t day : countedDays) ++perDay[static_cast<std::size_t>(day - *low)];
      for (std::size_t i = 0; i < perDay.size(); ++i) {
        if (perDay[i] == 0) continue;
        summary.dayCounts.emplace_hint(
            summary.dayCounts.end(),
            StreamCalendar::dayOf(static_cast<std::int32_t>(*low + static_cast<std::int64_t>(i))),
            perDay[i]);
      }
    } else {
      std::sort(countedDays.begin(), countedDays.end());
      for (std::size_t i = 0; i < countedDays.size();) {
        std::size_t j = i;
        while (j < countedDays.size() && countedDays[j] == countedDays[i]) ++j;
        summary.dayCounts.emplace_hint(summary.dayCounts.end(),
                                       StreamCalendar::dayOf(countedDays[i]),
                                       static_cast<std::int64_t>(j - i));
        i = j;
      }
    }
  } else {
    // A day that is no valid date keeps its own entry, as it was given.
    for (std::uint32_t index = 0; index < facts.size(); ++index) {
      const std::uint32_t* first = feeds.feeds.data() + feeds.starts[index];
      const std::uint32_t* last = feeds.feeds.data() + feeds.starts[index + 1];
      if (chosen && std::find(first, last, *chosen) == last) continue;
      ++summary.dayCounts[facts[index].calendarDay];
    }
  }

  // The latest timed solves, oldest first: walked back from the end of the store, the
  // latest `trendLength` met so far kept in a heap with the least on top, until no solve
  // before can have a later moment than that least one (an equal one stands before it).
  std::vector<Place> timed;
  timed.reserve(trendLength);
  const auto later = [](const Place& a, const Place& b) { return b < a; };
  for (std::uint32_t index = static_cast<std::uint32_t>(facts.size()); index-- > 0;) {
    if (timed.size() == trendLength && feeds.latestAt[index] <= timed.front().first) break;
    const StatsStore::FeedIndex::Facts& solve = facts[index];
    if (!solve.hasAt || solve.seconds <= 0) continue;
    if (chosen) {
      const std::uint32_t* first = feeds.feeds.data() + feeds.starts[index];
      const std::uint32_t* last = feeds.feeds.data() + feeds.starts[index + 1];
      if (std::find(first, last, *chosen) == last) continue;
    }
    const Place place{solve.at, index};
    if (timed.size() < trendLength) {
      timed.push_back(place);
      std::push_heap(timed.begin(), timed.end(), later);
    } else if (timed.front() < place) {
      std::pop_heap(timed.begin(), timed.end(), later);
      timed.back() = place;
      std::push_heap(timed.begin(), timed.end(), later);
    }
  }
  std::sort(timed.begin(), timed.end());
  for (const Place& place : timed) {
    const StatsStore::FeedIndex::Facts& solve = facts[place.second];
    summary.trend.emplace_back(solve.at, solve.seconds);
  }

  // Every feed met, in the order first met, or the chosen one.
  std::vector<std::uint32_t> feedsMet;
  for (std::uint32_t f = 0; f < feedFirst.size(); ++f) {
    if (std::get<1>(feedFirst[f]) != never.second) feedsMet.push_back(f);
  }
  std::sort(feedsMet.begin(), feedsMet.end(),
            [&](std::uint32_t a, std::uint32_t b) { return feedFirst[a] < feedFirst[b]; });
  // The weekdays with times, in the order first met (of seven, picked one by one).
  int weekdayOrder[7] = {};
  int weekdaysMet = 0;
  bool placed[8] = {};
  for (;;) {
    int next = 0;
    for (int weekday = 1; weekday <= 7; ++weekday) {
      if (weekdays[weekday].count > 0 && !placed[weekday] &&
          (next == 0 || weekdayFirst[weekday] < weekdayFirst[next])) {
        next = weekday;
      }
    }
    if (next == 0) break;
    placed[next] = true;
    weekdayOrder[weekdaysMet++] = next;
  }

  for (std::uint32_t f = 0; f < counts.size(); ++f) {
    if (counts[f] > 0) summary.feedCounts.emplace(feeds.names[f], counts[f]);
  }
  if (feed) {
    feedsMet.assign(1, chosen.value_or(UINT32_MAX));
  }
  static const std::vector<Day> noDays;
  static const std::vector<StatsStore::FeedIndex::SolveDays> noSolves;
  for (std::uint32_t f : feedsMet) {
    const std::string& id = f < feeds.names.size() ? feeds.names[f] : *feed;
    auto days = arrivals.find(id);
    const PuzzleSource* source = sourceOf ? sourceOf(id) : nullptr;
    auto streak =
        streakOfSolves(f < feeds.names.size() ? feeds.days[f] : noSolves, store.prefsOf(id), id,
                       days == arrivals.end() ? noDays : days->second, source, today);
    if (streak && streak->kind != StreakKind::off) summary.streaks.push_back(std::move(*streak));
  }

  for (std::size_t i = 0; i < sizeTimes.size(); ++i) {
    if (sizeTimes[i].count > 0) {
      sizes.push_back({feeds.sizes[i].first, feeds.sizes[i].second, sizeTimes[i]});
    }
  }
  // The most timed first; sizes as many times in the order of their widths and heights.
  std::sort(sizes.begin(), sizes.end(), [](const SizeTimes& a, const SizeTimes& b) {
    if (a.times.count != b.times.count) return a.times.count > b.times.count;
    return std::pair(a.width, a.height) < std::pair(b.width, b.height);
  });
  if (sizes.size() > shownSizes) sizes.resize(shownSizes);
  for (const SizeTimes& size : sizes) {
    std::string text = std::to_string(size.width) + "\u00d7" + std::to_string(size.height);
    summary.sizeTimes.emplace_back(std::move(text), *size.times.stat());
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
