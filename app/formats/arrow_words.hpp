#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Arrow-word puzzles write their clues inside the grid: a clue square holds clues, each
// with an arrow to the square where its answer begins and the way the answer reads. The
// .puz form has no clue squares, so `arrowWordsToPuz` turns such a grid into a numbered
// crossword: clue squares become blocks, every arrow an across or down word, a bar goes
// wherever a word begins or ends inside a run of letters, and words no arrow names are
// listed as unclued. The readers of arrow-word sources build an `ArrowGrid` and end here.
// Pure functions, safe on any thread.
namespace quillet::arrow_words {

// Where an answer starts, seen from its clue square, and the way it reads.
enum class Arrow { right, down, rightThenDown, downThenRight, upThenRight, leftThenDown };

struct ArrowStep {
  int rowStep;
  int columnStep;
  bool across;
};
ArrowStep stepOf(Arrow arrow);

struct ArrowClue {
  int cell = 0;  // the clue square, row × width + column
  Arrow arrow = Arrow::right;
  std::string clue{};                   // already cleaned by the reader
  std::optional<std::string> answer{};  // none: the grid's letters tell the word
};

struct ArrowGrid {
  int width = 0;
  int height = 0;
  // width × height entries, row-major: a letter square's text, none for a clue square,
  // a block or a void.
  std::vector<std::optional<std::string>> cells{};
  std::vector<ArrowClue> clues{};
  std::string copyright{};
  std::optional<std::string> lang{};
  std::set<int> voids{};
  std::set<int> circles{};
  std::string title{};
  std::string author{};
  std::string notes{};
};

// The .puz bytes of an arrow-word grid. Throws ReadProblem (no arguments).
std::vector<std::uint8_t> arrowWordsToPuz(const ArrowGrid& grid);

// Crossword Compiler XML whose grid holds clue squares → .puz bytes; `lang` empty for
// none. Throws ReadProblem (no arguments), as `arrowWordsToPuz` does too.
std::vector<std::uint8_t> crosswordCompilerArrowsToPuz(std::span<const std::uint8_t> bytes,
                                                       std::string_view lang = {});

// The arrow of a clue whose word starts (row difference, column difference) away from
// its clue square and reads across or down; none for any other placement.
std::optional<Arrow> _arrowFor(int rowDifference, int columnDifference, bool across);

// The text of a clue element: escaped "\n" breaks lines, lines are trimmed and joined,
// a word hyphenated at a line end is made whole again; cleaned to 500 characters.
std::string _ccClue(std::string_view text);

}  // namespace quillet::arrow_words
