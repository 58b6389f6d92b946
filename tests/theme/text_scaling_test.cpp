/*
 * Pins the results of the text scaling functions and the icon button extent with worked numbers.
 * Interpolated sizes are compared within 1e-9, because they are fractions in floating point.
 */
#include "theme/text_scaling.hpp"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

struct ScaleCase {
  double platform, size, expected;
};

TEST(TextScaling, BodyGrowsWithThePlatformAndHeadingsLess) {
  // At 2.0 body size 14 doubles, while 24 grows only by half. A factor of 3.0 gives the same sizes
  // as 2.0, and 0.8 shrinks plainly: 20 becomes 16.
  for (const auto& c : {ScaleCase{2.0, 14, 28}, ScaleCase{2.0, 24, 36}, ScaleCase{2.0, 20, 34},
                        ScaleCase{3.0, 14, 28}, ScaleCase{3.0, 24, 36}, ScaleCase{1.3, 14, 18.2},
                        ScaleCase{1.3, 24, 26.4}, ScaleCase{1.0, 24, 24}, ScaleCase{0.8, 20, 16}}) {
    EXPECT_NEAR(TextScaling::app(c.platform, c.size), c.expected, 1e-9)
        << c.platform << " × " << c.size;
  }
}

TEST(TextScaling, PassesShrinkingAndUnscaledThrough) {
  EXPECT_FALSE(AppTextScaler::of(1.0).has_value());
  EXPECT_FALSE(AppTextScaler::of(0.8).has_value());
  ASSERT_TRUE(AppTextScaler::of(1.5).has_value());
  EXPECT_EQ(AppTextScaler::of(1.5)->textScaleFactor(), 1.5);
}

TEST(TextScaling, ButtonLabelsGrowAtMostBy130Percent) {
  // Growth stops at 1.3 times: 14 × 1.3 is 18.2, not 42. Below that the factor applies as it is.
  EXPECT_NEAR(TextScaling::buttonLabel(3.0, 14), 18.2, 1e-9);
  EXPECT_NEAR(TextScaling::buttonLabel(1.1, 14), 15.4, 1e-9);
}

TEST(AndroidFontScaling, TableLookups) {
  EXPECT_NEAR(AndroidFontScaling::scale(1.5, 14), 22, 1e-9);
  EXPECT_NEAR(AndroidFontScaling::scale(1.5, 16), 23, 1e-9);  // between 14 and 18 in the 1.5 row
  // The 1.5 row gives 22 for 14, so halfway at 20.4 means 18.8 in the 1.3 row.
  EXPECT_NEAR(AndroidFontScaling::scale(1.4, 14), 20.4,
              1e-9);  // halfway between the 1.3 and 1.5 rows
  EXPECT_NEAR(AndroidFontScaling::scale(1.1, 10), 11.0,
              1e-9);  // from the size itself towards the 1.15 row
  EXPECT_NEAR(AndroidFontScaling::scale(2.0, 4), 8,
              1e-9);  // below 8: proportional to the first entry
  EXPECT_NEAR(AndroidFontScaling::scale(4.0, 24), 72,
              1e-9);  // beyond 2: the 2.0 row, times factor / 2
  EXPECT_NEAR(AndroidFontScaling::scale(1.8, 120), 120, 1e-9);
  EXPECT_NEAR(AndroidFontScaling::scale(0.5, 20), 10, 1e-9);
}

TEST(Density, IconButtonExtent) {
  // No density and 0 mean the same.
  EXPECT_EQ(Density::iconButton(std::nullopt), 48);
  EXPECT_EQ(Density::iconButton(0), 48);
  EXPECT_EQ(Density::iconButton(Density::tight), 40);
}

}  // namespace
