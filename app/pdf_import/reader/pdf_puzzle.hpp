#pragma once

// Reading a printable PDF: the file's pages, then the crossword, the solution grids and the
// printed date line recognised on them.

#include <cstdint>
#include <vector>

#include "pdf_import/model/pdf_read_result.hpp"

namespace quillet::pdf_puzzle {

// Parses the file, interprets its first pages and recognises what they hold. Throws
// PdfProblem.
PdfRead readPdf(std::vector<std::uint8_t> bytes);

}  // namespace quillet::pdf_puzzle
