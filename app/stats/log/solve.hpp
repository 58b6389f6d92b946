#pragma once

// The records of the solve log: one finished solve, a feed's streak preferences, and the
// calendar days they are kept by.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_fwd.hpp"
#include "platform/json_scan.hpp"
#include "platform/json_write.hpp"

namespace quillet {

class JsonValue;

// A local calendar date. Arithmetic on days is calendar arithmetic: the next day is the
// next date whatever the clock does in between.
using Day = std::chrono::year_month_day;

namespace streaks {

// The day at the start of `text`: four digits, '-', two digits, '-', two digits, then
// anything (a full timestamp reads as its date). A month or day beyond its range carries
// over (month 2, day 30 of a leap year is 1 March). Nothing for any other text, and
// nothing when the carry leaves the years 0000 to 9999.
std::optional<Day> parseDay(std::string_view text);
std::optional<Day> parseDay(const JsonValue& value);

Day addDays(Day day, long count);
// Days from `from` to `to` (negative when `to` is earlier).
long daysBetween(Day from, Day to);
// 1 (Monday) to 7 (Sunday).
int weekdayOf(Day day);
// The Monday of the day's week.
Day weekStart(Day day);

}  // namespace streaks

namespace stats {

// "2026-03-05": the day as the solve log writes it, the year in four digits (so that any
// day `parseDay` reads is written back in a form it reads again).
std::string dayText(Day day);
// The same appended to `out`.
void appendDayText(std::string& out, Day day);

// Turns moments (milliseconds since 1970-01-01 UTC) into local days and back. The time
// zone plays no other part in the statistics.
struct Zone {
  std::function<Day(std::int64_t)> dayOf;
  // The moment of the day's local midnight (the first moment of the day where a clock
  // change skips midnight).
  std::function<std::int64_t(Day)> midnightOf;
};

// The process's time zone (TZ), read at each call.
const Zone& localZone();

// Milliseconds since the epoch, now.
std::int64_t nowMs();

}  // namespace stats

// When a feed's streak counts: every slot, per weekday, per week, or not at all.
enum class StreakKind { daily, weekday, weekly, off };

std::string_view streakKindName(StreakKind kind);
// The kind of that name, or nothing (nothing means the kind follows the feed's calendar).
std::optional<StreakKind> parseStreakKind(std::string_view name);

// One finished solve. The JSON keys are given beside the fields.
struct Solve {
  std::string key;                      // k: puzzle key, 1 to 64 characters
  Day day;                              // day: local day of the solve
  std::vector<std::string> feeds;       // f: feed ids, each at most 64 characters
  std::optional<Day> date;              // d: the puzzle's own date
  std::optional<Day> added;             // a: the day its file arrived in the library
  std::optional<std::int64_t> at;       // at: moment of the solve (ms since the epoch)
  std::optional<std::int64_t> seconds;  // s: solving time; none without answers or backfilled
  std::optional<bool> clean;            // c: solved without help
  std::optional<std::int64_t> width;    // w
  std::optional<std::int64_t> height;   // h
  bool party = false;                   // p
  bool backfilled = false;              // b

  // "<key>_<at>", or "<key>_<YYYY-MM-DD>" without a moment. The log holds one solve per id.
  std::string id() const;

  // Nothing unless `value` is an object with a valid `k` and `day`; other fields of the
  // wrong type or out of range read as unset.
  static std::optional<Solve> fromJson(const JsonValue& value);
  // The same taken from a pull reader at the solve's value.
  static std::optional<Solve> fromJson(JsonPull& value);
  // The same read into `solve`, a fresh one (so that a log reads each solve where it
  // keeps it); false when it is no valid solve, `solve` then holding what was read.
  static bool read(JsonPull& value, Solve& solve);
  Json toJson() const;
  // The same object as text, appended to `out`.
  void appendJson(std::string& out) const;
  void writeJson(json_write::Writer& out) const;

  bool operator==(const Solve&) const = default;
};

// The streak stood at `n` on the day `from`.
struct StreakOverride {
  std::int64_t n = 0;
  Day from;
  bool operator==(const StreakOverride&) const = default;
};

// A feed's streak preferences; all unset is "automatic".
struct StreakPrefs {
  std::optional<StreakKind> kind;
  std::optional<std::int64_t> n;  // 0..100000 when read
  std::optional<Day> from;
  std::int64_t t = 0;  // ms since the epoch of the last change; 0 = never changed

  std::optional<StreakOverride> override() const;

  // Only `t` when `value` is no object; otherwise each field read on its own.
  static StreakPrefs fromValue(const JsonValue& value, std::int64_t t);
  static StreakPrefs fromValue(JsonPull& value, std::int64_t t);
  Json valueJson() const;
  void appendValueJson(std::string& out) const;

  bool operator==(const StreakPrefs&) const = default;
};

namespace stats {

// Appends `text` as a JSON string (malformed UTF-8 replaced).
using json_write::appendJsonString;

}  // namespace stats

}  // namespace quillet
