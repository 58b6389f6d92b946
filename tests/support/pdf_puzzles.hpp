#pragma once

// Small crosswords as the PDF reader reports them, and solution grids for them.

#include <string>
#include <vector>

#include "pdf_import/model/pdf_read_result.hpp"

namespace quillet::testing_support {

// C A T
// O # W     a 3 × 3 puzzle with the centre cell a block, without answers: 1 and 3 across,
// B E E     1 and 2 down; `tag` gives it clues of its own (and so a key of its own).
inline PdfPuzzle smallPdfPuzzle(const std::string& title, const std::string& tag = "a") {
  PdfPuzzle p;
  p.width = 3;
  p.height = 3;
  p.black = {false, false, false, false, true, false, false, false, false};
  p.circles.assign(9, false);
  p.numbers = {1, 0, 2, 0, 0, 0, 3, 0, 0};
  p.across = {{1, "Top " + tag}, {3, "Bottom " + tag}};
  p.down = {{1, "Left " + tag}, {2, "Right " + tag}};
  p.title = title;
  return p;
}

// The answers of `smallPdfPuzzle`, one text per cell.
inline const std::vector<std::string> kCatLetters = {"C", "A", "T", "O", "", "W", "B", "E", "E"};

inline SolutionGrid solutionGrid(int width, int height, std::string shape,
                                 std::vector<std::string> letters, std::string caption = {}) {
  SolutionGrid grid;
  grid.width = width;
  grid.height = height;
  grid.shape = std::move(shape);
  grid.letters = std::move(letters);
  grid.caption = std::move(caption);
  return grid;
}

// A read of an answers-only PDF holding one grid.
inline PdfRead answersOnly(SolutionGrid grid) {
  PdfRead read;
  read.solutions = {std::move(grid)};
  return read;
}

}  // namespace quillet::testing_support
