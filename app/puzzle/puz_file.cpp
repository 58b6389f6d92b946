/*
 * Answers questions about a parsed crossword: its identity key, its numbering, the cells of a word
 * and whether a typed value is right. The puzzle data sit in a shared body and the optional
 * features in a shared extras object, so a change of language replaces the extras and keeps the
 * body. Positions become one index, row * width + column, which the solution, bars, voids and
 * answers share. The numbering is a free function over plain arguments, so a bare grid can be
 * numbered without a PuzFile.
 */
#include "puzzle/puz_file.hpp"

#include <charconv>
#include <cstdio>

#include "platform/text.hpp"

namespace quillet {

namespace puz {

std::string contentKey(std::string_view textIn) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < textIn.size();) {
    char32_t c = text::nextCodePoint(textIn, i);
    auto mix = [&](std::uint64_t unit) {
      hash ^= unit;
      hash *= 0x100000001b3ULL;
    };
    // Code points above 0xFFFF are hashed as two UTF-16 surrogates. U+1F600 leaves 0xF600 after
    // the subtraction, which gives 0xD83D and then 0xDE00.
    if (c > 0xFFFF) {
      c -= 0x10000;
      mix(0xD800 + (c >> 10));
      mix(0xDC00 + (c & 0x3FF));
    } else {
      mix(c);
    }
  }
  // Sixteen digits and the closing 0 byte; the zero padding keeps keys of small hashes at the same
  // length.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash));
  return buf;
}

}  // namespace puz

PuzFile::PuzFile(std::shared_ptr<const Body> body, std::shared_ptr<const GridExtras> extras)
    : body_(std::move(body)), extras_(std::move(extras)) {}

std::string PuzFile::key() const {
  return extras_->key ? *extras_->key : puz::contentKey(body_->contentText);
}

const CheckRule& PuzFile::checkRule() const {
  // The rule is built on the first call and kept in a mutable member, so this const method writes
  // to the object once. The returned reference lives only as long as this PuzFile.
  if (!checkRule_) {
    checkRule_ = CheckRule::forLanguage(
        extras_->lang ? std::optional<std::string_view>(*extras_->lang) : std::nullopt,
        extras_->accents);
  }
  return *checkRule_;
}

bool PuzFile::open(int row, int column) const {
  // The range tests must come first: they keep the index inside the solution, and a column past
  // the edge would otherwise land in the next row.
  return row >= 0 && column >= 0 && row < height() && column < width() &&
         body_->solution[static_cast<std::size_t>(row * width() + column)] != '.';
}

bool PuzFile::isBlack(int row, int column) const {
  return !open(row, column);
}

bool PuzFile::barRight(int row, int column) const {
  // The position is not range-checked here. With width 5, row 0 and column 5 would ask about cell
  // 5, the first of row 1.
  return extras_->barsRight.contains(row * width() + column);
}

bool PuzFile::barBelow(int row, int column) const {
  return extras_->barsBelow.contains(row * width() + column);
}

bool PuzFile::isVoid(int index) const {
  return extras_->voids.contains(index);
}

Numbering PuzFile::number() const {
  return standardNumbering(width(), height(), body_->solution, *extras_, body_->clues,
                           body_->clueText.size());
}

