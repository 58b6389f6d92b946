/*
 * Makes the pieces once from a random source, then paints a frame from them and the animation
 * value `t` alone. Nothing carries over between frames, so a frame can be skipped or painted twice
 * without changing the next one.
 */
#include "game/finish/confetti.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillet::confetti {

std::vector<ConfettiPiece> makePieces(int count, const Uniform& u) {
  std::vector<ConfettiPiece> pieces;
  pieces.reserve(static_cast<std::size_t>(std::max(0, count)));
  for (int i = 0; i < count; ++i) {
    ConfettiPiece p;
    p.x = u();
    p.y0 = -0.05 - 0.6 * u();
    p.speed = 0.75 + 0.7 * u();
    p.sway = 0.01 + 0.03 * u();
    p.swayRate = 2 + 4 * u();
    p.phase = 2 * std::numbers::pi * u();
    const bool positive = u() < 0.5;
    p.spin = (positive ? 1 : -1) * (3 + 9 * u());
    p.flipRate = 4 + 8 * u();
    p.width = 5 + 5 * u();
    p.length = 8 + 9 * u();
    // A draw of 0.99 gives 7.92 and so the last index, 7. The min keeps a source that returns
    // exactly 1 inside the table.
    const auto index =
        std::min<std::size_t>(colours.size() - 1, static_cast<std::size_t>(u() * colours.size()));
    p.colour = colours[index];
    pieces.push_back(p);
  }
  return pieces;
}

double alphaAt(double t) {
  if (t < 0.8) return 1;
  return std::clamp(1 - (t - 0.8) / 0.2, 0.0, 1.0);
}

double pieceY(const ConfettiPiece& piece, double t, double height) {
  // At t = 1 a piece with y0 = -0.6 and speed 0.8 has reached only 0.52 of the height; the fade
  // hides such pieces.
  return (piece.y0 + piece.speed * t * 1.4) * height;
}

void paint(const Cairo::RefPtr<Cairo::Context>& cr, const std::vector<ConfettiPiece>& pieces,
           double t, double width, double height) {
  const double alpha = alphaAt(t);
  if (alpha <= 0) return;
  const double s = seconds * t;
  for (const ConfettiPiece& p : pieces) {
    const double y = pieceY(p, t, height);
    // Pieces are under 10 by 17 pixels, so at 20 beyond an edge no corner shows.
    if (y < -20 || y > height + 20) continue;
    const double x = (p.x + p.sway * std::sin(p.swayRate * s + p.phase)) * width;
    const Argb c = p.colour;
    cr->set_source_rgba(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        alpha);
    // The length shrinks to a quarter at most, so a flipping piece never vanishes.
    const double h = p.length * (0.25 + 0.75 * std::abs(std::cos(p.phase + p.flipRate * s)));
    cr->save();
    cr->translate(x, y);
    cr->rotate(p.spin * s * 0.5 + p.phase);
    cr->rectangle(-p.width / 2, -h / 2, p.width, h);
    cr->fill();
    cr->restore();
  }
}

}  // namespace quillet::confetti
