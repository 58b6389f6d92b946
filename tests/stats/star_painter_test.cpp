#include "stats/star_painter.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>

namespace quillet {
namespace {

constexpr Argb kGold = 0xFFF5A524;
constexpr Argb kGrey = 0xFFC8C4D0;

// A star painted on a transparent image surface of side `size`, read back by pixel.
class StarPicture {
 public:
  StarPicture(const PartialStarPainter& painter, int size, bool rtl = false) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface_);
    painter.paint(cr, size, rtl);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  ~StarPicture() { cairo_surface_destroy(surface_); }
  StarPicture(const StarPicture&) = delete;
  StarPicture& operator=(const StarPicture&) = delete;

  // The colour at (x, y) as opaque ARGB, or 0 where nothing was painted.
  Argb at(int x, int y) const {
    const auto* row =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const std::uint32_t*>(row)[x];
  }

 private:
  cairo_surface_t* surface_;
};

TEST(PartialStarPainter, FillsFromTheStartEdgeUpToTheFraction) {
  // On the star's middle row (its widest part) at 100 px: 30 and 70 lie inside the star.
  struct Case {
    double fill;
    bool rtl;
    Argb left, right;
  };
  const Case cases[] = {
      {0.0, false, kGrey, kGrey}, {0.4, false, kGold, kGrey}, {1.0, false, kGold, kGold},
      {0.4, true, kGrey, kGold},  {-2, false, kGrey, kGrey},  {7, false, kGold, kGold},
  };
  for (const Case& c : cases) {
    StarPicture star(PartialStarPainter(c.fill, kGold, kGrey), 100, c.rtl);
    EXPECT_EQ(star.at(30, 45), c.left) << c.fill << (c.rtl ? " rtl" : "");
    EXPECT_EQ(star.at(70, 45), c.right) << c.fill << (c.rtl ? " rtl" : "");
    // Outside the star (a corner of its box) nothing is painted.
    EXPECT_EQ(star.at(2, 2), 0u);
    EXPECT_EQ(star.at(97, 97), 0u);
  }
}

TEST(PartialStarPainter, TheBoundaryFollowsTheFraction) {
  StarPicture star(PartialStarPainter(0.5, kGold, kGrey), 100);
  EXPECT_EQ(star.at(48, 45), kGold);
  EXPECT_EQ(star.at(51, 45), kGrey);
  EXPECT_DOUBLE_EQ(PartialStarPainter(1.5, kGold, kGrey).fill(), 1.0);
}

}  // namespace
}  // namespace quillet
