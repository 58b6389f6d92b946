/*
 * Builds page contents directly as glyphs and paths, without a PDF file, for testing how puzzles
 * are recognised. Coordinates grow to the right and downwards, so a row's y increases with its
 * index. Small helpers place text and shapes; addGrid draws a grid with them, addClueColumn a list
 * of clues, and puzzlePage combines both under header lines. Grids are given as strings in which #
 * is a block. The clue numbers come from wordStarts and the printed ones from grid_reader, so the
 * two must agree for a page to make sense.
 */
#include "support/pdf_page_builder.hpp"

#include <cmath>

#include "pdf_import/recognize/grid_reader.hpp"

namespace quillet::testing_pdf {

// Each character becomes one glyph with the same advance, whatever its shape, and the return value
// is where the next would start. At size 10 and advance 0.5, three characters from x = 40 end at
// 55.
double addText(PdfPage& page, std::string_view text, double x, double y, TextStyle style) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so a two-byte letter such as é stays
    // one glyph.
    while (i + length < text.size() &&
           (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
      ++length;
    const double right = x + style.advance * style.size;
    page.glyphs.push_back(
        {std::string(text.substr(i, length)), x, y, right, style.size, style.bold});
    x = right;
    i += length;
  }
  return x;
}

// The first corner is repeated at the end to close the outline. Leaving out fill or stroke means
// that the path has none, which differs from 0, a lightness.
PdfPath rectPath(double left, double top, double right, double bottom, std::optional<double> fill,
                 std::optional<double> stroke) {
  return PdfPath{{{{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}}},
                 false,
                 fill,
                 stroke};
}

PdfPath linePath(double x0, double y0, double x1, double y1, double stroke) {
  return PdfPath{{{{x0, y0}, {x1, y1}}}, false, std::nullopt, stroke};
}

// The four points alone would outline a diamond; the flag, false in the other path helpers, is
// what sets this path apart.
PdfPath circlePath(double cx, double cy, double r, std::optional<double> fill,
                   std::optional<double> stroke) {
  return PdfPath{
      {{{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}, {cx + r, cy}}}, true, fill, stroke};
}

// Needs at least one row, and rows of equal length, because cells are looked up as r * width +
// col. Paths for the blocks come before those of the bars or lines. The result has the number of
// each cell in that same order.
std::vector<int> addGrid(PdfPage& page, const GridSpec& spec) {
  const int height = static_cast<int>(spec.rows.size());
  const int width = static_cast<int>(spec.rows.front().size());
  const double c = spec.cell;
  const double right = spec.left + width * c;
  const double bottom = spec.top + height * c;
  std::vector<bool> black;
  for (const auto& row : spec.rows) {
    for (char ch : row) black.push_back(ch == '#');
  }
  for (int r = 0; r < height; ++r) {
    for (int col = 0; col < width; ++col) {
      const double x = spec.left + col * c;
      const double y = spec.top + r * c;
      if (black[static_cast<std::size_t>(r * width + col)]) {
        page.paths.push_back(rectPath(x, y, x + c, y + c, spec.blockLightness, std::nullopt));
      }
      if (spec.style == GridStyle::cellBoxes)
        page.paths.push_back(rectPath(x, y, x + c, y + c, std::nullopt, 0));
    }
  }
  // Bars are filled rectangles one unit thick, centred on the grid line and half a unit longer at
  // both ends so that the corners meet. With left 40 and cell 18, the second upright bar runs from
  // 57.5 to 58.5. A grid of n columns needs n + 1 of them.
  if (spec.style == GridStyle::thinBars) {
    for (int i = 0; i <= width; ++i) {
      const double x = spec.left + i * c;
      page.paths.push_back(
          rectPath(x - 0.5, spec.top - 0.5, x + 0.5, bottom + 0.5, 0, std::nullopt));
    }
    for (int i = 0; i <= height; ++i) {
      const double y = spec.top + i * c;
      page.paths.push_back(
          rectPath(spec.left - 0.5, y - 0.5, right + 0.5, y + 0.5, 0, std::nullopt));
    }
  } else if (spec.style == GridStyle::strokedLines) {
    for (int i = 0; i <= width; ++i)
      page.paths.push_back(linePath(spec.left + i * c, spec.top, spec.left + i * c, bottom));
    for (int i = 0; i <= height; ++i)
      page.paths.push_back(linePath(spec.left, spec.top + i * c, right, spec.top + i * c));
  }
  const std::vector<int> numbers = grid_reader::standardNumbers(width, height, black);
  for (int r = 0; r < height; ++r) {
    for (int col = 0; col < width; ++col) {
      const auto i = static_cast<std::size_t>(r * width + col);
      const double x = spec.left + col * c;
      const double y = spec.top + r * c;
      if (spec.printNumbers && numbers[i] > 0) {
        addText(page, std::to_string(numbers[i]), x + 1.5, y + 0.3 * c, {.size = 0.3 * c});
      }
      const char letter = spec.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)];
      // A dot is an open cell without a letter. In a cell of 18, a letter has size 10.8 and stands
      // 15.3 below the cell's top, clear of the number, which stands at 5.4.
      if (spec.printLetters && letter != '#' && letter != '.') {
        addText(page, std::string(1, letter), x + 0.3 * c, y + 0.85 * c,
                {.size = 0.6 * c, .advance = 0.6});
      }
    }
  }
  return numbers;
}

