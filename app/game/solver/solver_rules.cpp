/*
 * Turns puzzle state, window sizes and drags into plain decisions for the solving screen:
 * directions, widths, modes and offsets. The functions keep no state of their own, so they can be
 * called in any order. Some build on a neighbour: panelWidth and stackedSideWidth start from
 * panelBase, and gridFitsAbove falls back on estimatedKeyboardHeight. slideLook turns a ClueMove,
 * the kind of value clueMoveOf returns, into a text offset.
 */
#include "game/solver/solver_rules.hpp"

#include <algorithm>
#include <cmath>

#include "game/model/game.hpp"
#include "l10n/l10n.hpp"

namespace quillet {

ClueMove clueMoveOf(const Game& game, const Word* previous, const Word* next,
                    std::optional<ClueMove> forced) {
  // Tested before `forced`, so a forced move has no effect when no word changed.
  if (!previous || !next || previous == next) return ClueMove::none;
  if (forced) return *forced;
  int a = game.listOf(previous), b = game.listOf(next);
  if (a != b) return a < b ? ClueMove::down : ClueMove::up;
  const auto& words = game.clueLists()[static_cast<std::size_t>(a)].second;
  // Both words share a list here, so their places in it decide.
  auto p = std::find(words.begin(), words.end(), previous);
  auto q = std::find(words.begin(), words.end(), next);
  return q < p ? ClueMove::previous : ClueMove::next;
}

std::string clueListName(const Game& game, int index, const AppLocalizations& messages) {
  const auto& extras = game.puz().extras();
  if (extras.lines && index < 2)
    return index == 0 ? messages.solverRows() : messages.solverColumns();
  if (extras.standardWords && index < 2) {
    return index == 0 ? messages.solverAcross() : messages.solverDown();
  }
  const auto& lists = game.clueLists();
  if (index < 0 || static_cast<std::size_t>(index) >= lists.size()) return {};
  return lists[static_cast<std::size_t>(index)].first;
}

namespace solver_layout {

double panelBase(double g) {
  // Two straight pieces that meet at 360 for 0.5: 0 gives 560, 0.25 gives 460 and 1 gives 300.
  return g > 0.5 ? 360 - (g - 0.5) * 60 * 2 : 560 - g * 200 * 2;
}

double panelWidth(double rowWidth, double gridSize, bool both) {
  double p = panelBase(gridSize);
  double w2 = std::clamp(1.6 * p, 600.0, 900.0);
  // The wider panel is taken only if 420 pixels stay beside it. At 0.5 it is 600 (1.6 × 360 = 576,
  // raised), so the row must be at least 1020 wide.
  if (both && rowWidth - w2 >= 420) p = w2;
  // At the middle setting an unwidened panel skips the 60 % cap below.
  if (gridSize == 0.5 && p == 360) return 360;
  return std::min(p, 0.6 * rowWidth);
}

bool bothFit(double width, bool bothSetting, int listCount) {
  return bothSetting && listCount == 2 && width >= 580;
}

bool keyboardUnderClues(double width, double height, std::string_view sideways, bool showKeyboard) {
  if (width < 560 || width < 1.2 * height) return false;
  if (sideways == "stacked") return true;
  if (sideways == "beside") return false;
  return showKeyboard;
}

double stackedSideWidth(double rowWidth, double rowHeight, double gridSize) {
  double half = 0.5 * rowWidth;
  // The column gets what a square as high as the row leaves over. A 1000 × 600 row gives 400;
  // setting 0 then scales that to 622, cut to 600. The inner min keeps clamp's lower bound from
  // passing its upper one in narrow rows.
  double e = std::clamp(rowWidth - rowHeight, std::min(340.0, half), half);
  if (gridSize == 0.5) return e;
  return std::clamp(e * panelBase(gridSize) / 360, std::min(300.0, half), 0.6 * rowWidth);
}

double overlayWidth(double screenWidth) {
  return std::clamp(0.88 * screenWidth, 0.0, 360.0);
}

double keyHeight(double screenHeight, bool compactKeys) {
  if (screenHeight < 560) return compactKeys ? 32 : 36;
  return compactKeys ? 38 : 46;
}

double estimatedKeyboardHeight(double keyHeight) {
  return (keyHeight + 8) * 4 + 4 + 8;
}

bool gridFitsAbove(ViewSize box, double keyboardHeight, double keyHeight,
                   std::string_view squareSize, double textScale, ViewSize scene) {
  const double k = keyboardHeight > 0 ? keyboardHeight : estimatedKeyboardHeight(keyHeight);
  const ViewSize free{box.width, std::max(box.height - k, 0.0)};
  const double readable = readable_zoom::readableSquarePx(squareSize, textScale);
  const double s = readable_zoom::fitScale(free, scene);
  return s * grid_geometry::square >= readable_zoom::readableThreshold * readable;
}

}  // namespace solver_layout

namespace solver_header {

double compactTitleMin(double textScale) {
  return std::max(180.0, 180.0 * std::min(textScale, 1.15));
}

Fit fitCompact(double width, bool guest, double textScale, int candidates, bool canAddAnswers) {
  int fixed = guest ? 3 : 4;
  double free = width - fixed * 48 - compactTitleMin(textScale);
  // Tries the largest count first; leaving out a candidate costs a slot for the menu. With 128
  // pixels free and three candidates, 3 buttons or 2 plus the menu need 144, so 1 plus the menu
  // (96) wins.
  for (int i = candidates; i >= 0; --i) {
    bool menu = canAddAnswers || i < candidates;
    if ((i + (menu ? 1 : 0)) * 48 <= free) return {i, menu};
  }
  return {0, canAddAnswers || candidates > 0};
}

long progressPercent(double progress) {
  return std::lround(progress * 100);
}

std::string joinStatus(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += "  \u00b7  ";
    out += p;
  }
  return out;
}

}  // namespace solver_header

