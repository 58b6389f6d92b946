/*
 * Draws eight small pictures with cairo and works out where the picker panel goes. paintMarker
 * saves the context, wraps it in a Glyph that maps the unit square onto the target, hands it to
 * the drawing function for the marker and restores the context. The drawing functions share the
 * context's current path: a shape starts a new path, then fills or strokes it. The panel geometry
 * is separate arithmetic that touches no context.
 */
#include "game/grid/markers.hpp"

#include "game/grid/paint_shapes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace quillet {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kChip = 48;
constexpr int kPadding = 16;

// Drawing in the glyph's unit square: (0, 0) is the top-left corner, 1 the side.
class Glyph {
 public:
  // The constructor changes the context's transform and line settings without saving them, so the
  // caller has to wrap the glyph's use in cairo_save and cairo_restore. The context is borrowed
  // and must outlive the glyph.
  Glyph(cairo_t* cr, const MarkerRect& rect) : cr_(cr) {
    // One scale for both axes keeps circles round.
    const double s = std::min(rect.width, rect.height);
    // The move comes before the scale, so left and top count in the caller's units; after it they
    // would be multiplied by the side.
    cairo_translate(cr_, rect.left, rect.top);
    cairo_scale(cr_, s, s);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  }

  void color(std::uint32_t argb) {
    // The bytes run alpha, red, green, blue from the top: 0xFFD32F2F gives alpha 1, red 211/255
    // and green and blue 47/255.
    cairo_set_source_rgba(cr_, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
  }
  void disc(double x, double y, double r, std::uint32_t argb) {
    cairo_new_path(cr_);
    cairo_arc(cr_, x, y, r, 0, 2 * kPi);
    fill(argb);
  }
  void ring(double x, double y, double r, double width, std::uint32_t argb) {
    // Without a fresh path, cairo_arc would draw a line from the last point to the start of the
    // circle.
    cairo_new_path(cr_);
    cairo_arc(cr_, x, y, r, 0, 2 * kPi);
    stroke(width, argb);
  }
  void roundedRect(double x0, double y0, double x1, double y1, double r, std::uint32_t argb) {
    cairo_new_path(cr_);
    roundedRectPath(cr_, x0, y0, x1, y1, r);
    fill(argb);
  }
  // Only builds the path; the caller fills or strokes it. With an empty path the first
  // cairo_line_to acts as a move.
  void polygon(std::initializer_list<std::pair<double, double>> points) {
    cairo_new_path(cr_);
    for (const auto& [x, y] : points) cairo_line_to(cr_, x, y);
    cairo_close_path(cr_);
  }
  void line(double x0, double y0, double x1, double y1, double width, std::uint32_t argb) {
    cairo_new_path(cr_);
    cairo_move_to(cr_, x0, y0);
    cairo_line_to(cr_, x1, y1);
    stroke(width, argb);
  }
  // A plain fill uses up the path; with `keep` it stays, so that a following stroke can outline
  // the same shape.
  void fill(std::uint32_t argb, bool keep = false) {
    color(argb);
    keep ? cairo_fill_preserve(cr_) : cairo_fill(cr_);
  }
  void stroke(double width, std::uint32_t argb) {
    color(argb);
    // The width is in unit-square terms too: 0.05 on a glyph 48 pixels wide is a 2.4 pixel line.
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
  }
  cairo_t* cr() const { return cr_; }

 private:
  cairo_t* cr_;
};

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kDarkInk = 0xFF2B2838;

void stuck(Glyph& g) {
  cairo_new_path(g.cr());
  for (int k = 0; k < 8; ++k) {
    // The extra eighth of pi puts the corners at 22.5, 67.5 degrees and so on, which makes the
    // octagon's top, bottom and sides flat.
    const double t = k * kPi / 4 + kPi / 8;
    cairo_line_to(g.cr(), 0.5 + 0.48 * std::cos(t), 0.5 + 0.48 * std::sin(t));
  }
  cairo_close_path(g.cr());
  g.fill(0xFFD32F2F);
  for (double x : {0.38, 0.62}) {
    g.roundedRect(x - 0.06, 0.22, x + 0.06, 0.60, 0.05, kWhite);
    g.disc(x, 0.74, 0.065, kWhite);
  }
}

void bookmark(Glyph& g) {
  g.polygon({{0.24, 0.06}, {0.76, 0.06}, {0.76, 0.94}, {0.5, 0.72}, {0.24, 0.94}});
  g.fill(0xFF1E63D6);
}

void question(Glyph& g) {
  g.disc(0.5, 0.5, 0.48, 0xFF7B3FBF);
  cairo_new_path(g.cr());
  cairo_move_to(g.cr(), 0.34, 0.38);
  // With y pointing down, growing angles run clockwise: the hook goes from the left (0.34, 0.38)
  // over the top and the right to the bottom (0.5, 0.54), where the stem continues.
  cairo_arc(g.cr(), 0.5, 0.38, 0.16, kPi, kPi + 3 * kPi / 2);
  cairo_line_to(g.cr(), 0.5, 0.6);
  g.stroke(0.1, kWhite);
  g.disc(0.5, 0.78, 0.065, kWhite);
}

void notSure(Glyph& g) {
  g.disc(0.5, 0.5, 0.48, 0xFFF2B705);
  g.disc(0.36, 0.44, 0.06, kDarkInk);
  g.disc(0.64, 0.44, 0.06, kDarkInk);
  g.line(0.26, 0.28, 0.44, 0.30, 0.06, kDarkInk);
  g.line(0.56, 0.24, 0.74, 0.30, 0.06, kDarkInk);
  g.line(0.36, 0.70, 0.66, 0.64, 0.07, kDarkInk);
}

void niceOne(Glyph& g) {
  cairo_new_path(g.cr());
  for (int k = 0; k < 10; ++k) {
    // Starting at minus a quarter turn puts the first tip straight up; even corners lie on the
    // outer radius and odd ones on the inner, giving five tips.
    const double phi = k * kPi / 5 - kPi / 2;
    const double r = k % 2 == 0 ? 0.5 : 0.21;
    cairo_line_to(g.cr(), 0.5 + r * std::cos(phi), 0.54 + r * std::sin(phi));
  }
  cairo_close_path(g.cr());
  g.fill(0xFFF5B700, true);
  g.stroke(0.04, 0xFFB98500);
}

void idea(Glyph& g) {
  g.disc(0.5, 0.4, 0.32, 0xFFFFE27A);
  g.ring(0.5, 0.4, 0.32, 0.05, 0xFFC99700);
  g.roundedRect(0.36, 0.70, 0.64, 0.94, 0.05, 0xFF8C8A99);
  g.line(0.38, 0.79, 0.62, 0.79, 0.04, kWhite);
}

void onIt(Glyph& g) {
  for (double x : {0.29, 0.71}) {
    // Saved for each eye, or the second translation and scale would add to the first.
    cairo_save(g.cr());
    cairo_new_path(g.cr());
    cairo_translate(g.cr(), x, 0.5);
    cairo_scale(g.cr(), 0.2, 0.3);
    cairo_arc(g.cr(), 0, 0, 1, 0, 2 * kPi);
    cairo_restore(g.cr());  // the path stays, the stroke is drawn unscaled
    g.fill(kWhite, true);
    g.stroke(0.05, kDarkInk);
    g.disc(x + 0.06, 0.56, 0.1, kDarkInk);
  }
}

void gotIt(Glyph& g) {
  g.disc(0.5, 0.5, 0.48, 0xFF2E9D50);
  cairo_new_path(g.cr());
  cairo_move_to(g.cr(), 0.28, 0.52);
  cairo_line_to(g.cr(), 0.44, 0.68);
  cairo_line_to(g.cr(), 0.73, 0.35);
  g.stroke(0.11, kWhite);
}

}  // namespace

