#pragma once

// One painted path, as the content interpreter reports it, in device space (origin at the
// top left of the page, y downward). Lightness runs from 0 (black) to 1 (white).

#include <optional>
#include <vector>

namespace quillet {

struct PdfPoint {
  double x = 0;
  double y = 0;
  bool operator==(const PdfPoint&) const = default;
};

struct PdfBounds {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

struct PdfPath {
  std::vector<std::vector<PdfPoint>> subpaths;  // device points in drawing order
  bool curved = false;                          // a curve operator built part of the path
  std::optional<double> fill;                   // fill lightness when filled
  std::optional<double> stroke;                 // stroke lightness when stroked

  // The smallest and largest x and y over all points of all subpaths; a path without
  // points has left and top +inf, right and bottom -inf.
  PdfBounds bounds() const;
};

}  // namespace quillet
