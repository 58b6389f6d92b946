// The display tests also run under a comma-decimal system locale (see tests/locale.cmake);
// this makes sure that run really has one, as GTK set it from the environment.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace {

TEST(SystemLocale, DecimalCommaWhenTheRunAsksForIt) {
  if (!std::getenv("QUILLET_EXPECT_DECIMAL_COMMA")) GTEST_SKIP() << "not the comma-decimal run";
  EXPECT_STREQ(std::localeconv()->decimal_point, ",") << std::setlocale(LC_NUMERIC, nullptr);
}

}  // namespace
