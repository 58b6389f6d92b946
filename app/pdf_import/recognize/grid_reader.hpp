#pragma once

// Crossword grids printed on a page: ruling lines from the painted paths, boxes bounded by
// four well-covered lines, an evenly spaced lattice of cell lines in each box, and what is
// printed in each cell (blocks, shading, circles, clue numbers and letters).

#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pdf_import/model/pdf_page_content.hpp"

namespace quillet {

// One grid found on a page. Cells are row-major from the top left.
struct PdfGrid {
  std::vector<double> xs;  // the vertical cell lines, left to right, evenly spaced
  std::vector<double> ys;  // the horizontal cell lines, top to bottom, evenly spaced
  std::vector<bool> black;
  std::map<int, double> shades;  // open shaded cells only
  std::vector<bool> circles;
  std::vector<int> numbers;          // printed clue numbers, 0 for none
  std::vector<std::string> letters;  // upper case, "" for none

  double left() const { return xs.front(); }
  double right() const { return xs.back(); }
  double top() const { return ys.front(); }
  double bottom() const { return ys.back(); }
  int width() const { return static_cast<int>(xs.size()) - 1; }
  int height() const { return static_cast<int>(ys.size()) - 1; }
  double cellWidth() const { return (right() - left()) / width(); }
  double cellHeight() const { return (bottom() - top()) / height(); }

  // The point lies in the grid's box widened by `margin` on every side (edges included).
  bool covers(double x, double y, double margin = 0) const;
  // The cell holding the point; a point on an inner line belongs to the cell left of it or
  // above it.
  std::optional<int> cellAt(double x, double y) const;
  // The share of open cells that hold letters, 0 without open cells.
  double filledShare() const;
};

namespace grid_reader {

// A straight horizontal or vertical segment: `at` across its direction, `from` and `to` along.
struct Seg {
  double at = 0;
  double from = 0;
  double to = 0;
};

// A ruling line: collinear segments joined, at the position of the first one.
class Line {
 public:
  Line(double at, std::vector<std::pair<double, double>> spans);
  double at() const { return at_; }
  const std::vector<std::pair<double, double>>& merged() const { return merged_; }
  double start() const { return merged_.empty() ? 0 : merged_.front().first; }
  double end() const { return merged_.empty() ? 0 : merged_.back().second; }
  double extent() const { return end() - start(); }
  // The share of a..b that the line covers, 0..1.
  double coverage(double a, double b) const;

 private:
  double at_;
  std::vector<std::pair<double, double>> merged_;
};

struct RulingLines {
  std::vector<Line> horizontal;  // sorted by y
  std::vector<Line> vertical;    // sorted by x
};

// The page's ruling lines: longer than 20 units, at most 400 per direction.
RulingLines rulingLines(const PdfPage& page);
// Joins segments lying within 0.9 of a line's first segment, sorted by position.
std::vector<Line> cluster(std::vector<Seg> segments);
// Whether the points form an axis-aligned rectangle (four corners, or five closing ones).
bool isRect(std::span<const PdfPoint> points);
// Even-odd rule, ray towards increasing x.
bool inPolygon(std::span<const PdfPoint> points, double x, double y);
// Evenly spaced values from lo to hi that the inner lines follow, or none.
std::optional<std::vector<double>> lattice(double lo, double hi, std::vector<double> inner);
// Whether the band a..b holds cells: enough lines between c and d cross it.
bool crossed(std::span<const Line> lines, double a, double b, double c, double d);

// The grids on the page, larger frames first. Throws PdfProblem("timeout") when the read's
// time runs out.
std::vector<PdfGrid> findGrids(const PdfPage& page);
// Reads blocks, shading, circles, numbers and letters of a grid whose lines are set.
void fillCells(PdfGrid& grid, const PdfPage& page);
// `s` when it is not its first half written twice, else that half.
std::string once(const std::string& s);
// Standard crossword numbering of a block pattern; 0 for cells starting no word.
std::vector<int> standardNumbers(int width, int height, const std::vector<bool>& black);

}  // namespace grid_reader

}  // namespace quillet