// A word starts where the cell before it is a block or the edge and the cell after it is open, so
// single cells get no number. A cell that starts both directions uses one number for both. For the
// rows "..#" and "...", across is 1, 3 and down is 1, 2.
WordStarts wordStarts(const std::vector<std::string>& rows) {
  const int height = static_cast<int>(rows.size());
  const int width = static_cast<int>(rows.front().size());
  auto open = [&](int r, int c) {
    return rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] != '#';
  };
  WordStarts out;
  int n = 0;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      if (!open(r, c)) continue;
      const bool across = (c == 0 || !open(r, c - 1)) && c + 1 < width && open(r, c + 1);
      const bool down = (r == 0 || !open(r - 1, c)) && r + 1 < height && open(r + 1, c);
      if (across || down) ++n;
      if (across) out.across.push_back(n);
      if (down) out.down.push_back(n);
    }
  }
  return out;
}

// Returns the y at which a further line would go. From y = 160 at size 9, the heading stands at
// 160 and the clues at 172.6, 183.4 and so on. Long clues are not wrapped.
double addClueColumn(PdfPage& page, double x, double y, std::string_view heading,
                     const std::vector<std::pair<int, std::string>>& clues, TextStyle style) {
  TextStyle headingStyle = style;
  headingStyle.bold = true;
  addText(page, heading, x, y, headingStyle);
  y += 1.4 * style.size;
  for (const auto& [number, text] : clues) {
    addText(page, std::to_string(number) + " " + text, x, y, style);
    y += 1.2 * style.size;
  }
  return y;
}

// The 15 by 15 pattern is unchanged by a half turn, so an edit to one row needs its mirror image
// in the opposite row.
std::vector<std::string> pattern15() {
  return {
      "....#.....#....", "....#.....#....", "...............", "...#...#....###", "###....#.......",
      ".....#...#.....", "....#.....#....", "...##.....##...", "....#.....#....", ".....#...#.....",
      ".......#....###", "###....#...#...", "...............", "....#.....#....", "....#.....#....",
  };
}

// Letters run on across rows and skip blocks, starting again at A after Z: ".#." and "..." become
// "A#B" and "CDE".
std::vector<std::string> filled(const std::vector<std::string>& rows) {
  std::vector<std::string> out = rows;
  int k = 0;
  for (auto& row : out) {
    for (char& c : row) {
      if (c != '#') c = static_cast<char>('A' + (k++ % 26));
    }
  }
  return out;
}

// Header lines stand at y = 60, 82, 96 and then every 14, so up to seven stay above the grid's top
// at 160.
PuzzlePage puzzlePage(const std::vector<std::string>& rows,
                      const std::vector<std::string>& headerLines, GridStyle style) {
  PuzzlePage out;
  out.page.height = 792;
  double y = 60;
  for (std::size_t i = 0; i < headerLines.size(); ++i) {
    addText(out.page, headerLines[i], 40, y, {.size = i == 0 ? 16.0 : 10.0});
    y += i == 0 ? 22 : 14;
  }
  // Fifteen columns of 18 end at x = 310, short of the clues at 330; with 17 or more the grid
  // would run into them.
  addGrid(out.page, {.rows = rows, .left = 40, .top = 160, .cell = 18, .style = style});
  out.words = wordStarts(rows);
  std::vector<std::pair<int, std::string>> across;
  std::vector<std::pair<int, std::string>> down;
  for (int n : out.words.across) across.emplace_back(n, "Across clue " + std::to_string(n));
  for (int n : out.words.down) down.emplace_back(n, "Down clue " + std::to_string(n));
  // More than 40 clues in both lists together switch to the smaller size, which keeps long columns
  // shorter.
  const double clueSize = across.size() + down.size() > 40 ? 7 : 9;
  addClueColumn(out.page, 330, 160, "ACROSS", across, {.size = clueSize});
  addClueColumn(out.page, 450, 160, "DOWN", down, {.size = clueSize});
  return out;
}

}  // namespace quillet::testing_pdf
