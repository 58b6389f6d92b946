#pragma once

// The application's mark: a rounded tile in a violet-to-sky gradient holding a five-by-five
// crossword grid with four blocks and its middle row highlighted. Drawn at any size.

#include <cairo.h>

#include "platform/color_scheme.hpp"

namespace quillet {

class LogoPainter {
 public:
  // Paints the mark in the square of side `size` at the origin.
  void paint(cairo_t* cr, double size) const;

  // The colour of square i (0..24) of the mark's grid.
  static Argb squareColor(int i);

  static constexpr Argb block = 0xFF1E1B2E;
  static constexpr Argb highlight = 0xFFFBBF24;
  static constexpr Argb white = 0xFFFFFFFF;
};

}  // namespace quillet
