#pragma once

// The drawing of the clue-marker glyphs, and the geometry of the marker picker. The
// glyphs are pictures of the puzzle's own: fixed colours, whatever the theme.

#include <cairo.h>

#include "game/model/clue_marker.hpp"

namespace quillet {

struct MarkerRect {
  double left = 0, top = 0, width = 0, height = 0;
  bool operator==(const MarkerRect&) const = default;
};

// Draws the glyph of `marker` into the square of `rect`'s shorter side at its top-left
// corner; the rest of a rectangle that is not square stays untouched. The context's
// state is kept.
void paintMarker(cairo_t* cr, const MarkerRect& rect, ClueMarker marker);
// The same into the size × size square at (left, top), as the grid painter asks for it.
void paintMarkerSquare(cairo_t* cr, double left, double top, double size, ClueMarker marker);

// How many 48-pixel chips fit in one row of the picker in `width` pixels: 8, 4 or 2.
int markerColumns(double width);

// Where the picker's panel goes on a screen `screenWidth` × `screenHeight` for a clue
// whose box is `anchor` (screen coordinates): below the anchor, else above it, kept 16
// pixels inside the sides and 8 inside the top and bottom.
struct MarkerPanel {
  int columns = 8, rows = 1;
  MarkerRect rect;
  bool operator==(const MarkerPanel&) const = default;
};
MarkerPanel markerPanelFor(double screenWidth, double screenHeight, const MarkerRect& anchor);

}  // namespace quillet
