#pragma once

// The life ring, the drawn icon of the assists: a ring with four bands on its diagonals,
// in the palette's colours or in one colour. The painter draws on any cairo surface;
// `LifeRingIcon` (life_ring_icon) puts it on screen.

#include <cairomm/context.h>

#include <optional>

#include "theme/theme.hpp"

namespace quillet {

class LifeRingPainter {
 public:
  // `ring`: the colours of the coloured form, or none for the one-colour form in
  // `foreground`.
  LifeRingPainter(Argb foreground, std::optional<LifeRingColors> ring)
      : foreground_(foreground), ring_(ring) {}

  // Paints the icon centred in a `width` × `height` area at the context's origin.
  void paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) const;
  // Whether a painter replacing `old` draws something else.
  bool shouldRepaint(const LifeRingPainter& old) const {
    return foreground_ != old.foreground_ || ring_ != old.ring_;
  }

  // The width of the one-colour rims for an icon whose shorter side is `side`.
  static double strokeWidth(double side);

 private:
  Argb foreground_;
  std::optional<LifeRingColors> ring_;
};

namespace life_ring {

// Whether the icon draws in colour: asked for (`colored`), and neither its colour
// (when one is set) nor the opacity it is drawn with is below half.
bool paintsColored(bool colored, std::optional<Argb> colour, double opacity);

// The ring colours of the coloured form under an icon colour: the palette's, with the
// ring lightened under a dark icon colour.
LifeRingColors ringColors(const LifeRingColors& palette, Argb colour);

}  // namespace life_ring
}  // namespace quillet
