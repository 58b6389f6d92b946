#include "game/grid/grid_preview_painter.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "support/game_support.hpp"
#include "support/puz_builder.hpp"

namespace quillet {
namespace {

using testing::gridPuzzle;

constexpr Argb kPrimary = 0xFF3355CC;
constexpr Argb kWhite = 0xFFFFFFFF;

// A preview painted `width` wide on a transparent image surface, read back by pixel.
class Preview {
 public:
  Preview(const GridPreviewPainter& painter, double width) {
    const int w = int(std::ceil(width));
    const int h = int(std::ceil(width / painter.aspect()));
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface_);
    painter.paint(cr, width);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  ~Preview() { cairo_surface_destroy(surface_); }
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;

  Argb at(double x, double y) const {
    const auto* row =
        cairo_image_surface_get_data(surface_) + int(y) * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const std::uint32_t*>(row)[int(x)];
  }
  // How many pixels of the box (x0, y0)–(x1, y1) are not white.
  int inkIn(double x0, double y0, double x1, double y1) const {
    int ink = 0;
    for (int y = int(y0); y < int(y1); ++y) {
      for (int x = int(x0); x < int(x1); ++x) ink += at(x, y) != 0xFFFFFFFF;
    }
    return ink;
  }

 private:
  cairo_surface_t* surface_;
};

int channel(Argb c, int shift) {
  return int((c >> shift) & 0xFF);
}

// 15 × 15, open but for a block in the middle; the first square is numbered 1.
PuzFile fifteen() {
  std::vector<std::string> rows(15, std::string(15, 'A'));
  rows[7][7] = '.';
  return gridPuzzle(rows);
}

TEST(GridPreviewPainter, LabelsAppearOnlyFromElevenPixelCellsOn) {
  const GridPreviewPainter painter(fifteen(), kPrimary);
  struct Case {
    double width;
    bool labels;
  };
  for (const Case& c : {Case{150, false}, Case{165, true}, Case{300, true}}) {
    const Preview preview(painter, c.width);
    const double cell = c.width / 15;
    // The top-left quarter of the second square (number 2), inside its lines.
    const int ink = preview.inkIn(cell + 1, 1, cell + cell / 2, cell / 2);
    EXPECT_EQ(ink > 0, c.labels) << c.width << " wide: " << ink;
  }
}

TEST(GridPreviewPainter, BlocksGridLinesAndRoundedOutline) {
  const Preview preview(GridPreviewPainter(fifteen(), kPrimary), 300);  // cells of 20
  EXPECT_EQ(preview.at(7 * 20 + 10, 7 * 20 + 10), GridPreviewPainter::ink);
  EXPECT_EQ(preview.at(4 * 20 + 15, 4 * 20 + 15), kWhite);
  // A grid line between two open squares.
  EXPECT_NE(preview.at(4 * 20, 4 * 20 + 10), kWhite);
  // The rounded corner (radius 10) leaves the very corner bare.
  EXPECT_EQ(preview.at(0, 0), 0u);
  EXPECT_EQ(preview.at(299, 299), 0u);
}

TEST(GridPreviewPainter, VoidsStayBareAndEverySquareHasItsOwnOutline) {
  GridExtras extras{.voids = {0, 1, 2}};
  const PuzFile puzzle = gridPuzzle({"...", "ABC", "DEF"}, {}, extras);
  const Preview preview(GridPreviewPainter(puzzle, kPrimary), 150);  // cells of 50
  // The void row: nothing painted, and no grid line crosses it.
  EXPECT_EQ(preview.at(25, 25), 0u);
  EXPECT_EQ(preview.at(50, 25), 0u);
  EXPECT_EQ(preview.at(75, 25), 0u);
  // Open squares are white, outlined on their edges.
  EXPECT_EQ(preview.at(75, 75), kWhite);
  EXPECT_NE(preview.at(50, 75), kWhite);
  EXPECT_NE(preview.at(50, 75), 0u);
}

TEST(GridPreviewPainter, ShadesTintOpenSquaresOnlyAndCirclesUseTheColour) {
  GridExtras extras{.shades = {{0, 0xFF0000}, {1, 0x00FF00}}};
  const PuzFile puzzle = gridPuzzle({"A.", "BC"}, {}, extras);
  const Preview preview(GridPreviewPainter(puzzle, kPrimary), 100);  // cells of 50
  // Red at 60 % over white: (255, 102, 102).
  const Argb tint = preview.at(30, 30);
  EXPECT_NEAR(channel(tint, 16), 255, 2);
  EXPECT_NEAR(channel(tint, 8), 102, 2);
  EXPECT_NEAR(channel(tint, 0), 102, 2);
  // The shaded block stays a block.
  EXPECT_EQ(preview.at(75, 25), GridPreviewPainter::ink);
  EXPECT_EQ(preview.at(25, 75), kWhite);
}

TEST(GridPreviewPainter, BarsKeepAMinimumWidthAndTheCornerRadiusItsMaximum) {
  GridExtras extras{.barsRight = {0}, .barsBelow = {3}};
  const PuzFile puzzle = gridPuzzle({"AB", "CD"}, {}, extras);
  // Cells of 4: a bar of 0.48 would vanish; it is 1.2 wide, so its centre pixel is dark.
  const Preview small(GridPreviewPainter(puzzle, kPrimary), 8);
  EXPECT_GT(channel(small.at(4, 1), 24), 200);
  EXPECT_LT(channel(small.at(4, 1), 8), 0x90);
  // Cells of 100 would give a radius of 60: it stays 10, so (4, 4) is painted.
  const Preview large(GridPreviewPainter(puzzle, kPrimary), 200);
  EXPECT_NE(large.at(4, 4), 0u);
  EXPECT_EQ(large.at(0, 0), 0u);
  // The bar below square 3 (bottom right) lies on the outline; the one right of square 0
  // runs down its right edge.
  EXPECT_LT(channel(large.at(100, 50), 8), 0x60);
  EXPECT_GT(channel(large.at(100, 150), 8), 0x90);
}

TEST(GridPreviewPainter, CirclesAreDrawnInTheGivenColour) {
  testing::RawPuz raw;
  raw.width = 2;
  raw.height = 2;
  raw.solution = "ABCD";
  raw.clues = {"a", "b", "c", "d"};
  raw.sections = {{"GEXT", std::string("\x80\0\0\0", 4)}};
  const PuzFile puzzle = PuzFile::parse(testing::buildPuz(raw));
  ASSERT_TRUE(puzzle.circles()[0]);
  const Preview preview(GridPreviewPainter(puzzle, kPrimary), 200);  // cells of 100
  // The ring of radius 44 about (50, 50), 1.4 wide: its leftmost point is at x = 6.
  const Argb ring = preview.at(6, 50);
  EXPECT_GT(channel(ring, 0), channel(ring, 16) + 40) << std::hex << ring;
  EXPECT_EQ(preview.at(50, 50), kWhite);
  // No ring in the square without a circle.
  EXPECT_EQ(preview.at(106, 50), kWhite);
}

TEST(GridPreviewPainter, RepaintsForAnotherPuzzleOrColourOnly) {
  const PuzFile plain = gridPuzzle({"AB", "CD"});
  const GridPreviewPainter painter(plain, kPrimary);
  const PuzFile copy = plain;
  EXPECT_FALSE(painter.shouldRepaint(copy, kPrimary));
  EXPECT_TRUE(painter.shouldRepaint(plain, 0xFF000000));
  EXPECT_TRUE(painter.shouldRepaint(gridPuzzle({"AB", "CD"}), kPrimary));
}

}  // namespace
}  // namespace quillet
