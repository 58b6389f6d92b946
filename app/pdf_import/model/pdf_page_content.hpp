#pragma once

// What the content interpreter records of one page: its height, the glyphs shown, the
// paths painted and how many images were drawn.

#include <vector>

#include "pdf_import/model/pdf_glyph.hpp"
#include "pdf_import/model/pdf_path.hpp"

namespace quillet {

// One painted image; readers only count them.
struct PdfImageUse {};

struct PdfPage {
  double height = 0;
  std::vector<PdfGlyph> glyphs;
  std::vector<PdfPath> paths;
  std::vector<PdfImageUse> images;
};

}  // namespace quillet
