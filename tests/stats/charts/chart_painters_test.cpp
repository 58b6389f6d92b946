#include "stats/charts/chart_painters.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

using namespace quillet;

namespace {

Day ymd(int y, unsigned m, unsigned d) {
  return Day(std::chrono::year(y), std::chrono::month(m), std::chrono::day(d));
}

constexpr Argb kWhite = 0xFFFFFFFF;
constexpr Argb kTile = 0xFFF0EDFB;
constexpr Argb kPrimary = 0xFF4F46E5;
constexpr Argb kGuide = 0xFF888888;

// A white image surface to paint on, and its pixels read back.
class Canvas {
 public:
  Canvas(int width, int height)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height),
                 cairo_surface_destroy),
        cr_(cairo_create(surface_.get()), cairo_destroy) {
    cairo_set_source_rgb(cr_.get(), 1, 1, 1);
    cairo_paint(cr_.get());
  }
  cairo_t* cr() { return cr_.get(); }
  // The opaque colour at (x, y) as 0xFFRRGGBB.
  Argb at(int x, int y) {
    cairo_surface_flush(surface_.get());
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());
    const int stride = cairo_image_surface_get_stride(surface_.get());
    std::uint32_t pixel;
    std::memcpy(&pixel, data + y * stride + x * 4, 4);
    return pixel | 0xFF000000u;
  }

 private:
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface_;
  std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr_;
};

// `color` at `opacity` over `under`, as the canvas stores it.
Argb over(Argb color, double opacity, Argb under = kWhite) {
  auto mix = [&](int c, int u) {
    return static_cast<int>(std::lround(c * opacity + u * (1 - opacity)));
  };
  return color::fromRgb(mix(color::red(color), color::red(under)),
                        mix(color::green(color), color::green(under)),
                        mix(color::blue(color), color::blue(under)));
}

// Colours equal up to the rounding of cairo's premultiplied blending.
::testing::AssertionResult near(Argb actual, Argb expected) {
  const int d = std::max({std::abs(color::red(actual) - color::red(expected)),
                          std::abs(color::green(actual) - color::green(expected)),
                          std::abs(color::blue(actual) - color::blue(expected))});
  if (d <= 2) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << color::hex(actual) << " is not " << color::hex(expected);
}

TEST(HeatPainter, TheWeeksFollowTheWidthWithinFourAndTwentySix) {
  struct Case {
    double width;
    int weeks;
  };
  for (Case c : {Case{0, 4}, Case{65, 4}, Case{98, 5}, Case{99, 6}, Case{200, 11}, Case{439, 26},
                 Case{438, 25}, Case{5000, 26}}) {
    EXPECT_EQ(heat::weeksFor(c.width), c.weeks) << c.width;
  }
  EXPECT_EQ(heat::widthFor(4), 65);
  EXPECT_EQ(heat::widthFor(26), 439);
  EXPECT_EQ(heat::height, 116);
}

TEST(HeatPainter, ColumnsAreWeeksFromMondayAndDaysAfterTodayStayBlank) {
  const Day wednesday = ymd(2026, 3, 18);
  const std::map<Day, std::int64_t> none;
  HeatPainter painter(none, wednesday, 4, kTile);
  // Three weeks before this one, from their Monday.
  EXPECT_EQ(painter.start(), ymd(2026, 2, 23));
  const auto cells = painter.cells();
  ASSERT_EQ(cells.size(), 3u * 7 + 3);
  EXPECT_EQ(cells.front(), (HeatPainter::Cell{0, 0, ymd(2026, 2, 23), 0}));
  EXPECT_EQ(cells.back(), (HeatPainter::Cell{3, 2, wednesday, 0}));
  // A Sunday today fills its whole week.
  EXPECT_EQ(HeatPainter(none, ymd(2026, 3, 22), 26, kTile).cells().size(), 26u * 7);
  // A Monday crossing a year: the first week starts the Monday 25 weeks before.
  EXPECT_EQ(HeatPainter(none, ymd(2026, 1, 5), 26, kTile).start(), ymd(2025, 7, 14));
}

