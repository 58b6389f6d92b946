#include "stats/log/solve.hpp"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"

namespace quillet {

namespace chr = std::chrono;

namespace streaks {

std::optional<Day> parseDay(std::string_view text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  auto year = number(0, 4);
  auto month = number(5, 2);
  auto day = number(8, 2);
  if (!year || !month || !day) return std::nullopt;
  // Month 0 is the December before, day 0 the last day of the month before.
  chr::year_month first = chr::year(*year) / chr::January + chr::months(*month - 1);
  Day carried(chr::sys_days(first / 1) + chr::days(*day - 1));
  // A carry past year 9999 (or before year 0) gives a day that could not be written
  // back in four digits: no day.
  if (carried.year() < chr::year(0) || carried.year() > chr::year(9999)) return std::nullopt;
  return carried;
}

std::optional<Day> parseDay(const JsonValue& value) {
  if (!value.isString()) return std::nullopt;
  return parseDay(value.str());
}

Day addDays(Day day, long count) {
  return Day(chr::sys_days(day) + chr::days(count));
}

long daysBetween(Day from, Day to) {
  return static_cast<long>((chr::sys_days(to) - chr::sys_days(from)).count());
}

int weekdayOf(Day day) {
  return static_cast<int>(chr::weekday(chr::sys_days(day)).iso_encoding());
}

Day weekStart(Day day) {
  return addDays(day, -(weekdayOf(day) - 1));
}

}  // namespace streaks

namespace stats {

void appendDayText(std::string& out, Day day) {
  // Written by hand: the log writes three of these per solve.
  const int year = static_cast<int>(day.year());
  if (year < 0 || year > 9999) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%04d-%02u-%02u", year,
                                     unsigned(day.month()), unsigned(day.day()));
    out.append(text, static_cast<std::size_t>(length));
    return;
  }
  const unsigned month = unsigned(day.month()), dayOfMonth = unsigned(day.day());
  const char text[10] = {static_cast<char>('0' + year / 1000),
                         static_cast<char>('0' + year / 100 % 10),
                         static_cast<char>('0' + year / 10 % 10),
                         static_cast<char>('0' + year % 10),
                         '-',
                         static_cast<char>('0' + month / 10),
                         static_cast<char>('0' + month % 10),
                         '-',
                         static_cast<char>('0' + dayOfMonth / 10),
                         static_cast<char>('0' + dayOfMonth % 10)};
  out.append(text, sizeof text);
}

std::string dayText(Day day) {
  std::string text;
  appendDayText(text, day);
  return text;
}

const Zone& localZone() {
  static const Zone zone{[](std::int64_t ms) {
                           std::int64_t seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
                           std::time_t when = static_cast<std::time_t>(seconds);
                           std::tm local{};
                           ::localtime_r(&when, &local);
                           return Day(chr::year(local.tm_year + 1900),
                                      chr::month(unsigned(local.tm_mon + 1)),
                                      chr::day(unsigned(local.tm_mday)));
                         },
                         [](Day day) {
                           std::tm local{};
                           local.tm_year = static_cast<int>(day.year()) - 1900;
                           local.tm_mon = static_cast<int>(unsigned(day.month())) - 1;
                           local.tm_mday = static_cast<int>(unsigned(day.day()));
                           local.tm_isdst = -1;
                           return static_cast<std::int64_t>(std::mktime(&local)) * 1000;
                         }};
  return zone;
}

std::int64_t nowMs() {
  return chr::duration_cast<chr::milliseconds>(chr::system_clock::now().time_since_epoch()).count();
}

}  // namespace stats

