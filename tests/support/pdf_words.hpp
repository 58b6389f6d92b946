#pragma once

// Words of a PDF as poppler's `pdftotext -bbox` places them and as our reader's glyphs
// place them, to hold the two readers side by side.

#include <cstdint>
#include <string>
#include <vector>

#include "pdf_import/reader/pdf_page.hpp"

namespace quillet::testing_support {

// A word with its box in the page's device space.
struct Word {
  std::string text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// The words of every page as poppler's `pdftotext -bbox` gives them.
std::vector<std::vector<Word>> popplerWords(const std::vector<std::uint8_t>& pdf);

// The reader's glyphs made into words: runs of glyphs on one baseline without a blank and
// without a gap between them.
std::vector<Word> ourWords(const PdfPage& page);

}  // namespace quillet::testing_support
