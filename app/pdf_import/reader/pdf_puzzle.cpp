#include "pdf_import/reader/pdf_puzzle.hpp"

#include "pdf_import/reader/pdf_file.hpp"
#include "pdf_import/reader/pdf_page.hpp"

namespace quillet::pdf_puzzle {

PdfRead readPdf(std::vector<std::uint8_t> bytes) {
  const std::unique_ptr<PdfFile> file = PdfFile::parse(std::move(bytes));
  pdf_page::readPages(*file);
  return PdfRead{};
}

}  // namespace quillet::pdf_puzzle
