#include "game/model/local_time.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/scoped_env.hpp"

using namespace quillet;

namespace {

// The offsets the zone in force takes within a day of the local time `fields`.
std::set<long> offsetsAround(const std::tm& fields) {
  std::tm copy = fields;
  const std::time_t asUtc = timegm(&copy);
  std::set<long> offsets;
  for (std::time_t t = asUtc - 26 * 3600; t <= asUtc + 26 * 3600; t += 900) {
    std::tm local{};
    localtime_r(&t, &local);
    offsets.insert(local.tm_gmtoff);
  }
  return offsets;
}

// How often the local time `fields` occurs in the zone in force: 0 for a time the clocks
// skip, 2 for one they pass twice.
int occurrences(const std::tm& fields) {
  std::tm copy = fields;
  const std::time_t asUtc = timegm(&copy);
  const std::set<long> offsets = offsetsAround(fields);
  int count = 0;
  for (const long offset : offsets) {
    const std::time_t t = asUtc - offset;
    std::tm local{};
    localtime_r(&t, &local);
    count += local.tm_gmtoff == offset && local.tm_year == fields.tm_year &&
             local.tm_mon == fields.tm_mon && local.tm_mday == fields.tm_mday &&
             local.tm_hour == fields.tm_hour && local.tm_min == fields.tm_min &&
             local.tm_sec == fields.tm_sec;
  }
  return count;
}

std::tm fieldsOf(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return tm;
}

}  // namespace

// Local times without a zone read as mktime reads them, in zones with whole-hour,
// half-hour and 45-minute offsets and clock changes of an hour and of half an hour: a
// time that occurs once is that moment; one that occurs twice is one of its two moments;
// one the clocks skip (or a day past the month's end) is, as mktime makes it, the
// moment its fields give at one of the offsets around it. The times come in an order that
// makes each reading start from the offset the one before it found.
TEST(LocalTime, ReadsLocalTimesAsMktimeDoesAcrossClockChanges) {
  struct Case {
    int year, month, day, hour, minute;
  };
  const std::pair<const char*, std::vector<Case>> zones[] = {
      {"Europe/Berlin",
       {{2024, 3, 31, 1, 59},
        {2024, 3, 31, 2, 30},
        {2024, 3, 31, 3, 0},
        {2024, 7, 1, 12, 0},
        {2024, 10, 27, 2, 30},
        {2024, 10, 27, 3, 0},
        {2024, 1, 15, 8, 0},
        {2024, 10, 27, 2, 30},
        {1969, 12, 31, 23, 59},
        {2024, 2, 31, 10, 0}}},
      {"America/St_Johns",
       {{2024, 3, 10, 2, 30}, {2024, 11, 3, 1, 30}, {2024, 6, 1, 0, 0}, {2024, 11, 3, 1, 30}}},
      {"Australia/Lord_Howe",
       {{2024, 4, 7, 1, 45}, {2024, 10, 6, 2, 15}, {2024, 12, 25, 9, 0}, {2024, 4, 7, 1, 45}}},
      {"Asia/Kathmandu", {{2024, 5, 5, 5, 45}, {1999, 12, 31, 23, 59}}},
      {"UTC", {{2024, 3, 31, 2, 30}, {1970, 1, 1, 0, 0}}},
  };
  int seen[3] = {0, 0, 0};
  for (const auto& [zone, cases] : zones) {
    std::optional<testing_support::ScopedEnv> tz(std::in_place, "TZ", zone);
    ::tzset();
    for (const Case& c : cases) {
      char text[32];
      std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00.250", c.year, c.month, c.day,
                    c.hour, c.minute);
      SCOPED_TRACE(std::string(zone) + " " + text);
      const std::tm fields = fieldsOf(c.year, c.month, c.day, c.hour, c.minute);
      const auto read = local_time::parseIso(text);
      ASSERT_TRUE(read.has_value());
      const auto whole = std::chrono::floor<std::chrono::seconds>(*read);
      const std::time_t seconds = static_cast<std::time_t>(whole.time_since_epoch().count());
      EXPECT_EQ(*read - whole, std::chrono::milliseconds(250));
      const int count = occurrences(fields);
      ++seen[std::min(count, 2)];
      if (count == 1) {
        std::tm copy = fields;
        copy.tm_isdst = -1;
        EXPECT_EQ(seconds, std::mktime(&copy));
      } else if (count == 2) {
        std::tm local{};
        localtime_r(&seconds, &local);
        EXPECT_EQ(local.tm_hour, c.hour);
        EXPECT_EQ(local.tm_min, c.minute);
        EXPECT_EQ(local.tm_mday, c.day);
      } else {
        std::tm copy = fields;
        const std::time_t asUtc = timegm(&copy);
        EXPECT_EQ(offsetsAround(fields).count(static_cast<long>(asUtc - seconds)), 1u);
      }
      // What is written is read back as the same moment where the time occurs once.
      if (count == 1) {
        EXPECT_EQ(local_time::parseIso(local_time::isoText(*read)), read);
      }
    }
    tz.reset();
    ::tzset();
  }
  // The table holds times of every kind.
  EXPECT_GT(seen[0], 2);
  EXPECT_GT(seen[1], 10);
  EXPECT_GT(seen[2], 3);
}

