#include "game/model/local_time.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ratio>
#include <utility>

namespace quillet::local_time {

namespace {

// `value` in decimal at `out`, with zeros before it up to `width` characters.
char* putPadded(char* out, long long value, int width) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  for (int pad = width - static_cast<int>(end - buffer); pad > 0; --pad) *out++ = '0';
  std::memcpy(out, buffer, static_cast<std::size_t>(end - buffer));
  return out + (end - buffer);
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

namespace {

// A moment in whole seconds and the microseconds past it (0 to 999,999).
std::pair<long long, long long> split(TimePoint time) {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
  long long seconds = micros / 1'000'000;
  long long fraction = micros % 1'000'000;
  if (fraction < 0) {
    fraction += 1'000'000;
    --seconds;
  }
  return {seconds, fraction};
}

// The text of appendIsoText for the local fields `local` and `fraction` microseconds, at
// `out`; returns its end.
char* putIsoText(char* out, const std::tm& local, long long fraction) {
  const long long year = local.tm_year + 1900LL;
  if (year < 0 || year > 9999) {
    out = putPadded(out, year, 4);
  } else {
    putTwo(out, static_cast<int>(year / 100));
    putTwo(out + 2, static_cast<int>(year % 100));
    out += 4;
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
  const std::size_t size = showMicros ? sizeof text - 1 : sizeof text - 4;
  std::memcpy(out, text, size);
  return out + size;
}

}  // namespace

void appendIsoText(std::string& out, TimePoint time) {
  const auto [seconds, fraction] = split(time);
  char text[IsoTexts::room];
  const char* const end =
      putIsoText(text, localFields(static_cast<std::time_t>(seconds)), fraction);
  out.append(text, static_cast<std::size_t>(end - text));
}

std::string isoText(TimePoint time) {
  std::string out;
  out.reserve(26);
  appendIsoText(out, time);
  return out;
}

namespace {

// The local fields of `seconds` at `offset` seconds from UTC: the civil date of the days
// since 1970-01-01 (a proleptic Gregorian calendar), and the time of day.
std::tm fieldsAt(long long seconds, long offset) {
  const long long local = seconds + offset;
  long long days = local / 86400;
  long long ofDay = local % 86400;
  if (ofDay < 0) {
    ofDay += 86400;
    --days;
  }
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long dayOfEra = z - era * 146097;
  const long long yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long shifted = (5 * dayOfYear + 2) / 153;  // months from March
  const long long month = shifted < 10 ? shifted + 3 : shifted - 9;
  std::tm fields{};
  fields.tm_year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0) - 1900);
  fields.tm_mon = static_cast<int>(month - 1);
  fields.tm_mday = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  fields.tm_hour = static_cast<int>(ofDay / 3600);
  fields.tm_min = static_cast<int>(ofDay / 60 % 60);
  fields.tm_sec = static_cast<int>(ofDay % 60);
  return fields;
}

// The zone file the C library reads for the zone in force: TZ's file (an empty TZ naming
// "Universal", a leading colon passed over, a relative name under TZDIR or the system's
// zone folder), else /etc/localtime.
std::string zoneFilePath() {
  const char* tz = std::getenv("TZ");
  if (tz == nullptr) return "/etc/localtime";
  if (*tz == ':') ++tz;
  if (*tz == '\0') tz = "Universal";
  if (*tz == '/') return tz;
  const char* dir = std::getenv("TZDIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo") + "/" + tz;
}

std::optional<std::string> readSmallFile(const std::string& path) {
  constexpr std::size_t cap = 1u << 20;  // zone files are a few kilobytes
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string text(cap + 1, '\0');
  const std::size_t read = std::fread(text.data(), 1, text.size(), file);
  std::fclose(file);
  if (read > cap) return std::nullopt;
  text.resize(read);
  return text;
}

// Whether a zone file's closing rule (a POSIX TZ text) keeps one offset: a name and an
// offset with nothing after them.
bool fixedRule(std::string_view rule) {
  std::size_t at = 0;
  if (at < rule.size() && rule[at] == '<') {
    at = rule.find('>');
    if (at == std::string_view::npos) return false;
    ++at;
  } else {
    while (at < rule.size() &&
           ((rule[at] >= 'A' && rule[at] <= 'Z') || (rule[at] >= 'a' && rule[at] <= 'z'))) {
      ++at;
    }
    if (at < 3) return false;
  }
  const std::size_t offsetStart = at;
  if (at < rule.size() && (rule[at] == '+' || rule[at] == '-')) ++at;
  while (at < rule.size() && ((rule[at] >= '0' && rule[at] <= '9') || rule[at] == ':')) ++at;
  return at > offsetStart && at == rule.size();
}

struct ZoneChanges {
  std::vector<long long> moments;
  bool lastStretchFixed = false;
};

// The moments of change of a zone file (the 64-bit part of a TZif file of version 2 or
// later), and whether its last stretch keeps one offset; nothing for anything else, and
// for a zone with leap seconds (whose local times are not the time of day at an offset).
std::optional<ZoneChanges> readZoneChanges(std::string_view data) {
  const auto u32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k)
      value = value << 8 | static_cast<unsigned char>(data[at + k]);
    return value;
  };
  constexpr std::size_t header = 44;
  struct Counts {
    std::uint64_t utc, standard, leaps, times, types, chars;
  };
  const auto countsAt = [&](std::size_t at) -> std::optional<Counts> {
    if (data.size() < at + header || data.substr(at, 4) != "TZif") return std::nullopt;
    return Counts{u32(at + 20), u32(at + 24), u32(at + 28),
                  u32(at + 32), u32(at + 36), u32(at + 40)};
  };
  const auto first = countsAt(0);
  if (!first || data[4] < '2') return std::nullopt;
  const std::size_t second = header + first->times * 5 + first->types * 6 + first->chars +
                             first->leaps * 8 + first->standard + first->utc;
  const auto counts = countsAt(second);
  if (!counts || counts->leaps != 0) return std::nullopt;
  const std::size_t times = second + header;
  const std::size_t footer = times + counts->times * 9 + counts->types * 6 + counts->chars +
                             counts->standard + counts->utc;
  if (footer >= data.size() || data[footer] != '\n') return std::nullopt;
  const std::size_t footerEnd = data.find('\n', footer + 1);
  if (footerEnd == std::string_view::npos) return std::nullopt;
  ZoneChanges zone;
  zone.moments.reserve(counts->times);
  for (std::size_t k = 0; k < counts->times; ++k) {
    const std::uint64_t bits = std::uint64_t{u32(times + 8 * k)} << 32 | u32(times + 8 * k + 4);
    const auto moment = static_cast<long long>(bits);
    if (!zone.moments.empty() && moment <= zone.moments.back()) return std::nullopt;
    zone.moments.push_back(moment);
  }
  // Without changes the C library keeps one offset whatever the rule says.
  zone.lastStretchFixed =
      zone.moments.empty() || fixedRule(data.substr(footer + 1, footerEnd - footer - 1));
  return zone;
}

