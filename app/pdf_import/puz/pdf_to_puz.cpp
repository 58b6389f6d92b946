/*
 * Turns a recognised puzzle into .puz bytes and picks the solution grid that belongs to it. The
 * key and the written clue list both come from puzClues, so its order shapes the key as well as
 * the file. toPuz computes the key from the texts as read, cleans and caps them only for the
 * written content, and hands everything to ipuz::writePuz. matchSolution works apart from this: it
 * returns the letters and leaves the puzzle unchanged.
 */
#include "pdf_import/puz/pdf_to_puz.hpp"

#include <algorithm>
#include <cmath>

#include "pdf_import/recognize/pdf_header.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/puz_writer.hpp"

namespace quillet::pdf_to_puz {

namespace {

// The pointer leads into `clues`, so it holds only while that list lives unchanged. When a number
// occurs twice, the first entry wins.
const std::string* clueOf(const std::vector<std::pair<int, std::string>>& clues, int number) {
  for (const auto& [n, text] : clues) {
    if (n == number) return &text;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> puzClues(const PdfPuzzle& puzzle) {
  std::vector<std::string> out;
  for (int number : puzzle.numbers) {
    // The order of `numbers` sets the clue order; nothing is sorted here. Numbers 1, 0, 2 with
    // clues 1 across, 1 down and 2 down give those three in that order, the 0 adding nothing.
    if (number <= 0) continue;
    if (const std::string* text = clueOf(puzzle.across, number)) out.push_back(*text);
    if (const std::string* text = clueOf(puzzle.down, number)) out.push_back(*text);
  }
  return out;
}

std::string puzzleKey(const PdfPuzzle& puzzle) {
  std::string text = "pdf|" + std::to_string(puzzle.width) + "\u00D7" +
                     std::to_string(puzzle.height) + "|" + puzzle.shape();
  // The clues go in before cleanText shortens them, so the caps have no influence on the key. Any
  // change to this text's layout changes the keys of puzzles already read.
  for (const std::string& clue : puzClues(puzzle)) text += "|" + clue;
  return puz::contentKey(text);
}

std::vector<std::uint8_t> toPuz(const PdfPuzzle& puzzle) {
  GridExtras extras;
  for (const auto& [cell, lightness] : puzzle.shades) {
    // Clamping keeps the grey level within one byte. A lightness of 0.5 gives 127.5, rounded to
    // 128, and the same level in all three colour bytes makes 0x808080.
    const auto g = static_cast<std::uint32_t>(std::lround(std::clamp(lightness, 0.0, 1.0) * 255));
    extras.shades[cell] = g * 65536 + g * 256 + g;
  }
  extras.key = puzzleKey(puzzle);
  extras.standardWords = true;
  extras.unchecked = !puzzle.solution.has_value();

  const auto cellCount =
      static_cast<std::size_t>(puzzle.width) * static_cast<std::size_t>(puzzle.height);
  PuzContent content{.width = puzzle.width, .height = puzzle.height};
  content.cells.resize(cellCount);
  for (std::size_t i = 0; i < cellCount; ++i) {
    // A block keeps its empty string, which is what sets it apart from an open cell, so an open
    // cell without letters needs the "X" below.
    if (i < puzzle.black.size() && puzzle.black[i]) continue;
    std::string letter;
    if (puzzle.solution && i < puzzle.solution->size())
      letter = ipuz::answerLetters((*puzzle.solution)[i]);
    content.cells[i] = letter.empty() ? std::string("X") : letter;
  }
  content.circles = puzzle.circles;
  content.circles.resize(cellCount, false);
  content.title = puz::cleanText(puzzle.title, titleMax);
  content.author = puz::cleanText(puzzle.author, authorMax);
  content.copyright = puz::cleanText(puzzle.copyright, copyrightMax);
  content.notes = puz::cleanText(puzzle.notes, notesMax, true);
  for (const std::string& clue : puzClues(puzzle))
    content.clues.push_back(puz::cleanText(clue, clueMax));
  content.extras = std::move(extras);
  return ipuz::writePuz(content);
}

std::optional<std::vector<std::string>> matchSolution(const PdfPuzzle& puzzle,
                                                      const PdfRead& read) {
  const std::string shape = puzzle.shape();
  for (const SolutionGrid& grid : read.solutions) {
    if (grid.width != puzzle.width || grid.height != puzzle.height || grid.shape != shape) continue;
    // Dates rule a grid out only when both sides have one; a missing date is no mismatch.
    if (!puzzle.dateText.empty() && !read.dateText.empty() &&
        pdf_puzzle::norm(puzzle.dateText) != pdf_puzzle::norm(read.dateText)) {
      continue;
    }
    if (pdf_puzzle::otherPuzzleCaption(grid.caption, puzzle.title, puzzle.dateText)) continue;
    // The loop below indexes letters by shape position, so both must have the same length.
    if (grid.letters.size() != shape.size()) continue;
    bool filled = true;
    for (std::size_t i = 0; i < shape.size(); ++i) {
      if (shape[i] == '.' && grid.letters[i].empty()) filled = false;
    }
    if (filled) return grid.letters;
  }
  return std::nullopt;
}

}  // namespace quillet::pdf_to_puz