// Times with a zone are the moments timegm gives for their fields, less the offset: over
// leap and common years, century years, before 1970, and days past the end of their
// month, which run on into the next month (within the clock's range of about 292 years
// either side of 1970).
TEST(LocalTime, ReadsTimesWithAZoneAsTimegmDoes) {
  struct Case {
    int year, month, day, hour, minute, second;
  };
  const Case cases[] = {
      {1970, 1, 1, 0, 0, 0},      {1969, 12, 31, 23, 59, 59}, {2000, 2, 29, 12, 0, 0},
      {1900, 2, 29, 0, 0, 0},     {2100, 2, 29, 0, 0, 0},     {2024, 2, 31, 10, 0, 0},
      {2023, 4, 31, 23, 59, 59},  {2024, 12, 31, 23, 59, 59}, {2025, 1, 1, 0, 0, 0},
      {1700, 3, 1, 6, 30, 0},     {1800, 2, 29, 1, 2, 3},     {1679, 1, 1, 0, 0, 0},
      {2261, 12, 31, 23, 59, 59}, {1901, 12, 13, 20, 45, 52}, {2038, 1, 19, 3, 14, 8},
      {2200, 2, 29, 0, 0, 0},
  };
  const std::pair<const char*, long> zones[] = {
      {"Z", 0}, {"+05:45", 345 * 60}, {"-0930", -570 * 60}};
  for (const Case& c : cases) {
    std::tm fields = fieldsOf(c.year, c.month, c.day, c.hour, c.minute);
    fields.tm_sec = c.second;
    const std::time_t asUtc = timegm(&fields);
    for (const auto& [zone, offset] : zones) {
      char text[40];
      std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%s", c.year, c.month, c.day,
                    c.hour, c.minute, c.second, zone);
      SCOPED_TRACE(text);
      const auto read = local_time::parseIso(text);
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(*read, std::chrono::system_clock::from_time_t(asUtc - offset));
    }
  }
}

