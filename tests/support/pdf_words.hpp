#pragma once

// Words of a PDF as poppler's `pdftotext -bbox` places them and as our reader's glyphs
// place them, to hold the two readers side by side.

#include <cstdint>
#include <optional>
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

// Holds every word poppler finds on the pages we read against ours: the same text on the
// same line, starting and ending within 0.5 pt. Adds a test failure for each word without
// its match (and when poppler and we count the pages differently); gives the number of
// words compared.
std::size_t expectWordsAgree(const std::vector<std::uint8_t>& pdf);

// Whether the program `tool` is on the PATH.
bool onPath(const std::string& tool);

// `pdf` rewritten by qpdf with `options` ("--object-streams=generate"); none when qpdf
// failed.
std::optional<std::vector<std::uint8_t>> qpdfRewrite(const std::vector<std::uint8_t>& pdf,
                                                     const std::string& options);

}  // namespace quillet::testing_support