void paintMarker(cairo_t* cr, const MarkerRect& rect, ClueMarker marker) {
  // A scale of zero can't be inverted and would put the context in an error state, so an empty
  // rectangle draws nothing.
  if (std::min(rect.width, rect.height) <= 0) return;
  cairo_save(cr);
  Glyph g(cr, rect);
  switch (marker) {
    case ClueMarker::stuck:
      stuck(g);
      break;
    case ClueMarker::bookmark:
      bookmark(g);
      break;
    case ClueMarker::question:
      question(g);
      break;
    case ClueMarker::notSure:
      notSure(g);
      break;
    case ClueMarker::niceOne:
      niceOne(g);
      break;
    case ClueMarker::idea:
      idea(g);
      break;
    case ClueMarker::onIt:
      onIt(g);
      break;
    case ClueMarker::gotIt:
      gotIt(g);
      break;
  }
  cairo_restore(cr);
}

void paintMarkerSquare(cairo_t* cr, double left, double top, double size, ClueMarker marker) {
  paintMarker(cr, {left, top, size, size}, marker);
}

int markerColumns(double width) {
  // Eight chips need 8 × 48 + 16 = 400 pixels and four need 208; anything narrower gets two
  // columns, whether or not they fit.
  if (width >= 8 * kChip + kPadding) return 8;
  if (width >= 4 * kChip + kPadding) return 4;
  return 2;
}

MarkerPanel markerPanelFor(double screenWidth, double screenHeight, const MarkerRect& anchor) {
  MarkerPanel panel;
  // The 32 is the two side margins of 16 kept below, so a screen 432 wide is the narrowest with
  // eight columns.
  panel.columns = markerColumns(screenWidth - 32);
  // Division rounded up for the eight markers: 8, 4 or 2 columns give 1, 2 or 4 rows.
  panel.rows = (8 + panel.columns - 1) / panel.columns;
  const double w = panel.columns * kChip + kPadding;
  const double h = panel.rows * kChip + kPadding;
  const double bottom = anchor.top + anchor.height;
  double y = bottom + 4;
  // On a screen 800 high, a panel of 64 under an anchor at 700 to 740 would end at 808, past 792,
  // so it goes above, at 632.
  if (y + h > screenHeight - 8) y = anchor.top - 4 - h;
  // max before min: on a screen too small for both margins the top one wins.
  y = std::max(8.0, std::min(y, screenHeight - h - 8));
  double x = anchor.left + anchor.width / 2 - w / 2;
  // Centred under the anchor, then pushed inside the margins; the left one wins when the panel is
  // too wide for both.
  x = std::max(16.0, std::min(x, screenWidth - 16 - w));
  panel.rect = {x, y, w, h};
  return panel;
}

}  // namespace quillet
