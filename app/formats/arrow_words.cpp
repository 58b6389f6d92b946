/*
 * Turns an arrow-word grid, whose clues sit in cells without letters and point at their words,
 * into .puz bytes. The first pass follows each arrow to its word, checks a given answer against
 * the letters and sets bars where a word stops next to more letters. The second pass finds the
 * words again from letters and bars, in .puz numbering order, and puts the clues in that order.
 * Each clued word must turn up with the same start and length in both, or a ReadProblem is thrown.
 */
#include "formats/arrow_words.hpp"

#include <algorithm>

#include "formats/page_text.hpp"
#include "platform/text.hpp"
#include "puzzle/answer_check.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/grid_extras.hpp"
#include "puzzle/puz_writer.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet::arrow_words {

namespace {

// The characters of an answer as `answerLetters` reduces a square, without its limit of
// ten: upper case, composed, square characters only; one text per character.
std::vector<std::string> answerCharacters(std::string_view answer) {
  std::vector<std::string> out;
  const bool ascii = std::all_of(answer.begin(), answer.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // ASCII needs no composing, so this path only changes case and filters: "it's 9" gives I, T, S,
  // 9.
  if (ascii) {
    for (char c : answer) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.emplace_back(1, c);
    }
    return out;
  }
  const std::string composed = answer_check::composeLetters(text::toUpper(answer));
  for (std::size_t i = 0; i < composed.size();) {
    const std::size_t start = i;
    if (answer_check::squareCharacter(text::nextCodePoint(composed, i))) {
      out.push_back(composed.substr(start, i - start));
    }
  }
  return out;
}

// `clue` points into the caller's grid, which must outlive the word; `start` is row * width +
// column.
struct Word {
  bool across;
  const std::string* clue;
  int length;
  int start;
};

}  // namespace

// The first two values lead from the clue's cell to the first letter, the third says whether the
// word then reads across. For a bent arrow the two differ: rightThenDown starts one column to the
// right but reads down.
ArrowStep stepOf(Arrow arrow) {
  switch (arrow) {
    case Arrow::right:
      return {0, 1, true};
    case Arrow::down:
      return {1, 0, false};
    case Arrow::rightThenDown:
      return {0, 1, false};
    case Arrow::downThenRight:
      return {1, 0, true};
    case Arrow::upThenRight:
      return {-1, 0, true};
    case Arrow::leftThenDown:
      return {0, -1, false};
  }
  return {0, 1, true};
}

