#pragma once

// The solving screen's rules that need no widgets: how the current word moved, which
// layout a window size gets and how wide its parts are, how many header buttons fit,
// the clue bar's modes, where the clue card opens and what counts as a swipe.

#include <chrono>
#include <optional>
#include <string>

#include <string_view>
#include <vector>
#include "game/grid/readable_zoom.hpp"

namespace quillet {

class AppLocalizations;
class Game;
struct Word;

// How the current word last changed: within one clue list, or to a later or an
// earlier list.
enum class ClueMove { none, next, previous, down, up };

// The move from `previous` to `next`: none when either is none or both are the same
// word, else `forced` when given, else by their clue lists and places in them.
ClueMove clueMoveOf(const Game& game, const Word* previous, const Word* next,
                    std::optional<ClueMove> forced = std::nullopt);

// The name of clue list `index`: Rows and Columns for a line-numbered puzzle, Across
// and Down for the standard lists, else the list's own name.
std::string clueListName(const Game& game, int index, const AppLocalizations& messages);

namespace solver_layout {

inline constexpr double compactBelow = 720;
inline bool compact(double width) {
  return width < compactBelow;
}
// The clue panel's base width for a grid-size setting (0 to 1).
double panelBase(double gridSize);
// The clue panel's width in a wide row `rowWidth` wide; `both`: the clue layout is
// "both" and the puzzle has exactly two clue lists.
double panelWidth(double rowWidth, double gridSize, bool both);
// Whether two lists show side by side in a panel `width` wide.
bool bothFit(double width, bool bothSetting, int listCount);
// The stacked layout: keyboard under the clues beside the grid.
bool keyboardUnderClues(double width, double height, std::string_view sideways, bool showKeyboard);
// The side column of the stacked layout in a row of `rowWidth` × `rowHeight`.
double stackedSideWidth(double rowWidth, double rowHeight, double gridSize);
// The compact layout's clue overlay width.
double overlayWidth(double screenWidth);
// The on-screen keyboard's key height.
double keyHeight(double screenHeight, bool compactKeys);
// The keyboard's height before it has been measured.
double estimatedKeyboardHeight(double keyHeight);
// Whether a grid of `scene` size, fitted into a box `box` with a keyboard `keyboardHeight`
// high under it (0: not measured yet, then the estimate for `keyHeight`), still shows
// squares of at least 90 % of the readable size for `squareSize` and `textScale`.
bool gridFitsAbove(ViewSize box, double keyboardHeight, double keyHeight,
                   std::string_view squareSize, double textScale, ViewSize scene);

}  // namespace solver_layout

namespace solver_header {

// The title's least width in the compact header at a text scale (capped at 1.15).
double compactTitleMin(double textScale);
struct Fit {
  int shown = 0;      // candidates shown in the bar, in order
  bool menu = false;  // the overflow menu is shown
};
// How many of `candidates` optional buttons fit a compact header `width` wide.
Fit fitCompact(double width, bool guest, double textScale, int candidates, bool canAddAnswers);
// The progress as a whole percentage, rounded half away from zero.
long progressPercent(double progress);
// The parts that apply joined by "  ·  ".
std::string joinStatus(const std::vector<std::string>& parts);

}  // namespace solver_header

namespace clue_bar {

struct Modes {
  bool narrow = false;   // pencil and rebus as icons only
  bool tiny = false;     // small arrows; no label chip with the compact clue bar
  bool dense = false;    // 40-pixel controls
  bool twoRows = false;  // the text on a row of its own
};
// The bar's modes on a screen (compact or not, `screenHeight` high) for the width its
// contents get.
Modes modes(bool compact, double width, double screenHeight);

struct CardPlace {
  bool below = true;
  double width = 0;
  double maxHeight = 0;
};
// Where the clue card opens for a bar whose outer box spans `top` to `bottom` and is
// `width` wide on a screen `screenHeight` high.
CardPlace cardPlace(double top, double bottom, double width, double screenHeight, bool compact,
                    double topInset = 0, double bottomInset = 0);

// A finished drag on the bar: none when it is no swipe, else whether it goes forward
// (to the next clue). dx, dy: the drag's last movement; velocity: horizontal, in
// pixels per second.
std::optional<bool> swipe(double dx, double dy, double velocity, bool rightToLeft = false);
// The text's offset while dragged `dx` pixels.
double swipeOffset(double dx);

// The bar's text changes for a new word: the new text enters while the old one leaves.
// A whole change takes `slideTime`, or `reducedSlideTime` (fading only) when the platform
// asks for reduced motion.
inline constexpr std::chrono::milliseconds slideTime{200};
inline constexpr std::chrono::milliseconds reducedSlideTime{90};
// One text of the change as drawn: moved by (dx, dy) pixels, at opacity `alpha`.
struct SlideLook {
  double dx = 0, dy = 0, alpha = 1;
};
// The entering or leaving text of a change made by `move`, at `presence` (its curved
// progress: 0 gone, 1 at rest) in a text area `width` × `height`. Next: the new text comes
// from 0.3 of the width towards the end side and the old one goes as far towards the
// start side; previous: the reverse; down: the new text comes from 0.6 of the height
// below and the old one goes up as far; up: the reverse; none or reduced motion: fading.
SlideLook slideLook(ClueMove move, bool entering, double presence, double width, double height,
                    bool rightToLeft, bool reducedMotion);

}  // namespace clue_bar

namespace clue_card {

// The card's opening, and its closing in reverse; instant under reduced motion.
inline constexpr std::chrono::milliseconds openTime{180};
// The card at `presence` (0 closed, 1 open): it fades in while growing from 0.96 of its
// size to the whole, from the edge that faces the clue bar.
struct CardLook {
  double scale = 1, alpha = 1;
};
CardLook cardLook(double presence);

}  // namespace clue_card
}  // namespace quillet
