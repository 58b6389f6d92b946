#pragma once

// The texts of the account page that are worked out rather than looked up: day numbers
// and clock times in the current language, the recovery key as the key dialog lays it
// out, and the check of the key's end that the user types.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

class RecoveryKey;

// A day number (whole days since 1970-01-01 UTC) as that UTC date: month and day when its
// year is `currentYear`, else with the year too.
std::string dayLabel(std::int64_t day, int currentYear);
// The same against the local clock's current year.
std::string dayLabel(std::int64_t day);
// Hour and minute of a moment (milliseconds since the epoch) in the local time zone, with
// any narrow no-break space made a plain one.
std::string clockTime(std::int64_t millis);

// The key's text with a line break in place of its fourth hyphen.
std::string keyShownText(const RecoveryKey& key);
// What the user typed as the key's end: upper case, no white space or hyphens, O read as 0
// and I and L as 1.
std::string normalizedKeyEnd(std::string_view typed);
// Whether the typed text is the key's last group.
bool keyEndMatches(std::string_view typed, const RecoveryKey& key);

}  // namespace quillet
