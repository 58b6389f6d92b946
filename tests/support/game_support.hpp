#pragma once

#include <optional>
#include <string>
#include <vector>

#include "grid_extras.hpp"
#include "puz_file.hpp"

namespace quillet::testing {

// A puzzle written by the program's writer: `rows` of answer letters, "." for a block.
// `clues` in Across Lite order (by number, across before down).
PuzFile gridPuzzle(const std::vector<std::string>& rows, std::vector<std::string> clues = {},
                   std::optional<GridExtras> extras = std::nullopt, std::string title = "T",
                   std::string author = "");

}  // namespace quillet::testing
