/*
 * Checks the conversion between typed short dates and calendar days in both directions, and the
 * reading of two typed fields as a range within bounds. The two shared locales differ in order and
 * separator: en puts the month first with slashes, de the day first with dots. Bad input is
 * reported through the return value: parse gives no day, and readRange names a problem in place of
 * a range.
 */
#include "sources/dates/typed_dates.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

using namespace std::chrono;
using typed_dates::Problem;

CalendarDay d(int y, unsigned m, unsigned dd) {
  return year(y) / month(m) / day(dd);
}

const Locale en{"en", "US"};
const Locale de{"de", "DE"};

TEST(TypedDates, ReadsTheLocalesShortDates) {
  struct Case {
    Locale locale;
    std::string typed;
    std::optional<CalendarDay> day;
  };
  // Two-digit years land in this century, so "26" is 2026. February 29 is accepted for 2028, a
  // leap year, and refused for 2027.
  const std::vector<Case> cases = {
      {en, "3/5/26", d(2026, 3, 5)},
      {en, " 12/31/2025 ", d(2025, 12, 31)},
      {en, "2/29/28", d(2028, 2, 29)},
      {de, "05.03.26", d(2026, 3, 5)},
      {de, "5.3.2026", d(2026, 3, 5)},
      // Bad input: the other locale's order, impossible days, words, trailing text.
      {en, "31/12/25", std::nullopt},
      {de, "3/5/26", std::nullopt},
      {en, "2/29/27", std::nullopt},
      {de, "32.01.26", std::nullopt},
      {en, "tomorrow", std::nullopt},
      {en, "3/5/26 and more", std::nullopt},
      {en, "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(typed_dates::parse(c.typed, c.locale), c.day)
        << c.locale.toString() << " \"" << c.typed << "\"";
  }
}

TEST(TypedDates, WritesWhatItReads) {
  // Day 7 and month 11 could each be the other, so a mix-up of the order would read back as July
  // 11 and fail. The last locale has no country.
  for (const Locale& locale : {en, de, Locale{"fr", "FR"}, Locale{"ru", ""}}) {
    const std::string written = typed_dates::format(d(2026, 11, 7), locale);
    EXPECT_EQ(typed_dates::parse(written, locale), d(2026, 11, 7))
        << locale.toString() << " " << written;
  }
  EXPECT_EQ(typed_dates::format(d(2026, 3, 5), de), "05.03.26");
  EXPECT_EQ(typed_dates::format(d(2026, 3, 5), en), "3/5/26");
}

TEST(TypedDates, ARangeIsCheckedAgainstItsBounds) {
  struct Case {
    std::string from, to;
    std::optional<Problem> problem;
  };
  // December 31 and April 1 lie one day outside the bounds on either side. A range may start and
  // end on the same day.
  const std::vector<Case> cases = {
      {"1/2/26", "1/9/26", std::nullopt},
      {"1/9/26", "1/9/26", std::nullopt},
      {"1/32/26", "1/9/26", Problem::badStart},
      {"1/2/26", "soon", Problem::badEnd},
      {"12/31/25", "1/9/26", Problem::outOfRange},
      {"1/2/26", "4/1/26", Problem::outOfRange},
      {"1/9/26", "1/2/26", Problem::endBeforeStart},
  };
  for (const Case& c : cases) {
    const auto reading = typed_dates::readRange(c.from, c.to, d(2026, 1, 1), d(2026, 3, 31), en);
    EXPECT_EQ(reading.problem, c.problem) << c.from << " " << c.to;
    // A range is present exactly when no problem is reported.
    EXPECT_EQ(reading.range.has_value(), !c.problem.has_value()) << c.from << " " << c.to;
  }
  EXPECT_EQ(typed_dates::readRange("1/2/26", "1/9/26", d(2026, 1, 1), d(2026, 3, 31), en).range,
            (DateRange{d(2026, 1, 2), d(2026, 1, 9)}));
}

}  // namespace
}  // namespace quillet
