// Game: checking, revealing, lifesavers, the clock and the completion decision.

#include <glibmm/main.h>

#include <algorithm>

#include "game/model/game.hpp"
#include "puzzle/locked.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet {

// Compares the entered letters with the puzzle's answers to mark, verify or reveal squares, keeps
// the solving time and decides when the puzzle is finished. The lifesavers choose squares from the
// current word and pass them to revealCells. Revealing letters or replacing the puzzle data asks
// for a completion check, which waits for the end of the enclosing batch. A solved result stops
// the clock, and the told flags keep a full grid from being announced repeatedly.
std::function<Game::Clock::time_point()>& Game::clock() {
  static std::function<Clock::time_point()> now = [] { return Clock::now(); };
  return now;
}

bool Game::canCheck() const {
  return puz_.checkable();
}

// False also means that the puzzle can't be checked, so callers that count or mark errors test
// canCheck() first.
bool Game::isCorrect(int cell) const {
  return canCheck() && puz_.accepts(cell, fill_[static_cast<std::size_t>(cell)]);
}

CheckMode Game::checking() const {
  if (!canCheck() || !rules) return CheckMode::off;
  return rules->checking;
}

// A stored wrong mark shows in every mode; other errors depend on the live checking mode. Without
// checkable answers isCorrect is false for all squares, but checking() is then off and nothing
// shows.
bool Game::showsWrong(int cell) const {
  const auto i = static_cast<std::size_t>(cell);
  if (marks_[i] == Mark::wrong) return true;
  if (fill_[i].empty() || marks_[i] == Mark::revealed || isCorrect(cell)) return false;
  switch (checking()) {
    case CheckMode::word: {
      const Word* w = currentWord();
      // In word mode an error appears once the whole current word is filled, and just for squares
      // of that word.
      return w && std::find(w->cells.begin(), w->cells.end(), cell) != w->cells.end() &&
             wordFilled(*w);
    }
    case CheckMode::square:
      return cell == cursor_ || (lastTyped_ && cell == *lastTyped_);
    default:
      return false;
  }
}

bool Game::answered(const Word* word) const {
  if (!word || !canCheck()) return false;
  return std::all_of(word->cells.begin(), word->cells.end(), [&](int c) {
    return !fill_[static_cast<std::size_t>(c)].empty() && isCorrect(c);
  });
}

int Game::revealedCount() const {
  int count = 0;
  for (std::size_t i = 0; i < marks_.size(); ++i)
    count += !black_[i] && marks_[i] == Mark::revealed;
  return count;
}

bool Game::helped() const {
  if (assisted_ || (rules && rules->checking == CheckMode::grid) || revealedCount() > 0)
    return true;
  // restoreCells brings back marks and verified flags but not assisted_, so earlier help is also
  // read from the squares themselves.
  if (std::find(verified_.begin(), verified_.end(), true) != verified_.end()) return true;
  return std::find(marks_.begin(), marks_.end(), Mark::wrong) != marks_.end();
}

std::vector<int> Game::cells(Scope scope) const {
  switch (scope) {
    case Scope::square:
      return {cursor_};
    case Scope::word:
      // With no word at the cursor, the word scope shrinks to the cursor's square.
      if (const Word* w = currentWord()) return w->cells;
      return {cursor_};
    case Scope::puzzle:
      break;
  }
  std::vector<int> all;
  for (int c = 0; c < cellCount(); ++c) {
    if (!black_[static_cast<std::size_t>(c)]) all.push_back(c);
  }
  return all;
}

int Game::check(Scope scope) {
  Batch b(*this);
  if (!canCheck()) return 0;
  // Counts as help even when no error turns up.
  assisted_ = true;
  const std::vector<int> targets = cells(scope);
  int wrong = 0;
  for (int c : targets) {
    const auto i = static_cast<std::size_t>(c);
    // The letter and pencil flag are passed back unchanged, so that just the mark becomes wrong.
    if (fill_[i].empty() || marks_[i] == Mark::revealed || isCorrect(c)) continue;
    set(c, fill_[i], Mark::wrong, static_cast<bool>(pencil_[i]));
    ++wrong;
  }
  verify(targets);
  notifyListeners();
  return wrong;
}

void Game::verify(const std::vector<int>& targets) {
  if (!canCheck()) return;
  for (int c : targets) {
    const auto i = static_cast<std::size_t>(c);
    // Squares already verified are skipped, so a repeated check doesn't send them again.
    if (verified_[i] || fill_[i].empty() || marks_[i] == Mark::revealed || !isCorrect(c)) continue;
    capture(c);
    verified_[i] = true;
    sendLocal(c);
  }
}

