#pragma once

// The painter of a small, readable picture of a puzzle's grid (blocks, voids, shading,
// circles, bars and the square labels), for the library's cards and the PDF confirm page.
// Unrelated to the solver's grid painter: fixed colours, no game state.

#include <cairo.h>

#include <string>
#include <vector>

#include "platform/color_scheme.hpp"
#include "puzzle/puz_file.hpp"

namespace quillet {

class GridPreviewPainter {
 public:
  // `color` draws the circles (the theme's primary colour).
  GridPreviewPainter(PuzFile puzzle, Argb color);

  // Paints the grid `width` wide at the origin; it is width × rows ÷ columns high.
  void paint(cairo_t* cr, double width) const;

  // Whether a painter for `puzzle` and `color` would draw something else.
  bool shouldRepaint(const PuzFile& puzzle, Argb color) const;

  const PuzFile& puzzle() const { return puzzle_; }
  // Width ÷ height of the grid.
  double aspect() const;

  static constexpr Argb ink = 0xFF1E1B2E;
  static constexpr Argb line = 0xFFB9B6C9;
  static constexpr Argb labelInk = 0xFF55516A;

 private:
  PuzFile puzzle_;
  std::vector<std::string> labels_;
  Argb color_;
};

}  // namespace quillet
