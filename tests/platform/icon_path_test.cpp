/*
 * Checks the reading of SVG path data into absolute segments and of an icon's view box. Most tests
 * first compare the segment letters as one string, which fixes the count and order, and only then
 * index into the points. One test walks the icon directory, and the last repeats a reading under a
 * locale that writes decimals with a comma.
 */
#include "platform/icon_path.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>

#include "platform/assets.hpp"
#include "platform/files.hpp"
#include "support/comma_locale.hpp"

using namespace quillet;
using Kind = PathSegment::Kind;

namespace {

// The letters are picked by the enumerator's numeric value, so they must stay in the order of
// Kind: reordering the enum without this literal would mislabel segments.
std::string kinds(const PathData& path) {
  std::string out;
  for (const auto& s : path.segments) out += "MLCZ"[static_cast<int>(s.kind)];
  return out;
}

// Compares with a tolerance because the control points made from a quadratic come from multiplying
// by two thirds, which a double cannot hold exactly.
void expectCurve(const PathSegment& s, std::array<double, 6> points) {
  EXPECT_EQ(s.kind, Kind::curve);
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(s.points[i], points[i], 1e-9) << i;
}

TEST(IconPathTest, MalformedPathsStopAtTheirFirstFault) {
  struct Case {
    std::string d;
    const char* segments;  // the kinds of the segments read
    bool whole;
    std::size_t stoppedAt;
  };
  // stoppedAt is a byte offset, and stays 0 for a whole path. A command lacking its first full set
  // of numbers stops at its letter ("M0 0L1" at 4, the L), while an incomplete further set stops
  // at its first number ("M0 0 1" at 5). The case with a zero byte passes its length, 9, or the
  // string would end there.
  const Case cases[] = {
      {"", "", true, 0},
      {"M0 0Z1", "MZ", false, 5},  // no numbers after a close
      {"M0 0z 1 1", "MZ", false, 6},
      {"Z", "", false, 0},  // a path starts with a move
      {"L1 1", "", false, 0},
      {"1 2", "", false, 0},
      {"M0", "", false, 0},
      {"M0 0 1", "M", false, 5},
      {"M0 0L1", "M", false, 4},
      {"M0 0H", "M", false, 4},
      {"M0 0Q1 1 2", "M", false, 4},
      {"M0 0T1", "M", false, 4},
      {"M0 0X1 1", "M", false, 4},  // not a command
      {"M0 0C1 1 2 2 3 3", "M", false, 4},
      {"M1e 2", "", false, 0},
      {"Minf 0", "", false, 0},
      {"M1e999 0", "", false, 0},
      {"M1e308 0m1e308 0", "M", false, 8},  // beyond the range of a double
      {"M0,0,1,1,2", "ML", false, 9},
      {"M0 0\xff", "M", false, 4},
      {std::string("M0 0\0L1 1", 9), "M", false, 4},
      {"M0 0L1 1 2 3z4", "MLLZ", false, 13},
      {"M0 0ZZ z", "MZZZ", true, 0},
      {" M 1 , 2 L3 4 \n", "ML", true, 0},
  };
  for (const auto& c : cases) {
    PathData path = readPathData(c.d);
    EXPECT_EQ(kinds(path), c.segments) << c.d;
    EXPECT_EQ(path.whole, c.whole) << c.d;
    EXPECT_EQ(path.stoppedAt, c.stoppedAt) << c.d;
  }
}

TEST(IconPathTest, SegmentsInAbsoluteCoordinates) {
  // A relative move's further pairs are relative lines; after a close the next segment
  // starts from the start of the closed one.
  PathData path = readPathData("m10 10 5 5h5v5zl1 1");
  ASSERT_TRUE(path.whole);
  ASSERT_EQ(kinds(path), "MLLLZL");
  // From (10,10) the line goes to (15,15), h5 to (20,15) and v5 to (20,20); the close returns to
  // (10,10), so the last line ends at (11,11).
  EXPECT_EQ(path.segments[1].points[0], 15);
  EXPECT_EQ(path.segments[2].points[0], 20);
  EXPECT_EQ(path.segments[2].points[1], 15);
  EXPECT_EQ(path.segments[3].points[1], 20);
  EXPECT_EQ(path.segments[5].points[0], 11);
  EXPECT_EQ(path.segments[5].points[1], 11);

  // Quadratics become cubics; a smooth quadratic mirrors the control point before it,
  // and uses the current point after anything else.
  path = readPathData("M0 0Q3 3 6 0T12 0L12 3T15 6");
  ASSERT_EQ(kinds(path), "MCCLC");
  // A cubic control point lies two thirds of the way from an end to the quadratic one: with (3,3)
  // between (0,0) and (6,0) that gives (2,2) and (4,2). The smooth segment then mirrors (3,3)
  // about (6,0) to (9,-3).
  expectCurve(path.segments[1], {2, 2, 4, 2, 6, 0});
  expectCurve(path.segments[2], {8, -2, 10, -2, 12, 0});
  expectCurve(path.segments[4], {12, 3, 13, 4, 15, 6});
}

TEST(IconPathTest, ReadsTheViewBoxAndRefusesABadOne) {
  auto icon = readIcon(R"(<svg viewBox="0 -960 960 960.5"><path d="M1 2"/></svg>)");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->y, -960);
  EXPECT_EQ(icon->height, 960.5);
  EXPECT_EQ(kinds(icon->path), "M");
  EXPECT_EQ(readIcon(R"(<svg><path d="M1 2"/></svg>)")->width, 960);  // the default box
  // Refused in turn: three numbers, a height of zero, five numbers, no path, and a tag cut off
  // inside the box.
  for (const char* svg : {R"(<svg viewBox="0 0 24"><path d="M1 2"/></svg>)",
                          R"(<svg viewBox="0 0 24 0"><path d="M1 2"/></svg>)",
                          R"(<svg viewBox="0 0 24 24 1"><path d="M1 2"/></svg>)",
                          R"(<svg viewBox="0 0 24 24"></svg>)", R"(<svg viewBox="0 0 2)"}) {
    EXPECT_FALSE(readIcon(svg)) << svg;
  }
}

