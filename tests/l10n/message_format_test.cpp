/*
 * Checks the two number helpers beneath the catalogues: the choice of a plural category and the
 * rounding to one decimal. The plural rules are compared with ICU over a long run of whole
 * numbers, then pinned by a short table that also holds negative numbers. The decimal cases fix
 * rounding, carry, sign and separator.
 */
#include "l10n/message_format.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <memory>
#include <string>

namespace quillet::l10n {
namespace {

// The enum value is the index, so this array must follow the order of PluralCategory. The words
// are the keywords ICU returns.
std::string categoryName(PluralCategory c) {
  static const char* names[] = {"zero", "one", "two", "few", "many", "other"};
  return names[static_cast<int>(c)];
}

// Our rule sets against the CLDR data of ICU for every catalogue locale, over whole numbers.
// Portuguese is the one departure: pt and pt_BR put 1 alone in the one form (0 takes other), as
// European Portuguese does, where CLDR's pt puts 0 there too; they are checked against pt_PT's
// data.
TEST(PluralRules, AgreeWithCldrForWholeNumbers) {
  struct Case {
    const char* locale;
    PluralRule rule;
    // The locale whose ICU data is the yardstick; it differs from `locale` for pt and pt_BR alone.
    const char* cldrLocale;
  };
  const Case cases[] = {
      {"en", PluralRule::A, "en"},       {"en_GB", PluralRule::A, "en_GB"},
      {"da", PluralRule::A, "da"},       {"de", PluralRule::A, "de"},
      {"fi", PluralRule::A, "fi"},       {"nb", PluralRule::A, "nb"},
      {"nl", PluralRule::A, "nl"},       {"sv", PluralRule::A, "sv"},
      {"es", PluralRule::B, "es"},       {"it", PluralRule::B, "it"},
      {"pt_PT", PluralRule::B, "pt_PT"}, {"pt", PluralRule::B, "pt_PT"},
      {"pt_BR", PluralRule::B, "pt_PT"}, {"fr", PluralRule::C, "fr"},
      {"fr_CA", PluralRule::C, "fr_CA"}, {"pl", PluralRule::D, "pl"},
      {"ru", PluralRule::E, "ru"},
  };
  std::vector<long long> numbers;
  // Runs through the last two digits twelve times, which covers the exceptions for 11 to 14. The
  // round millions added below reach the many form of rules B and C, and 1000001 lies just beside
  // it.
  for (long long n = 0; n <= 1200; ++n) numbers.push_back(n);
  for (long long n : {1000000LL, 2000000LL, 1000001LL, 5000000LL, 21000000LL, 100000000LL})
    numbers.push_back(n);
  for (const Case& c : cases) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> icu(
        icu::PluralRules::forLocale(icu::Locale(c.cldrLocale), status));
    // Must stop here, as the rules are used right below.
    ASSERT_TRUE(U_SUCCESS(status)) << c.locale;
    for (long long n : numbers) {
      // ICU takes 32 bits here, so a number added above must not exceed 2147483647.
      icu::UnicodeString keyword = icu->select(static_cast<int32_t>(n));
      std::string expected;
      // Appends to the string, which is why `expected` is declared inside the loop.
      keyword.toUTF8String(expected);
      ASSERT_EQ(categoryName(pluralCategory(c.rule, n)), expected) << c.locale << " n=" << n;
    }
  }
}

TEST(PluralRules, SampleCategories) {
  using C = PluralCategory;
  struct Case {
    PluralRule rule;
    long long n;
    C expected;
  };
  // The endings 12 and 112 go to many although 22 goes to few. A sign is ignored: -21 is treated
  // as 21.
  const Case cases[] = {
      {PluralRule::D, 0, C::many},       {PluralRule::D, 1, C::one},
      {PluralRule::D, 4, C::few},        {PluralRule::D, 12, C::many},
      {PluralRule::D, 21, C::many},      {PluralRule::D, 22, C::few},
      {PluralRule::D, 112, C::many},     {PluralRule::E, 21, C::one},
      {PluralRule::E, 11, C::many},      {PluralRule::E, 111, C::many},
      {PluralRule::E, 22, C::few},       {PluralRule::E, 0, C::many},
      {PluralRule::C, 0, C::one},        {PluralRule::C, 2, C::other},
      {PluralRule::B, 0, C::other},      {PluralRule::B, 1000000, C::many},
      {PluralRule::C, 1000000, C::many}, {PluralRule::A, 1000000, C::other},
      {PluralRule::E, -21, C::one},      {PluralRule::D, -3, C::few},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pluralCategory(c.rule, c.n), c.expected) << static_cast<int>(c.rule) << " n=" << c.n;
  }
}

TEST(OneDecimal, RoundsHalvesAwayFromZeroAsWritten) {
  struct Case {
    double value;
    char sep;
    const char* expected;
  };
  // Rounding follows the decimal digits as written: 1.15 gives 1.2 although its binary value lies
  // slightly below. 2.449 is rounded once, to 2.4, and not by way of 2.45. A negative value that
  // rounds to zero loses its minus sign, and thousands get no separator.
  const Case cases[] = {
      {4.25, '.', "4.3"},   {4.25, ',', "4,3"},  {4.95, '.', "5.0"},      {4.0, '.', "4.0"},
      {3.0, ',', "3,0"},    {3.66, '.', "3.7"},  {1.15, '.', "1.2"},      {0.05, '.', "0.1"},
      {0.04, '.', "0.0"},   {9.96, ',', "10,0"}, {999.95, '.', "1000.0"}, {1234.5, '.', "1234.5"},
      {-4.25, '.', "-4.3"}, {-0.04, '.', "0.0"}, {0.0, ',', "0,0"},       {2.449, '.', "2.4"},
      {1e-9, '.', "0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatOneDecimal(c.value, c.sep), c.expected) << c.value;
}

}  // namespace
}  // namespace quillet::l10n
