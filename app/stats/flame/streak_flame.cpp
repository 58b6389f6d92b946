/*
 * Chooses a flame's state from a streak, turns the state into two colours and fills two drops with
 * them. Both drops come from the same path function, the inner one being a smaller copy set lower.
 */
#include "stats/flame/streak_flame.hpp"

#include "stats/streaks/streaks.hpp"

namespace quillet {

namespace {

// Scales each channel from 0–255 to cairo's 0–1, so 0xF9 becomes about 0.976. The alpha byte of
// the colour is ignored in favour of the given opacity.
FlameColor colorOf(Argb argb, double opacity) {
  return FlameColor{color::red(argb) / 255.0, color::green(argb) / 255.0, color::blue(argb) / 255.0,
                    opacity};
}

constexpr Argb orange = 0xFFF97316;
constexpr Argb amber = 0xFFFBBF24;

}  // namespace

FlameState flameStateOf(const StreakResult& result) {
  // Checked before the risk flag, so a streak of 0 is an ember whatever that flag says.
  if (result.current == 0) return FlameState::ember;
  return result.atRisk ? FlameState::resting : FlameState::lit;
}

FlamePainter FlamePainter::forState(FlameState state, Argb onSurfaceVariant) {
  return forState(state, colorOf(onSurfaceVariant, 1));
}

FlamePainter FlamePainter::forState(FlameState state, FlameColor muted) {
  switch (state) {
    case FlameState::lit:
      return {colorOf(orange, 1), colorOf(amber, 1)};
    case FlameState::resting:
      return {colorOf(orange, 0.55), colorOf(amber, 0.5)};
    case FlameState::ember:
      break;
  }
  return {FlameColor{muted.red, muted.green, muted.blue, 0.35},
          FlameColor{muted.red, muted.green, muted.blue, 0.2}};
}

void FlamePainter::drop(cairo_t* cr, double width, double height, double cy, double scale) {
  // Both mappings scale about the middle of the unit box. With cy 0.68 and scale 0.5, the drop's
  // top lands at 0.68 − 0.25 = 0.43 of the height and its bottom at 0.93.
  auto x = [&](double u) { return ((u - 0.5) * scale + 0.5) * width; };
  auto y = [&](double v) { return (cy + (v - 0.5) * scale) * height; };
  cairo_new_path(cr);
  cairo_move_to(cr, x(0.55), y(0.0));
  cairo_curve_to(cr, x(0.78), y(0.22), x(1.0), y(0.45), x(0.97), y(0.68));
  cairo_curve_to(cr, x(0.94), y(0.90), x(0.74), y(1.0), x(0.5), y(1.0));
  cairo_curve_to(cr, x(0.26), y(1.0), x(0.03), y(0.88), x(0.03), y(0.64));
  cairo_curve_to(cr, x(0.03), y(0.44), x(0.2), y(0.34), x(0.3), y(0.14));
  cairo_curve_to(cr, x(0.38), y(0.3), x(0.46), y(0.16), x(0.55), y(0.0));
  cairo_close_path(cr);
}

void FlamePainter::paint(cairo_t* cr, double width, double height) const {
  cairo_save(cr);
  drop(cr, width, height);
  cairo_set_source_rgba(cr, outer_.red, outer_.green, outer_.blue, outer_.alpha);
  cairo_fill(cr);
  // The inner drop goes on after the outer one, which would otherwise cover it; where it is
  // translucent, the outer colour shows through.
  drop(cr, width, height, 0.68, 0.5);
  cairo_set_source_rgba(cr, inner_.red, inner_.green, inner_.blue, inner_.alpha);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace quillet