void Game::reveal(Scope scope) {
  revealCells(cells(scope));
}

void Game::revealCells(const std::vector<int>& targets) {
  Batch b(*this);
  if (!canCheck()) return;
  assisted_ = true;
  for (int c : targets) {
    // A correct letter stays the player's own and isn't marked as revealed; given squares are left
    // alone too.
    if (isCorrect(c) || isGiven(c)) continue;
    const auto i = static_cast<std::size_t>(c);
    fill_[i] = puz_.answers()[i];
    filledBy_[i].reset();
    marks_[i] = Mark::revealed;
    pencil_[i] = false;
    verified_[i] = false;
    sendLocal(c);
  }
  // The revealed letter may have filled the last empty square or replaced the last wrong one.
  checkDone();
  notifyListeners();
}

int Game::revealErrors() {
  // Without this test each filled white square would count as wrong, since isCorrect is false when
  // checking is impossible.
  if (!canCheck()) return 0;
  std::vector<int> wrong;
  for (int c = 0; c < cellCount(); ++c) {
    const auto i = static_cast<std::size_t>(c);
    if (!black_[i] && !fill_[i].empty() && !isCorrect(c)) wrong.push_back(c);
  }
  revealCells(wrong);
  return static_cast<int>(wrong.size());
}

// Collects the squares a lifesaver may still reveal: empty or wrong ones that are neither given
// nor already revealed.
std::vector<int> Game::open(const Word& word) const {
  std::vector<int> result;
  for (int c : word.cells) {
    const auto i = static_cast<std::size_t>(c);
    if (isGiven(c) || marks_[i] == Mark::revealed) continue;
    if (fill_[i].empty() || !isCorrect(c)) result.push_back(c);
  }
  return result;
}

std::optional<int> Game::revealFirstLetter() {
  const Word* w = currentWord();
  if (!w || !canCheck()) return std::nullopt;
  const std::vector<int> candidates = open(*w);
  const int first = w->cells.front();
  // When the first square isn't open nothing is revealed; the search doesn't move on to the
  // second.
  if (std::find(candidates.begin(), candidates.end(), first) == candidates.end())
    return std::nullopt;
  revealCells({first});
  return first;
}

std::optional<int> Game::revealNextLetter() {
  const Word* w = currentWord();
  if (!w || !canCheck()) return std::nullopt;
  const std::vector<int> candidates = open(*w);
  const auto& cells = w->cells;
  const auto at = std::find(cells.begin(), cells.end(), cursor_);
  const std::size_t start = at == cells.end() ? 0 : static_cast<std::size_t>(at - cells.begin());
  // Searches from the cursor and wraps round: in a word of five with the cursor at index 3 the
  // order is 3, 4, 0, 1, 2. A cursor outside the word starts at 0.
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const int c = cells[(start + k) % cells.size()];
    if (std::find(candidates.begin(), candidates.end(), c) != candidates.end()) {
      revealCells({c});
      return c;
    }
  }
  return std::nullopt;
}

std::optional<int> Game::revealRandomLetter() {
  const Word* w = currentWord();
  if (!w || !canCheck()) return std::nullopt;
  const std::vector<int> candidates = open(*w);
  // Must come before the distribution, because size() - 1 would wrap round on an empty list.
  if (candidates.empty()) return std::nullopt;
  std::uniform_int_distribution<std::size_t> pick(0, candidates.size() - 1);
  const int c = candidates[pick(random_)];
  revealCells({c});
  return c;
}

void Game::checkDone() {
  if (batchDepth_ > 0) {
    checkPending_ = true;
    return;
  }
  checkDoneNow();
}

void Game::checkDoneNow() {
  // An empty square resets both flags, so erasing a letter and filling it again brings a new
  // announcement.
  if (solved_ || filledCount() < whiteCount()) {
    toldWrong_ = false;
    toldFilled_ = false;
    return;
  }
  const GridExtras& x = puz_.extras();
  // The letters can't be judged here, so the game reports once that the grid is full and leaves
  // solved_ unset.
  if (puz_.scrambled() || x.unchecked) {
    if (!toldFilled_) {
      toldFilled_ = true;
      const auto& tell = puz_.scrambled() ? onFilledLocked : onFilledUnchecked;
      if (tell) tell();
    }
    return;
  }
  bool right;
  bool tellWrong = true;
  // With a hash the fill is judged as a whole, and a wrong one is reported whatever tellFullWrong
  // says.
  if (x.hash) {
    right = locked::fillMatchesHash(fill_, puz_.solution(), *x.hash);
  } else {
    right = true;
    for (int c = 0; c < cellCount() && right; ++c) {
      const auto i = static_cast<std::size_t>(c);
      right = black_[i] || puz_.accepts(c, fill_[i]);
    }
    tellWrong = !rules || rules->tellFullWrong;
  }
  if (right) {
    // Set before the callback, so a check started from onSolved returns at the top instead of
    // announcing again.
    solved_ = true;
    stopTimer();
    if (onSolved) onSolved();
    return;
  }
  if (!toldWrong_) {
    // Set even when the rules suppress the message, so changing them on a full grid doesn't bring
    // it up later.
    toldWrong_ = true;
    if (tellWrong && onFilledWrong) onFilledWrong();
  }
}