TEST(LocalTime, WrittenTextsOfTimes) {
  std::optional<testing_support::ScopedEnv> tz(std::in_place, "TZ", "Europe/Berlin");
  ::tzset();
  const auto at = [](long long seconds, long long micros) {
    return local_time::TimePoint(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(seconds) + std::chrono::microseconds(micros)));
  };
  const std::pair<local_time::TimePoint, const char*> cases[] = {
      {at(0, 0), "1970-01-01T01:00:00.000"},
      {at(-1, 0), "1970-01-01T00:59:59.000"},
      {at(-1, 999'999), "1970-01-01T00:59:59.999999"},
      {at(1'711'846'799, 120'000), "2024-03-31T01:59:59.120"},  // the second before the change
      {at(1'711'846'800, 5), "2024-03-31T03:00:00.000005"},
      {at(1'719'835'200, 999'000), "2024-07-01T14:00:00.999"},
      {at(7'258'114'799, 0), "2199-12-31T23:59:59.000"},
  };
  for (const auto& [time, text] : cases) {
    EXPECT_EQ(local_time::isoText(time), text);
    std::string out = "x";
    local_time::appendIsoText(out, time);
    EXPECT_EQ(out, std::string("x") + text);
  }
  tz.reset();
  ::tzset();
}

// The clock holds about 292 years either side of 1970 (1677-09-21T00:12:43.145224192Z to
// 2262-04-11T23:47:16.854775807Z); a moment outside is read as nothing, with or without a
// zone, however the offset takes it there, and one just inside is read to the microsecond.
TEST(LocalTime, MomentsOutsideTheClocksRangeAreRefused) {
  std::optional<testing_support::ScopedEnv> tz(std::in_place, "TZ", "Europe/Berlin");
  ::tzset();
  const std::pair<const char*, std::optional<long long>> cases[] = {
      {"1677-01-01T00:00:00Z", std::nullopt},
      {"1677-09-21T00:12:43.145224Z", std::nullopt},
      {"1677-09-21T00:12:43.145225Z", -9223372037LL * 1'000'000 + 145'225},
      {"1677-09-21T00:12:44-00:01", -9223371976LL * 1'000'000},
      {"1677-09-21T00:13:00+00:01", std::nullopt},
      {"1677-12-31T00:00:00+01:00", (-9214560000LL - 25 * 3600) * 1'000'000},
      {"1677-06-01", std::nullopt},
      {"1678-01-01T00:00:00Z", -9214560000LL * 1'000'000},
      {"0000-01-01", std::nullopt},
      {"2262-01-01T00:00:00Z", 9214646400LL * 1'000'000},
      {"2262-04-11T23:47:16.854775Z", 9223372036LL * 1'000'000 + 854'775},
      {"2262-04-11T23:47:16.854776Z", std::nullopt},
      {"2262-04-11T23:47:00-00:01", std::nullopt},
      {"2262-04-11T23:50:00+00:05", 9223371900LL * 1'000'000},
      {"2262-12-31T23:59:59", std::nullopt},
      {"2263-01-01T00:00:00Z", std::nullopt},
      {"2263-01-01", std::nullopt},
      {"4052-01-01T00:00:00", std::nullopt},
      {"9999-12-31T23:59:59.999999-23:59", std::nullopt},
      {"9999-12-31", std::nullopt},
  };
  for (const auto& [text, micros] : cases) {
    SCOPED_TRACE(text);
    const auto read = local_time::parseIso(text);
    ASSERT_EQ(read.has_value(), micros.has_value());
    if (read) {
      EXPECT_EQ(
          std::chrono::duration_cast<std::chrono::microseconds>(read->time_since_epoch()).count(),
          *micros);
    }
  }
  tz.reset();
  ::tzset();

  const std::pair<long long, std::optional<long long>> millis[] = {
      {0, 0},
      {-1, -1},
      {1'772'716'029'120, 1'772'716'029'120},
      {9'223'372'036'854, 9'223'372'036'854},
      {9'223'372'036'855, std::nullopt},
      {-9'223'372'036'854, -9'223'372'036'854},
      {-9'223'372'036'855, std::nullopt},
      {std::numeric_limits<long long>::max(), std::nullopt},
      {std::numeric_limits<long long>::min(), std::nullopt},
  };
  for (const auto& [count, expected] : millis) {
    SCOPED_TRACE(count);
    const auto time = local_time::fromMilliseconds(count);
    ASSERT_EQ(time.has_value(), expected.has_value());
    if (time) {
      EXPECT_EQ(
          std::chrono::duration_cast<std::chrono::milliseconds>(time->time_since_epoch()).count(),
          *expected);
    }
  }
}

namespace {

// The moments where the zone in force changes its offset between `from` and `to`, found
// by looking every `step` seconds and then narrowing each change down to its second.
std::vector<long long> offsetChanges(long long from, long long to, long long step) {
  const auto offset = [](long long seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
  };
  std::vector<long long> changes;
  for (long long t = from; t + step <= to; t += step) {
    if (offset(t) == offset(t + step)) continue;
    long long low = t;
    long long high = t + step;  // offset(low) != offset(high)
    while (high - low > 1) {
      const long long middle = low + (high - low) / 2;
      (offset(middle) == offset(low) ? low : high) = middle;
    }
    changes.push_back(high);
  }
  return changes;
}

}  // namespace

// The writer of long lists of times writes the texts appendIsoText writes, which ask the C
// library for each time: in zones with summer time (changes of an hour and of half an hour),
// with offsets of half and three quarters of an hour, with leap seconds, named by a rule
// rather than a file, and in every form TZ takes; at every change of offset from 1960 to
// 2040 and the seconds around it, every five hours over three years, before the zone's first
// change, past its file's last one, and at the ends of the clock; in time order, in reverse
// and out of order.
TEST(LocalTime, ListWriterWritesTheTextsOfTheCLibrary) {
  using namespace std::chrono_literals;
  using std::chrono::duration_cast;
  using std::chrono::system_clock;
  using std::chrono::time_point_cast;
  const char* zones[] = {"Europe/Berlin",
                         ":America/New_York",
                         "Australia/Lord_Howe",
                         "Australia/Adelaide",
                         "Asia/Kolkata",
                         "Asia/Kathmandu",
                         "America/St_Johns",
                         "right/Europe/Berlin",
                         "UTC",
                         "",
                         "EST5EDT,M3.2.0,M11.1.0",
                         "/usr/share/zoneinfo/Asia/Gaza",
                         "No/Such_Zone"};
  const auto at = [](long long seconds, long long micros) {
    return quillet::local_time::TimePoint(duration_cast<system_clock::duration>(seconds * 1s) +
                                          duration_cast<system_clock::duration>(micros * 1us));
  };
  constexpr long long year = 365 * 86400LL;
  std::size_t changesSeen = 0;
  for (const char* zone : zones) {
    SCOPED_TRACE(std::string("TZ=") + zone);
    testing_support::ScopedEnv tz("TZ", zone);
    ::tzset();
    std::vector<quillet::local_time::TimePoint> times;
    const std::vector<long long> changes = offsetChanges(-10 * year, 70 * year, 12 * 3600);
    changesSeen += changes.size();
    for (const long long change : changes) {
      for (long long d = -2; d <= 1; ++d) times.push_back(at(change + d, d == 0 ? 0 : 999'999));
      times.push_back(at(change - 3600, 1000));
      times.push_back(at(change + 1800, 250));
    }
    for (long long t = 53 * year; t < 56 * year; t += 5 * 3600 + 7) times.push_back(at(t, 120'000));
    for (const long long t : {-year * 250, -year * 100, -1LL, 0LL, 68 * year, 69 * year, 80 * year,
                              100 * year, 200 * year, 290 * year}) {
      times.push_back(at(t, 5));
    }
    times.push_back(time_point_cast<system_clock::duration>(system_clock::time_point::min()));
    times.push_back(time_point_cast<system_clock::duration>(system_clock::time_point::max()));
    std::vector<quillet::local_time::TimePoint> reversed(times.rbegin(), times.rend());
    std::vector<quillet::local_time::TimePoint> shuffled = times;
    for (std::size_t i = 0; i < shuffled.size(); ++i) {
      std::swap(shuffled[i], shuffled[(i * 7919 + 13) % shuffled.size()]);
    }
    for (const auto* order : {&times, &reversed, &shuffled}) {
      quillet::local_time::IsoTexts writer;
      std::size_t differing = 0;
      for (const quillet::local_time::TimePoint time : *order) {
        char text[quillet::local_time::IsoTexts::room];
        const std::string written(text, writer.write(text, time));
        const std::string expected = quillet::local_time::isoText(time);
        if (written != expected && ++differing <= 3) {
          ADD_FAILURE() << written << " instead of " << expected;
        }
      }
      EXPECT_EQ(differing, 0u);
    }
  }
  ::tzset();
  // The zones did change their offsets within the range looked at.
  EXPECT_GT(changesSeen, 1000u);
}
