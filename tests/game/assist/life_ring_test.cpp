/*
 * Paints the life ring icon onto an image in memory and reads single pixels back, in its coloured
 * form and in its one-colour form. The helpers turn an angle and a radius into a pixel, so each
 * expectation names a place on the ring. The remaining tests cover the decisions around the
 * painting: whether colour is used, which ring colour suits the icon's colour, and when a repaint
 * is needed.
 */
#include "game/assist/life_ring.hpp"

#include <gtest/gtest.h>

#include <cairomm/surface.h>

#include <cmath>

using namespace quillet;

namespace {

// flush must come before the read, or drawing still pending in cairo could be missed. The stride
// is in bytes, so the row is found on a byte pointer before it is read as 32-bit pixels. Fractions
// are cut off, not rounded.
std::uint32_t pixel(const Cairo::RefPtr<Cairo::ImageSurface>& s, double x, double y) {
  s->flush();
  const unsigned char* row = s->get_data() + static_cast<int>(y) * s->get_stride();
  return reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(x)];
}

// The pixel at `radius` from the centre of a 100 × 100 icon, at `degrees` (screen down).
std::uint32_t at(const Cairo::RefPtr<Cairo::ImageSurface>& s, double radius, double degrees) {
  // At radius 35, 0 degrees is the pixel at (85, 50) and 90 degrees the one at (50, 85).
  const double a = degrees * M_PI / 180;
  return pixel(s, 50 + radius * std::cos(a), 50 + radius * std::sin(a));
}

Cairo::RefPtr<Cairo::ImageSurface> painted(const LifeRingPainter& painter) {
  // A new ARGB32 image is fully transparent, so an alpha of 0 later means that nothing was painted
  // there.
  auto s = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 100, 100);
  painter.paint(Cairo::Context::create(s), 100, 100);
  return s;
}

}  // namespace

TEST(LifeRing, ColouredFormFillsTheRingAndFourDiagonalBands) {
  // Both colours are opaque. Cairo stores colour multiplied by alpha, so a see-through colour
  // would not read back as the value given.
  const LifeRingColors colors{.band = 0xFFE4471F, .ring = 0xFFFFFBF5};
  auto s = painted(LifeRingPainter(0xFF000000, colors));
  // R = 47, r = 23.5: the middle of the ring is at 35.
  for (double degrees : {45.0, 135.0, 225.0, 315.0, 45.0 - 17, 45.0 + 17}) {
    EXPECT_EQ(at(s, 35, degrees), 0xFFE4471Fu) << degrees;
  }
  for (double degrees : {0.0, 90.0, 180.0, 270.0, 45.0 + 22}) {
    EXPECT_EQ(at(s, 35, degrees), 0xFFFFFBF5u) << degrees;
  }
  EXPECT_EQ(pixel(s, 50, 50) >> 24, 0u);  // the hole
  EXPECT_EQ(at(s, 49.5, 0) >> 24, 0u);    // outside
}

TEST(LifeRing, OneColourFormDrawsTwoRimsAndTheBands) {
  auto s = painted(LifeRingPainter(0xFF000000, std::nullopt));
  const double w = LifeRingPainter::strokeWidth(100);  // 6.8
  // Half a stroke in from the edge is the middle of the rim: 47 - 3.4 = 43.6 outside and 23.5 +
  // 3.4 = 26.9 inside. Both points stay clear of blurred edges.
  EXPECT_EQ(at(s, 47 - w / 2, 0), 0xFF000000u);        // outer rim
  EXPECT_EQ(at(s, 23.5 + w / 2, 90), 0xFF000000u);     // inner rim
  EXPECT_EQ(at(s, 35, 0) >> 24, 0u);                   // between the rims, off a band
  EXPECT_EQ(at(s, 35, 135), 0xFF000000u);              // a band
  // In proportion, size 10 would give 0.68; the width never goes below 1.
  EXPECT_DOUBLE_EQ(LifeRingPainter::strokeWidth(10), 1);
}

TEST(LifeRing, ColourIsUsedOnlyWhereItCanBeSeen) {
  struct Case {
    const char* name;
    bool colored;
    std::optional<Argb> colour;
    double opacity;
    bool paints;
  };
  // An alpha of 0x70 is about 0.44, and the faint theme gives 0.4. Either one alone is enough to
  // turn colour off, while having no colour set is not.
  const Case cases[] = {
      {"asked for", true, 0xFFFFFFFF, 1, true},
      {"not asked for", false, 0xFFFFFFFF, 1, false},
      {"no colour set", true, std::nullopt, 1, true},
      {"faint colour", true, 0x70FFFFFF, 1, false},
      {"faint icon theme", true, 0xFFFFFFFF, 0.4, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(life_ring::paintsColored(c.colored, c.colour, c.opacity), c.paints) << c.name;
  }
  const LifeRingColors palette = Palette::light().lifeRing;
  EXPECT_EQ(life_ring::ringColors(palette, 0xFFFFFFFF).ring, palette.ring);
  // A black icon colour swaps the ring for a darker shade, while the band keeps its colour.
  EXPECT_EQ(life_ring::ringColors(palette, 0xFF000000).ring, 0xFFDCD6E4u);
  EXPECT_EQ(life_ring::ringColors(palette, 0xFF000000).band, palette.band);
}

TEST(LifeRing, RepaintsOnlyWhenItsColoursChange) {
  const LifeRingColors colors{.band = 1, .ring = 2};
  // Two separate painters with equal values need no repaint, so the comparison is by value.
  EXPECT_FALSE(LifeRingPainter(5, colors).shouldRepaint(LifeRingPainter(5, colors)));
  EXPECT_TRUE(LifeRingPainter(6, colors).shouldRepaint(LifeRingPainter(5, colors)));
  EXPECT_TRUE(LifeRingPainter(5, std::nullopt).shouldRepaint(LifeRingPainter(5, colors)));
}
