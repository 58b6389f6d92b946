/*
 * Draws a still picture of a puzzle grid with Cairo, from the bottom layer up: background, squares
 * with their shading and circles, grid lines, bars, labels and the outer border. Sizes follow from
 * one cell's side, the width divided by the columns, so a painter can serve several widths.
 * Painting changes no member; another puzzle or colour calls for another painter.
 */
#include "game/grid/grid_preview_painter.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "game/grid/paint_shapes.hpp"

namespace quillet {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The top byte of the colour is ignored and opacity comes from `alpha`; ink's red, 0x1E, becomes
// 30 / 255, about 0.12.
void setColor(cairo_t* cr, Argb c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                        (c & 0xFF) / 255.0, alpha);
}

void drawLabel(cairo_t* cr, const std::string& text, double x, double y, double px) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  // An absolute size is in device units, so the label keeps its share of the square whatever the
  // font resolution is.
  pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

}  // namespace

// labels_ reads the member puzzle_, as the parameter has been moved from by then; puzzle_ must
// therefore stay declared before labels_.
GridPreviewPainter::GridPreviewPainter(PuzFile puzzle, Argb color)
    : puzzle_(std::move(puzzle)), labels_(puzzle_.number().names), color_(color) {}

double GridPreviewPainter::aspect() const {
  return puzzle_.height() > 0 ? double(puzzle_.width()) / puzzle_.height() : 1.0;
}

bool GridPreviewPainter::shouldRepaint(const PuzFile& puzzle, Argb color) const {
  // Copies of one puzzle share their data, so the solution's address names the puzzle.
  return &puzzle.solution() != &puzzle_.solution() || color != color_;
}

void GridPreviewPainter::paint(cairo_t* cr, double width) const {
  const int w = puzzle_.width();
  const int h = puzzle_.height();
  if (w <= 0 || h <= 0 || width <= 0) return;
  const double cell = width / w;
  const double height = cell * h;
  const GridExtras& extras = puzzle_.extras();
  const bool voids = !extras.voids.empty();
  const std::string& solution = puzzle_.solution();
  const std::vector<bool>& circles = puzzle_.circles();
  const double radius = std::clamp(0.6 * cell, 0.0, 10.0);

  cairo_save(cr);
  // cairo_save does not cover the path, so a leftover one from the caller would otherwise join the
  // clip.
  cairo_new_path(cr);
  roundedRectPath(cr, 0, 0, width, height, radius);
  cairo_clip(cr);
  // With voids the background stays unpainted, so that what lies beneath shows through them; the
  // loop then paints and outlines the other squares one by one.
  if (!voids) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }

  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const int i = r * w + c;
      const double x = c * cell;
      const double y = r * cell;
      if (extras.voids.contains(i)) continue;
      if (static_cast<std::size_t>(i) < solution.size() && solution[i] == '.') {
        cairo_rectangle(cr, x, y, cell, cell);
        setColor(cr, ink);
        cairo_fill(cr);
        continue;
      }
      const auto shade = extras.shades.find(i);
      if (voids || shade != extras.shades.end()) {
        cairo_rectangle(cr, x, y, cell, cell);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        if (shade != extras.shades.end()) {
          setColor(cr, shade->second, 0.6);
          cairo_fill_preserve(cr);
        }
        // The preserved square must be dropped here, or the circle's stroke would outline the
        // square as well.
        cairo_new_path(cr);
      }
      if (voids) {
        cairo_rectangle(cr, x, y, cell, cell);
        setColor(cr, line);
        cairo_set_line_width(cr, 0.6);
        cairo_stroke(cr);
      }
      if (static_cast<std::size_t>(i) < circles.size() && circles[i]) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + cell / 2, y + cell / 2, 0.44 * cell, 0, 2 * kPi);
        setColor(cr, color_, 0.8);
        cairo_set_line_width(cr, std::clamp(0.07 * cell, 0.6, 1.4));
        cairo_stroke(cr);
      }
    }
  }

  if (!voids) {
    setColor(cr, line);
    cairo_set_line_width(cr, 0.6);
    for (int k = 1; k < w; ++k) {
      cairo_move_to(cr, k * cell, 0);
      cairo_line_to(cr, k * cell, height);
    }
    for (int k = 1; k < h; ++k) {
      cairo_move_to(cr, 0, k * cell);
      cairo_line_to(cr, width, k * cell);
    }
    cairo_stroke(cr);
  }

  setColor(cr, ink);
  cairo_set_line_width(cr, std::clamp(0.12 * cell, 1.2, 3.0));
  for (int i : extras.barsRight) {
    if (i < 0 || i >= w * h) continue;
    // With 5 columns, square 7 is in column 2 of row 1, so its right bar stands at 3 cells and
    // runs from 1 to 2 cells down.
    const double x = (i % w + 1) * cell;
    const double y = (i / w) * cell;
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x, y + cell);
  }
  for (int i : extras.barsBelow) {
    if (i < 0 || i >= w * h) continue;
    const double x = (i % w) * cell;
    const double y = (i / w + 1) * cell;
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + cell, y);
  }
  cairo_stroke(cr);

  if (cell >= 11) {
    setColor(cr, labelInk);
    for (std::size_t i = 0; i < labels_.size() && i < static_cast<std::size_t>(w * h); ++i) {
      if (labels_[i].empty()) continue;
      const int r = static_cast<int>(i) / w;
      const int c = static_cast<int>(i) % w;
      drawLabel(cr, labels_[i], c * cell + 0.08 * cell, r * cell + 0.04 * cell, 0.3 * cell);
    }
  }
  // The border comes after the clip is lifted, which would cut off the outer half of its stroke.
  cairo_restore(cr);

  cairo_new_path(cr);
  roundedRectPath(cr, 0, 0, width, height, radius);
  setColor(cr, ink);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

}  // namespace quillet
