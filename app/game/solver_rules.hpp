#pragma once

// The solving screen's rules that need no widgets: how the current word moved, which
// layout a window size gets and how wide its parts are, how many header buttons fit,
// the clue bar's modes, where the clue card opens and what counts as a swipe.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace clue_bar
}  // namespace quillet
