#pragma once

// What reading a printable crossword PDF gives: the crossword recognised, the solution
// grids found and the printed date line.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillet {

// A grid more than 80 % filled with letters, taken as a solution.
struct SolutionGrid {
  int width = 0;
  int height = 0;
  int page = 0;                      // index of the page that holds it, from 0
  std::string shape;                 // "#" per block, "." per open cell, row by row
  std::vector<std::string> letters;  // per cell, "" where none was read
  std::string caption;               // the text printed just above the grid
  bool operator==(const SolutionGrid&) const = default;
};

// The recognised crossword. Cells are row-major from the top left.
struct PdfPuzzle {
  int width = 0;
  int height = 0;
  std::vector<bool> black;
  std::vector<bool> circles;
  std::map<int, double> shades;  // cell → lightness, shaded cells only
  std::vector<int> numbers;      // per cell the standard clue number, 0 for none
  // Clue number → text, one entry per word start in increasing cell order; "" when unread.
  std::vector<std::pair<int, std::string>> across;
  std::vector<std::pair<int, std::string>> down;
  std::string title;
  std::string author;
  std::string dateText;  // the printed date line as found
  std::string notes;
  std::string copyright;
  // Per cell the answer letters ("" where none was read), or none without answers.
  std::optional<std::vector<std::string>> solution;
  std::vector<std::string> missing;  // "12 Across", "3 Down", across ones first

  // "#" per block and "." per open cell, row by row.
  std::string shape() const;
  // The printed day: the one set with setDay, else the parse of dateText.
  std::optional<std::chrono::year_month_day> day() const;
  void setDay(std::optional<std::chrono::year_month_day> value) { day_ = value; }

  bool operator==(const PdfPuzzle&) const = default;

 private:
  std::optional<std::optional<std::chrono::year_month_day>> day_;
};

struct PdfRead {
  std::optional<PdfPuzzle> puzzle;      // none when every grid is a solution grid
  std::vector<SolutionGrid> solutions;  // page order
  std::string dateText;                 // the header's printed date, "" when none
  bool operator==(const PdfRead&) const = default;
};

}  // namespace quillet