TEST(IconPathTest, EveryVendoredIconReadsWhole) {
  int icons = 0;
  for (const auto& entry : std::filesystem::directory_iterator(assets::path("icons"))) {
    if (entry.path().extension() != ".svg") continue;
    ++icons;
    auto svg = files::readText(entry.path(), 1 << 20);
    ASSERT_TRUE(svg) << entry.path();
    auto icon = readIcon(*svg);
    ASSERT_TRUE(icon) << entry.path();
    EXPECT_TRUE(icon->path.whole) << entry.path() << " stops at " << icon->path.stoppedAt;
    EXPECT_GT(icon->path.segments.size(), 2u) << entry.path();
  }
  // Without this count an empty icon directory would pass the test, having checked nothing.
  EXPECT_GT(icons, 0);
}

TEST(IconPathTest, NumbersKeepTheirPointUnderACommaLocale) {
  testing_support::CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no de_DE.UTF-8 locale here";
  // Proves that the comma is really in force; otherwise the readings below would pass without
  // showing anything.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  auto icon = readIcon(R"(<svg viewBox="0.5 -960 960 960"><path d="M21.5 .5l.25-1.5e1z"/></svg>)");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->x, 0.5);
  ASSERT_TRUE(icon->path.whole);
  ASSERT_EQ(kinds(icon->path), "MLZ");
  EXPECT_EQ(icon->path.segments[0].points[0], 21.5);
  EXPECT_EQ(icon->path.segments[0].points[1], 0.5);
  // The relative line adds .25 to 21.5 and -1.5e1 to .5, giving 21.75 and -14.5; the minus sign
  // alone separates its two numbers.
  EXPECT_EQ(icon->path.segments[1].points[0], 21.75);
  EXPECT_EQ(icon->path.segments[1].points[1], -14.5);
}

}  // namespace
