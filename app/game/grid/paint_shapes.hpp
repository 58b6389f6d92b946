#pragma once

// Small path helpers shared by the program's hand-drawn pictures.

#include <cairo.h>

namespace quillet {

// Adds a closed rectangle from (x0, y0) to (x1, y1) with corners of radius `r` to the path,
// as a new sub-path that starts at the top edge's right end and runs clockwise. The radius
// is held between 0 and half the shorter side, so a small or negative one draws square
// corners and a large one a pill.
void roundedRectPath(cairo_t* cr, double x0, double y0, double x1, double y1, double r);

}  // namespace quillet