bool sameFieldsAt(const std::tm& local, long long seconds, long offset) {
  const std::tm fields = fieldsAt(seconds, offset);
  return fields.tm_year == local.tm_year && fields.tm_mon == local.tm_mon &&
         fields.tm_mday == local.tm_mday && fields.tm_hour == local.tm_hour &&
         fields.tm_min == local.tm_min && fields.tm_sec == local.tm_sec;
}

// The C library's offset at `seconds`, when it gives one.
std::optional<long> offsetOf(long long seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return std::nullopt;
  return local.tm_gmtoff;
}

}  // namespace

IsoTexts::IsoTexts() {
  // The C library reads the zone file again now, as it is read here.
  refreshZone();
  const auto data = readSmallFile(zoneFilePath());
  if (!data) return;
  auto zone = readZoneChanges(*data);
  if (!zone) return;
  changes_ = std::move(zone->moments);
  lastStretchFixed_ = zone->lastStretchFixed;
  known_ = true;
}

std::optional<long> IsoTexts::offsetAt(long long seconds) {
  if (seconds >= from_ && seconds < to_) return offset_;
  if (!known_) return std::nullopt;
  const auto next = std::upper_bound(changes_.begin(), changes_.end(), seconds);
  from_ = next == changes_.begin() ? LLONG_MIN : *(next - 1);
  to_ = next == changes_.end() ? LLONG_MAX : *next;
  offset_.reset();
  if (next == changes_.end() && !lastStretchFixed_) return std::nullopt;
  // The stretch's offset as the C library gives it here and at both ends of the stretch,
  // and the fields it gives here as that offset makes them; else the C library decides
  // each time in this stretch.
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return std::nullopt;
  const long offset = local.tm_gmtoff;
  if (!sameFieldsAt(local, seconds, offset)) return std::nullopt;
  if (from_ != LLONG_MIN && offsetOf(from_) != offset) return std::nullopt;
  if (to_ != LLONG_MAX && offsetOf(to_ - 1) != offset) return std::nullopt;
  offset_ = offset;
  return offset_;
}

char* IsoTexts::write(char* out, TimePoint time) {
  const auto [seconds, fraction] = split(time);
  const std::optional<long> offset = offsetAt(seconds);
  const std::tm local =
      offset ? fieldsAt(seconds, *offset) : localFields(static_cast<std::time_t>(seconds));
  return putIsoText(out, local, fraction);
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
