/*
 * Formats days, times and recovery keys for display, and compares a typed key end with the real
 * one. The functions hold no state; normalizedKeyEnd() has to produce the characters
 * RecoveryKey::text() writes.
 */
#include "account/page/account_labels.hpp"

#include <chrono>
#include <ctime>

#include "account/keys/recovery_key.hpp"
#include "shell/dates.hpp"

namespace quillet {

std::string dayLabel(std::int64_t day, int currentYear) {
  // Days count from 1 January 1970: 20000 is 4 October 2024, formatted without its year when
  // currentYear is 2024.
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
  return main::skeletonDate(date, static_cast<int>(date.year()) == currentYear ? "MMMd" : "yMMMd");
}

std::string dayLabel(std::int64_t day) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return dayLabel(day, local.tm_year + 1900);
}

std::string clockTime(std::int64_t millis) {
  std::string text = main::skeletonTime(millis, "jm");
  const std::string narrow = "\u202F";
  for (auto at = text.find(narrow); at != std::string::npos; at = text.find(narrow, at)) {
    text.replace(at, narrow.size(), " ");
  }
  return text;
}

std::string keyShownText(const RecoveryKey& key) {
  std::string text = key.text();
  std::size_t at = std::string::npos;
  for (int hyphens = 0, i = 0; i < static_cast<int>(text.size()); ++i) {
    // The hyphens stand at 3, 8, 13 and 18; breaking at the fourth leaves lines of 18 and 17
    // characters.
    if (text[i] == '-' && ++hyphens == 4) {
      at = static_cast<std::size_t>(i);
      break;
    }
  }
  if (at != std::string::npos) text[at] = '\n';
  return text;
}

std::string normalizedKeyEnd(std::string_view typed) {
  std::string out;
  for (char c : typed) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '-') {
      continue;
    }
    // Upper case comes first so that o, i and l are mapped too: "-oc " becomes "0C".
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == 'O') c = '0';
    if (c == 'I' || c == 'L') c = '1';
    out += c;
  }
  return out;
}

bool keyEndMatches(std::string_view typed, const RecoveryKey& key) {
  return normalizedKeyEnd(typed) == key.lastGroup();
}

}  // namespace quillet