TEST(HeatPainter, ShadesGrowWithSolvesAndStopAtThree) {
  const Day today = ymd(2026, 3, 18);  // Wednesday, row 2 of the last column
  std::map<Day, std::int64_t> counts{
      {ymd(2026, 3, 16), 1}, {ymd(2026, 3, 17), 2}, {ymd(2026, 3, 18), 3}, {ymd(2026, 3, 11), 5}};
  HeatPainter painter(counts, today, 4, kTile);
  Canvas canvas(static_cast<int>(painter.width()), static_cast<int>(heat::height));
  painter.paint(canvas.cr());
  struct Case {
    int column, row;
    Argb expected;
  };
  const Case cases[] = {
      {3, 0, over(chart_colors::amber, 0.55)},  // one solve
      {3, 1, over(chart_colors::orange, 0.7)},  // two
      {3, 2, chart_colors::orange},             // three
      {2, 2, chart_colors::orange},             // five look like three
      {0, 0, kTile},                            // none
      {3, 3, kWhite},                           // tomorrow: not drawn
  };
  for (const Case& c : cases) {
    const int x = static_cast<int>(heat::pitch * c.column + heat::cell / 2);
    const int y = static_cast<int>(heat::pitch * c.row + heat::cell / 2);
    EXPECT_TRUE(near(canvas.at(x, y), c.expected)) << c.column << "," << c.row;
  }
  // The gap between two cells stays unpainted.
  EXPECT_EQ(canvas.at(static_cast<int>(heat::cell) + 1, 7), kWhite);
  for (auto [solves, level] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 3}, {-1, 0}}) {
    EXPECT_EQ(heat::level(solves), level) << solves;
  }
}

TEST(HeatPainter, TheSpokenCountLeavesOutDaysBeforeTheFirstWeek) {
  const Day today = ymd(2026, 3, 18);
  const Day start = heat::startOf(today, 4);  // 23 February
  std::map<Day, std::int64_t> counts{
      {streaks::addDays(start, -1), 4}, {start, 1}, {ymd(2026, 3, 1), 0}, {today, 2}};
  EXPECT_EQ(heat::solvedDays(counts, start), 2);
}

TEST(BarsPainter, FractionsAreHeldBetweenAStubAndTheWholeTrack) {
  struct Case {
    const char* name;
    double value;
    std::optional<double> second;
    int x;          // a column to look at
    Argb expected;  // its colour in the middle row
  };
  const Argb faint = over(kPrimary, 0.35, kTile);
  const Case cases[] = {
      // A fraction of 0 still shows 2 % of 200: four pixels.
      {"stub", 0.0, std::nullopt, 2, kPrimary},
      {"stub ends", 0.0, std::nullopt, 8, kTile},
      {"tiny", 0.001, std::nullopt, 2, kPrimary},
      {"half", 0.5, std::nullopt, 95, kPrimary},
      {"half ends", 0.5, std::nullopt, 110, kTile},
      {"over one", 3.0, std::nullopt, 190, kPrimary},
      {"second behind", 0.25, 0.75, 100, faint},
      {"second ends", 0.25, 0.75, 160, kTile},
      {"main over second", 0.25, 0.75, 40, kPrimary},
      {"second stub", 0.5, 0.0, 2, kPrimary},
  };
  for (const Case& c : cases) {
    Canvas canvas(200, 10);
    BarsPainter(c.value, c.second, kPrimary, kTile).paint(canvas.cr(), 200, 10);
    EXPECT_TRUE(near(canvas.at(c.x, 5), c.expected)) << c.name;
  }
  EXPECT_DOUBLE_EQ(BarsPainter::extent(0, 200), 4);
  EXPECT_DOUBLE_EQ(BarsPainter::extent(std::nan(""), 200), 4);
  EXPECT_DOUBLE_EQ(BarsPainter::extent(1.5, 200), 200);
}

