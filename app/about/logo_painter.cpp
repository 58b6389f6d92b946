/*
 * Draws the mark in two layers, a gradient tile and then 25 small squares over it. All measures
 * are fractions of `size`, so the proportions hold at any size.
 */
#include "about/logo_painter.hpp"

#include "game/grid/paint_shapes.hpp"

namespace quillet {

namespace {

void addStop(cairo_pattern_t* pattern, double offset, Argb c) {
  // The top byte, alpha, is dropped and stops are opaque.
  cairo_pattern_add_color_stop_rgb(pattern, offset, ((c >> 16) & 0xFF) / 255.0,
                                   ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

}  // namespace

Argb LogoPainter::squareColor(int i) {
  // The blocks mirror each other through the centre: 1 + 23 and 8 + 16 both make 24.
  if (i == 1 || i == 8 || i == 16 || i == 23) return block;
  if (i >= 10 && i <= 14) return highlight;
  return white;
}

void LogoPainter::paint(cairo_t* cr, double size) const {
  cairo_save(cr);
  cairo_new_path(cr);
  roundedRectPath(cr, 0, 0, size, size, 0.22 * size);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, size, size);
  addStop(gradient, 0, 0xFF6D28D9);
  addStop(gradient, 0.5, 0xFF4F46E5);
  addStop(gradient, 1, 0xFF0EA5E9);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);

  const double margin = 0.16 * size;
  // At size 100 the margin is 16, the pitch 13.6 and the gap 1.36, so squares are 12.24 wide.
  const double pitch = (size - 2 * margin) / 5;
  const double gap = 0.1 * pitch;
  for (int i = 0; i < 25; ++i) {
    const double x = margin + (i % 5) * pitch + gap / 2;
    const double y = margin + (i / 5) * pitch + gap / 2;
    roundedRectPath(cr, x, y, x + pitch - gap, y + pitch - gap, 0.18 * pitch);
    const Argb c = squareColor(i);
    cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                         (c & 0xFF) / 255.0);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

}  // namespace quillet
