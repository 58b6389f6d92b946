// Dated feeds: the link of a day, the puzzle number of a day and the days a feed offers;
// the clock of the feed engine.

#include <algorithm>
#include <ctime>
#include <set>

#include "game/model/local_time.hpp"
#include "shell/dates.hpp"
#include "sources/engine/fetcher.hpp"

namespace quillet {

using namespace std::chrono;

namespace {

// Default wait of the clock below. The calling task is suspended for the duration, so other work
// on the main loop goes on meanwhile.
Task<void> waitOnLoop(seconds duration) {
  co_await delay(duration_cast<milliseconds>(duration));
}

// Monday is 1 and Sunday is 7, the numbering in which publishesOn looks a day up in `feed.days`.
int isoWeekday(Day day) {
  return static_cast<int>(weekday(sys_days(day)).iso_encoding());
}

// Counts in whole days through sys_days, so months and years carry: 2024-02-28 plus 2 is
// 2024-03-01. A negative `n` goes back.
Day plusDays(Day day, long long n) {
  return Day(sys_days(day) + days(n));
}

// One pass from left to right into a new string. An inserted value is not searched again, and
// `token` must not be empty, or the loop would never advance.
void replaceAll(std::string& text, std::string_view token, std::string_view value) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, from)) {
    out.append(text, from, at - from);
    out.append(value);
    from = at + token.size();
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

std::string padded(unsigned value) {
  std::string out = std::to_string(value);
  if (out.size() < 2) out.insert(0, 1, '0');
  return out;
}

}  // namespace

// The clock is built on the first call and handed out by reference, so a changed field holds for
// every later call.
FetchClock& fetchClock() {
  static FetchClock clock{[] { return system_clock::now(); }, waitOnLoop, {}};
  return clock;
}

StateTime fetchNow() {
  return fetchClock().now();
}

Day localDay(StateTime time) {
  const std::time_t t = system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&t, &local);
  return Day{year(local.tm_year + 1900), month(static_cast<unsigned>(local.tm_mon + 1)),
             day(static_cast<unsigned>(local.tm_mday))};
}

// mktime reads the fields as local time, with the hours left at zero. The -1 for tm_isdst lets it
// work out whether summer time applies on that day.
std::optional<StateTime> dayStart(Day day) {
  std::tm local{};
  local.tm_year = static_cast<int>(day.year()) - 1900;
  local.tm_mon = static_cast<int>(static_cast<unsigned>(day.month())) - 1;
  local.tm_mday = static_cast<int>(static_cast<unsigned>(day.day()));
  local.tm_isdst = -1;
  return local_time::fromSeconds(std::mktime(&local));
}

StateTime localMidnight(Day day) {
  if (auto start = dayStart(day)) return *start;
  return day.year() < year(1970) ? StateTime::min() : StateTime::max();
}

// Compares calendar dates, not moments: a time later today is not in the future.
bool isFuture(Day day, std::optional<StateTime> now) {
  return sys_days(day) > sys_days(localDay(now.value_or(fetchNow())));
}

bool isFuture(StateTime day, std::optional<StateTime> now) {
  return isFuture(localDay(day), now);
}

bool publishesOn(const PuzzleSource& feed, Day day) {
  return feed.days.empty() ||
         std::find(feed.days.begin(), feed.days.end(), isoWeekday(day)) != feed.days.end();
}

// Counts the publishing days between the base day and `day`: full weeks by multiplication, the
// rest one by one. With number 100 on Monday 2024-01-01 and days 1, 3, 5, Wednesday 2024-01-10 has
// a span of 9: one week gives 3, then Tuesday adds none and Wednesday one, so 104.
std::int64_t puzzleNumber(const PuzzleSource& feed, Day day) {
  const Day base = feed.base_date.value_or(day);
  const std::int64_t number = feed.base_number.value_or(0);
  const bool before = sys_days(day) < sys_days(base);
  const Day from = before ? day : base;
  const Day to = before ? base : day;
  const long long span = (sys_days(to) - sys_days(from)).count();
  // A weekday listed twice must count once, or the full weeks would come out too large.
  const std::set<int> distinct(feed.days.begin(), feed.days.end());
  const long long perWeek = feed.days.empty() ? 7 : static_cast<long long>(distinct.size());
  long long count = (span / 7) * perWeek;
  for (long long k = span - span % 7 + 1; k <= span; ++k) {
    if (publishesOn(feed, plusDays(from, k))) ++count;
  }
  // The count leaves out the earlier day and takes in the later one in both directions. With base
  // Wednesday as 100, the Monday before it is 99.
  return number + (before ? -count : count);
}

std::string datedLink(const PuzzleSource& feed, Day day) {
  if (feed.daily) {
    const std::size_t hash = feed.url.find('#');
    return feed.url.substr(0, hash) + "#" + main::isoDate(day);
  }
  std::string link = feed.url;
  // Without both base values "{n}" stays in the link as it is.
  if (feed.base_number && feed.base_date) {
    replaceAll(link, "{n}", std::to_string(puzzleNumber(feed, day)));
  }
  const int y = static_cast<int>(day.year());
  replaceAll(link, "{yyyy}", std::to_string(y));
  replaceAll(link, "{yy}", padded(static_cast<unsigned>(((y % 100) + 100) % 100)));
  // The braces belong to the token, so "{m}" cannot match inside "{mm}" and the order of these
  // calls does not matter.
  replaceAll(link, "{mm}", padded(static_cast<unsigned>(day.month())));
  replaceAll(link, "{m}", std::to_string(static_cast<unsigned>(day.month())));
  replaceAll(link, "{dd}", padded(static_cast<unsigned>(day.day())));
  replaceAll(link, "{d}", std::to_string(static_cast<unsigned>(day.day())));
  return link;
}

Day datedLastDay(const PuzzleSource& feed, StateTime now) {
  const Day last = plusDays(localDay(now), -feed.delay_days);
  if (feed.until && sys_days(*feed.until) < sys_days(last)) return *feed.until;
  return last;
}

Day datedFirstDay(const PuzzleSource& feed, StateTime now) {
  const Day today = localDay(now);
  // Without a `since` the feed reaches back to the first of this month 30 years ago.
  const Day first = feed.since.value_or(Day{today.year() - years(30), today.month(), day(1)});
  if (feed.archive_days) {
    // The archive window is counted back from the last offered day, not from today, and can only
    // move the first day later.
    const Day cut = plusDays(datedLastDay(feed, now), -*feed.archive_days);
    if (sys_days(cut) > sys_days(first)) return cut;
  }
  return first;
}

bool datedOffers(const PuzzleSource& feed, const SourceState& state, Day day, StateTime now) {
  // Tested apart from the last day, which a negative `delay_days` would put after today.
  if (isFuture(day, now)) return false;
  if (sys_days(day) > sys_days(datedLastDay(feed, now))) return false;
  if (sys_days(day) < sys_days(datedFirstDay(feed, now))) return false;
  if (!publishesOn(feed, day)) return false;
  return !state.missing.contains(main::isoDate(day));
}

}  // namespace quillet