namespace {

void appendInt(std::string& out, std::int64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

std::optional<std::int64_t> nonNegativeInt(const JsonValue& value) {
  if (!value.isInt() || value.asInt() < 0) return std::nullopt;
  return value.asInt();
}

bool fitsId(std::string_view text, std::size_t maxUnits) {
  return text::utf16Length(text) <= maxUnits;
}

}  // namespace

std::string_view streakKindName(StreakKind kind) {
  switch (kind) {
    case StreakKind::daily:
      return "daily";
    case StreakKind::weekday:
      return "weekday";
    case StreakKind::weekly:
      return "weekly";
    case StreakKind::off:
      return "off";
  }
  return "off";
}

std::optional<StreakKind> parseStreakKind(std::string_view name) {
  for (StreakKind kind :
       {StreakKind::daily, StreakKind::weekday, StreakKind::weekly, StreakKind::off}) {
    if (streakKindName(kind) == name) return kind;
  }
  return std::nullopt;
}

std::string Solve::id() const {
  std::string out = key;
  out += '_';
  if (at) {
    appendInt(out, *at);
  } else {
    stats::appendDayText(out, day);
  }
  return out;
}

std::optional<Solve> Solve::fromJson(const JsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  JsonValue k = value["k"];
  if (!k.isString() || k.str().empty() || !fitsId(k.str(), 64)) return std::nullopt;
  auto day = streaks::parseDay(value["day"]);
  if (!day) return std::nullopt;
  Solve solve;
  solve.key = std::string(k.str());
  solve.day = *day;
  if (JsonValue f = value["f"]; f.isArray()) {
    for (std::size_t i = 0, n = f.size(); i < n; ++i) {
      JsonValue feed = f.at(i);
      if (feed.isString() && fitsId(feed.str(), 64)) solve.feeds.emplace_back(feed.str());
    }
  }
  solve.date = streaks::parseDay(value["d"]);
  solve.added = streaks::parseDay(value["a"]);
  solve.at = nonNegativeInt(value["at"]);
  solve.seconds = nonNegativeInt(value["s"]);
  if (JsonValue c = value["c"]; c.isBool()) solve.clean = c.isTrue();
  solve.width = nonNegativeInt(value["w"]);
  solve.height = nonNegativeInt(value["h"]);
  solve.party = value["p"].isTrue();
  solve.backfilled = value["b"].isTrue();
  return solve;
}

void Solve::appendJson(std::string& out) const {
  out += "{\"k\":";
  stats::appendJsonString(out, key);
  out += ",\"day\":\"";
  stats::appendDayText(out, day);
  out += '"';
  if (!feeds.empty()) {
    out += ",\"f\":[";
    for (std::size_t i = 0; i < feeds.size(); ++i) {
      if (i) out += ',';
      stats::appendJsonString(out, feeds[i]);
    }
    out += ']';
  }
  auto dayField = [&](const char* name, const std::optional<Day>& value) {
    if (!value) return;
    out += name;
    out += '"';
    stats::appendDayText(out, *value);
    out += '"';
  };
  auto intField = [&](const char* name, const std::optional<std::int64_t>& value) {
    if (!value) return;
    out += name;
    appendInt(out, *value);
  };
  dayField(",\"d\":", date);
  dayField(",\"a\":", added);
  intField(",\"at\":", at);
  intField(",\"s\":", seconds);
  if (clean) out += *clean ? ",\"c\":true" : ",\"c\":false";
  intField(",\"w\":", width);
  intField(",\"h\":", height);
  if (party) out += ",\"p\":true";
  if (backfilled) out += ",\"b\":true";
  out += '}';
}

Json Solve::toJson() const {
  Json json = Json::object();
  json["k"] = key;
  json["day"] = stats::dayText(day);
  if (!feeds.empty()) json["f"] = feeds;
  if (date) json["d"] = stats::dayText(*date);
  if (added) json["a"] = stats::dayText(*added);
  if (at) json["at"] = *at;
  if (seconds) json["s"] = *seconds;
  if (clean) json["c"] = *clean;
  if (width) json["w"] = *width;
  if (height) json["h"] = *height;
  if (party) json["p"] = true;
  if (backfilled) json["b"] = true;
  return json;
}

std::optional<StreakOverride> StreakPrefs::override() const {
  if (!n || !from) return std::nullopt;
  return StreakOverride{*n, *from};
}

StreakPrefs StreakPrefs::fromValue(const JsonValue& value, std::int64_t t) {
  StreakPrefs prefs;
  prefs.t = t;
  if (!value.isObject()) return prefs;
  if (JsonValue kind = value["kind"]; kind.isString()) prefs.kind = parseStreakKind(kind.str());
  if (JsonValue n = value["n"]; n.isInt() && n.asInt() >= 0 && n.asInt() <= 100000) {
    prefs.n = n.asInt();
  }
  prefs.from = streaks::parseDay(value["from"]);
  return prefs;
}

Json StreakPrefs::valueJson() const {
  Json json = Json::object();
  if (kind) json["kind"] = std::string(streakKindName(*kind));
  if (n) json["n"] = *n;
  if (from) json["from"] = stats::dayText(*from);
  return json;
}

void StreakPrefs::appendValueJson(std::string& out) const {
  out += '{';
  bool first = true;
  auto comma = [&] {
    if (!first) out += ',';
    first = false;
  };
  if (kind) {
    comma();
    out += "\"kind\":\"";
    out += streakKindName(*kind);
    out += '"';
  }
  if (n) {
    comma();
    out += "\"n\":";
    appendInt(out, *n);
  }
  if (from) {
    comma();
    out += "\"from\":\"";
    stats::appendDayText(out, *from);
    out += '"';
  }
  out += '}';
}

}  // namespace quillet
