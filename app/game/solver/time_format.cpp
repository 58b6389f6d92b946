/*
 * Splits a count of seconds into hours, minutes and seconds and joins them as clock text.
 */
#include "game/solver/time_format.hpp"

#include <algorithm>
#include <charconv>

namespace quillet {

namespace {
void appendNumber(std::string& out, long long n, bool twoDigits) {
  if (twoDigits && n < 10) out += '0';
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, result.ptr);
}
}  // namespace

std::string formatTime(long long seconds) {
  // A negative count shows as "0:00".
  seconds = std::max(0LL, seconds);
  const long long h = seconds / 3600;
  const long long m = seconds % 3600 / 60;
  const long long s = seconds % 60;
  std::string out;
  if (h > 0) {
    appendNumber(out, h, false);
    out += ':';
  }
  // Minutes are padded only behind an hour: 65 gives "1:05", 3661 gives "1:01:01".
  appendNumber(out, m, h > 0);
  out += ':';
  appendNumber(out, s, true);
  return out;
}

}  // namespace quillet
