// libFuzzer target for the PDF reader's lower layers: the lexer over the input, every
// filter and the predictor on it, and the object scan with the page walk. Each must give
// a value or a PdfProblem, stay within its caps and end within the read's budget;
// anything else aborts.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "pdf_fuzz_checks.hpp"
#include "pdf_import/reader/pdf_file.hpp"
#include "pdf_import/reader/pdf_filters.hpp"
#include "pdf_import/reader/pdf_lexer.hpp"
#include "pdf_import/reader/pdf_page.hpp"

using namespace quillet;
using pdf_fuzz::check;
using pdf_fuzz::guarded;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  PdfBudget::start(std::chrono::seconds(5));
  guarded([&] {
    PdfLexer lexer(input);
    std::size_t last = 0;
    while (lexer.next()) {
      check(lexer.pos > last && lexer.pos <= size);
      last = lexer.pos;
    }
  });
  auto capped = [](const pdf_filters::Bytes& out) { check(out.size() <= pdf_filters::outputCap); };
  guarded([&] { capped(pdf_filters::inflate(input)); });
  guarded([&] { capped(pdf_filters::lzw(input, 1)); });
  guarded([&] { capped(pdf_filters::lzw(input, 0)); });
  guarded([&] { capped(pdf_filters::runLength(input)); });
  guarded([&] { check(pdf_filters::asciiHex(input).size() <= size / 2 + 1); });
  guarded([&] { check(pdf_filters::ascii85(input).size() <= size * 4 + 4); });
  if (size >= 4) {
    const pdf_filters::Predictor parameters{10 + data[0] % 6, 1 + data[1] % 4, 1 << (data[2] % 5),
                                            1 + data[3]};
    guarded([&] { capped(pdf_filters::predict({input.begin() + 4, input.end()}, parameters)); });
    guarded([&] {
      capped(pdf_filters::predict({input.begin() + 4, input.end()}, {2, 1, 8, 1 + data[3]}));
    });
  }
  guarded([&] {
    const std::unique_ptr<PdfFile> file = PdfFile::parse({input.begin(), input.end()});
    check(file->decodedTotal() <= PdfFile::maxDecodedTotal);
    const std::vector<PdfPage> pages = pdf_page::readPages(*file);
    check(!pages.empty() && pages.size() <= 4);
  });
  PdfBudget::stop();
  return 0;
}
