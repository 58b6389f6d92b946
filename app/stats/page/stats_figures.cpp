/*
 * Turns stored solves, streaks and feeds into the texts and numbers that are shown. statNumber and
 * percentText read the current language at each call, so a text follows a language change once it
 * is made again. statsArrivals and SourceLookup prepare what a streak needs besides the store,
 * namely the arrival days and the feed's entry, and liveStreakOf joins them for a badge.
 * SourceLookup hands out pointers into its own list, so it has to outlive their use.
 */
#include "stats/page/stats_figures.hpp"

#include <unicode/numfmt.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_set>

#include "game/dialogs/puzzle_facts.hpp"
#include "home/state/home_state.hpp"
#include "l10n/l10n.hpp"
#include "platform/text.hpp"
#include "settings/settings.hpp"
#include "shell/dates.hpp"
#include "sources/catalog/catalog.hpp"
#include "sources/state/feed_index.hpp"
#include "sources/state/state.hpp"
#include "stats/log/stats_store.hpp"

namespace quillet::stats_page {

namespace {

// The current language's decimal format, made again only when the language changes.
struct NumberFormat {
  std::string locale;
  std::unique_ptr<icu::NumberFormat> format;
};

icu::NumberFormat* decimalFormat() {
  // One format per thread, so threads do not share an ICU object. The cache keeps ownership of the
  // returned pointer and replaces the format when the language changes, so callers must not hold
  // on to it.
  thread_local NumberFormat cached;
  const std::string locale = L10n::currentLocale().toString();
  // After a failed creation the format is null, so the next call tries again even for the same
  // language.
  if (!cached.format || cached.locale != locale) {
    UErrorCode status = U_ZERO_ERROR;
    cached.format.reset(icu::NumberFormat::createInstance(icu::Locale(locale.c_str()), status));
    // ICU reports failure through `status`. Callers then get null and must have a fallback, as
    // statNumber does.
    if (U_FAILURE(status)) cached.format.reset();
    if (cached.format) {
      cached.format->setGroupingUsed(true);
      cached.format->setMaximumFractionDigits(0);
    }
    cached.locale = locale;
  }
  return cached.format.get();
}

// The result is a view into the argument and lives only as long as that text. With one space on
// each side of 12, the first kept index is 1 and the last is 2, which gives a length of 2.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\n\r\f\v");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string statNumber(std::int64_t value) {
  icu::NumberFormat* format = decimalFormat();
  if (!format) return std::to_string(value);
  icu::UnicodeString out;
  format->format(static_cast<int64_t>(value), out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

std::string streakLength(const AppLocalizations& m, StreakKind kind, std::int64_t count) {
  // The messages take an int, so the count is limited first instead of wrapping: 3000000000
  // becomes 2147483647.
  const int n = static_cast<int>(std::clamp<std::int64_t>(count, INT32_MIN, INT32_MAX));
  switch (kind) {
    case StreakKind::weekly:
      return m.statsStreakWeeks(n);
    case StreakKind::weekday:
      return m.statsStreakInARow(n);
    case StreakKind::daily:
    case StreakKind::off:
      break;
  }
  return m.statsStreakDays(n);
}

std::optional<main::LibraryView> libraryView() {
  const main::LibraryProvider& provider = main::libraryProvider();
  if (!provider) return std::nullopt;
  return provider();
}

StatsSummary::ArrivalDays statsArrivals(const main::LibraryView* view, const stats::Zone& zone) {
  StatsSummary::ArrivalDays arrivals;
  if (!view || !view->sources) return arrivals;
  const FeedIndex index(*view->sources, view->libraryPath);
  // The feed state is read once for the whole library.
  const std::vector<std::vector<std::string>> feeds = index.feedsOfEach(view->entries);
  // feeds[i] holds the feeds of entries[i]; the second bound ends the loop if that list is
  // shorter.
  for (std::size_t i = 0; i < view->entries.size() && i < feeds.size(); ++i) {
    const Entry& entry = view->entries[i];
    if (!entry.modified) continue;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(entry.modified->time_since_epoch())
            .count();
    const Day day = zone.dayOf(ms);
    for (const std::string& id : feeds[i]) {
      // These two ids get no arrival days, so liveStreakOf works with an empty list for them.
      if (id == ownFeedId || id == goneFeedId) continue;
      arrivals[id].push_back(day);
    }
  }
  return arrivals;
}

std::optional<PuzzleSource> statsSourceOf(std::string_view id) {
  for (PuzzleSource& source : SourcesState::live()->all()) {
    if (source.id == id) return std::move(source);
  }
  return std::nullopt;
}

// Takes the list once; the pointers that operator() returns point into all_ and end with the
// lookup.
SourceLookup::SourceLookup(const SourcesState& sources) : all_(sources.all()) {}

const PuzzleSource* SourceLookup::operator()(std::string_view id) const {
  for (const PuzzleSource& source : all_) {
    if (source.id == id) return &source;
  }
  return nullptr;
}

std::string SourceLookup::nameOf(std::string_view id) const {
  if (id == ownFeedId) return FeedIndex::ownFeedName();
  if (id == goneFeedId) return FeedIndex::goneFeedName();
  if (const PuzzleSource* source = (*this)(id)) return source->name;
  return L10n::current().feedsUnknownFeedName();
}

StatsSummary::SourceOf SourceLookup::function() const {
  // The function keeps `this` and no list of its own, so the lookup must stay alive and in place
  // while the function is in use.
  return [this](std::string_view id) { return (*this)(id); };
}

std::optional<StreamStreak> liveStreakOf(const Settings& settings, const StatsStore& store,
                                         std::string_view feed,
                                         const StatsSummary::ArrivalDays& arrivals,
                                         const PuzzleSource* source, Day today) {
  if (!settings.statShown("streaks")) return std::nullopt;
  // A lasting empty list lets the conditional below choose between two existing vectors, so the
  // choice itself copies no days.
  static const std::vector<Day> none;
  const auto days = arrivals.find(std::string(feed));
  std::optional<StreamStreak> streak = StatsSummary::streakOf(
      store, feed, days == arrivals.end() ? none : days->second, source, today);
  if (!streak || streak->kind == StreakKind::off || streak->result.current == 0) {
    return std::nullopt;
  }
  return streak;
}

std::optional<StreamStreak> liveStreakOf(const Settings& settings, std::string_view feed,
                                         const main::LibraryView* view) {
  // Tested before the catalogue and the library are read, which hidden streaks would waste. The
  // other overload tests it again for callers that use it directly.
  if (!settings.statShown("streaks")) return std::nullopt;
  const std::optional<PuzzleSource> source = statsSourceOf(feed);
  return liveStreakOf(settings, StatsStore::live(), feed, statsArrivals(view),
                      source ? &*source : nullptr, today());
}

std::vector<std::string> feedList(const StatsStore& store,
                                  const std::function<std::string(std::string_view)>& nameOf) {
  std::vector<std::string> ids = store.feedIndex().names;
  std::unordered_set<std::string> seen(ids.begin(), ids.end());
  for (const auto& [id, prefs] : store.streaks()) {
    // insert reports whether the id was new, so a feed with both solves and preferences is listed
    // once.
    if (seen.insert(id).second) ids.push_back(id);
  }
  std::vector<std::pair<std::u16string, std::string>> named;
  named.reserve(ids.size());
  // std::move is only a cast here: the id is moved inside emplace_back, after nameOf has read it.
  // The names are UTF-16 because such strings compare by code unit, which puts U+1F600 (first unit
  // D83D) before U+FF01, unlike a comparison of UTF-8 bytes.
  for (std::string& id : ids) named.emplace_back(text::toUtf16(nameOf(id)), std::move(id));
  std::stable_sort(named.begin(), named.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(named.size());
  for (auto& [name, id] : named) out.push_back(std::move(id));
  return out;
}

std::string kindName(const AppLocalizations& m, StreakKind kind) {
  switch (kind) {
    case StreakKind::daily:
      return m.statsKindDaily();
    case StreakKind::weekday:
      return m.statsKindWeekday();
    case StreakKind::weekly:
      return m.statsKindWeekly();
    case StreakKind::off:
      break;
  }
  return m.statsKindOff();
}

StreakKind shownKind(const StreakPrefs& prefs, const std::optional<StreamStreak>& streak) {
  if (prefs.kind) return *prefs.kind;
  if (streak) return streak->kind;
  return StreakKind::daily;
}

std::optional<std::int64_t> parseStreakCount(std::string_view text) {
  const std::string_view digits = trimmed(text);
  if (digits.empty()) return std::nullopt;
  // from_chars would accept a leading minus, so signs are refused here, along with inner spaces
  // and digits outside ASCII. Leading zeros pass: 007 gives 7.
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A number too large for 64 bits sets the error and is refused, like the values over the limit
  // below.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value < 0 || value > 100000) return std::nullopt;
  return value;
}

std::pair<int, int> cleanPercents(std::int64_t clean, std::int64_t helped) {
  const std::int64_t all = clean + helped;
  if (all <= 0) return {0, 0};
  const double share = static_cast<double>(clean) / static_cast<double>(all);
  // std::round takes halves away from zero: 1 clean and 7 helped give 12.5 and 87.5, shown as 13
  // and 88.
  return {static_cast<int>(std::round(share * 100)),
          static_cast<int>(std::round((1 - share) * 100))};
}

std::string percentText(int percent) {
  // The qualified name reaches the outer namespace's function that takes a locale; without it the
  // lookup would stop at this one.
  return quillet::percentText(percent, L10n::currentLocale().toString());
}

std::vector<std::pair<std::string, std::int64_t>> topFeeds(
    const std::map<std::string, std::int64_t>& counts, std::size_t limit) {
  std::vector<std::pair<std::string, std::int64_t>> top(counts.begin(), counts.end());
  // The map gives them in id order; the sort keeps that order among equal counts.
  std::stable_sort(top.begin(), top.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  // Ties at the cut go by id: for a 3, b 5 and c 3 with a limit of 2 the result is b, a.
  if (top.size() > limit) top.resize(limit);
  return top;
}

std::string weekdayName(int weekday) {
  // 1 January 2024 was a Monday.
  const Day monday{std::chrono::year(2024), std::chrono::January, std::chrono::day(1)};
  // Weekday 1 adds no day and 7 adds six, giving Sunday 7 January. Numbers outside the range go to
  // the nearest end, so 0 reads as Monday and 9 as Sunday.
  return main::skeletonDate(streaks::addDays(monday, std::clamp(weekday, 1, 7) - 1), "E");
}

std::string mediumDate(Day day) {
  return main::skeletonDate(day, "yMMMd");
}

Day today() {
  return stats::localZone().dayOf(stats::nowMs());
}

}  // namespace quillet::stats_page