void Game::startTimer() {
  if (solved_ || startedAt_) return;
  startedAt_ = clock()();
  timer_ = Glib::signal_timeout().connect_seconds(
      [this] {
        tick();
        // Returning true keeps the timeout repeating.
        return true;
      },
      1);
}

// Ticks just prompt a redraw or other reaction; the time itself comes from clock(), so late ticks
// lose nothing.
void Game::tick() {
  ticks_.set(ticks_.value() + 1);
}

void Game::stopTimer() {
  if (!startedAt_) return;
  // Has to be read while startedAt_ is still set, or the running stretch would be lost.
  seconds_ = elapsedSeconds();
  startedAt_.reset();
  timer_.disconnect();
}

// Adds the whole seconds of the running stretch to the stored total: 120 stored and 4.7 running
// give 124.
int Game::elapsedSeconds() const {
  if (!startedAt_) return seconds_;
  const auto running = std::chrono::duration_cast<std::chrono::seconds>(clock()() - *startedAt_);
  return seconds_ + static_cast<int>(running.count());
}

void Game::setElapsedSeconds(int seconds) {
  seconds_ = seconds;
  // Restarts the running stretch, so time from before the call isn't added to the new total.
  if (startedAt_) startedAt_ = clock()();
}

// The running stretch isn't added to seconds_, so a caller that needs the final time must read it
// beforehand.
void Game::dispose() {
  timer_.disconnect();
  startedAt_.reset();
  ticks_.signal_changed().clear();
  changed_.clear();
}

bool Game::unlock(int key) {
  Batch b(*this);
  if (!puz_.scrambled()) return false;
  auto bytes = locked::unlockPuz(puz_, key);
  if (!bytes) return false;
  const std::optional<std::string> language = puz_.extras().lang;
  // If the unlocked bytes don't parse, the present puzzle stands in. It is still scrambled, so the
  // test below returns false and nothing changes.
  PuzFile unlocked =
      [&] {
        try {
          return std::optional<PuzFile>(PuzFile::parse(*bytes));
        } catch (const FormatError&) {
          return std::optional<PuzFile>();
        }
      }()
          .value_or(puz_);
  if (unlocked.scrambled()) return false;
  if (unlocked.extras().lang != language) unlocked = unlocked.withLanguage(language);
  puz_ = std::move(unlocked);
  newPuzBytes = std::move(*bytes);
  if (onUnlocked) onUnlocked(key);
  // Cleared before the check, which now judges a full grid by its letters and may find it solved.
  toldFilled_ = false;
  checkDone();
  notifyListeners();
  return true;
}

bool Game::addAnswers(std::span<const std::uint8_t> bytes) {
  Batch b(*this);
  if (!puz_.extras().unchecked) return false;
  std::optional<PuzFile> added;
  try {
    added = PuzFile::parse(bytes);
  } catch (const FormatError&) {
    return false;
  }
  // The added file must have answers and match this puzzle in size and key.
  if (added->extras().unchecked || added->width() != puz_.width() ||
      added->height() != puz_.height() || added->key() != puz_.key()) {
    return false;
  }
  // The black squares must match as well, because the words and black_ are kept and not rebuilt
  // from the new file.
  for (int c = 0; c < cellCount(); ++c) {
    if ((added->solution()[static_cast<std::size_t>(c)] == '.') !=
        black_[static_cast<std::size_t>(c)]) {
      return false;
    }
  }
  if (added->extras().lang != puz_.extras().lang) *added = added->withLanguage(puz_.extras().lang);
  puz_ = std::move(*added);
  newPuzBytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  toldFilled_ = false;
  toldWrong_ = false;
  checkDone();
  notifyListeners();
  return true;
}

void Game::setLanguage(std::optional<std::string> language) {
  Batch b(*this);
  if (language == puz_.extras().lang) return;
  puz_ = puz_.withLanguage(std::move(language));
  // A full grid is judged again, this time against the replaced puz_.
  checkDone();
  notifyListeners();
}

}  // namespace quillet
