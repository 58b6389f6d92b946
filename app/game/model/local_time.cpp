#include "game/model/local_time.hpp"

#include <charconv>
#include <ctime>
#include <ratio>

namespace quillet::local_time {

namespace {

void appendPadded(std::string& out, long long value, int width) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  for (int pad = width - static_cast<int>(end - buffer); pad > 0; --pad) out.push_back('0');
  out.append(buffer, end);
}

void putTwo(char* at, int value) {
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
}

void putThree(char* at, int value) {
  at[0] = static_cast<char>('0' + value / 100);
  putTwo(at + 1, value % 100);
}

std::tm localFields(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

// Reads exactly `count` digits at `pos`.
std::optional<int> digits(std::string_view s, std::size_t& pos, std::size_t count) {
  if (pos + count > s.size()) return std::nullopt;
  int value = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const char c = s[pos + k];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

// timegm for fields that parseIso has checked (month 1 to 12, day 1 to 31, hour, minute
// and second in range), worked out directly: glibc's timegm searches for the moment by
// converting guesses back. A day past the end of its month runs on into the next month,
// as timegm folds it.
std::time_t utcSeconds(const std::tm& fields) {
  // Days since 1970-01-01 of the civil date (a proleptic Gregorian calendar).
  const long long month = fields.tm_mon + 1;
  const long long year = fields.tm_year + 1900LL - (month <= 2 ? 1 : 0);
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long yearOfEra = year - era * 400;
  const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + fields.tm_mday - 1;
  const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const long long days = era * 146097 + dayOfEra - 719468;
  return static_cast<std::time_t>(days * 86400 + fields.tm_hour * 3600 + fields.tm_min * 60 +
                                  fields.tm_sec);
}

bool sameFields(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The moment whose local time is `fields`, as mktime with tm_isdst -1 finds it. mktime
// reads the zone's settings again on every call (a stat of /etc/localtime each time), so
// the offset of the last conversion is tried first and checked with localtime_r; a local
// time that does not check out (one the clocks skip, or out-of-range fields that mktime
// folds over) goes to mktime. A local time that occurs twice (the hour the clocks go back)
// gives the moment of the offset last met, as mktime's own guess from its last call does.
std::time_t localToUtc(const std::tm& fields) {
  thread_local long lastOffset = 0;
  const std::time_t asUtc = utcSeconds(fields);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::time_t guess = asUtc - lastOffset;
    std::tm local{};
    if (localtime_r(&guess, &local) == nullptr) break;
    if (sameFields(local, fields)) {
      lastOffset = local.tm_gmtoff;
      return guess;
    }
    if (local.tm_gmtoff == lastOffset) break;
    lastOffset = local.tm_gmtoff;
  }
  std::tm copy = fields;
  copy.tm_isdst = -1;
  const std::time_t t = std::mktime(&copy);
  if (t != static_cast<std::time_t>(-1)) lastOffset = copy.tm_gmtoff;
  return t;
}

}  // namespace

void appendIsoText(std::string& out, TimePoint time) {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
  long long seconds = micros / 1'000'000;
  long long fraction = micros % 1'000'000;
  if (fraction < 0) {
    fraction += 1'000'000;
    --seconds;
  }
  const std::tm local = localFields(static_cast<std::time_t>(seconds));
  const long long year = local.tm_year + 1900LL;
  if (year < 0 || year > 9999) {
    appendPadded(out, year, 4);
  } else {
    char digits[4];
    putTwo(digits, static_cast<int>(year / 100));
    putTwo(digits + 2, static_cast<int>(year % 100));
    out.append(digits, sizeof digits);
  }
  // The rest put together at once: a state file writes tens of thousands.
  char text[] = "-MM-DDTHH:MM:SS.mmmuuu";
  putTwo(text + 1, local.tm_mon + 1);
  putTwo(text + 4, local.tm_mday);
  putTwo(text + 7, local.tm_hour);
  putTwo(text + 10, local.tm_min);
  putTwo(text + 13, local.tm_sec);
  putThree(text + 16, static_cast<int>(fraction / 1000));
  const bool showMicros = fraction % 1000 != 0;
  if (showMicros) putThree(text + 19, static_cast<int>(fraction % 1000));
  out.append(text, showMicros ? sizeof text - 1 : sizeof text - 4);
}

std::string isoText(TimePoint time) {
  std::string out;
  out.reserve(26);
  appendIsoText(out, time);
  return out;
}

void refreshZone() {
  ::tzset();
}

std::optional<TimePoint> parseIso(std::string_view s) {
  std::size_t pos = 0;
  auto year = digits(s, pos, 4);
  if (!year || pos >= s.size() || s[pos++] != '-') return std::nullopt;
  auto month = digits(s, pos, 2);
  if (!month || pos >= s.size() || s[pos++] != '-') return std::nullopt;
  auto day = digits(s, pos, 2);
  if (!day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  int hour = 0, minute = 0, second = 0;
  long micros = 0;
  std::optional<int> offsetMinutes;
  if (pos < s.size() && (s[pos] == 'T' || s[pos] == ' ')) {
    ++pos;
    auto h = digits(s, pos, 2);
    if (!h || pos >= s.size() || s[pos++] != ':') return std::nullopt;
    auto m = digits(s, pos, 2);
    if (!m) return std::nullopt;
    hour = *h;
    minute = *m;
    if (pos < s.size() && s[pos] == ':') {
      ++pos;
      auto sec = digits(s, pos, 2);
      if (!sec) return std::nullopt;
      second = *sec;
      if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
        ++pos;
        long scale = 100'000;
        const std::size_t start = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
          if (scale > 0) micros += (s[pos] - '0') * scale;
          scale /= 10;
          ++pos;
        }
        if (pos == start) return std::nullopt;
      }
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
      ++pos;
      offsetMinutes = 0;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
      const int sign = s[pos++] == '-' ? -1 : 1;
      auto oh = digits(s, pos, 2);
      if (!oh) return std::nullopt;
      int om = 0;
      if (pos < s.size() && s[pos] == ':') ++pos;
      if (pos < s.size()) {
        auto m = digits(s, pos, 2);
        if (!m) return std::nullopt;
        om = *m;
      }
      offsetMinutes = sign * (*oh * 60 + om);
    }
  }
  if (pos != s.size()) return std::nullopt;
  std::tm tm{};
  tm.tm_year = *year - 1900;
  tm.tm_mon = *month - 1;
  tm.tm_mday = *day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  std::time_t t;
  if (offsetMinutes) {
    t = utcSeconds(tm) - static_cast<std::time_t>(*offsetMinutes) * 60;
  } else {
    t = localToUtc(tm);
  }
  return fromSeconds(t, micros);
}

std::optional<TimePoint> fromSeconds(long long seconds, long long micros) {
  using Duration = TimePoint::duration;
  static_assert(std::ratio_less_equal_v<Duration::period, std::micro>);
  constexpr Duration::rep perSecond = Duration(std::chrono::seconds(1)).count();
  constexpr Duration::rep perMicro = Duration(std::chrono::microseconds(1)).count();
  // Both parts of one sign, so that a moment just inside the lower end does not overflow
  // on its way there.
  if (seconds < 0 && micros > 0) {
    ++seconds;
    micros -= 1'000'000;
  }
  Duration::rep ticks = 0;
  Duration::rep fraction = 0;
  if (__builtin_mul_overflow(seconds, perSecond, &ticks) ||
      __builtin_mul_overflow(micros, perMicro, &fraction) ||
      __builtin_add_overflow(ticks, fraction, &ticks)) {
    return std::nullopt;
  }
  return TimePoint(Duration(ticks));
}

std::optional<TimePoint> fromMilliseconds(long long millis) {
  return fromSeconds(millis / 1000, millis % 1000 * 1000);
}

bool validKey(std::string_view key) {
  if (key.empty() || key.size() > 64) return false;
  for (char c : key) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace quillet::local_time
