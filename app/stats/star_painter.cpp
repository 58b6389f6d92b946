/*
 * Replays a fixed table of path steps, scaled to the wanted box, to outline a star, and fills that
 * outline up to twice to show a fraction. The first fill lays the whole star in the empty colour;
 * the second repeats the path under a clip as wide as the fraction. The painter puts the caller's
 * cairo state back at the end, while the path function only adds to the current path.
 */
#include "stats/star_painter.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace quillet {

namespace {

enum class Op { move, line, curve, close };

// A move or a line reads the first point only, a curve all three (two control points, then its
// end) and a close none.
struct Step {
  Op op;
  std::array<double, 6> at;  // points in the unit square, x then y
};

// The rounded star icon's outline (the filled star of the icon set), in a unit square.
constexpr Step kStar[] = {
    {Op::move, {0.5, 0.71979}},
    {Op::line, {0.30625, 0.83646}},
    {Op::curve, {0.30069, 0.83993, 0.29479, 0.84149, 0.28854, 0.84115}},
    {Op::curve, {0.28229, 0.8408, 0.27674, 0.83889, 0.27187, 0.83542}},
    {Op::curve, {0.26701, 0.83194, 0.26337, 0.82743, 0.26094, 0.82188}},
    {Op::curve, {0.25851, 0.81632, 0.25799, 0.81007, 0.25938, 0.80312}},
    {Op::line, {0.31042, 0.58229}},
    {Op::line, {0.13958, 0.43333}},
    {Op::curve, {0.13403, 0.42847, 0.13073, 0.42309, 0.12969, 0.41719}},
    {Op::curve, {0.12865, 0.41128, 0.12882, 0.40556, 0.13021, 0.4}},
    {Op::curve, {0.1316, 0.39444, 0.13472, 0.38976, 0.13958, 0.38594}},
    {Op::curve, {0.14444, 0.38212, 0.15035, 0.37986, 0.15729, 0.37917}},
    {Op::line, {0.38333, 0.35938}},
    {Op::line, {0.47083, 0.15104}},
    {Op::curve, {0.47361, 0.14479, 0.47778, 0.1401, 0.48333, 0.13698}},
    {Op::curve, {0.48889, 0.13385, 0.49444, 0.13229, 0.5, 0.13229}},
    {Op::curve, {0.50556, 0.13229, 0.51111, 0.13385, 0.51667, 0.13698}},
    {Op::curve, {0.52222, 0.1401, 0.52639, 0.14479, 0.52917, 0.15104}},
    {Op::line, {0.61667, 0.35938}},
    {Op::line, {0.84271, 0.37917}},
    {Op::curve, {0.84965, 0.37986, 0.85556, 0.38212, 0.86042, 0.38594}},
    {Op::curve, {0.86528, 0.38976, 0.8684, 0.39444, 0.86979, 0.4}},
    {Op::curve, {0.87118, 0.40556, 0.87135, 0.41128, 0.87031, 0.41719}},
    {Op::curve, {0.86927, 0.42309, 0.86597, 0.42847, 0.86042, 0.43333}},
    {Op::line, {0.68958, 0.58229}},
    {Op::line, {0.74062, 0.80312}},
    {Op::curve, {0.74201, 0.81007, 0.74149, 0.81632, 0.73906, 0.82188}},
    {Op::curve, {0.73663, 0.82743, 0.73299, 0.83194, 0.72813, 0.83542}},
    {Op::curve, {0.72326, 0.83889, 0.71771, 0.8408, 0.71146, 0.84115}},
    {Op::curve, {0.70521, 0.84149, 0.69931, 0.83993, 0.69375, 0.83646}},
    {Op::line, {0.5, 0.71979}},
    {Op::close, {}},
};

// Alpha is the top byte, then red, green and blue: 0x80FF0000 gives red 1.0 at an alpha of about
// 0.5.
void setColor(cairo_t* cr, Argb c) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                        (c & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0);
}

}  // namespace

namespace star_shape {

void starPath(cairo_t* cr, double x, double y, double size) {
  for (const Step& step : kStar) {
    // Point k lies at indices 2k and 2k + 1: with x = 10 and size = 20, an entry of 0.5 lands on
    // 20.
    const auto px = [&](int k) { return x + step.at[2 * k] * size; };
    const auto py = [&](int k) { return y + step.at[2 * k + 1] * size; };
    switch (step.op) {
      case Op::move:
        cairo_move_to(cr, px(0), py(0));
        break;
      case Op::line:
        cairo_line_to(cr, px(0), py(0));
        break;
      case Op::curve:
        cairo_curve_to(cr, px(0), py(0), px(1), py(1), px(2), py(2));
        break;
      case Op::close:
        cairo_close_path(cr);
        break;
    }
  }
}

}  // namespace star_shape

PartialStarPainter::PartialStarPainter(double fill, Argb color, Argb emptyColor)
    : fill_(std::clamp(fill, 0.0, 1.0)), color_(color), emptyColor_(emptyColor) {}

void PartialStarPainter::paint(cairo_t* cr, double size, bool rtl) const {
  cairo_save(cr);
  // cairo_save does not cover the path, so points left by the caller would be filled with the
  // star.
  cairo_new_path(cr);
  star_shape::starPath(cr, 0, 0, size);
  setColor(cr, emptyColor_);
  cairo_fill(cr);
  if (fill_ > 0) {
    const double width = fill_ * size;
    // At fill 0.25 and size 40 the clip is 10 wide, from x = 0, or from x = 30 with `rtl`.
    cairo_rectangle(cr, rtl ? size - width : 0, 0, width, size);
    cairo_clip(cr);
    // The fill and the clip each used up the path, so the star is laid again.
    star_shape::starPath(cr, 0, 0, size);
    setColor(cr, color_);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

}  // namespace quillet
