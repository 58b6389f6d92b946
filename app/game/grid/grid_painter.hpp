#pragma once

// The one painter of a puzzle grid. It draws a `Game`'s grid in scene pixels (one
// square is 48, the grid's top-left corner at the origin) on any cairo context: the
// grid view scales and moves the context first, the share card and the tests draw on
// image surfaces. A second painter draws the row and column labels of a line-numbered
// grid in the band around it.
//
// It uses cairo and pango only, so it lives with the logic and its tests need no
// display.

#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/grid/markers.hpp"
#include "game/grid/readable_zoom.hpp"
#include "game/model/clue_marker.hpp"
#include "platform/color_scheme.hpp"

namespace quillet {

class Game;
struct Palette;
class LaidOutTexts;

// Cell index → colour: the squares of other players' words or cursors. Shared and
// compared by identity: a new map means new contents.
using CellColors = std::shared_ptr<const std::map<int, Argb>>;

// Draws a clue marker's glyph into the square of `size` at (left, top).
using MarkerGlyph = void (*)(cairo_t* cr, double left, double top, double size, ClueMarker marker);

// What one square shows; two equal looks paint the same pixels. The grid view compares
// the looks before and after a change to repaint only the squares that changed.
struct CellLook {
  enum class Kind : std::uint8_t { white, block, voidBlock };
  enum class Sign : std::uint8_t { none, wrong, correct, revealed };

  Kind kind = Kind::white;
  Sign sign = Sign::none;
  bool pencil = false;
  std::int8_t marker = -1;  // the ClueMarker drawn here, −1 for none
  Argb background = 0;
  Argb ink = 0;
  Argb otherCursor = 0;  // 0 for none
  std::string text{};

  bool operator==(const CellLook&) const = default;
};

// The looks of every square, and what is drawn outside them.
struct GridLook {
  std::vector<CellLook> cells{};
  bool wordBreaks = false;
  int highlightedRow = -1;     // edge labels
  int highlightedColumn = -1;  // edge labels

  bool operator==(const GridLook&) const = default;
};

class GridPainter {
 public:
  GridPainter(const Game& game, Argb playerColor, CellColors otherWords, CellColors otherCursors,
              const Palette& palette, MarkerGlyph markerGlyph = paintMarkerSquare);
  ~GridPainter();
  GridPainter(const GridPainter&) = delete;
  GridPainter& operator=(const GridPainter&) = delete;

  // Draws the grid, columns × 48 by rows × 48 scene pixels (without the edge band).
  // Only the squares that meet the context's clip are drawn.
  void paint(cairo_t* cr) const;

  // Whether a painter made to replace `old` must repaint everything: another game,
  // other players' maps (by identity) or another player colour.
  bool needsRepaint(const GridPainter& old) const;

  // What the grid shows now.
  GridLook look() const;
  // The squares whose looks differ (all of them when the grids differ in size).
  static std::vector<int> changedCells(const GridLook& before, const GridLook& after);

  const Game& game() const { return game_; }
  const Palette& palette() const { return palette_; }
  Argb playerColor() const { return playerColor_; }
  // How many texts have been laid out and kept (the cache's size), and how many a
  // painter keeps at most before it starts afresh at its next paint.
  std::size_t laidOutTexts() const;
  static constexpr std::size_t textLimit = 2048;
  // Takes over the texts `old` has laid out: a text holds no colour, so a painter of the
  // same game draws them as they are. `old` is not to paint again.
  void keepTextsOf(GridPainter& old);

 private:
  struct Context;
  class Glyphs;

  // The look of one square, given the sets computed once per paint.
  CellLook cellLook(int i, const Context& c) const;
  Context context() const;
  void marks(Glyphs& glyphs, double left, double top,
             const std::map<std::string, std::string>& m) const;

  const Game& game_;
  Argb playerColor_;
  CellColors otherWords_;
  CellColors otherCursors_;
  const Palette& palette_;
  MarkerGlyph markerGlyph_;
  std::unique_ptr<LaidOutTexts> texts_;
};

// The row and column labels of a line-numbered grid, drawn in the edge band; the
// labels of the current word's line in the player's colour.
class EdgeLabels {
 public:
  EdgeLabels(const Game& game, const Palette& palette, Argb playerColor);
  ~EdgeLabels();
  EdgeLabels(const EdgeLabels&) = delete;
  EdgeLabels& operator=(const EdgeLabels&) = delete;

  // Draws over the whole scene, the band included; nothing without line numbering.
  void paint(cairo_t* cr) const;
  bool needsRepaint(const EdgeLabels& old) const;
  // How many labels have been laid out (0 before the first paint).
  std::size_t laidOutTexts() const;

 private:
  const Game& game_;
  const Palette& palette_;
  Argb playerColor_;
  // Made at the first paint: most grids have no labels.
  mutable std::unique_ptr<LaidOutTexts> texts_;
};

namespace grid_painter {
// The letter size of a square's text of `units` UTF-16 code units, in scene pixels.
double letterSize(std::size_t units);
// `color` at `alpha` over the opaque `under`, as an opaque colour.
Argb over(Argb color, double alpha, Argb under);
// The row and column of the current word's line in a line-numbered grid (−1 for none).
std::pair<int, int> highlightedLines(const Game& game);
}  // namespace grid_painter

}  // namespace quillet
