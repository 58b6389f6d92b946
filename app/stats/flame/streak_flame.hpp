#pragma once

// The flame that stands for a streak: a drop-shaped outer flame with a half-size inner
// flame in its lower part, painted on any cairo surface.

#include <cairo.h>

#include <cstdint>

#include "platform/color_scheme.hpp"

namespace quillet {

struct StreakResult;

enum class FlameState { lit, resting, ember };

// Ember for no current streak, resting while it is at risk, lit otherwise.
FlameState flameStateOf(const StreakResult& result);

struct FlameColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const FlameColor&) const = default;
};

class FlamePainter {
 public:
  FlamePainter(FlameColor outer, FlameColor inner) : outer_(outer), inner_(inner) {}
  // The colours of `state`; an ember takes `onSurfaceVariant` (the theme's muted text).
  static FlamePainter forState(FlameState state, Argb onSurfaceVariant);
  // The same with the muted colour as it is on screen (its alpha is not used).
  static FlamePainter forState(FlameState state, FlameColor onSurfaceVariant);

  // The flame's box for a flame of `size`: 0.8 × size wide, size high.
  static double widthFor(double size) { return size * 0.8; }

  // Fills the flame into the box (0, 0, width, height) of `cr`.
  void paint(cairo_t* cr, double width, double height) const;
  // Adds the drop's path to `cr`: the unit drop scaled by `scale` about its centre, its
  // vertical centre at `cy` of the height.
  static void drop(cairo_t* cr, double width, double height, double cy = 0.5, double scale = 1);

  bool shouldRepaint(const FlamePainter& previous) const {
    return !(outer_ == previous.outer_) || !(inner_ == previous.inner_);
  }
  FlameColor outer() const { return outer_; }
  FlameColor inner() const { return inner_; }

 private:
  FlameColor outer_;
  FlameColor inner_;
};

}  // namespace quillet
