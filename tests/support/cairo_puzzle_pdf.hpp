#pragma once

// Puzzle PDFs drawn with cairo the way other programs lay crosswords out, unlike our own
// print layout: a header, a grid of stroked cells with filled blocks, and clue lists set in
// one of several arrangements. The text is real text in embedded fonts (DejaVu Sans).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillet::testing_support {

struct CairoPuzzle {
  std::vector<std::string> rows;  // answer letters, '.' for a block
  std::vector<int> numbers;       // per cell, 0 for none
  std::vector<std::pair<int, std::string>> across;
  std::vector<std::pair<int, std::string>> down;
  std::string title;
  std::string byline;    // printed as it stands ("By Ann Setter")
  std::string dateLine;  // a line of its own under the byline; none when empty
};

enum class CairoLayout {
  // Across under the grid, Down beside it: two clue columns on one page.
  twoColumns,
  // Across beside the grid on page 1, the whole Down list on page 2 at the same position.
  cluesOnPage2,
  // twoColumns, and on page 2 the filled grid under the caption "Solution to <title>".
  captionedSolution,
  // twoColumns drawn on its side on a landscape page that says /Rotate 90.
  rotated,
  // The answers alone, as publishers print them apart: the date line (when there is one)
  // as the page's header, and the filled grid under the caption "Solution to <title>",
  // without clues.
  answersOnly,
};

const char* layoutName(CairoLayout layout);

// A `size` × `size` puzzle with a regular pattern of blocks, "Garden Party" by Ann Setter,
// dated Sunday, March 3, 2024, whose every fifth clue is long enough to wrap in its column.
CairoPuzzle cairoSamplePuzzle(int size = 11);

// The puzzle drawn on US Letter pages.
std::vector<std::uint8_t> cairoPuzzlePdf(const CairoPuzzle& puzzle, CairoLayout layout);

}  // namespace quillet::testing_support
