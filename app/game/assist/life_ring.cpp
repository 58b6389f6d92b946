/*
 * Draws the icon from arcs whose radii are fixed fractions of the shorter side, so it scales with
 * its area. The ring comes first, filled or as two outlined rims, and the bands are painted over
 * it. The context is saved and restored around the drawing, so the caller's settings survive.
 */
#include "game/assist/life_ring.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillet {

namespace {

void setColour(const Cairo::RefPtr<Cairo::Context>& cr, Argb c) {
  cr->set_source_rgba(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                      ((c >> 24) & 0xFF) / 255.0);
}

constexpr double degrees(double d) {
  return d * std::numbers::pi / 180.0;
}

}  // namespace

double LifeRingPainter::strokeWidth(double side) {
  // The floor of 1 applies to sides below about 14.7; a side of 100 gives 6.8.
  return std::max(1.0, 0.068 * side);
}

void LifeRingPainter::paint(const Cairo::RefPtr<Cairo::Context>& cr, double width,
                            double height) const {
  const double m = std::min(width, height);
  const double cx = width / 2, cy = height / 2;
  const double outer = 0.47 * m, inner = 0.235 * m;
  cr->save();
  // Both circles run the same way, so the winding rule would fill the hole too; even-odd leaves it
  // open.
  cr->set_fill_rule(Cairo::FILL_RULE_EVEN_ODD);
  if (ring_) {
    cr->begin_new_path();
    cr->arc(cx, cy, outer, 0, 2 * std::numbers::pi);
    cr->close_path();
    cr->arc(cx, cy, inner, 0, 2 * std::numbers::pi);
    cr->close_path();
    setColour(cr, ring_->ring);
    cr->fill();
  } else {
    const double w = strokeWidth(m);
    setColour(cr, foreground_);
    cr->set_line_width(w);
    cr->begin_new_path();
    // Moved in by half the line so the rim ends at the outer radius: for side 100, a line of 6.8
    // at radius 43.6 reaches 47.
    cr->arc(cx, cy, outer - w / 2, 0, 2 * std::numbers::pi);
    cr->stroke();
    cr->arc(cx, cy, inner + w / 2, 0, 2 * std::numbers::pi);
    cr->stroke();
  }
  // Four bands centred on the diagonals, each 38° of the ring.
  cr->set_fill_rule(Cairo::FILL_RULE_WINDING);
  setColour(cr, ring_ ? ring_->band : foreground_);
  for (int i = 0; i < 4; ++i) {
    // The first band runs from 26° to 64°, centred on 45°.
    const double a = degrees(i * 90.0 + 45.0 - 19.0);
    const double b = a + degrees(38.0);
    cr->begin_new_path();
    cr->arc(cx, cy, outer, a, b);
    // Runs back along the inner edge, so the two arcs close into one band.
    cr->arc_negative(cx, cy, inner, b, a);
    cr->close_path();
    cr->fill();
  }
  cr->restore();
}

namespace life_ring {

bool paintsColored(bool colored, std::optional<Argb> colour, double opacity) {
  if (!colored) return false;
  // An alpha of 127 rules colour out and 128 allows it; no colour set passes.
  if (colour && ((*colour >> 24) & 0xFF) < 128) return false;
  return opacity >= 0.5;
}

LifeRingColors ringColors(const LifeRingColors& palette, Argb colour) {
  return {.band = palette.band, .ring = lifeRingBody(palette, colour)};
}

}  // namespace life_ring
}  // namespace quillet