std::vector<std::uint8_t> arrowWordsToPuz(const ArrowGrid& grid) {
  const int width = grid.width;
  const int height = grid.height;
  // Runs before any indexing. The limit of 60 also keeps width * height small, at most 3600.
  if (width < 2 || width > 60 || height < 2 || height > 60 ||
      grid.cells.size() != static_cast<std::size_t>(width * height)) {
    throw ReadProblem(Why::gridSizeUnplayable);
  }
  const int n = width * height;
  auto at = [](int i) { return static_cast<std::size_t>(i); };

  std::vector<std::optional<std::string>> letters(at(n));
  for (int i = 0; i < n; ++i) {
    if (!grid.cells[at(i)]) continue;
    std::string reduced = ipuz::answerLetters(*grid.cells[at(i)]);
    // A cell that has content but reduces to no letters is refused, as leaving it empty would turn
    // it into a block.
    if (reduced.empty()) throw ReadProblem(Why::gridHoldsUnreadableSquare);
    letters[at(i)] = std::move(reduced);
  }
  // False outside the grid, so neighbours can be tested without a bounds check. The column is
  // tested on its own so that a row's end does not run on into the next row.
  auto letter = [&](int row, int column) {
    return row >= 0 && row < height && column >= 0 && column < width &&
           letters[at(row * width + column)].has_value();
  };

  // Bars after a square: index 0 on its right edge (across), 1 on its bottom edge (down).
  std::vector<bool> bars[2] = {std::vector<bool>(at(n)), std::vector<bool>(at(n))};
  // The word recorded at each start, per direction (index into `words`, −1 for none).
  std::vector<int> wordAt[2] = {std::vector<int>(at(n), -1), std::vector<int>(at(n), -1)};
  std::vector<Word> words;
  words.reserve(grid.clues.size());
  for (const ArrowClue& clue : grid.clues) {
    if (clue.cell < 0 || clue.cell >= n || letters[at(clue.cell)]) {
      throw ReadProblem(Why::puzzleFileUnreadable);
    }
    const ArrowStep step = stepOf(clue.arrow);
    // With width 5, cell 7 is row 1, column 2; rightThenDown then starts at row 1, column 3.
    const int row = clue.cell / width + step.rowStep;
    const int column = clue.cell % width + step.columnStep;
    if (!letter(row, column)) throw ReadProblem(Why::entryOffGrid);
    const int dr = step.across ? 0 : 1;
    const int dc = step.across ? 1 : 0;
    int run = 0;
    while (letter(row + run * dr, column + run * dc)) ++run;

    // Without an answer the word takes all letters up to the next gap or edge. An answer can end
    // it sooner: four letters in a run of seven give length 4 and a bar after the fourth.
    int length = run;
    if (clue.answer) {
      const std::vector<std::string> characters = answerCharacters(*clue.answer);
      if (characters.empty() || characters.size() > static_cast<std::size_t>(run)) {
        throw ReadProblem(Why::entryOffGrid);
      }
      for (std::size_t k = 0; k < characters.size(); ++k) {
        const int square =
            (row + static_cast<int>(k) * dr) * width + column + static_cast<int>(k) * dc;
        if (characters[k] != *letters[at(square)]) throw ReadProblem(Why::answersCross);
      }
      length = static_cast<int>(characters.size());
    }
    // The numbering below only opens words of two or more squares, so a single letter could not be
    // found again.
    if (length < 2) throw ReadProblem(Why::theCluesDontMatchGrid);

    auto& barsThisWay = bars[step.across ? 0 : 1];
    // A bar belongs to the square before the gap, so the one in front of this word is stored on
    // the preceding square.
    if (letter(row - dr, column - dc)) barsThisWay[at((row - dr) * width + column - dc)] = true;
    const int lastRow = row + (length - 1) * dr;
    const int lastColumn = column + (length - 1) * dc;
    if (letter(lastRow + dr, lastColumn + dc)) barsThisWay[at(lastRow * width + lastColumn)] = true;

    const int start = row * width + column;
    int& recorded = wordAt[step.across ? 0 : 1][at(start)];
    // Two clues may not claim the same start in the same direction.
    if (recorded >= 0) throw ReadProblem(Why::theCluesDontMatchGrid);
    recorded = static_cast<int>(words.size());
    words.push_back({step.across, &clue.clue, length, start});
  }

  // Number the grid as .puz will, with the bars; clued words take their clues in order.
  GridExtras extras;
  std::vector<std::string> clues;
  clues.reserve(words.size());
  for (int i = 0; i < n; ++i) {
    if (!letters[at(i)]) continue;
    const int row = i / width;
    const int column = i % width;
    // Across comes before down because .puz lists the clues of one square in that order.
    for (int way = 0; way < 2; ++way) {
      const int dr = way == 0 ? 0 : 1;
      const int dc = way == 0 ? 1 : 0;
      const int stride = way == 0 ? 1 : width;
      // The bar at i - stride is read only when the preceding square holds a letter, so the index
      // stays inside the grid.
      const bool opensBefore = !letter(row - dr, column - dc) || bars[way][at(i - stride)];
      if (!opensBefore || !letter(row + dr, column + dc) || bars[way][at(i)]) continue;
      int length = 1;
      // The bar to test is on the last square counted so far, at i + (length - 1) * stride.
      while (letter(row + length * dr, column + length * dc) &&
             !bars[way][at(i + (length - 1) * stride)]) {
        ++length;
      }
      const int recorded = wordAt[way][at(i)];
      // A word without a clue is noted in the extras, so the clue list holds only real clues.
      if (recorded < 0) {
        (way == 0 ? extras.noAcross : extras.noDown).insert(i);
        continue;
      }
      // Another clue's bar can cut a word short: if one of six letters has a second word starting
      // at its fourth square, only three are found here and the grid is refused.
      if (words[at(recorded)].length != length) throw ReadProblem(Why::theCluesDontMatchGrid);
      clues.push_back(*words[at(recorded)].clue);
    }
  }
  // A recorded word the numbering never reached starts where no word of the grid does.
  if (clues.size() != words.size()) throw ReadProblem(Why::theCluesDontMatchGrid);

  std::vector<bool> circles(at(n), false);
  // Positions off the grid or on the wrong kind of cell are skipped, not refused: circles need a
  // letter, voids a cell without one.
  for (int i : grid.circles) {
    if (i >= 0 && i < n && letters[at(i)]) circles[at(i)] = true;
  }
  for (int i : grid.voids) {
    if (i >= 0 && i < n && !letters[at(i)]) extras.voids.insert(i);
  }
  for (int i = 0; i < n; ++i) {
    if (bars[0][at(i)]) extras.barsRight.insert(i);
    if (bars[1][at(i)]) extras.barsBelow.insert(i);
  }
  extras.lang = grid.lang;

  PuzContent content{.width = width, .height = height};
  // `letter` reads this vector by reference, so it must not be called after the move.
  content.cells = std::move(letters);
  content.circles = std::move(circles);
  content.clues = std::move(clues);
  content.author = puz::cleanText(grid.author, 120);
  content.copyright = puz::cleanText(grid.copyright, 200);
  content.notes = puz::cleanText(grid.notes, 600, true);
  content.title = puz::cleanText(grid.title, 120);
  content.extras = std::move(extras);
  return formats::writeOrRefuse(content, Why::gridHoldsUnreadableSquare);
}

// The reverse of stepOf: takes the first letter's position relative to the clue's cell, so (1, 0)
// across gives downThenRight. A down word starting above the clue, or an across word starting to
// its left, would run straight into the clue's cell and gets nullopt, as do cells that are not
// direct neighbours.
std::optional<Arrow> _arrowFor(int rowDifference, int columnDifference, bool across) {
  if (rowDifference == 0 && columnDifference == 1) {
    return across ? Arrow::right : Arrow::rightThenDown;
  }
  if (rowDifference == 1 && columnDifference == 0) {
    return across ? Arrow::downThenRight : Arrow::down;
  }
  if (rowDifference == -1 && columnDifference == 0 && across) return Arrow::upThenRight;
  if (rowDifference == 0 && columnDifference == -1 && !across) return Arrow::leftThenDown;
  return std::nullopt;
}

}  // namespace quillet::arrow_words
