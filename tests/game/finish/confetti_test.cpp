#include "game/finish/confetti.hpp"

#include <gtest/gtest.h>

#include <cairomm/surface.h>

#include <cmath>

using namespace quillet;

namespace {

// A random source that returns the given numbers in turn.
confetti::Uniform scripted(std::vector<double> values) {
  auto at = std::make_shared<std::size_t>(0);
  return [values = std::move(values), at] { return values[(*at)++ % values.size()]; };
}

// The alpha of the pixel at (x, y) of an ARGB32 surface, 0 to 255.
int alphaAt(const Cairo::RefPtr<Cairo::ImageSurface>& s, int x, int y) {
  s->flush();
  const unsigned char* row = s->get_data() + y * s->get_stride();
  return reinterpret_cast<const std::uint32_t*>(row)[x] >> 24;
}

}  // namespace

TEST(Confetti, PiecesDrawTheirValuesInOrder) {
  // x, y0, speed, sway, swayRate, phase, the sign's toss, spin, flipRate, width,
  // length, colour.
  auto pieces = confetti::makePieces(
      2, scripted({0.5, 1.0, 0.0, 0.5, 0.25, 0.5, 0.75, 0.5, 0.0, 1.0, 0.0, 0.99}));
  ASSERT_EQ(pieces.size(), 2u);
  const ConfettiPiece& p = pieces[0];
  EXPECT_DOUBLE_EQ(p.x, 0.5);
  EXPECT_DOUBLE_EQ(p.y0, -0.65);
  EXPECT_DOUBLE_EQ(p.speed, 0.75);
  EXPECT_DOUBLE_EQ(p.sway, 0.025);
  EXPECT_DOUBLE_EQ(p.swayRate, 3);
  EXPECT_DOUBLE_EQ(p.phase, M_PI);
  EXPECT_DOUBLE_EQ(p.spin, -7.5);  // the toss came out no: turning the other way
  EXPECT_DOUBLE_EQ(p.flipRate, 4);
  EXPECT_DOUBLE_EQ(p.width, 10);
  EXPECT_DOUBLE_EQ(p.length, 8);
  EXPECT_EQ(p.colour, 0xFFF472B6u);
  EXPECT_GT(confetti::makePieces(1, scripted({0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.2}))[0].spin, 0);
}

TEST(Confetti, FadesOutOverTheLastFifth) {
  struct Case {
    double t, alpha;
  };
  for (const Case c : {Case{0, 1}, Case{0.5, 1}, Case{0.8, 1}, Case{0.9, 0.5}, Case{1, 0}}) {
    EXPECT_NEAR(confetti::alphaAt(c.t), c.alpha, 1e-9) << c.t;
  }
}

TEST(Confetti, APieceStartsAboveAndIsDrawnOnceNearTheTop) {
  ConfettiPiece p{
      .x = 0.5, .y0 = -0.65, .speed = 0.75, .width = 10, .length = 10, .colour = 0xFF0284C7};
  // It reaches the top edge only after t ≈ 0.62.
  EXPECT_LT(confetti::pieceY(p, 0.6, 100), 0);
  EXPECT_GT(confetti::pieceY(p, 0.63, 100), 0);
  const double height = 400;
  auto drawnAt = [&](double t) {
    auto s = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 200, 400);
    confetti::paint(Cairo::Context::create(s), {p}, t, 200, height);
    int any = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 200; ++x) any = std::max(any, alphaAt(s, x, y));
    return any;
  };
  // At t = 0.55 the piece is more than 20 above the top: skipped.
  EXPECT_LT(confetti::pieceY(p, 0.55, height), -20);
  EXPECT_EQ(drawnAt(0.55), 0);
  // Just inside the band it is drawn, partly over the top edge.
  EXPECT_GT(confetti::pieceY(p, 0.61, height), -20);
  EXPECT_EQ(drawnAt(0.61), 255);
  // At t = 0.9 the rain is half transparent; at t = 1 nothing is drawn.
  EXPECT_NEAR(drawnAt(0.9), 128, 1);
  EXPECT_EQ(drawnAt(1.0), 0);
}
