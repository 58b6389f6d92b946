/*
 * Adds a rounded rectangle to the current cairo path, leaving fill and stroke to the caller.
 */
#include "game/grid/paint_shapes.hpp"

#include <algorithm>

namespace quillet {

void roundedRectPath(cairo_t* cr, double x0, double y0, double x1, double y1, double r) {
  constexpr double kPi = 3.14159265358979323846;
  r = std::max(0.0, std::min({r, (x1 - x0) / 2, (y1 - y0) / 2}));
  cairo_new_sub_path(cr);
  // cairo_arc itself draws the straight edge from the previous arc's end.
  cairo_arc(cr, x1 - r, y0 + r, r, -kPi / 2, 0);
  cairo_arc(cr, x1 - r, y1 - r, r, 0, kPi / 2);
  cairo_arc(cr, x0 + r, y1 - r, r, kPi / 2, kPi);
  cairo_arc(cr, x0 + r, y0 + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

}  // namespace quillet
