#include "home/model/home_layout.hpp"

#include <gtest/gtest.h>

using namespace quillet::home_model;

namespace {

TEST(HomeLayout, CompactBelow900) {
  struct Case {
    double width;
    bool compact;
  } cases[] = {{400, true}, {899, true}, {899.5, true}, {900, false}, {1400, false}};
  for (const auto& c : cases) EXPECT_EQ(isCompact(c.width), c.compact) << c.width;
}

TEST(HomeLayout, FilterBarLine) {
  // Labels of about 40 each and a count of 80: 212 + 5 × 96 + 96 = 788, 836 off the feed sort.
  const FilterBarText plain{{40, 40, 40, 40, 40}, 80};
  FilterBarText longFeed = plain;
  longFeed.labels[0] = 1000;  // counts as 160: 908, 956 off the feed sort
  FilterBarText scaled = longFeed;
  for (double& w : scaled.labels) w *= 2;
  scaled.labels[0] = 1000;
  struct Case {
    const char* what;
    FilterBarText text;
    bool byFeed;
    double width;
    bool fits;
    bool oneLine;
  } cases[] = {
      {"short labels", plain, true, 788, true, false},  // fits, but the bar is under 900
      {"one short", plain, true, 787, false, false},
      {"the extra gap off the feed sort", plain, false, 835, false, false},
      {"a long feed name counts 160", longFeed, true, 908, true, true},
      {"off the feed sort", longFeed, false, 955, false, false},
      {"larger text", scaled, true, 1000, false, false},
      {"larger text, wider bar", scaled, true, 1068, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chipsFitBeside(c.text, c.byFeed, c.width), c.fits) << c.what;
    EXPECT_EQ(filterBarOneLine(c.text, c.byFeed, c.width), c.oneLine) << c.what;
  }
}

TEST(HomeLayout, CardHeightsGrowWithTheTextWithinTheirLimits) {
  EXPECT_DOUBLE_EQ(wideCardHeight(1), 244);
  EXPECT_DOUBLE_EQ(wideCardHeight(0.8), 244);  // the scale counts at least 1
  EXPECT_DOUBLE_EQ(wideCardHeight(1.3), 274);
  EXPECT_DOUBLE_EQ(wideCardHeight(2), 274);      // capped at 1.3
  EXPECT_DOUBLE_EQ(wideCardHeight(1, -4), 244);  // a dense theme keeps the least height
  EXPECT_DOUBLE_EQ(wideCardHeight(1.3, 4), ((56 * 3) + 24) * 1.3 + 40);

  // At 1x the least heights hold: 100 + 56 + (22 + 14) + play and actions lines just
  // over their least 48 and 58.
  EXPECT_NEAR(compactCardHeight(1), 100 + 56 + 36 + 48.1 + 58.2, 1e-9);
  // Past 1.3 the pills, play and action lines stop growing: only the title, details and
  // community lines do (the community line above its least 22 from about 1.31 on).
  const double step15 = compactCardHeight(1.7) - compactCardHeight(1.5);
  const double step17 = compactCardHeight(1.9) - compactCardHeight(1.7);
  EXPECT_NEAR(step15, step17, 1e-9);
  EXPECT_NEAR(step15, 0.2 * (20 * 2 * 1.15 + 13 * 1.35 + 12.5 * 1.35), 1e-9);
  EXPECT_GT(compactCardHeight(1.5), compactCardHeight(1));
}

}  // namespace
