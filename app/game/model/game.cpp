// Game: construction, words, clue lists, queries and notification.

#include "game/model/game.hpp"

#include <algorithm>

#include "l10n/app_localizations.hpp"

namespace quillet {

// Builds a puzzle's words from its numbering and its extra groups, sets up one entry per square in
// parallel vectors and answers queries on them. The constructor builds the words first, because
// the cursor's starting square depends on the numbers and group words. Words live in owned_; the
// lists, per-square tables and caches hold plain pointers into it and compare words by address.
// Clue lists, word breaks and cross-references are worked out on first request and then kept. The
// end of the outermost batch runs a pending completion check, then a pending notification.
std::string Word::shownLabel(const AppLocalizations& messages) const {
  if (line)
    return across ? messages.solverLineRow(line->label) : messages.solverLineColumn(line->label);
  // Group words get no line, so they come through here: group "Theme" with name "1" gives "Theme
  // 1".
  if (group) return *group + " " + name;
  return across ? messages.solverClueLabelAcross(name) : messages.solverClueLabelDown(name);
}

// An inner batch just lowers the depth and leaves the work to the outermost one. The check runs
// before the notification so that listeners see its outcome, such as solved_. Each flag is cleared
// before its call, so a batch opened by a callback doesn't repeat the same work.
Game::Batch::~Batch() {
  if (--game_.batchDepth_ > 0) return;
  if (game_.checkPending_) {
    game_.checkPending_ = false;
    game_.checkDoneNow();
  }
  if (game_.notifyPending_) {
    game_.notifyPending_ = false;
    game_.notifyListeners();
  }
}

Game::Game(PuzFile puz) : puz_(std::move(puz)), random_(std::random_device{}()) {
  const auto n = static_cast<std::size_t>(puz_.width() * puz_.height());
  black_.resize(n);
  const std::string& solution = puz_.solution();
  // A '.' in the solution stands for a black square.
  for (std::size_t i = 0; i < n; ++i) black_[i] = solution[i] == '.';
  buildWords();

  fill_.assign(n, std::string());
  // Given squares start with their answer already filled in; indexes outside the grid are skipped.
  for (int g : puz_.extras().given) {
    if (g >= 0 && static_cast<std::size_t>(g) < n)
      fill_[static_cast<std::size_t>(g)] = puz_.answers()[static_cast<std::size_t>(g)];
  }
  marks_.assign(n, Mark::none);
  filledBy_.assign(n, std::nullopt);
  pencil_.assign(n, false);
  verified_.assign(n, false);

  // The cursor starts on the first numbered square.
  int start = -1;
  for (std::size_t i = 0; i < n && start < 0; ++i) {
    if (numbers_[i] > 0) start = static_cast<int>(i);
  }
  // Without numbers it takes the first square of the first group word, or square 0 if there is
  // none. The loop below then steps over black squares but stops at the last square, so the cursor
  // stays inside the grid.
  if (start < 0) start = extraWords_.empty() ? 0 : extraWords_.front()->cells.front();
  while (start < static_cast<int>(n) - 1 && black_[static_cast<std::size_t>(start)]) ++start;
  cursor_ = start;
}

// The timer's callback captures this, so it must be cut off before the object goes.
Game::~Game() {
  timer_.disconnect();
}

// Each word gets its own allocation, so its address holds when owned_ grows and the pointers
// handed out stay valid.
const Word* Game::makeWord(Word word) {
  owned_.push_back(std::make_unique<Word>(std::move(word)));
  return owned_.back().get();
}

// Squares are scanned in index order, so both lists follow the grid. One number can start an
// across word and a down word, hence two separate lookups.
void Game::buildWords() {
  const Numbering numbering = puz_.number();
  numbers_ = numbering.numbers;
  labels_ = numbering.names;
  const auto n = numbers_.size();
  acrossOf_.assign(n, nullptr);
  downOf_.assign(n, nullptr);
  extraOf_.assign(n, {});

  const auto& lines = puz_.lines();
  // Keyed by number and direction. It stays empty when the puzzle has no lines, and the words then
  // take their plain numbered names.
  std::map<std::pair<int, bool>, LinePlace> places;
  if (lines) places = LineNumbering::places(numbering, puz_.width());

  auto standard = [&](int start, int number, bool across, std::string_view clue) {
    Word w;
    w.across = across;
    w.cells = puz_.wordCells(start, across);
    auto place = places.find({number, across});
    if (lines && place != places.end()) {
      const LinePlace& at = place->second;
      const auto& labelsOfLine = across ? lines->rowLabels : lines->columnLabels;
      const auto& clueLines = across ? lines->rows : lines->columns;
      WordLine line;
      if (at.line >= 0 && static_cast<std::size_t>(at.line) < labelsOfLine.size()) {
        line.label = labelsOfLine[static_cast<std::size_t>(at.line)];
      }
      line.place = at;
      if (auto cl = clueLines.find(at.line); cl != clueLines.end()) {
        line.text = cl->second.text;
        line.parts = cl->second.partsFor(at.count);
      }
      w.name = line.label;
      // The clue is the part for this word's place in the line if there is one, else the text of
      // the whole line, else the clue from the numbering.
      if (line.parts && at.index >= 0 && static_cast<std::size_t>(at.index) < line.parts->size()) {
        w.clue = (*line.parts)[static_cast<std::size_t>(at.index)];
      } else {
        w.clue = line.text.empty() ? std::string(clue) : line.text;
      }
      // The row label alone would name every word of the row alike.
      w.label_ = w.name + (across ? "A" : "D");
      // The second of two across words in row "II" has index 1 and becomes "IIA.2"; a word alone
      // in its row stays "IIA".
      if (at.count > 1) w.label_ += "." + std::to_string(at.index + 1);
      w.line = std::move(line);
    } else {
      w.name = numbering.name(number);
      w.clue = clue;
      w.label_ = w.name + (across ? "A" : "D");
    }
    return makeWord(std::move(w));
  };

  for (std::size_t i = 0; i < n; ++i) {
    const int number = numbers_[i];
    if (number == 0) continue;
    if (auto a = numbering.across.find(number); a != numbering.across.end()) {
      const Word* w = standard(static_cast<int>(i), number, true, a->second);
      acrossWords_.push_back(w);
      for (int c : w->cells) acrossOf_[static_cast<std::size_t>(c)] = w;
    }
    if (auto d = numbering.down.find(number); d != numbering.down.end()) {
      const Word* w = standard(static_cast<int>(i), number, false, d->second);
      downWords_.push_back(w);
      for (int c : w->cells) downOf_[static_cast<std::size_t>(c)] = w;
    }
  }

  for (const ClueGroup& group : puz_.extras().groups) {
    for (const GroupWord& gw : group.words) {
      Word w;
      w.cells = gw.cells;
      w.clue = gw.text;
      w.name = gw.label;
      w.group = group.name;
      // Direction is read from the first two squares: 7 then 8 is across, 7 then 22 is not. A word
      // of one square counts as down.
      w.across = gw.cells.size() >= 2 && gw.cells[1] == gw.cells[0] + 1;
      w.label_ = group.name + " " + gw.label;
      const Word* made = makeWord(std::move(w));
      extraWords_.push_back(made);
      // Several group words may share a square, so each square keeps a list instead of a single
      // pointer.
      for (int c : made->cells) {
        if (c >= 0 && static_cast<std::size_t>(c) < n)
          extraOf_[static_cast<std::size_t>(c)].push_back(made);
      }
    }
  }
}

std::vector<const Word*> Game::allWords() const {
  std::vector<const Word*> all;
  all.reserve(acrossWords_.size() + downWords_.size() + extraWords_.size());
  all.insert(all.end(), acrossWords_.begin(), acrossWords_.end());
  all.insert(all.end(), downWords_.begin(), downWords_.end());
  all.insert(all.end(), extraWords_.begin(), extraWords_.end());
  return all;
}

const std::vector<std::pair<std::string, std::vector<const Word*>>>& Game::clueLists() const {
  if (!clueLists_) {
    clueLists_.emplace();
    // The across and down words exist either way; this setting decides whether they appear as clue
    // lists.
    if (puz_.extras().standardWords) {
      clueLists_->emplace_back("Across", acrossWords_);
      clueLists_->emplace_back("Down", downWords_);
    }
    for (const ClueGroup& group : puz_.extras().groups) {
      std::vector<const Word*> words;
      for (const Word* w : extraWords_) {
        if (w->group == group.name) words.push_back(w);
      }
      clueLists_->emplace_back(group.name, std::move(words));
    }
  }
  return *clueLists_;
}

const WordBreaks& Game::wordBreaks() const {
  if (!wordBreaks_) {
    wordBreaks_.emplace();
    const int w = width();
    const auto& x = puz_.extras();
    for (const Word* word : allWords()) {
      // A break is placed where the clue's enumeration splits the word. Lengths 3 and 4 on a word
      // of seven squares put one break between cells[2] and cells[3].
      auto e = game::enumerationOf(word->clue);
      if (!e) continue;
      long long sum = 0;
      for (int l : e->lengths) sum += l;
      // Lengths that don't add up to the word's size can't be placed on its squares, so the word
      // gets no breaks.
      if (sum != static_cast<long long>(word->cells.size())) continue;
      int position = 0;
      // Stops before the last length, since the end of the word needs no break.
      for (std::size_t k = 0; k + 1 < e->lengths.size(); ++k) {
        position += e->lengths[k];
        const int a = word->cells[static_cast<std::size_t>(position - 1)];
        const int b = word->cells[static_cast<std::size_t>(position)];
        const std::string& s = e->seps[k];
        // The row test keeps the last square of one row from pairing with the first of the next:
        // at width 10, squares 9 and 10 are in different rows. A side that already has a bar gets
        // no break.
        if (b == a + 1 && a / w == b / w) {
          if (!x.barsRight.contains(a)) wordBreaks_->right[a] = s;
        } else if (b == a + w) {
          if (!x.barsBelow.contains(a)) wordBreaks_->below[a] = s;
        }
      }
    }
  }
  return *wordBreaks_;
}

// An index outside the grid gives false, so false alone doesn't prove that the square exists.
bool Game::isBlack(int cell) const {
  return cell >= 0 && cell < cellCount() && black_[static_cast<std::size_t>(cell)];
}

bool Game::isGiven(int cell) const {
  return puz_.extras().given.contains(cell);
}

int Game::whiteCount() const {
  return static_cast<int>(std::count(black_.begin(), black_.end(), false));
}

int Game::filledCount() const {
  int count = 0;
  for (std::size_t i = 0; i < fill_.size(); ++i) count += !black_[i] && !fill_[i].empty();
  return count;
}

double Game::progress() const {
  const int white = whiteCount();
  // A grid without white squares reports 0 instead of dividing by zero.
  return white == 0 ? 0.0 : static_cast<double>(filledCount()) / white;
}

// A chosen group word wins while it covers the cursor. After it come the word in the current
// direction, the word in the other direction and the first group word there; null means that no
// word covers the square.
const Word* Game::currentWord() const {
  const auto at = static_cast<std::size_t>(cursor_);
  if (activeExtra_ && std::find(activeExtra_->cells.begin(), activeExtra_->cells.end(), cursor_) !=
                          activeExtra_->cells.end()) {
    return activeExtra_;
  }
  const Word* first = across_ ? acrossOf_[at] : downOf_[at];
  if (first) return first;
  const Word* second = across_ ? downOf_[at] : acrossOf_[at];
  if (second) return second;
  return extraOf_[at].empty() ? nullptr : extraOf_[at].front();
}

const Word* Game::crossingWord() const {
  const Word* current = currentWord();
  const auto at = static_cast<std::size_t>(cursor_);
  // For a standard word the answer is the table entry of the other direction, which may be null.
  // For a group word the loops below try the across word, the down word and then another group
  // word.
  if (!current || !current->group) return across_ ? downOf_[at] : acrossOf_[at];
  for (const Word* w : {acrossOf_[at], downOf_[at]}) {
    if (w && w != current) return w;
  }
  for (const Word* w : extraOf_[at]) {
    if (w != current) return w;
  }
  return nullptr;
}

const Word* Game::wordLabeled(std::string_view label) const {
  for (const auto* list : {&acrossWords_, &downWords_, &extraWords_}) {
    for (const Word* w : *list) {
      if (w->label() == label) return w;
    }
  }
  return nullptr;
}

bool Game::wordFilled(const Word& word) const {
  return std::all_of(word.cells.begin(), word.cells.end(),
                     [&](int c) { return !fill_[static_cast<std::size_t>(c)].empty(); });
}

// The result is 0 for the first list and also for a word found in none.
int Game::listOf(const Word* word) const {
  const auto& lists = clueLists();
  for (std::size_t k = 0; k < lists.size(); ++k) {
    const auto& words = lists[k].second;
    if (std::find(words.begin(), words.end(), word) != words.end()) return static_cast<int>(k);
  }
  return 0;
}

// Each vector needs one entry per square, as other methods index them by cell and cellCount() is
// the size of fill_. filledBy_ keeps its old contents.
void Game::restoreCells(std::vector<std::string> fill, std::vector<Mark> marks,
                        std::vector<bool> pencil, std::vector<bool> verified) {
  fill_ = std::move(fill);
  marks_ = std::move(marks);
  pencil_ = std::move(pencil);
  verified_ = std::move(verified);
}

void Game::setCursorDirect(int cell, bool across) {
  cursor_ = cell;
  across_ = across;
}

void Game::touch() {
  notifyListeners();
}

void Game::emitChanged() {
  changed_.emit();
}

// Empty results are cached too, so a clue without references is parsed once. The returned
// reference survives later insertions, because an unordered_map doesn't move its elements.
const std::vector<const Word*>& Game::referencedBy(const Word* word) const {
  static const std::vector<const Word*> none;
  if (!word) return none;
  auto cached = refCache_.find(word);
  if (cached != refCache_.end()) return cached->second;
  std::vector<const Word*> result;
  for (const ClueRef& ref : xref::parseCrossRefs(word->clue)) {
    const std::string number = std::to_string(ref.number);
    for (const Word* w : ref.across ? acrossWords_ : downWords_) {
      // Drops a clue's reference to itself and repeated references to the same word.
      if (w->name == number && w != word &&
          std::find(result.begin(), result.end(), w) == result.end()) {
        result.push_back(w);
      }
    }
  }
  return refCache_.emplace(word, std::move(result)).first->second;
}

std::vector<const Word*> Game::currentRefs() const {
  const Word* current = currentWord();
  return current ? referencedBy(current) : std::vector<const Word*>{};
}

}  // namespace quillet
