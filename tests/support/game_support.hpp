#pragma once

#include <optional>
#include <string>
#include <vector>

#include "puzzle/grid_extras.hpp"
#include "puzzle/puz_file.hpp"

namespace quillet {
class Game;
}

namespace quillet::testing {

// A puzzle written by the program's writer: `rows` of answer letters, "." for a block.
// `clues` in Across Lite order (by number, across before down).
PuzFile gridPuzzle(const std::vector<std::string>& rows, std::vector<std::string> clues = {},
                   std::optional<GridExtras> extras = std::nullopt, std::string title = "T",
                   std::string author = "");

// Types one letter per cell as the player would, from the first cell on: "." (a block)
// and "-" (left empty) are skipped.
void fillCells(Game& g, const std::string& letters);

}  // namespace quillet::testing
