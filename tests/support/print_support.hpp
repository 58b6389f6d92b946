#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "print/render.hpp"
#include "puzzle/grid_extras.hpp"
#include "puzzle/puz_file.hpp"

namespace quillet::testing {

// A puzzle to print: `rows` of answer letters ("." a block), one clue per word made by
// `clue` (given the clue's index in Across Lite order), and the texts given.
struct PrintPuzzle {
  std::vector<std::string> rows;
  std::string title = "Sunday Best";
  std::string author{};
  std::string copyright{};
  std::string notes{};
  std::optional<GridExtras> extras{};
  std::vector<bool> circles{};
  // Rebus answers by cell.
  std::vector<std::pair<int, std::string>> rebus{};
};
PuzFile printPuzzle(const PrintPuzzle& p, const std::vector<std::string>& clues);
// The number of words (clues) of a grid of rows.
std::size_t wordCount(const std::vector<std::string>& rows);
// A square grid of `size` with a regular pattern of blocks, as newspapers print them.
std::vector<std::string> blockedGrid(int size);
// `count` clues of `words` words each: "Clue 7 alpha bravo …".
std::vector<std::string> wordyClues(std::size_t count, int words);

// Every character 0.5 em wide in the regular font, 0.6 em in bold.
Measure fakeMeasure();

// The texts drawn on a page, in order.
std::vector<DrawText> textsOf(const PrintPage& page);

}  // namespace quillet::testing
