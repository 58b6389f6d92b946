#pragma once

// Pages as the PDF content interpreter reports them (glyphs and painted paths in device
// space), built by hand for the recognisers' tests: text set glyph by glyph, grids drawn in
// the ways printers draw them, clue columns with headings.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf_import/model/pdf_page_content.hpp"

namespace quillet::testing_pdf {

struct TextStyle {
  double size = 10;
  bool bold = false;
  double advance = 0.5;  // glyph width in multiples of the size
};

// Sets `text` one glyph per code point from (x, baseline y); returns the right edge.
double addText(PdfPage& page, std::string_view text, double x, double y, TextStyle style = {});

PdfPath rectPath(double left, double top, double right, double bottom, std::optional<double> fill,
                 std::optional<double> stroke);
PdfPath linePath(double x0, double y0, double x1, double y1, double stroke = 0);
// A circle of four curve end points (only the ends of curves are reported).
PdfPath circlePath(double cx, double cy, double r, std::optional<double> fill,
                   std::optional<double> stroke);

enum class GridStyle { cellBoxes, thinBars, strokedLines };

// A grid: rows of '#' (block) and letters or '.' (open cell); the letters are printed only
// when `printLetters` is set.
struct GridSpec {
  std::vector<std::string> rows;
  double left = 72;
  double top = 200;
  double cell = 20;
  GridStyle style = GridStyle::cellBoxes;
  bool printNumbers = true;
  bool printLetters = false;
  double blockLightness = 0;
};

// Draws the grid and its contents; returns the standard numbers per cell.
std::vector<int> addGrid(PdfPage& page, const GridSpec& spec);

// Across and down word starts of a pattern ('#' blocks), with their numbers.
struct WordStarts {
  std::vector<int> across;
  std::vector<int> down;
};
WordStarts wordStarts(const std::vector<std::string>& rows);

// A clue column: a heading and numbered clues, one line each, starting at (x, y); returns the
// baseline after the last line.
double addClueColumn(PdfPage& page, double x, double y, std::string_view heading,
                     const std::vector<std::pair<int, std::string>>& clues, TextStyle style = {});

// A 15 × 15 pattern with a symmetric set of blocks and 78 words.
std::vector<std::string> pattern15();
// The pattern with every open cell holding a letter.
std::vector<std::string> filled(const std::vector<std::string>& rows);

// A letter-size page holding a header, the grid and the clues in two columns right of it.
struct PuzzlePage {
  PdfPage page;
  WordStarts words;
};
PuzzlePage puzzlePage(const std::vector<std::string>& rows,
                      const std::vector<std::string>& headerLines,
                      GridStyle style = GridStyle::cellBoxes);

}  // namespace quillet::testing_pdf