namespace clue_bar {

Modes modes(bool compact, double width, double screenHeight) {
  Modes m;
  m.narrow = compact || width < 620;
  m.tiny = width < 480;
  m.dense = compact || width < 440;
  m.twoRows = !compact && width < 520 && screenHeight >= 560;
  return m;
}

CardPlace cardPlace(double top, double bottom, double width, double screenHeight, bool compact,
                    double topInset, double bottomInset) {
  double below = screenHeight - bottomInset - bottom - 8;
  double above = top - topInset - 8;
  CardPlace c;
  // Below wins with 200 pixels of room even if above has more; otherwise the roomier side does.
  c.below = below >= 200 || below >= above;
  double m = compact ? 8 : 16;
  c.width = std::max(0.0, width - 2 * m);
  c.maxHeight = std::max(0.0, std::min(screenHeight / 2, c.below ? below : above));
  return c;
}

std::optional<bool> swipe(double dx, double dy, double velocity, bool rightToLeft) {
  constexpr double tan35 = 0.7002075382097097;
  bool isSwipe =
      std::abs(dy) <= std::abs(dx) * tan35 && (std::abs(dx) >= 24 || std::abs(velocity) >= 300);
  if (!isSwipe) return std::nullopt;
  // A fast flick decides by its velocity, even against the drag: dx 30 with velocity -400 goes
  // forward in a left-to-right layout.
  double direction = std::abs(velocity) >= 300 ? velocity : dx;
  bool forward = direction < 0;
  return rightToLeft ? !forward : forward;
}

double swipeOffset(double dx) {
  // The text follows at half speed and stops at 40 pixels, reached by an 80-pixel drag.
  return std::clamp(dx * 0.5, -40.0, 40.0);
}

SlideLook slideLook(ClueMove move, bool entering, double presence, double width, double height,
                    bool rightToLeft, bool reducedMotion) {
  const double p = std::clamp(presence, 0.0, 1.0);
  SlideLook look{0, 0, p};
  if (reducedMotion) return look;
  // How far from rest the text is: where the entering one starts, the leaving one ends.
  const double away = 1 - p;
  // Entering texts come from the far side, leaving ones go to the near side.
  const double side = entering ? 1 : -1;
  // Mirrors only the sideways moves. For `next` in a 400-pixel area, the entering text starts at
  // +120 left to right and at -120 right to left.
  const double endward = rightToLeft ? -1 : 1;
  switch (move) {
    case ClueMove::next:
      look.dx = side * endward * 0.3 * width * away;
      break;
    case ClueMove::previous:
      look.dx = -side * endward * 0.3 * width * away;
      break;
    case ClueMove::down:
      look.dy = side * 0.6 * height * away;
      break;
    case ClueMove::up:
      look.dy = -side * 0.6 * height * away;
      break;
    case ClueMove::none:
      break;
  }
  return look;
}

}  // namespace clue_bar

namespace clue_card {

CardLook cardLook(double presence) {
  const double p = std::clamp(presence, 0.0, 1.0);
  return {0.96 + 0.04 * p, p};
}

}  // namespace clue_card
}  // namespace quillet
