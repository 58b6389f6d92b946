#include "home/model/header_rules.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "l10n/l10n.hpp"

namespace quillet::home_model {
namespace {

TEST(HeaderRules, WidthsRoundUpAndAddTheirFixedParts) {
  EXPECT_EQ(titleReserve(99.2), 100 + 56 + 24);
  const std::vector<double> none;
  EXPECT_EQ(labeledWidth(none), 8);
  const std::vector<double> two = {50.1, 60};
  EXPECT_EQ(labeledWidth(two), 51 + 68 + 60 + 68 + 8);
}

TEST(HeaderRules, IconsAndProgressBarByTheRoomLeft) {
  struct Case {
    int total;
    double window;
    bool guest;
    double reserve, labeled, available;
    bool iconOnly, progress;
  };
  const Case cases[] = {
      // Everything fits, with room for the bar.
      {10, 1400, false, 200, 300, 1352, false, true},
      // Exactly full: labels stay; no room for the bar.
      {10, 1400, false, 200, 300, 500, false, false},
      // One pixel over: icons, and the bar shows anyway from 1000 on.
      {10, 1000, false, 200, 300, 499, true, true},
      {10, 999, false, 200, 300, 499, true, false},
      // The bar's own room: reserve + 180 + labels.
      {10, 1200, false, 200, 300, 680, false, true},
      {10, 1200, false, 200, 300, 679, false, false},
      // No puzzles, or a guest: never a bar.
      {0, 1400, false, 200, 300, 1352, false, false},
      {10, 1400, true, 200, 300, 1352, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.total << " " << c.window << " " << c.available);
    const bool icons = headerIconOnly(c.reserve, c.labeled, c.available);
    EXPECT_EQ(icons, c.iconOnly);
    EXPECT_EQ(
        headerProgressShown(c.total, c.window, c.guest, icons, c.reserve, c.labeled, c.available),
        c.progress);
  }
}

TEST(HeaderRules, TheCompactStatsButtonNeedsRoomBesideTheOtherButtons) {
  struct Case {
    double width;
    int fixed;
    bool tv;
    bool shown;
  };
  const Case cases[] = {
      // Four fixed buttons and the TV button: 60 + 6 × 48 + 96 = 444.
      {444, 4, true, true},
      {443, 4, true, false},
      // Without the TV button the stats button needs one button less.
      {396, 4, false, true},
      {395, 4, false, false},
      // Never below 360, however few buttons there are.
      {360, 1, false, true},
      {359, 1, false, false},
      {359, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " " << c.fixed << " " << c.tv);
    EXPECT_EQ(compactStatsShown(c.width, c.fixed, c.tv), c.shown);
  }
}

// The TV button needs the room of one button besides the fixed ones; narrowing the window
// takes the stats button first, then the TV button.
TEST(HeaderRules, CompactTvButton) {
  struct Case {
    double width;
    int fixed;
    bool shown;
  };
  const Case cases[] = {
      // Four fixed buttons and the TV button: 60 + 5 × 48 + 96 = 396.
      {396, 4, true},
      {395, 4, false},
      {348, 3, true},
      {347, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " " << c.fixed);
    EXPECT_EQ(compactTvShown(c.width, c.fixed), c.shown);
  }
  // At 420 with four fixed buttons the TV button stays and the stats button has gone.
  EXPECT_TRUE(compactTvShown(420, 4));
  EXPECT_FALSE(compactStatsShown(420, 4, true));
}

TEST(HeaderRules, CountLine) {
  L10n::setCurrent(Locale::parse("en_US"));
  EXPECT_EQ(countLine(0, 0), "No puzzles yet");
  EXPECT_EQ(countLine(1, 0), "1 puzzle · 0 done");
  EXPECT_EQ(countLine(12, 1), "12 puzzles · 1 done");
}

}  // namespace
}  // namespace quillet::home_model