TEST(TrendPainter, TheFastestLiesOnTheUpperGuideAndTheSlowestOnTheLower) {
  const double w = 300, h = 140;
  TrendPainter painter({300, 120, 600, 420}, kPrimary, kGuide);
  EXPECT_EQ(painter.fastest(), 120);
  EXPECT_EQ(painter.slowest(), 600);
  EXPECT_EQ(painter.at(0, w, h), (std::pair<double, double>{0, 4 + (h - 8) * 180 / 480}));
  EXPECT_EQ(painter.at(1, w, h), (std::pair<double, double>{100, 4}));
  EXPECT_EQ(painter.at(2, w, h), (std::pair<double, double>{200, h - 4}));
  EXPECT_EQ(painter.at(3, w, h).first, w);

  // One solve sits in the middle on the upper guide; equal times make a flat line there.
  TrendPainter one({90}, kPrimary, kGuide);
  EXPECT_EQ(one.at(0, w, h), (std::pair<double, double>{w / 2, 4}));
  TrendPainter flat({90, 90}, kPrimary, kGuide);
  EXPECT_EQ(flat.at(0, w, h).second, 4);
  EXPECT_EQ(flat.at(1, w, h).second, 4);
  EXPECT_EQ(flat.fastest(), flat.slowest());
}

TEST(TrendPainter, PaintsGuidesLineAndDots) {
  Canvas canvas(300, 140);
  TrendPainter({300, 120, 600}, kPrimary, kGuide).paint(canvas.cr(), 300, 140);
  // The guides run across the width 4 in from the top and the bottom.
  EXPECT_TRUE(near(canvas.at(60, 4), over(kGuide, 0.5)));
  EXPECT_TRUE(near(canvas.at(60, 135), over(kGuide, 0.5)));
  EXPECT_TRUE(
      near(canvas.at(60, 33), kPrimary));  // on the line from the first point up to the second
  EXPECT_TRUE(near(canvas.at(150, 4), kPrimary));    // the dot of the fastest time
  EXPECT_TRUE(near(canvas.at(296, 133), kPrimary));  // the line down to the slowest, at the right
  EXPECT_EQ(canvas.at(250, 30), kWhite);
  EXPECT_FALSE(
      TrendPainter({1, 2}, kPrimary, kGuide).shouldRepaint(TrendPainter({1, 2}, kPrimary, kGuide)));
  EXPECT_TRUE(
      TrendPainter({1, 2}, kPrimary, kGuide).shouldRepaint(TrendPainter({1, 3}, kPrimary, kGuide)));
}

TEST(CleanBarPainter, SplitsTheBarInTheRatioOfTheCounts) {
  struct Case {
    std::int64_t clean, helped;
    double split;  // of 300
    int x;
    Argb expected;
  };
  const Case cases[] = {
      {2, 1, 200, 150, kPrimary},
      {2, 1, 200, 250, chart_colors::amber},
      {0, 3, 0, 20, chart_colors::amber},  // all amber
      {0, 3, 0, 150, chart_colors::amber},
      {4, 0, 300, 280, kPrimary},  // all clean
      {0, 0, 0, 150, kWhite},      // nothing to show
  };
  for (const Case& c : cases) {
    CleanBarPainter painter(c.clean, c.helped, kPrimary);
    EXPECT_DOUBLE_EQ(painter.cleanWidth(300), c.split) << c.clean << ":" << c.helped;
    Canvas canvas(300, 18);
    painter.paint(canvas.cr(), 300, 18);
    EXPECT_TRUE(near(canvas.at(c.x, 9), c.expected)) << c.clean << ":" << c.helped << " @" << c.x;
  }
  // The corners are rounded by 8.
  Canvas canvas(300, 18);
  CleanBarPainter(1, 1, kPrimary).paint(canvas.cr(), 300, 18);
  EXPECT_EQ(canvas.at(0, 0), kWhite);
  EXPECT_EQ(canvas.at(299, 17), kWhite);
}

}  // namespace
