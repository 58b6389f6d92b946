/*
 * Finds the answers for an existing puzzle file in a solution reading and rewrites the file with
 * them. solutionForPuz compares the grids through a block pattern and returns letters, which
 * puzWithAnswers then takes cell by cell. The rewrite copies the old content into a new
 * PuzContent, swaps the answers and leaves the given PuzFile untouched.
 */
#include "pdf_import/puz/puz_answers.hpp"

#include "pdf_import/puz/pdf_to_puz.hpp"
#include "pdf_import/recognize/pdf_header.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/puz_writer.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet::pdf_puzzle {

namespace {

std::string blockPattern(const PuzFile& puzzle) {
  std::string shape;
  shape.reserve(puzzle.solution().size());
  // The dot changes its meaning here: it is a block in the file's solution but an open cell in a
  // grid's shape. A solution "AB.C" becomes "..#.".
  for (char c : puzzle.solution()) shape += c == '.' ? '#' : '.';
  return shape;
}

}  // namespace

std::optional<std::vector<std::string>> solutionForPuz(const PuzFile& puzzle, const PdfRead& read) {
  const std::string shape = blockPattern(puzzle);
  for (const SolutionGrid& grid : read.solutions) {
    if (grid.width != puzzle.width() || grid.height != puzzle.height()) continue;
    if (grid.shape != shape || grid.letters.size() != shape.size()) continue;
    // The empty text stands where matchSolution passes the puzzle's printed date.
    if (otherPuzzleCaption(grid.caption, puzzle.title(), "")) continue;
    bool filled = true;
    for (std::size_t i = 0; i < shape.size() && filled; ++i) {
      if (shape[i] == '.' && grid.letters[i].empty()) filled = false;
    }
    if (filled) return grid.letters;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> puzWithAnswers(const PuzFile& puzzle,
                                                        const std::vector<std::string>& letters) {
  const std::string& solution = puzzle.solution();
  if (letters.size() != solution.size()) return std::nullopt;
  PuzContent content{.width = puzzle.width(), .height = puzzle.height()};
  content.cells.resize(solution.size());
  for (std::size_t i = 0; i < solution.size(); ++i) {
    // Blocks come from the old solution, so whatever `letters` holds at such a cell is ignored.
    if (solution[i] == '.') continue;
    std::string letter = ipuz::answerLetters(letters[i]);
    // One open cell without usable letters refuses the whole rewrite; no "X" is filled in as toPuz
    // does, because the result is marked as checked.
    if (letter.empty()) return std::nullopt;
    content.cells[i] = std::move(letter);
  }
  content.circles = puzzle.circles();
  content.circles.resize(solution.size(), false);
  content.title = puz::cleanText(puzzle.title(), pdf_to_puz::titleMax);
  content.author = puz::cleanText(puzzle.author(), pdf_to_puz::authorMax);
  content.copyright = puz::cleanText(puzzle.copyright(), pdf_to_puz::copyrightMax);
  content.notes = puz::cleanText(puzzle.notes(), pdf_to_puz::notesMax, true);
  for (std::string_view clue : puzzle.clues())
    content.clues.push_back(puz::cleanText(clue, pdf_to_puz::clueMax));
  // Starting from a copy carries over the extras that are not reset below, such as shades.
  GridExtras extras = puzzle.extras();
  extras.unchecked = false;
  // The key is taken over, not computed again, so the rewritten file still counts as the same
  // puzzle.
  extras.key = puzzle.key();
  // The old file's own answers give way to the new ones.
  extras.letters.clear();
  extras.alternates.clear();
  extras.hash.reset();
  content.extras = std::move(extras);
  // Only these two refusals become an empty result; other exceptions pass through to the caller.
  try {
    return ipuz::writePuz(content);
  } catch (const PuzWriteError&) {
    return std::nullopt;
  } catch (const ReadProblem&) {
    return std::nullopt;
  }
}

}  // namespace quillet::pdf_puzzle
