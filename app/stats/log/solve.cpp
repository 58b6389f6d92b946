#include "stats/log/solve.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"
#include "stats/json_text.hpp"

namespace quillet {

namespace chr = std::chrono;

namespace {

// A day as plain numbers, in range.
struct DayNumbers {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  bool ok = false;

  Day date() const { return Day(chr::year(year), chr::month(month), chr::day(day)); }
};

// parseDay's reading, into plain numbers: the log reads three days per solve, and a date
// made apart and copied over waits for the small stores that made it.
inline DayNumbers dayNumbers(std::string_view text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return {};
  auto number = [&](std::size_t at, std::size_t length) -> int {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const int year = number(0, 4);
  const int month = number(5, 2);
  const int day = number(8, 2);
  if (year < 0 || month < 0 || day < 0) return {};
  // A date as written needs no carry.
  if (month >= 1 && month <= 12 && day >= 1) {
    const auto m = static_cast<unsigned>(month), d = static_cast<unsigned>(day);
    if (d <= 28 || Day(chr::year(year), chr::month(m), chr::day(d)).ok()) {
      return {year, m, d, true};
    }
  }
  // Month 0 is the December before, day 0 the last day of the month before.
  chr::year_month first = chr::year(year) / chr::January + chr::months(month - 1);
  Day carried(chr::sys_days(first / 1) + chr::days(day - 1));
  // A carry past year 9999 (or before year 0) gives a day that could not be written
  // back in four digits: no day.
  if (carried.year() < chr::year(0) || carried.year() > chr::year(9999)) return {};
  return {static_cast<int>(carried.year()), unsigned(carried.month()), unsigned(carried.day()),
          true};
}

}  // namespace

namespace streaks {

std::optional<Day> parseDay(std::string_view text) {
  const DayNumbers numbers = dayNumbers(text);
  if (!numbers.ok) return std::nullopt;
  return numbers.date();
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

namespace {

// Writes the day's text at `at`, which has room for 32 bytes; returns its length. By hand:
// the log writes three of these per solve.
std::size_t putDayText(char* at, Day day) {
  const int year = static_cast<int>(day.year());
  if (year < 0 || year > 9999) {
    const int length =
        std::snprintf(at, 32, "%04d-%02u-%02u", year, unsigned(day.month()), unsigned(day.day()));
    return static_cast<std::size_t>(length);
  }
  // Two digits at a time from a table, as std::to_chars does.
  static constexpr char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  // A month or day of year_month_day holds up to 255.
  const auto two = [](char* to, unsigned value) {
    if (value < 100) {
      std::memcpy(to, pairs + 2 * value, 2);
    } else {
      // Not written for any valid date; kept as the digit arithmetic gave it.
      to[0] = static_cast<char>('0' + value / 10);
      to[1] = static_cast<char>('0' + value % 10);
    }
  };
  // Straight into place: pieces put together on the stack and then copied out as one would
  // be read back before the small stores that made them had left the store buffer, and
  // the processor waits for them at every day.
  two(at, static_cast<unsigned>(year / 100));
  two(at + 2, static_cast<unsigned>(year % 100));
  at[4] = '-';
  two(at + 5, unsigned(day.month()));
  at[7] = '-';
  two(at + 8, unsigned(day.day()));
  return 10;
}

}  // namespace

void appendDayText(std::string& out, Day day) {
  char text[32];
  out.append(text, putDayText(text, day));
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

template <typename Value>
std::optional<std::int64_t> nonNegativeInt(const Value& value) {
  if (!value.isInt() || value.asInt() < 0) return std::nullopt;
  return value.asInt();
}

template <typename Value>
std::optional<Day> dayIn(const Value& value) {
  if (!value.isString()) return std::nullopt;
  return streaks::parseDay(value.str());
}

bool fitsId(std::string_view text, std::size_t maxUnits) {
  // A text of no more bytes than that has no more UTF-16 units either.
  return text.size() <= maxUnits || text::utf16Length(text) <= maxUnits;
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

namespace {

// The members a solve is read from (absent when missing), from a document or a scan.
template <typename Value>
struct SolveFields {
  Value k, day, f, d, a, at, s, c, w, h, p, b;
};

template <typename Visit>
void forEachElement(const JsonValue& list, Visit&& visit) {
  for (std::size_t i = 0, n = list.size(); i < n; ++i) visit(list.at(i));
}

std::size_t elementCount(const JsonValue& list) {
  return list.size();
}

template <typename Value>
std::optional<Solve> solveFrom(const SolveFields<Value>& fields) {
  const Value& k = fields.k;
  if (!k.isString() || k.str().empty() || !fitsId(k.str(), 64)) return std::nullopt;
  auto day = dayIn(fields.day);
  if (!day) return std::nullopt;
  Solve solve;
  solve.key = std::string(k.str());
  solve.day = *day;
  if (fields.f.isArray()) {
    // Room for the usual one or two at once; a long list from outside grows as it keeps.
    solve.feeds.reserve(std::min<std::size_t>(elementCount(fields.f), 4));
    forEachElement(fields.f, [&](const Value& feed) {
      if (feed.isString() && fitsId(feed.str(), 64)) solve.feeds.emplace_back(feed.str());
    });
  }
  solve.date = dayIn(fields.d);
  solve.added = dayIn(fields.a);
  solve.at = nonNegativeInt(fields.at);
  solve.seconds = nonNegativeInt(fields.s);
  if (fields.c.isBool()) solve.clean = fields.c.isTrue();
  solve.width = nonNegativeInt(fields.w);
  solve.height = nonNegativeInt(fields.h);
  solve.party = fields.p.isTrue();
  solve.backfilled = fields.b.isTrue();
  return solve;
}

}  // namespace

std::optional<Solve> Solve::fromJson(const JsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  return solveFrom(SolveFields<JsonValue>{value["k"], value["day"], value["f"], value["d"],
                                          value["a"], value["at"], value["s"], value["c"],
                                          value["w"], value["h"], value["p"], value["b"]});
}

std::optional<Solve> Solve::fromJson(JsonPull& value) {
  Solve solve;
  if (!read(value, solve)) return std::nullopt;
  return solve;
}

bool Solve::read(JsonPull& value, Solve& solve) {
  bool keyRead = false;
  bool dayRead = false;
  // Each field is set where it lies, not made apart and copied over: the log reads tens of
  // thousands of solves, and an optional copied right after it was made waits for the
  // stores that made it, field after field.
  const auto numbersOf = [&]() -> DayNumbers {
    auto text = value.string();
    return text ? dayNumbers(*text) : DayNumbers{};
  };
  const auto setDay = [&](std::optional<Day>& field) {
    if (const DayNumbers numbers = numbersOf(); numbers.ok) {
      field.emplace(chr::year(numbers.year), chr::month(numbers.month), chr::day(numbers.day));
    } else {
      field.reset();
    }
  };
  const auto setCount = [&](std::optional<std::int64_t>& field) {
    if (auto number = value.integer(); number && *number >= 0) {
      field.emplace(*number);
    } else {
      field.reset();
    }
  };
  const auto flag = [&] {
    auto read = value.boolean();
    return read && *read;
  };
  // Each member as met: a repeated name ends with its last value, as a document reads it.
  const bool object = value.members([&](std::string_view name) {
    if (name.size() == 1) {
      switch (name[0]) {
        case 'k': {
          auto text = value.string();
          keyRead = text && !text->empty() && fitsId(*text, 64);
          if (keyRead) solve.key.assign(*text);
          break;
        }
        case 'f': {
          // The first few are gathered before the list is made, so that it is made once at
          // its size (a solve has one or two). The texts stay valid while the file is read.
          std::array<std::string_view, 4> first;
          std::size_t gathered = 0;
          bool spilled = false;
          solve.feeds.clear();
          value.elements([&] {
            auto feed = value.string();
            if (!feed || !fitsId(*feed, 64)) return;
            if (!spilled && gathered < first.size()) {
              first[gathered++] = *feed;
              return;
            }
            if (!spilled) {
              spilled = true;
              solve.feeds.reserve(2 * first.size());
              solve.feeds.assign(first.begin(), first.end());
            }
            solve.feeds.emplace_back(*feed);
          });
          if (!spilled) {
            solve.feeds.reserve(gathered);
            solve.feeds.assign(first.begin(),
                               first.begin() + static_cast<std::ptrdiff_t>(gathered));
          }
          break;
        }
        case 'd':
          setDay(solve.date);
          break;
        case 'a':
          setDay(solve.added);
          break;
        case 's':
          setCount(solve.seconds);
          break;
        case 'c':
          if (auto clean = value.boolean()) {
            solve.clean.emplace(*clean);
          } else {
            solve.clean.reset();
          }
          break;
        case 'w':
          setCount(solve.width);
          break;
        case 'h':
          setCount(solve.height);
          break;
        case 'p':
          solve.party = flag();
          break;
        case 'b':
          solve.backfilled = flag();
          break;
        default:
          break;
      }
    } else if (name.size() == 2 && name[0] == 'a' && name[1] == 't') {
      setCount(solve.at);
    } else if (name.size() == 3 && name[0] == 'd' && name[1] == 'a' && name[2] == 'y') {
      const DayNumbers numbers = numbersOf();
      dayRead = numbers.ok;
      if (dayRead) {
        solve.day = Day(chr::year(numbers.year), chr::month(numbers.month), chr::day(numbers.day));
      }
    }
  });
  return object && keyRead && dayRead;
}

void Solve::appendJson(std::string& out) const {
  json_write::Writer writer(out);
  writeJson(writer);
}

void Solve::writeJson(json_write::Writer& writer) const {
  // Put together on the stack (the log writes tens of thousands of these): what follows
  // the feeds takes at most two days of 34 bytes, four integers of 20 and their names.
  constexpr std::size_t tailRoom = 256;
  stats::JsonText out(writer);
  const auto dayText = [&](Day value) {
    out.put('"');
    out.write(32, [&](char* at) { return stats::putDayText(at, value); });
    out.put('"');
  };
  out.room(8 + stats::JsonText::stringRoom);
  out.raw("{\"k\":");
  out.string(key);
  out.room(64);
  out.raw(",\"day\":");
  dayText(day);
  if (!feeds.empty()) {
    out.raw(",\"f\":[");
    for (std::size_t i = 0; i < feeds.size(); ++i) {
      out.room(stats::JsonText::stringRoom);
      if (i) out.put(',');
      out.string(feeds[i]);
    }
    out.room(1);
    out.put(']');
  }
  out.room(tailRoom);
  // The names as arrays, so that each copy has a size known here.
  const auto dayField = [&]<std::size_t N>(const char(&name)[N], const std::optional<Day>& value) {
    if (!value) return;
    out.raw(std::string_view(name, N - 1));
    dayText(*value);
  };
  const auto intField = [&]<std::size_t N>(const char(&name)[N],
                                           const std::optional<std::int64_t>& value) {
    if (!value) return;
    out.raw(std::string_view(name, N - 1));
    out.integer(*value);
  };
  dayField(",\"d\":", date);
  dayField(",\"a\":", added);
  intField(",\"at\":", at);
  intField(",\"s\":", seconds);
  if (clean) out.raw(*clean ? ",\"c\":true" : ",\"c\":false");
  intField(",\"w\":", width);
  intField(",\"h\":", height);
  if (party) out.raw(",\"p\":true");
  if (backfilled) out.raw(",\"b\":true");
  out.put('}');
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

namespace {

template <typename Value>
StreakPrefs prefsFrom(const Value& value, std::int64_t t) {
  StreakPrefs prefs;
  prefs.t = t;
  if (!value.isObject()) return prefs;
  if (Value kind = value["kind"]; kind.isString()) prefs.kind = parseStreakKind(kind.str());
  if (Value n = value["n"]; n.isInt() && n.asInt() >= 0 && n.asInt() <= 100000) {
    prefs.n = n.asInt();
  }
  prefs.from = dayIn(value["from"]);
  return prefs;
}

}  // namespace

StreakPrefs StreakPrefs::fromValue(const JsonValue& value, std::int64_t t) {
  return prefsFrom(value, t);
}

StreakPrefs StreakPrefs::fromValue(JsonPull& value, std::int64_t t) {
  StreakPrefs prefs;
  prefs.t = t;
  value.members([&](std::string_view name) {
    if (name == "kind") {
      auto kind = value.string();
      prefs.kind = kind ? parseStreakKind(*kind) : std::nullopt;
    } else if (name == "n") {
      auto n = value.integer();
      prefs.n = n && *n >= 0 && *n <= 100000 ? n : std::nullopt;
    } else if (name == "from") {
      auto from = value.string();
      prefs.from = from ? streaks::parseDay(*from) : std::nullopt;
    }
  });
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
