#include "about/logo_painter.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace quillet {
namespace {

class Picture {
 public:
  explicit Picture(int size) : size_(size) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface_);
    LogoPainter().paint(cr, size);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  ~Picture() { cairo_surface_destroy(surface_); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  Argb at(int x, int y) const {
    const auto* row =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const std::uint32_t*>(row)[x];
  }
  // The colour at the centre of square i of the 5 × 5 grid.
  Argb square(int i) const {
    const double m = 0.16 * size_;
    const double p = (size_ - 2 * m) / 5;
    return at(int(m + (i % 5 + 0.5) * p), int(m + (i / 5 + 0.5) * p));
  }

 private:
  int size_;
  cairo_surface_t* surface_;
};

bool near(Argb a, Argb b, int tolerance) {
  for (int shift : {0, 8, 16, 24}) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

TEST(LogoPainter, FourBlocksAndTheMiddleRowHighlighted) {
  const Picture logo(200);
  for (int i = 0; i < 25; ++i) {
    const bool block = i == 1 || i == 8 || i == 16 || i == 23;
    const bool middle = i / 5 == 2;
    EXPECT_EQ(logo.square(i), block    ? LogoPainter::block
                              : middle ? LogoPainter::highlight
                                       : LogoPainter::white)
        << "square " << i;
  }
  // The tile's rounded corner leaves the very corner bare; the gradient runs from violet
  // at the top left to sky blue at the bottom right.
  EXPECT_EQ(logo.at(1, 1), 0u);
  EXPECT_TRUE(near(logo.at(22, 22), 0xFF6D28D9, 24)) << std::hex << logo.at(22, 22);
  EXPECT_TRUE(near(logo.at(178, 178), 0xFF0EA5E9, 24)) << std::hex << logo.at(178, 178);
  // Between the first two squares of the middle row (x = 32 + 27.2) lies the tile.
  EXPECT_NE(logo.at(59, 100), LogoPainter::highlight);
  EXPECT_NE(logo.at(59, 100), LogoPainter::white);
}

TEST(LogoPainter, SmallSizesAreTheSamePictureScaled) {
  const Picture small(24), large(32);
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(small.square(i), large.square(i)) << "square " << i;
  }
}

}  // namespace
}  // namespace quillet
