/*
 * Pins the ISO, short and long forms of dates to literal strings, the last two in English and
 * German. The current language is global to the process, so the test that changes it puts the old
 * one back.
 */
#include "shell/dates.hpp"

#include <gtest/gtest.h>

#include "l10n/l10n.hpp"

namespace quillet {
namespace {

using namespace std::chrono;

TEST(DatesTest, IsoDatePadsMonthAndDayButNotTheYear) {
  EXPECT_EQ(main::isoDate(year(2026) / March / 5), "2026-03-05");
  EXPECT_EQ(main::isoDate(year(2026) / December / 31), "2026-12-31");
  // Without padding, text order is not date order: "999-01-02" sorts after "2026-12-31".
  EXPECT_EQ(main::isoDate(year(999) / January / 2), "999-01-02");
}

TEST(DatesTest, ShortAndLongDatesFollowTheCurrentLanguage) {
  Locale before = L10n::currentLocale();
  L10n::setCurrent(Locale{"en", "US"});
  EXPECT_EQ(main::shortDate(year(2026) / March / 5), "Mar 5, 2026");
  EXPECT_EQ(main::longDate(year(2026) / March / 5), "Thursday, March 5, 2026");
  L10n::setCurrent(Locale{"de", ""});
  EXPECT_EQ(main::shortDate(year(2026) / March / 5), "5. März 2026");
  EXPECT_EQ(main::longDate(year(2026) / March / 5), "Donnerstag, 5. März 2026");
  // Formats kept from one language never serve another.
  L10n::setCurrent(Locale{"en", "US"});
  EXPECT_EQ(main::longDate(year(2026) / March / 6), "Friday, March 6, 2026");
  L10n::setCurrent(before);
}

}  // namespace
}  // namespace quillet
