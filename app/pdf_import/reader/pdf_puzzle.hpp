#pragma once

// What reading a printable PDF gives: the crossword found in it, the solution grids and
// the printed date line, and the read itself over the file's pages.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quillet {

// A grid more than 80 % filled, taken as a solution.
struct SolutionGrid {
  int width = 0;
  int height = 0;
  int page = 0;
  std::string shape;                 // "#" per block, "." per open cell, row by row
  std::vector<std::string> letters;  // per cell; empty where none was read
  std::string caption;
  bool operator==(const SolutionGrid&) const = default;
};

// The crossword recognised on the pages.
struct PdfPuzzle {
  int width = 0;
  int height = 0;
  std::vector<bool> black;
  std::vector<bool> circles;
  std::vector<std::pair<int, double>> shades;  // cell, lightness
  std::vector<int> numbers;                    // per cell, 0 for none
  std::vector<std::pair<int, std::string>> across;
  std::vector<std::pair<int, std::string>> down;
  std::string title;
  std::string author;
  std::string copyright;
  std::string notes;
  std::string dateText;
  std::vector<std::string> missing;
  std::optional<std::vector<std::string>> solution;
  bool operator==(const PdfPuzzle&) const = default;
};

struct PdfRead {
  std::optional<PdfPuzzle> puzzle;
  std::vector<SolutionGrid> solutions;
  std::string dateText;
  bool operator==(const PdfRead&) const = default;
};

namespace pdf_puzzle {

// Parses the file and reads its pages. Throws PdfProblem. Recognition of grids, clues and
// the header is not part of the reader yet, so the read holds no puzzle, no solutions and
// no date.
PdfRead readPdf(std::vector<std::uint8_t> bytes);

}  // namespace pdf_puzzle

}  // namespace quillet
