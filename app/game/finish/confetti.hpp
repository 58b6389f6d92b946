#pragma once

// The confetti that rains over the window when a puzzle is solved: the pieces, drawn
// once per rain from a random source, and the painter of one frame. `ConfettiRain`
// (confetti_rain) animates it on screen.

#include <cairomm/context.h>

#include <array>
#include <functional>
#include <vector>

#include "platform/color_scheme.hpp"

namespace quillet {

// One piece of confetti: a small rectangle that falls, sways, spins and flips.
struct ConfettiPiece {
  double x = 0;         // horizontal place, a fraction of the width
  double y0 = 0;        // starting height, a fraction of the height (above the top)
  double speed = 0;     // fall speed, fractions of the height per unit of time
  double sway = 0;      // side-to-side amplitude, a fraction of the width
  double swayRate = 0;  // radians per second
  double phase = 0;     // of the sway, the spin and the flip
  double spin = 0;      // radians per second, before the factor 0.5
  double flipRate = 0;  // radians per second
  double width = 0;     // logical pixels
  double length = 0;    // logical pixels
  Argb colour = 0;
};

namespace confetti {

inline constexpr int pieceCount = 260;
inline constexpr double seconds = 3.0;
inline constexpr std::array<Argb, 8> colours = {0xFF5B21B6, 0xFF7C3AED, 0xFF4F46E5, 0xFF0284C7,
                                                0xFF38BDF8, 0xFFFBBF24, 0xFFDB2777, 0xFFF472B6};

// A random source: a uniform number in [0, 1) on each call.
using Uniform = std::function<double()>;

// `count` pieces, each drawing its values from `u` in the order of ConfettiPiece's
// fields, the spin's sign (a coin toss) before the spin, and the colour last.
std::vector<ConfettiPiece> makePieces(int count, const Uniform& u);

// The opacity of the whole rain at animation value `t` (0 to 1): 1, then fading out
// over the last fifth.
double alphaAt(double t);

// The vertical place of a piece at `t` in a rain `height` high.
double pieceY(const ConfettiPiece& piece, double t, double height);

// Paints the frame at animation value `t` over a `width` × `height` area.
void paint(const Cairo::RefPtr<Cairo::Context>& cr, const std::vector<ConfettiPiece>& pieces,
           double t, double width, double height);

}  // namespace confetti
}  // namespace quillet
