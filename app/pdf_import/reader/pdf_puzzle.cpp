/*
 * Chains parsing, page interpretation and recognition into one call, with the parsed file kept
 * alive in a local until recognition has returned.
 */
#include "pdf_import/reader/pdf_puzzle.hpp"

#include "pdf_import/reader/pdf_file.hpp"
#include "pdf_import/reader/pdf_page.hpp"
#include "pdf_import/recognize/puzzle_assembly.hpp"

namespace quillet::pdf_puzzle {

PdfRead readPdf(std::vector<std::uint8_t> bytes) {
  const std::unique_ptr<PdfFile> file = PdfFile::parse(std::move(bytes));
  const std::vector<PdfPage> pages = pdf_page::readPages(*file);
  return recognize(pages);
}

}  // namespace quillet::pdf_puzzle
