#pragma once

// A printable crossword recognised on interpreted pages: the puzzle grid and the solution
// grids, the numbering checked against the printed one, the clues, the header, and the
// solution grid that belongs to the puzzle.

#include <span>
#include <vector>

#include "pdf_import/model/pdf_page_content.hpp"
#include "pdf_import/model/pdf_read_result.hpp"

namespace quillet::pdf_puzzle {

// Throws PdfProblem scan (a page drew an image) or unknownLayout when the pages hold fewer
// than 20 glyphs with text.
void checkTextPresence(std::span<const PdfPage> pages);

// The crossword, solution grids and printed date on the pages (the first four of a PDF, in
// order). Throws PdfProblem scan or unknownLayout when no crossword can be read, and timeout
// from the read budget.
PdfRead recognize(std::span<const PdfPage> pages);

}  // namespace quillet::pdf_puzzle
