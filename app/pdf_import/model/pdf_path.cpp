/*
 * Finds a path's bounding box by starting from an inverted infinite box, so the first finite point
 * sets all four sides without a special case.
 */
#include "pdf_import/model/pdf_path.hpp"

#include <algorithm>
#include <limits>

namespace quillet {

PdfBounds PdfPath::bounds() const {
  constexpr double inf = std::numeric_limits<double>::infinity();
  PdfBounds b{inf, inf, -inf, -inf};
  for (const auto& sub : subpaths) {
    for (const PdfPoint& p : sub) {
      b.left = std::min(b.left, p.x);
      b.top = std::min(b.top, p.y);
      b.right = std::max(b.right, p.x);
      b.bottom = std::max(b.bottom, p.y);
    }
  }
  return b;
}

}  // namespace quillet
