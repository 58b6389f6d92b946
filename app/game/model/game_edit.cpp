// Game: cell state, typing, erasing, pencil flags and the undo history.

#include <algorithm>

#include "game/model/game.hpp"
#include "platform/text.hpp"

namespace quillet {

namespace {
// Turns typing, erasing and pencil changes into cell edits that can be undone. The editing entry
// points run their work inside recorded, which snapshots each touched cell through capture and
// afterwards stores the real differences as one step. Letters are written by set, which refuses
// locked cells, works out the mark and hands the result to sendLocal. Undo and redo share step,
// which moves entries between two stacks and leaves alone cells that have changed since. Code that
// writes a cell array directly has to call capture first and sendLocal afterwards, or the change
// is missing from the history or from the party.
constexpr std::size_t kUndoLimit = 300;

// Returns cells.size() when the cell is not in the word, so callers compare the result with the
// size before indexing.
std::size_t positionIn(const Word& word, int cell) {
  return static_cast<std::size_t>(std::find(word.cells.begin(), word.cells.end(), cell) -
                                  word.cells.begin());
}
}  // namespace

Game::CellState Game::cellAt(int cell) const {
  const auto i = static_cast<std::size_t>(cell);
  return CellState{filledBy_[i], marks_[i], pencil_[i], fill_[i]};
}

bool Game::isProtected(int cell) const {
  // Without one of these two settings a verified letter can still be overwritten.
  if (!((rules && rules->protectCorrect) || behavior.lockChecked)) return false;
  const auto i = static_cast<std::size_t>(cell);
  // Revealed cells are left out here, so callers that must respect them test the mark separately.
  return verified_[i] && !fill_[i].empty() && marks_[i] != Mark::revealed;
}

void Game::capture(int cell) {
  // Only the first capture of a cell counts. Later writes in the same edit must not replace the
  // snapshot, or undo would restore a halfway state.
  if (!recording_ || recording_->at.contains(cell)) return;
  recording_->at.emplace(cell, recording_->order.size());
  recording_->order.emplace_back(cell, cellAt(cell));
}

// Writes one cell, or silently does nothing if it is revealed, given or protected against this
// value. Rewriting a protected cell with its own letter is let through, so its pencil flag can
// still change. Without an explicit mark, the mark follows from the check mode.
void Game::set(int cell, const std::string& value, std::optional<Mark> mark,
               std::optional<bool> unsure) {
  const auto i = static_cast<std::size_t>(cell);
  if (marks_[i] == Mark::revealed || isGiven(cell) || (isProtected(cell) && value != fill_[i])) {
    return;
  }
  // Has to come before the first write below, since it stores the cell as it is now.
  capture(cell);
  // Retyping the same letter keeps its author and its verified state.
  if (value != fill_[i]) {
    filledBy_[i] = value.empty() ? std::nullopt : std::optional<std::string>(myId);
    verified_[i] = false;
  }
  fill_[i] = value;
  const CheckMode mode = checking();
  if (mark) {
    marks_[i] = *mark;
  } else if (mode == CheckMode::grid && !value.empty()) {
    marks_[i] = isCorrect(cell) ? Mark::none : Mark::wrong;
  } else {
    // Outside grid checking, a new entry also wipes an earlier wrong mark, which belonged to the
    // old letter.
    marks_[i] = Mark::none;
  }
  // Square mode verifies a right letter but puts no mark on a wrong one. Word mode is absent
  // because it needs the whole word, which typeIn checks after this call.
  if ((mode == CheckMode::grid || mode == CheckMode::square) && !value.empty() && isCorrect(cell)) {
    verified_[i] = true;
  }
  // An empty cell is never pencilled; otherwise an explicit choice wins over the current pencil
  // mode.
  pencil_[i] = value.empty() ? false : unsure.value_or(pencilMode_);
  sendLocal(cell);
}

void Game::clearCell(int cell) {
  set(cell, std::string());
}

// Runs an edit and files its net effect as one undo step. A call made while a recording is open
// joins it, so nested edits are undone together.
template <typename F>
void Game::recorded(F&& edit) {
  Batch b(*this);
  if (recording_) {
    edit();
    return;
  }
  const int cursorBefore = cursor_;
  const bool acrossBefore = across_;
  recording_.emplace();
  try {
    edit();
  } catch (...) {
    // A recording left open would make the next edit join it and never file its own step.
    recording_.reset();
    throw;
  }
  Recording rec = std::move(*recording_);
  recording_.reset();
  UndoStep step{across_, acrossBefore, {}, cursor_, cursorBefore};
  for (auto& [cell, before] : rec.order) {
    CellState now = cellAt(cell);
    // Cells that ended up as they began are dropped, for example one that was captured and then
    // given the same letter again.
    if (now == before) continue;
    step.changes.push_back(CellChange{std::move(now), std::move(before), cell});
  }
  // An edit that only moved the cursor leaves no step and, just as important, leaves the redo
  // stack intact.
  if (step.changes.empty()) return;
  undo_.push_back(std::move(step));
  // The 301st step pushes out the oldest one.
  if (undo_.size() > kUndoLimit) undo_.pop_front();
  redo_.clear();
}

// Tells whether a cell still shows what a step left there. Mark and author are not compared, so a
// later check does not block undo unless it made the cell protected or revealed.
bool Game::holds(int index, const CellState& state) const {
  const auto i = static_cast<std::size_t>(index);
  return marks_[i] != Mark::revealed && !isProtected(index) && fill_[i] == state.value &&
         pencil_[i] == state.pencil;
}

// Switches to the direction that has a word at the cursor. With no word either way, the two tests
// in this order end on across.
void Game::fixDirection() {
  if (across_ && !hasWord(cursor_, true)) across_ = false;
  if (!across_ && !hasWord(cursor_, false)) across_ = true;
}

bool Game::step(bool undoing) {
  Batch b(*this);
  if (solved_) return false;
  auto& from = undoing ? undo_ : redo_;
  auto& to = undoing ? redo_ : undo_;
  // Steps whose cells have all changed since are discarded for good, and the search goes on to the
  // next older one. If a partner replaced your A with B, undoing the A is skipped instead of
  // wiping the B.
  while (!from.empty()) {
    UndoStep s = std::move(from.back());
    from.pop_back();
    std::vector<CellChange> kept;
    for (CellChange& c : s.changes) {
      if (holds(c.index, undoing ? c.after : c.before)) kept.push_back(std::move(c));
    }
    if (kept.empty()) continue;
    // Only the cells really restored travel to the other stack, so the opposite action touches the
    // same set.
    s.changes = std::move(kept);
    for (const CellChange& c : s.changes) {
      const CellState& state = undoing ? c.before : c.after;
      const auto i = static_cast<std::size_t>(c.index);
      fill_[i] = state.value;
      marks_[i] = state.mark;
      pencil_[i] = state.pencil;
      filledBy_[i] = state.by;
      // A restored letter is not protected until it is checked again.
      verified_[i] = false;
      sendLocal(c.index);
    }
    cursor_ = undoing ? s.cursorBefore : s.cursorAfter;
    across_ = undoing ? s.acrossBefore : s.acrossAfter;
    fixDirection();
    to.push_back(std::move(s));
    checkDone();
    notifyListeners();
    return true;
  }
  return false;
}

bool Game::undo() {
  return step(true);
}
bool Game::redo() {
  return step(false);
}

void Game::type(std::string_view text, bool append, std::optional<bool> unsure) {
  recorded([&] { typeIn(text, append, unsure); });
}

// Puts text in the cursor square, then handles word checks, sounds, inking and the cursor move in
// that order. It relies on type to have opened the recording.
void Game::typeIn(std::string_view typed, bool append, std::optional<bool> unsure) {
  if (solved_) return;
  const auto at = static_cast<std::size_t>(cursor_);
  std::string entry = answer_check::composeLetters(text::toUpper(typed));
  if (append && !fill_[at].empty() && marks_[at] != Mark::revealed) entry = fill_[at] + entry;
  // The cut comes after joining, so appending to a square already at the limit leaves its text
  // unchanged.
  entry = std::string(text::codePointPrefix(entry, maxSquareLetters));

  // The cursor still moves past a locked square, so typing a whole word over checked letters stays
  // in step.
  if (marks_[at] == Mark::revealed || (isProtected(cursor_) && entry != fill_[at])) {
    lastTyped_.reset();
    if (!append) advance(false);
    notifyListeners();
    return;
  }
  // Read before set, because the sounds, the inking and advance depend on whether a blank was
  // filled.
  const bool wasEmpty = fill_[at].empty();
  const int cell = cursor_;
  set(cell, entry, std::nullopt, unsure);
  lastTyped_ = cell;
  const CheckMode mode = checking();
  if (mode == CheckMode::word) {
    if (const Word* w = currentWord(); w && wordFilled(*w)) verify(w->cells);
  }
  std::vector<const Word*> completed;
  for (const Word* w : {acrossOf_[at], downOf_[at]}) {
    if (w && wordFilled(*w)) completed.push_back(w);
  }
  if (onSound) {
    onSound("tick");
    // Overwriting a letter in a full word gives only the tick; the word sounds need a blank to
    // have been filled.
    if (wasEmpty && !entry.empty() && !completed.empty()) {
      if (mode == CheckMode::off) {
        onSound("wordEnd");
      } else {
        const bool right = std::all_of(completed.begin(), completed.end(), [&](const Word* w) {
          return std::all_of(w->cells.begin(), w->cells.end(), [&](int c) { return isCorrect(c); });
        });
        onSound(right ? "checkSuccess" : "checkMiss");
      }
    }
  }
  // Inks the words this letter completed. It bypasses set to leave marks and verification alone,
  // hence its own capture and sendLocal.
  if (behavior.pencilAfterComplete == PencilAfter::autoInk && wasEmpty) {
    for (const Word* w : completed) {
      for (int c : w->cells) {
        const auto i = static_cast<std::size_t>(c);
        if (pencil_[i] && marks_[i] != Mark::revealed) {
          capture(c);
          pencil_[i] = false;
          sendLocal(c);
        }
      }
    }
  }
  if (!append) advance(wasEmpty);
  checkDone();
  notifyListeners();
}

// Moves the cursor after typing. When seeking empty squares in a five-cell word from index 2, it
// tries 3 and 4, then 0 and 1.
void Game::advance(bool filledBlank) {
  const Word* w = currentWord();
  if (!w) return;
  const auto& cells = w->cells;
  const std::size_t p = positionIn(*w, cursor_);
  if (p >= cells.size()) return;
  const bool atEnd = p + 1 == cells.size();
  const bool jumps =
      behavior.wordEnd == WordEnd::nextClue || behavior.wordEnd == WordEnd::nextEmptyClue;
  auto empty = [&](std::size_t k) { return fill_[static_cast<std::size_t>(cells[k])].empty(); };
  if (behavior.typeAdvance == TypeAdvance::nextEmptyInWord) {
    for (std::size_t k = p + 1; k < cells.size(); ++k) {
      if (empty(k)) {
        cursor_ = cells[k];
        return;
      }
    }
    for (std::size_t k = 0; k < p; ++k) {
      if (empty(k)) {
        cursor_ = cells[k];
        return;
      }
    }
    // No blank is left in the word here. Overtyping in the middle of a full word does not jump; it
    // falls through to a single step.
    if (jumps && (filledBlank || atEnd)) {
      jumpToNextClue();
      return;
    }
  } else if (jumps && atEnd) {
    jumpToNextClue();
    return;
  }
  if (!atEnd) {
    cursor_ = cells[p + 1];
  } else if (behavior.wordEnd == WordEnd::wrap) {
    cursor_ = cells.front();
  }
}

// Uses selectWordNow rather than selectWord, so typing into the next clue neither plays the
// navigation sound nor forgets the last typed cell.
void Game::jumpToNextClue() {
  const bool skip = behavior.wordEnd == WordEnd::nextEmptyClue || behavior.skipCompletedWords;
  if (const Word* w = wordAfter(false, skip)) selectWordNow(w);
}

bool Game::crossingFull(int cell, const Word* word) const {
  const auto i = static_cast<std::size_t>(cell);
  auto full = [&](const Word* w) { return w && w != word && wordFilled(*w); };
  if (full(acrossOf_[i]) || full(downOf_[i])) return true;
  return std::any_of(extraOf_[i].begin(), extraOf_[i].end(), full);
}

// Decides which squares erasing spares: protected ones and, if so configured, letters that also
// belong to another full word.
bool Game::kept(int cell) const {
  if (isProtected(cell)) return true;
  return behavior.spareCrossing && !fill_[static_cast<std::size_t>(cell)].empty() &&
         crossingFull(cell, currentWord());
}

void Game::untick() {
  if (onSound) onSound("untick");
}

void Game::backspace() {
  recorded([&] {
    if (solved_) return;
    lastTyped_.reset();
    // Revealed squares count as not clearable because set would refuse them, and backspace would
    // then never get past one.
    auto clearable = [&](int c) {
      const auto i = static_cast<std::size_t>(c);
      return !fill_[i].empty() && marks_[i] != Mark::revealed && !kept(c);
    };
    const BackspaceMode mode = behavior.backspaceMode;
    if (mode == BackspaceMode::clearIfFilledElseBack && clearable(cursor_)) {
      clearCell(cursor_);
    } else {
      if (mode == BackspaceMode::clearAndBack && clearable(cursor_)) clearCell(cursor_);
      if (const Word* w = currentWord()) {
        const std::size_t p = positionIn(*w, cursor_);
        bool moved = false;
        if (p < w->cells.size() && p > 0) {
          cursor_ = w->cells[p - 1];
          moved = true;
        } else if (behavior.backspaceCrossWord) {
          const Word* previous = wordAfter(true, false);
          // When the puzzle has a single word, wrapping around returns that same word, which is no
          // move.
          if (previous && previous != w) {
            activeExtra_ = previous->group ? previous : nullptr;
            across_ = previous->across;
            cursor_ = previous->cells.back();
            moved = true;
          }
        }
        // Backspace on an empty square deletes the letter it steps onto. In A, B, blank with the
        // cursor on the blank, B is cleared and the cursor rests there.
        if (mode == BackspaceMode::clearIfFilledElseBack && moved && !kept(cursor_)) {
          clearCell(cursor_);
        }
      }
    }
    untick();
    checkDone();  // an emptied cell re-arms the full-grid messages
    notifyListeners();
  });
}

void Game::eraseAdvance() {
  recorded([&] {
    if (solved_) return;
    eraseCursorSquare();
    if (const Word* w = currentWord()) {
      const std::size_t p = positionIn(*w, cursor_);
      // On the last square the cursor stays put; erasing forwards does not enter another word.
      if (p + 1 < w->cells.size()) cursor_ = w->cells[p + 1];
    }
    notifyListeners();
  });
}

void Game::clearSquare() {
  recorded([&] {
    if (solved_) return;
    eraseCursorSquare();
    notifyListeners();
  });
}

// Shared by eraseAdvance and clearSquare, which supply the recording and the notification.
void Game::eraseCursorSquare() {
  lastTyped_.reset();
  if (!kept(cursor_)) clearCell(cursor_);
  untick();
  checkDone();  // an emptied cell re-arms the full-grid messages
}

void Game::clearWord() {
  recorded([&] {
    const Word* w = currentWord();
    if (solved_ || !w) return;
    lastTyped_.reset();
    for (int c : w->cells) {
      if (!fill_[static_cast<std::size_t>(c)].empty() && !kept(c)) clearCell(c);
    }
    untick();
    checkDone();  // an emptied cell re-arms the full-grid messages
    notifyListeners();
  });
}

void Game::clearGrid() {
  recorded([&] {
    if (solved_) return;
    lastTyped_.reset();
    for (int c = 0; c < cellCount(); ++c) {
      const auto i = static_cast<std::size_t>(c);
      // Tests isProtected rather than kept, so the crossing-word exception does not hold back a
      // full clear.
      if (!black_[i] && !fill_[i].empty() && !isProtected(c)) clearCell(c);
    }
    untick();
    checkDone();  // an emptied cell re-arms the full-grid messages
    notifyListeners();
  });
}

// Flips the flag directly instead of through set, which would recompute the mark. The cell comes
// from the caller, hence the range check.
void Game::toggleUnsure(int cell) {
  recorded([&] {
    if (cell < 0 || cell >= cellCount() || solved_) return;
    const auto i = static_cast<std::size_t>(cell);
    if (black_[i] || fill_[i].empty() || marks_[i] == Mark::revealed) return;
    capture(cell);
    pencil_[i] = !pencil_[i];
    sendLocal(cell);
    notifyListeners();
  });
}

void Game::toggleUnsureWord() {
  recorded([&] {
    const Word* w = currentWord();
    if (solved_ || !w) return;
    std::vector<int> cells;
    for (int c : w->cells) {
      const auto i = static_cast<std::size_t>(c);
      if (!fill_[i].empty() && marks_[i] != Mark::revealed) cells.push_back(c);
    }
    // A mixed word becomes all pencil first. With two of five letters pencilled, one toggle
    // pencils the other three and the next inks all five.
    const bool flag = std::any_of(cells.begin(), cells.end(),
                                  [&](int c) { return !pencil_[static_cast<std::size_t>(c)]; });
    for (int c : cells) {
      const auto i = static_cast<std::size_t>(c);
      if (pencil_[i] == flag) continue;
      capture(c);
      pencil_[i] = flag;
      sendLocal(c);
    }
    notifyListeners();
  });
}

// Affects letters typed later, through set, and changes no cell, so there is nothing to record.
void Game::togglePencilMode() {
  Batch b(*this);
  pencilMode_ = !pencilMode_;
  notifyListeners();
}

}  // namespace quillet