Numbering standardNumbering(int w, int h, std::string_view sol, const GridExtras& x,
                            std::span<const std::string_view> clues, std::size_t clueBytes) {
  const auto n = static_cast<std::size_t>(w * h);
  Numbering result;
  result.numbers.assign(n, 0);
  result.names.resize(n);
  // Cells show their numbers unless the extras label them or number lines instead.
  const bool numberNames = !x.labels && !x.lines;
  if (x.standardWords) {
    std::size_t k = 0;
    // Once the clues run out, k still advances and the word gets an empty clue.
    auto nextClue = [&] { return k < clues.size() ? clues[k++] : (++k, std::string_view()); };
    // Every clue lands in at most one of the two maps.
    result.across.reserve(clues.size(), clueBytes);
    result.down.reserve(clues.size(), clueBytes);
    // Most grids have no bars and no exceptions: their sets are not searched at all.
    auto holds = [](const std::set<int>& cells, int i) {
      return !cells.empty() && cells.contains(i);
    };
    // In an open 2x2 grid, cell 0 starts 1 across and 1 down, cell 1 starts 2 down and cell 2
    // starts 3 across; the clues go out in that order.
    int number = 0;
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) {
        const int i = r * w + c;
        if (sol[static_cast<std::size_t>(i)] == '.') continue;
        const bool wallLeft =
            c == 0 || sol[static_cast<std::size_t>(i - 1)] == '.' || holds(x.barsRight, i - 1);
        // A word needs a wall before it and an open, unbarred cell after it, so a single cell
        // between walls gets no number.
        const bool across = wallLeft && c + 1 < w && sol[static_cast<std::size_t>(i + 1)] != '.' &&
                            !holds(x.barsRight, i) && !holds(x.noAcross, i);
        const bool wallAbove =
            r == 0 || sol[static_cast<std::size_t>(i - w)] == '.' || holds(x.barsBelow, i - w);
        const bool down = wallAbove && r + 1 < h && sol[static_cast<std::size_t>(i + w)] != '.' &&
                          !holds(x.barsBelow, i) && !holds(x.noDown, i);
        if (!across && !down) continue;
        result.numbers[static_cast<std::size_t>(i)] = ++number;
        if (numberNames) {
          char digits[12];
          const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
          result.names[static_cast<std::size_t>(i)].assign(digits, end);
        }
        if (across) result.across.emplace(number, nextClue());
        if (down) result.down.emplace(number, nextClue());
      }
    }
  }
  // Labels apply even without standard words; those for cells outside the grid are skipped.
  if (x.labels) {
    for (const auto& [cell, label] : *x.labels) {
      if (cell >= 0 && static_cast<std::size_t>(cell) < n)
        result.names[static_cast<std::size_t>(cell)] = label;
    }
  }
  return result;
}

std::vector<int> PuzFile::wordCells(int start, bool across) const {
  const int w = width();
  int row = start / w;
  int column = start % w;
  std::vector<int> cells{start};
  const std::set<int>& bars = across ? extras_->barsRight : extras_->barsBelow;
  while (true) {
    const int current = row * w + column;
    const int nextRow = across ? row : row + 1;
    const int nextColumn = across ? column + 1 : column;
    // A bar belongs to the cell before it, so the current cell is looked up, not the next one.
    // With width 5, starting at 7 across in an open row gives 7, 8, 9.
    if (nextRow >= height() || nextColumn >= w || !open(nextRow, nextColumn) ||
        bars.contains(current)) {
      break;
    }
    row = nextRow;
    column = nextColumn;
    cells.push_back(row * w + column);
  }
  return cells;
}

bool PuzFile::checkable() const {
  return !scrambled() && !extras_->hash && !extras_->unchecked;
}

bool PuzFile::accepts(int index, std::string_view value) const {
  if (value.empty() || index < 0 || static_cast<std::size_t>(index) >= body_->answers.size()) {
    return false;
  }
  const CheckRule& rule = checkRule();
  const std::string& answer = body_->answers[static_cast<std::size_t>(index)];
  if (rule.same(value, answer)) return true;
  // The first character alone is enough for an answer of several characters, such as a rebus word.
  if (text::codePointCount(answer) > 1 && rule.same(value, text::codePointPrefix(answer, 1))) {
    return true;
  }
  if (auto alt = extras_->alternates.find(index); alt != extras_->alternates.end()) {
    for (const auto& text : alt->second) {
      if (rule.same(value, text)) return true;
    }
  }
  return false;
}

PuzFile PuzFile::withLanguage(std::optional<std::string> lang) const {
  // The outer optional says that the language changes, the inner one holds the new value or none.
  // The new object starts without a cached check rule, so the old language's rule is not carried
  // over.
  auto extras = std::make_shared<const GridExtras>(extras_->copyWith(
      {.lang = std::optional<std::optional<std::string>>(std::in_place, std::move(lang))}));
  return PuzFile(body_, std::move(extras));
}

}  // namespace quillet
