#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "puzzle/grid_extras.hpp"
#include "puzzle/ipuz_values.hpp"
#include "puzzle/numbering.hpp"

// The clue steps of the ipuz reader: they read the "clues" object and fit it to the
// numbered grid.
namespace quillet::ipuz {

// The grid as the cell steps of the reader left it.
struct ClueGrid {
  int width = 0;
  int height = 0;
  std::vector<bool> blocks;  // per cell, voids included
  std::set<int> barsRight;
  std::set<int> barsBelow;
  std::vector<std::pair<int, std::string>> labels;  // printed labels by increasing cell
};

// A text inside a buffer of many.
struct TextSpan {
  std::size_t at = 0;
  std::size_t length = 0;

  std::string_view in(std::string_view texts) const { return texts.substr(at, length); }
};

// What the clue steps give the writer.
struct FittedClues {
  std::string clueTexts;        // the texts of all clues read, one after the other
  std::vector<TextSpan> clues;  // in `clueTexts`, in Across Lite order
  std::vector<ClueGroup> groups;
  bool standardWords = false;
  std::map<std::string, std::string> explanations;
  std::optional<LineNumbering> lines;
  std::set<int> noAcross;
  std::set<int> noDown;
  std::optional<std::map<int, std::string>> labels;  // the labels worth keeping
};

// Reads and places the clues of the ipuz object `root`. Throws ReadProblem
// (clueDoesntMatchGrid, groupCluesWithoutSquares, noClues).
FittedClues fitClues(const JsonValue& root, const ClueGrid& grid);

// True when the labels, by increasing cell, are exactly the standard `numbers` (per cell,
// 0 for none) in decimal.
bool labelsMatchNumbers(const std::vector<std::pair<int, std::string>>& labels,
                        const std::vector<int>& numbers);

// True when both maps have as many entries and every standard label has the same text
// among `labels`.
bool labelsAreNumbers(const std::map<int, std::string>& labels,
                      const std::map<int, std::string>& standard);

}  // namespace quillet::ipuz
