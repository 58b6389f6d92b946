#pragma once

// The rounded star of the rating views as a path, and the painter of a partly filled star
// (the community average): the whole star in the empty colour, then the filled colour
// over the part of its width that the fill gives, from the start edge.

#include <cairo.h>

#include "platform/color_scheme.hpp"

namespace quillet {

namespace star_shape {

// Adds the star, in the box of side `size` with its top left at (x, y), to the path.
void starPath(cairo_t* cr, double x, double y, double size);

}  // namespace star_shape

class PartialStarPainter {
 public:
  // `fill` is held between 0 and 1.
  PartialStarPainter(double fill, Argb color, Argb emptyColor);

  // Paints the star in the square of side `size` at the origin; with `rtl` the fill starts
  // from the right edge.
  void paint(cairo_t* cr, double size, bool rtl = false) const;

  double fill() const { return fill_; }

 private:
  double fill_;
  Argb color_;
  Argb emptyColor_;
};

}  // namespace quillet
