// Game: the cursor and navigation. Moving never changes a cell and is never recorded.

#include <unicode/uchar.h>

#include <algorithm>

#include "game/model/game.hpp"
#include "platform/text.hpp"

namespace quillet {

namespace {
// Moves the cursor over the grid and through the clue list, keeping cell, direction and active
// extra word in agreement. User moves go through navigate, which batches notifications, forgets
// the last typed cell and plays a sound if the current word changed. Inside it, moveTo handles
// jumps to a cell and selectWordNow jumps to a word. The searches stepFrom, wordAfter and
// clueNumbered only compute a target and leave the cursor to their callers, which is why typing
// and backspace can use wordAfter too.
bool holdsCell(const Word* word, int cell) {
  return word && std::find(word->cells.begin(), word->cells.end(), cell) != word->cells.end();
}
}  // namespace

bool Game::hasWord(int cell, bool across) const {
  const auto i = static_cast<std::size_t>(cell);
  return (across ? acrossOf_[i] : downOf_[i]) != nullptr;
}

// Wraps a navigation action. The depth counter leaves the sound to the outermost call, and words
// are compared by pointer, so moving within one word is silent.
template <typename F>
void Game::navigate(F&& action) {
  Batch b(*this);
  const Word* before = currentWord();
  lastTyped_.reset();
  ++navDepth_;
  try {
    action();
  } catch (...) {
    // Without this, one exception would keep the depth above zero and silence later moves.
    --navDepth_;
    throw;
  }
  --navDepth_;
  if (navDepth_ == 0 && currentWord() != before && onSound) onSound("shuffle");
}

// Expects a valid, non-black cell. An extra word stays active only while the cursor is inside it,
// and the direction is corrected after the cursor is set because it depends on the new cell.
void Game::moveTo(int cell) {
  cursor_ = cell;
  if (activeExtra_ && !holdsCell(activeExtra_, cell)) activeExtra_ = nullptr;
  fixDirection();
  notifyListeners();
}

void Game::selectCell(int cell) {
  navigate([&] {
    if (cell < 0 || cell >= cellCount() || isBlack(cell)) return;
    // Selecting the square the cursor is already on turns the direction instead.
    if (cell == cursor_) {
      toggleDirectionNow();
    } else {
      moveTo(cell);
    }
  });
}

// Needs a non-null word with at least one cell. Callers outside a navigate call get no sound and
// keep the last typed cell.
void Game::selectWordNow(const Word* word) {
  activeExtra_ = word->group ? word : nullptr;
  across_ = word->across;
  cursor_ = word->cells.front();
  // If the word is full, the cursor stays on its first cell.
  if (behavior.clueTarget == ClueTarget::firstEmpty) {
    for (int c : word->cells) {
      if (fill_[static_cast<std::size_t>(c)].empty()) {
        cursor_ = c;
        break;
      }
    }
  }
  notifyListeners();
}

void Game::selectWord(const Word* word) {
  if (!word) return;
  navigate([&] { selectWordNow(word); });
}

void Game::setDirection(bool across) {
  navigate([&] {
    // Asking for the direction already in use changes nothing, so an active extra word stays
    // active.
    if (hasWord(cursor_, across) && across != across_) {
      activeExtra_ = nullptr;
      across_ = across;
      notifyListeners();
    }
  });
}

void Game::toggleDirectionNow() {
  const auto at = static_cast<std::size_t>(cursor_);
  // Squares with extra words cycle through across, down and then the extras. With one of each, the
  // extra word has index 2 and (2 + 1) % 3 leads back to across.
  if (!extraOf_[at].empty()) {
    std::vector<const Word*> words;
    if (acrossOf_[at]) words.push_back(acrossOf_[at]);
    if (downOf_[at]) words.push_back(downOf_[at]);
    words.insert(words.end(), extraOf_[at].begin(), extraOf_[at].end());
    const auto found = std::find(words.begin(), words.end(), currentWord());
    const std::size_t next =
        found == words.end() ? 0
                             : (static_cast<std::size_t>(found - words.begin()) + 1) % words.size();
    const Word* w = words[next];
    // For an extra word across_ is left as it was, so the earlier direction is still there when
    // the extra word is dropped.
    if (w->group) {
      activeExtra_ = w;
    } else {
      activeExtra_ = nullptr;
      across_ = w->across;
    }
  } else if (hasWord(cursor_, !across_)) {
    activeExtra_ = nullptr;
    across_ = !across_;
  } else {
    return;
  }
  notifyListeners();
}

void Game::toggleDirection() {
  navigate([&] { toggleDirectionNow(); });
}

// Finds the next open cell in a straight line, or nothing at the edge. In a grid of width 5,
// stepping right from cell 7 (row 1, column 2) tries 8 and, if that is black and blocks may be
// crossed, 9.
std::optional<int> Game::stepFrom(int cell, int rowStep, int columnStep) const {
  // A zero step would never leave its cell, and on a black one the loop would not end.
  if (rowStep == 0 && columnStep == 0) return std::nullopt;
  const int w = width();
  int row = cell / w;
  int column = cell % w;
  while (true) {
    row += rowStep;
    column += columnStep;
    // Row and column are tested separately so that a step right from the end of a row does not
    // slip into the next row.
    if (row < 0 || row >= height() || column < 0 || column >= w) return std::nullopt;
    const int next = row * w + column;
    if (!isBlack(next)) return next;
    if (behavior.arrowBlocks == ArrowBlocks::stop) return std::nullopt;
  }
}

// Handles an arrow key. An arrow across the current direction may turn, move or do both, depending
// on the setting; an arrow along it goes straight to the move.
void Game::move(int rowStep, int columnStep) {
  navigate([&] {
    const bool horizontal = columnStep != 0;
    const bool perpendicular = horizontal != across_;
    if (perpendicular) {
      const bool turnable = hasWord(cursor_, horizontal);
      auto turn = [&] {
        if (!turnable) return;
        activeExtra_ = nullptr;
        across_ = horizontal;
      };
      switch (behavior.perpendicularArrow) {
        case PerpendicularArrow::turnOnly:
          // Where there is no word to turn to, the press falls through and moves instead.
          if (turnable) {
            turn();
            notifyListeners();
            return;
          }
          break;
        // The press is spent on turning. After a turn the same arrow is no longer perpendicular,
        // so the next press moves.
        case PerpendicularArrow::turnThenMove:
          turn();
          notifyListeners();
          return;
        case PerpendicularArrow::moveAndTurn:
          turn();
          break;
        case PerpendicularArrow::moveKeepDirection:
          break;
      }
    }
    const auto target = stepFrom(cursor_, rowStep, columnStep);
    if (!target) {
      notifyListeners();
      return;
    }
    // Read after a possible turn, so it is the word in the new direction.
    const Word* current = currentWord();
    // The cursor is held inside its word only for arrows along the direction; perpendicular arrows
    // may leave it.
    if (!perpendicular && behavior.arrowIntoOtherWord == IntoOtherWord::stay && current &&
        holdsCell(current, cursor_) && !holdsCell(current, *target)) {
      notifyListeners();
      return;
    }
    moveTo(*target);
  });
}

// The step is fixed before the loop. moveTo can flip the direction on the way, and reading across_
// each time would bend the path. It stops early at an edge or a blocking square.
void Game::stepAlong(bool backwards, int n) {
  navigate([&] {
    const int d = backwards ? -1 : 1;
    const int rowStep = across_ ? 0 : d;
    const int columnStep = across_ ? d : 0;
    for (int k = 0; k < n; ++k) {
      const auto next = stepFrom(cursor_, rowStep, columnStep);
      if (!next) break;
      moveTo(*next);
    }
    notifyListeners();
  });
}

void Game::moveWord(int rowStep, int columnStep) {
  const bool horizontal = columnStep != 0;
  const bool perpendicular = horizontal != across_;
  if (behavior.shiftArrowMode == ShiftArrow::cluePrevNext && perpendicular) {
    nextWord(rowStep < 0 || columnStep < 0);
    return;
  }
  navigate([&] {
    // Uses the words lying along the arrow, even when the cursor's own direction is the other one.
    const auto& words = horizontal ? acrossOf_ : downOf_;
    const Word* here = words[static_cast<std::size_t>(cursor_)];
    const bool forward = rowStep >= 1 || columnStep >= 1;
    const int w = width();
    // The scan is written once for both axes: a line is a row for horizontal arrows and a column
    // for vertical ones, and pos is the place within it.
    const int lines = horizontal ? height() : w;
    const int length = horizontal ? w : height();
    const int line0 = horizontal ? cursor_ / w : cursor_ % w;
    const int pos0 = horizontal ? cursor_ % w : cursor_ / w;
    for (int k = 0; k < lines; ++k) {
      const int line = forward ? (line0 + k) % lines : ((line0 - k) % lines + lines) % lines;
      for (int j = 0; j < length; ++j) {
        const int p = forward ? j : length - 1 - j;
        // On the cursor's own line, only squares ahead of it in the direction of travel count.
        if (k == 0 && (forward ? p <= pos0 : p >= pos0)) continue;
        const int cell = horizontal ? line * w + p : p * w + line;
        const Word* found = words[static_cast<std::size_t>(cell)];
        if (found && found != here) {
          const bool direction = across_;
          // The cursor lands on the word's first cell even when scanning backwards.
          moveTo(found->cells.front());
          if (hasWord(cursor_, direction)) across_ = direction;
          notifyListeners();
          return;
        }
      }
    }
  });
}

// Returns the neighbouring word in the full clue list, or in the given one, without selecting it.
// Null means the list is empty or its end was reached with wrapping off.
const Word* Game::wordAfter(bool backwards, bool skipFilled,
                            const std::vector<const Word*>* within) const {
  const std::vector<const Word*> all = within ? std::vector<const Word*>() : allWords();
  const auto& list = within ? *within : all;
  if (list.empty()) return nullptr;
  const auto n = static_cast<long>(list.size());
  const Word* current = currentWord();
  long pos = 0;
  if (current) {
    const auto found = std::find(list.begin(), list.end(), current);
    // With -1, a forward search starts at the first entry when the current word is not in this
    // list.
    pos = found == list.end() ? -1 : static_cast<long>(found - list.begin());
  }
  const Word* last = nullptr;
  for (long k = 0; k < n; ++k) {
    pos += backwards ? -1 : 1;
    if (pos < 0 || pos >= n) {
      if (behavior.clueWrap == ClueWrap::stop) return nullptr;
      // Wraps both ends: in a list of 10, stepping back from 0 gives -1, which becomes 9.
      pos = (pos % n + n) % n;
    }
    const Word* w = list[static_cast<std::size_t>(pos)];
    if (!skipFilled || !wordFilled(*w)) return w;
    // If each word visited is full, the last one is returned. Starting from a word in the list, a
    // full round ends on that same word.
    last = w;
  }
  return last;
}

void Game::nextWord(bool backwards) {
  if (const Word* w = wordAfter(backwards, behavior.clueSkipFilled)) selectWord(w);
}

// Searches only the clue list that holds the current word, or the full list when there is no
// current word.
void Game::nextWordSameDirection(bool backwards) {
  const Word* current = currentWord();
  const Word* w = current
                      ? wordAfter(backwards, behavior.clueSkipFilled,
                                  &clueLists()[static_cast<std::size_t>(listOf(current))].second)
                      : wordAfter(backwards, behavior.clueSkipFilled);
  if (w) selectWord(w);
}

// Goes to the next square needing work, which includes letters shown as wrong. If there is none,
// the cursor stays where it is.
void Game::nextEmpty() {
  navigate([&] {
    auto isOpen = [&](int c) {
      return fill_[static_cast<std::size_t>(c)].empty() || showsWrong(c);
    };
    const Word* current = currentWord();
    if (current) {
      const auto p = std::find(current->cells.begin(), current->cells.end(), cursor_);
      if (p != current->cells.end()) {
        for (auto it = p + 1; it != current->cells.end(); ++it) {
          if (isOpen(*it)) {
            cursor_ = *it;
            notifyListeners();
            return;
          }
        }
      }
    }
    const std::vector<const Word*> all = allWords();
    if (all.empty()) return;
    std::size_t start = 0;
    if (current) {
      const auto found = std::find(all.begin(), all.end(), current);
      start = found == all.end() ? 0 : static_cast<std::size_t>(found - all.begin()) + 1;
    }
    // The current word comes last, which catches gaps before the cursor. With three words and the
    // second one current, the order is third, first, second.
    for (std::size_t k = 0; k < all.size(); ++k) {
      const Word* w = all[(start + k) % all.size()];
      for (int c : w->cells) {
        if (!isOpen(c)) continue;
        // Sets the selection by hand because selectWordNow would choose its own square and could
        // pass over a wrong letter.
        activeExtra_ = w->group ? w : nullptr;
        across_ = w->across;
        cursor_ = c;
        notifyListeners();
        return;
      }
    }
  });
}

void Game::toGridEdge(bool last) {
  navigate([&] {
    const int n = cellCount();
    // Corner squares may be black, so it scans inwards to the first open one; a grid without any
    // leaves the cursor alone.
    for (int k = 0; k < n; ++k) {
      const int c = last ? n - 1 - k : k;
      if (!isBlack(c)) {
        moveTo(c);
        return;
      }
    }
  });
}

void Game::toWordEdge(bool last) {
  navigate([&] {
    if (const Word* w = currentWord()) {
      cursor_ = last ? w->cells.back() : w->cells.front();
      notifyListeners();
    }
  });
}

// Picks among unfinished words and returns false when there are none. The current word is a
// candidate only if it is the last one unfinished.
bool Game::randomClue() {
  const Word* current = currentWord();
  std::vector<const Word*> unfinished;
  for (const Word* w : allWords()) {
    if (!wordFilled(*w)) unfinished.push_back(w);
  }
  std::vector<const Word*> candidates;
  for (const Word* w : unfinished) {
    if (w != current) candidates.push_back(w);
  }
  if (candidates.empty()) candidates = unfinished;
  // Also guards the range below: for an empty list, size() - 1 would wrap around to a huge number.
  if (candidates.empty()) return false;
  std::uniform_int_distribution<std::size_t> pick(0, candidates.size() - 1);
  selectWord(candidates[pick(random_)]);
  return true;
}

namespace {
// Accepts letters of any script by Unicode category, so translated labels work.
bool isLetter(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

// Upper-cases the label as clueNumbered does with the hint, so the two can be compared directly.
std::u32string lettersOnly(std::string_view label) {
  std::u32string out;
  for (char32_t c : text::codePoints(text::toUpper(label))) {
    if (isLetter(c)) out.push_back(c);
  }
  return out;
}
}  // namespace

// Reads a clue number with an optional direction hint: "12 d" gives number "12" and hint "D". Text
// after the letters is ignored. The result is null if there are no digits or the chosen direction
// has no such number.
const Word* Game::clueNumbered(std::string_view typed, std::string_view acrossLabel,
                               std::string_view downLabel) const {
  const std::u32string s = text::codePoints(typed);
  std::size_t j = 0;
  while (j < s.size() && u_isUWhiteSpace(static_cast<UChar32>(s[j]))) ++j;
  const std::size_t digitsStart = j;
  while (j < s.size() && s[j] >= U'0' && s[j] <= U'9') ++j;
  if (j == digitsStart) return nullptr;
  std::string number;
  for (std::size_t k = digitsStart; k < j; ++k) number.push_back(static_cast<char>(s[k]));
  while (j < s.size() && u_isUWhiteSpace(static_cast<UChar32>(s[j]))) ++j;
  std::u32string hintRaw;
  while (j < s.size() && isLetter(s[j])) hintRaw.push_back(s[j++]);
  const std::u32string hint = text::codePoints(text::toUpper(text::toUtf8(hintRaw)));

  auto first = [&](const std::vector<const Word*>& words) -> const Word* {
    for (const Word* w : words) {
      // Numbers are compared as text, so "07" does not match a clue named "7".
      if (w->name == number) return w;
    }
    return nullptr;
  };
  const Word* a = first(acrossWords_);
  const Word* d = first(downWords_);

  if (!hint.empty()) {
    const std::u32string A = lettersOnly(acrossLabel);
    const std::u32string D = lettersOnly(downLabel);
    auto startsWith = [](const std::u32string& s1, const std::u32string& prefix) {
      return s1.size() >= prefix.size() && s1.compare(0, prefix.size(), prefix) == 0;
    };
    const bool aFits = !A.empty() && startsWith(A, hint);
    const bool dFits = !D.empty() && startsWith(D, hint);
    // A hint that starts just one of the labels decides, even if that direction lacks the number;
    // the other direction is not tried.
    if (aFits != dFits) return aFits ? a : d;
    // The reverse test accepts a hint longer than the label, such as "DOWNWARD" for "Down".
    const bool aIn = !A.empty() && startsWith(hint, A);
    const bool dIn = !D.empty() && startsWith(hint, D);
    if (aIn != dIn) return aIn ? a : d;
    // Catches misspellings by first letter: "DWN" is no prefix of "DOWN" but shares its D. Labels
    // with the same initial cannot be told apart this way.
    if (!A.empty() && !D.empty() && A.front() != D.front()) {
      if (hint.front() == A.front()) return a;
      if (hint.front() == D.front()) return d;
    }
    // A and D still work when the labels begin with other letters, so "5a" finds the across clue
    // under "Horizontal" and "Vertical".
    if (hint.front() == U'A') return a;
    if (hint.front() == U'D') return d;
  }
  // With no usable hint the current direction is preferred, then the other one.
  if (across_) return a ? a : d;
  return d ? d : a;
}

}  // namespace quillet
