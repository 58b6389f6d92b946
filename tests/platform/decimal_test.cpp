/*
 * Checks that numbers are written and read with a point as the decimal sign whatever the process's
 * locale says. Reading takes the longest number at the start of a text and tells how many
 * characters it used, so a caller can go on from there.
 */
#include "platform/decimal.hpp"

#include <gtest/gtest.h>

#include <clocale>

#include "support/comma_locale.hpp"

using namespace quillet;

namespace {

TEST(DecimalTest, WritesFixedDigits) {
  EXPECT_EQ(decimal::fixed(16, 2), "16.00");
  EXPECT_EQ(decimal::fixed(12.345, 1), "12.3");
  EXPECT_EQ(decimal::fixed(-0.5, 2), "-0.50");
  EXPECT_EQ(decimal::fixed(1e6, 0), "1000000");
}

TEST(DecimalTest, ReadsOnlyTheNumberAtTheStart) {
  struct Case {
    const char* text;
    double value;
    std::size_t length;
  };
  // An exponent counts only with digits after it: "1e+" is 1 with length 1, while "1e3" is 1000
  // with length 3. Hex is not read, so "0x10" stops after the zero.
  const Case read[] = {
      {"0", 0, 1},          {"21.5T", 21.5, 4}, {".5.5", 0.5, 2}, {"5.", 5, 2},
      {"-450", -450, 4},    {"+3 x", 3, 2},     {"1-2", 1, 1},    {"1e3", 1000, 3},
      {"2E-1,", 0.2, 4},    {"1e", 1, 1},       {"1e+", 1, 1},    {"7e-x", 7, 1},
      {"-.25px", -0.25, 4}, {"00012", 12, 5},   {"0x10", 0, 1},
  };
  for (const auto& c : read) {
    auto n = decimal::read(c.text);
    ASSERT_TRUE(n) << c.text;
    EXPECT_EQ(n->value, c.value) << c.text;
    EXPECT_EQ(n->length, c.length) << c.text;
  }
  // Leading white space, words such as "inf" and values too large for a double give no number.
  for (const char* text :
       {"", ".", "-", "+", "+-1", "-.e1", "e5", ",5", " 1", "inf", "nan", "1e999", "-1e999"}) {
    EXPECT_FALSE(decimal::read(text)) << text;
  }
}

TEST(DecimalTest, NumbersKeepTheirPointUnderACommaLocale) {
  testing_support::CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no de_DE.UTF-8 locale here";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_EQ(decimal::fixed(16, 2), "16.00");
  EXPECT_EQ(decimal::fixed(12.5, 2), "12.50");
  auto n = decimal::read("21.5");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->value, 21.5);
  EXPECT_EQ(n->length, 4u);
  // The comma ends the number even where the locale uses it: 21, with two characters read.
  n = decimal::read("21,5");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->length, 2u);
}

}  // namespace
