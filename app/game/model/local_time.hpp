#pragma once

// Date and time texts of the state files: local time in ISO 8601 extended form.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::local_time {

using TimePoint = std::chrono::system_clock::time_point;

// "2026-03-05T14:07:09.120" in local time, without a zone designator; microseconds are
// added when they are not zero ("…09.120250").
std::string isoText(TimePoint time);
// The same text, appended to `out` (for writers of long lists of times).
void appendIsoText(std::string& out, TimePoint time);

// Writes the texts of appendIsoText for a long list of times without asking the C library
// for each: the zone's offset is worked out once for each stretch between two of the
// zone's changes (read from the zone file the C library reads, and checked against its
// answers at both ends of the stretch). Times where the stretch is unknown (past the
// file's last change, when that is followed by a rule with summer time; a zone with leap
// seconds; a zone the C library reads from no file) each go through the C library as
// appendIsoText does. Made afresh for each list: it takes up the zone in force when made.
class IsoTexts {
 public:
  IsoTexts();
  // The most bytes `write` writes.
  static constexpr std::size_t room = 48;
  // Writes the text of `time` at `out` and returns its end.
  char* write(char* out, TimePoint time);

 private:
  // The offset of the stretch holding `seconds`, or nothing where the C library decides.
  std::optional<long> offsetAt(long long seconds);

  std::vector<long long> changes_;  // the moments the zone changes, in order
  bool known_ = false;              // whether changes_ is the zone's whole list
  bool lastStretchFixed_ = false;   // whether the zone keeps one offset after the last change
  // The stretch [from_, to_) last looked at, and its offset (none: the C library decides).
  long long from_ = 0;
  long long to_ = 0;
  std::optional<long> offset_;
};

// Reads "YYYY-MM-DD" with an optional time ("T" or a space, HH:MM, :SS, a fraction of
// up to six digits) and an optional zone ("Z" or ±HH[:MM]); without a zone the time is
// local. Nothing for anything else, and nothing for a moment the clock cannot hold.
std::optional<TimePoint> parseIso(std::string_view text);

// The moment `seconds` since 1970-01-01 UTC plus `micros` (under a million either way),
// or nothing where it lies outside the clock's range (about the years 1677 to 2262).
// Every reader that turns a date read from outside into a TimePoint goes through here.
std::optional<TimePoint> fromSeconds(long long seconds, long long micros = 0);
// The same for a count of milliseconds since 1970-01-01 UTC.
std::optional<TimePoint> fromMilliseconds(long long millis);

// Takes up a change of the system's time zone (TZ or /etc/localtime) made since the last
// look; readers of many times call it once before them rather than once per time.
void refreshZone();

// Whether `key` may name a state file: 1 to 64 ASCII letters, digits, "_" or "-".
bool validKey(std::string_view key);

}  // namespace quillet::local_time
