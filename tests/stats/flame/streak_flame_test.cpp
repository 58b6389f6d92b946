#include "stats/flame/streak_flame.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "stats/streaks/streaks.hpp"

using namespace quillet;

namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// The flame of size 20 painted ten times enlarged, so that pixels are 0.1 logical pixels.
struct Painted {
  Surface surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 160, 200), cairo_surface_destroy};

  explicit Painted(const FlamePainter& painter) {
    Context cr(cairo_create(surface.get()), cairo_destroy);
    cairo_scale(cr.get(), 10, 10);
    painter.paint(cr.get(), FlamePainter::widthFor(20), 20);
    cairo_surface_flush(surface.get());
  }
  // Un-premultiplied colour of the pixel at logical (x, y): 0xAARRGGBB.
  std::uint32_t at(double x, double y) const {
    auto* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    auto pixel = *reinterpret_cast<const std::uint32_t*>(data + static_cast<int>(y * 10) * stride +
                                                         static_cast<int>(x * 10) * 4);
    unsigned a = pixel >> 24;
    if (a == 0) return 0;
    auto channel = [&](int shift) { return (((pixel >> shift) & 0xFF) * 255 + a / 2) / a; };
    return (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
  }
};

TEST(StreakFlame, ASizeTwentyFlameFillsItsBoxWithTheInnerDropBelow) {
  EXPECT_EQ(FlamePainter::widthFor(20), 16);
  // The inner drop's unit square is 8 × 10 pixels centred 13.6 below the top: its tip at
  // 8.6 and its base at 18.6.
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 20), cairo_surface_destroy);
  Context cr(cairo_create(surface.get()), cairo_destroy);
  FlamePainter::drop(cr.get(), 16, 20, 0.68, 0.5);
  double x1, y1, x2, y2;
  cairo_path_extents(cr.get(), &x1, &y1, &x2, &y2);
  // cairo keeps coordinates in 1/256 of a pixel.
  constexpr double step = 1.0 / 256;
  EXPECT_NEAR(y1, 8.6, step);
  EXPECT_NEAR(y2, 18.6, step);
  EXPECT_GE(x1, 4.0);
  EXPECT_LE(x2, 12.0);
  EXPECT_NEAR(x1, 4.0 + 0.03 * 8, 0.01);  // cairo measures curves flattened
  // The outer drop: tip at the top, base at the bottom, the tip right of centre.
  FlamePainter::drop(cr.get(), 16, 20);
  cairo_path_extents(cr.get(), &x1, &y1, &x2, &y2);
  EXPECT_NEAR(y1, 0, step);
  EXPECT_NEAR(y2, 20, step);
  EXPECT_NEAR(x1, 0.48, 0.01);
  EXPECT_GT(x2, 15);
  EXPECT_LE(x2, 16);
}

// Each channel within 3 of the expected (premultiplied storage rounds, most at low alpha).
testing::AssertionResult near(std::uint32_t actual, std::uint32_t expected) {
  for (int shift : {0, 8, 16, 24}) {
    int a = static_cast<int>((actual >> shift) & 0xFF);
    int e = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - e) > 3) {
      return testing::AssertionFailure() << std::hex << actual << " is not " << expected;
    }
  }
  return testing::AssertionSuccess();
}

// `top` (0xAARRGGBB) painted over `bottom`, un-premultiplied.
std::uint32_t over(std::uint32_t top, std::uint32_t bottom) {
  auto part = [](std::uint32_t c, int shift) { return ((c >> shift) & 0xFF) / 255.0; };
  double at = part(top, 24), ab = part(bottom, 24);
  double a = at + ab * (1 - at);
  std::uint32_t out = static_cast<std::uint32_t>(std::lround(a * 255)) << 24;
  for (int shift : {16, 8, 0}) {
    double c = (part(top, shift) * at + part(bottom, shift) * ab * (1 - at)) / a;
    out |= static_cast<std::uint32_t>(std::lround(c * 255)) << shift;
  }
  return out;
}

TEST(StreakFlame, EachStateHasItsColours) {
  const Argb grey = 0xFF445566;
  struct Case {
    FlameState state;
    std::uint32_t outer;  // a point inside the outer drop only
    std::uint32_t inner;  // the inner drop's own colour
  };
  const Case cases[] = {
      {FlameState::lit, 0xFFF97316, 0xFFFBBF24},
      {FlameState::resting, 0x8CF97316, 0x80FBBF24},
      {FlameState::ember, 0x59445566, 0x33445566},
  };
  for (const Case& c : cases) {
    Painted painted(FlamePainter::forState(c.state, grey));
    EXPECT_TRUE(near(painted.at(9, 5), c.outer)) << static_cast<int>(c.state);
    // The inner drop lies on the outer one.
    EXPECT_TRUE(near(painted.at(8, 15), over(c.inner, c.outer))) << static_cast<int>(c.state);
    EXPECT_EQ(painted.at(0.2, 0.2), 0u);  // outside the drop
    EXPECT_EQ(painted.at(1, 19.5), 0u);
  }
}

TEST(StreakFlame, StateFollowsTheStreakAndRepaintsOnColourChange) {
  EXPECT_EQ(flameStateOf(StreakResult{0, 5, false, 5}), FlameState::ember);
  EXPECT_EQ(flameStateOf(StreakResult{3, 5, true, 0}), FlameState::resting);
  EXPECT_EQ(flameStateOf(StreakResult{3, 5, false, 0}), FlameState::lit);
  auto lit = FlamePainter::forState(FlameState::lit, 0xFF000000);
  EXPECT_FALSE(lit.shouldRepaint(FlamePainter::forState(FlameState::lit, 0xFFFFFFFF)));
  EXPECT_TRUE(lit.shouldRepaint(FlamePainter::forState(FlameState::resting, 0xFF000000)));
  EXPECT_TRUE(FlamePainter::forState(FlameState::ember, 0xFF000000)
                  .shouldRepaint(FlamePainter::forState(FlameState::ember, 0xFF111111)));
}

}  // namespace
