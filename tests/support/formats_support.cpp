/*
 * Turns reader output into values that tests can compare: .puz bytes become a parsed puzzle, and a
 * puzzle becomes plain lists of clue and grid strings.
 */
#include "support/formats_support.hpp"

#include <gtest/gtest.h>

namespace quillet::testing {

std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

PuzFile roundTrip(std::span<const std::uint8_t> puz) {
  PuzFile puzzle = PuzFile::parse(puz);
  const Numbering numbering = puzzle.number();
  // The numbering holds one item per solution cell. These checks do not stop the test, so the
  // puzzle is returned even when one fails.
  EXPECT_EQ(numbering.numbers.size(), puzzle.solution().size());
  if (puzzle.extras().standardWords) {
    EXPECT_EQ(numbering.across.size() + numbering.down.size(), puzzle.clues().size());
  } else {
    EXPECT_TRUE(puzzle.clues().empty());
  }
  return puzzle;
}

std::vector<std::string> cluesOf(const PuzFile& puzzle) {
  return {puzzle.clues().begin(), puzzle.clues().end()};
}

std::vector<std::string> gridRows(const PuzFile& puzzle) {
  std::vector<std::string> rows;
  for (int r = 0; r < puzzle.height(); ++r) {
    std::string row;
    for (int c = 0; c < puzzle.width(); ++c) {
      // Cells lie row by row: in a grid 5 wide, row 2 and column 3 give 2 * 5 + 3 = 13.
      const std::string& answer =
          puzzle.answers()[static_cast<std::size_t>(r * puzzle.width() + c)];
      if (answer.empty())
        row += ".";
      else if (answer.size() == 1)
        row += answer;
      else
        row += "[" + answer + "]";
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace quillet::testing
