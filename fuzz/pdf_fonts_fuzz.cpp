// libFuzzer target for the font layer of the PDF reader: the character map parser and the
// TrueType cmap reading over the input. Both must give a value or a PdfProblem, keep only
// codes a shown string can reach and end within the read's budget; anything else aborts.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pdf_fuzz_checks.hpp"
#include "pdf_import/fonts/pdf_cmap.hpp"
#include "pdf_import/fonts/truetype_cmap.hpp"
#include "pdf_import/model/pdf_problem.hpp"

using namespace quillet;
using pdf_fuzz::check;
using pdf_fuzz::guarded;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  PdfBudget::start(std::chrono::seconds(5));
  guarded([&] {
    const PdfCMap map = pdf_cmap::parse(input);
    for (const auto& [code, text] : map.codes) {
      check(code <= pdf_cmap::maxCode);
      check(text.size() <= 4 * pdf_cmap::maxDestinationBytes);
    }
  });
  guarded([&] {
    for (const auto& [tag, place] : truetype_cmap::tables(input)) {
      check(std::uint64_t{place.offset} + place.length <= size);
    }
    for (const auto& [encoding, glyphs] : truetype_cmap::cmaps(input)) {
      for (const auto& [code, glyph] : glyphs) check(glyph <= 0xFFFF);
    }
    truetype_cmap::glyphText(input);
    for (const auto& [code, text] : truetype_cmap::codeText(input)) check(code <= 0xFF);
  });
  PdfBudget::stop();
  return 0;
}
