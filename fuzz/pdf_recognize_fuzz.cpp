// Recognising a crossword on pages of glyphs and paths decoded from the input: whatever the
// pages hold, the read either gives a puzzle whose fields agree with its size, or ends with
// one of the reader's problems.
//
// Input: records of one operation byte and its operands, each page's records after a page
// byte. Glyphs, paths and grids are bounded in number so that one input stays small.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "pdf_import/model/pdf_problem.hpp"
#include "pdf_import/puz/pdf_to_puz.hpp"
#include "pdf_import/recognize/puzzle_assembly.hpp"

namespace {

using namespace quillet;

// Hands out the input byte by byte. Once the data is used up `byte` returns 0 and leaves `at`
// alone, so a record cut short is completed with zeros and needs no error path.
struct Reader {
  std::span<const std::uint8_t> data;
  std::size_t at = 0;
  bool more() const { return at < data.size(); }
  std::uint8_t byte() { return at < data.size() ? data[at++] : 0; }
  // A coordinate on a letter-size page, in quarter points, with a few special values.
  double coordinate() {
    // Ordinary values run in steps of 1/64 from 0 to 65533 / 64, about 1023.95, so a point can
    // fall beyond the page height of 792. The two top values give infinity and NaN.
    const int v = byte() << 8 | byte();
    if (v == 0xFFFF) return INFINITY;
    if (v == 0xFFFE) return NAN;
    return v / 64.0;
  }
};

// Tested only between records, so the last one may overshoot: a 22 by 22 grid adds 46 lines and up
// to 484 cell items. Images are not counted.
constexpr std::size_t maxItems = 3000;

// Draws a ruled grid of 3 to 22 cells a side, each 8 to 27 wide, then fills its cells. An infinite
// or NaN corner carries into every position computed from it.
void addGrid(PdfPage& page, Reader& in) {
  const int columns = 3 + in.byte() % 20;
  const int rows = 3 + in.byte() % 20;
  const double cell = 8 + in.byte() % 20;
  const double left = in.coordinate();
  const double top = in.coordinate();
  const std::uint8_t blocks = in.byte();
  // One line more than there are columns, since the last column needs its right edge too; the rows
  // do the same.
  for (int c = 0; c <= columns; ++c) {
    page.paths.push_back(
        {{{{left + c * cell, top}, {left + c * cell, top + rows * cell}}}, false, std::nullopt, 0});
  }
  for (int r = 0; r <= rows; ++r) {
    page.paths.push_back({{{{left, top + r * cell}, {left + columns * cell, top + r * cell}}},
                          false,
                          std::nullopt,
                          0});
  }
  for (int i = 0; i < columns * rows; ++i) {
    const double x = left + (i % columns) * cell;
    const double y = top + (i / columns) * cell;
    // As 7 and 11 share no factor, one cell in every 11 consecutive ones is a block. With `blocks`
    // 4 these are cells 1, 12, 23 and so on; being even, it leaves the others empty, while an odd
    // value puts letters there. Zero gives bare lines.
    if (blocks != 0 && (i * 7 + blocks) % 11 == 0) {
      page.paths.push_back({{{{x, y}, {x + cell, y}, {x + cell, y + cell}, {x, y + cell}, {x, y}}},
                            false,
                            0.0,
                            std::nullopt});
    } else if (blocks & 1) {
      page.glyphs.push_back({std::string(1, static_cast<char>('A' + i % 26)), x + 0.3 * cell,
                             y + 0.8 * cell, x + 0.8 * cell, 0.6 * cell, false});
    }
  }
}

std::vector<PdfPage> decode(std::span<const std::uint8_t> data) {
  Reader in{data};
  std::vector<PdfPage> pages(1);
  pages[0].height = 792;
  while (in.more()) {
    // Looked up again for each record, because adding a page may move the vector's elements and
    // leave an older reference dangling.
    PdfPage& page = pages.back();
    if (page.glyphs.size() + page.paths.size() > maxItems) break;
    switch (in.byte() % 8) {
      case 0: {  // a glyph: a printable ASCII character, a space or an empty text
        const std::uint8_t c = in.byte();
        const double x = in.coordinate();
        const double y = in.coordinate();
        const double size = in.byte() / 8.0;
        // The remainder keeps the character within 0x20 to 0x7E. The top bit also sets the glyph's
        // last flag: 0x21 and 0x80 both give 'A', the second with the flag set.
        std::string text =
            c < 0x20 ? std::string() : std::string(1, static_cast<char>(0x20 + c % 0x5F));
        page.glyphs.push_back({std::move(text), x, y, x + size * 0.5, size, (c & 0x80) != 0});
        break;
      }
      case 1: {  // a word at one place
        const double x = in.coordinate();
        const double y = in.coordinate();
        const double size = 4 + in.byte() % 12;
        const int length = 1 + in.byte() % 12;
        // Each glyph starts where the one before it ends, half the size further on.
        for (int i = 0; i < length; ++i) {
          const std::uint8_t c = in.byte();
          page.glyphs.push_back({std::string(1, static_cast<char>(0x20 + c % 0x5F)),
                                 x + i * size * 0.5, y, x + (i + 1) * size * 0.5, size, false});
        }
        break;
      }
      case 2: {  // a rectangle, filled, stroked or both
        const double l = in.coordinate();
        const double t = in.coordinate();
        const double r = in.coordinate();
        const double b = in.coordinate();
        const std::uint8_t paint = in.byte();
        // The corners are used as read, so right may lie left of left. The upper six bits give one
        // shade from 0 to 1 for both paints: 0x7D fills at 31 / 63 without a stroke. With both low
        // bits clear the path has neither.
        page.paths.push_back(
            {{{{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}},
             false,
             (paint & 1) ? std::optional<double>((paint >> 2) / 63.0) : std::nullopt,
             (paint & 2) ? std::optional<double>((paint >> 2) / 63.0) : std::nullopt});
        break;
      }
      case 3: {  // a polyline, maybe curved
        const int points = 2 + in.byte() % 6;
        PdfPath path;
        path.subpaths.emplace_back();
        for (int i = 0; i < points; ++i)
          path.subpaths.back().push_back({in.coordinate(), in.coordinate()});
        const std::uint8_t flags = in.byte();
        path.curved = flags & 1;
        if (flags & 2) path.fill = (flags >> 2) / 63.0;
        // A path without a fill is always stroked, so none goes unpainted. Bit 2 is also the
        // lowest bit of the shade: flags 6 give a fill of 1 / 63 and a stroke.
        if (!(flags & 2) || (flags & 4)) path.stroke = 0;
        page.paths.push_back(std::move(path));
        break;
      }
      case 4:
        page.images.push_back({});
        break;
      case 5:
        addGrid(page, in);
        break;
      case 6:
        // After the fourth page this record does nothing, and later records keep adding to that
        // page.
        if (pages.size() < 4) {
          pages.emplace_back();
          pages.back().height = 792;
        }
        break;
      default: {  // a clue line
        const double x = in.coordinate();
        const double y = in.coordinate();
        const std::string text = std::to_string(1 + in.byte() % 40) + " Clue";
        for (std::size_t i = 0; i < text.size(); ++i) {
          page.glyphs.push_back(
              {std::string(1, text[i]), x + i * 4.0, y, x + (i + 1) * 4.0, 8, false});
        }
        break;
      }
    }
  }
  return pages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Decoded before the budget starts, so the ten seconds cover only the reading.
  const std::vector<PdfPage> pages = decode(std::span<const std::uint8_t>(data, size));
  PdfBudget::start(std::chrono::seconds(10));
  try {
    const PdfRead read = pdf_puzzle::recognize(pages);
    // Solutions are checked even when no puzzle was found.
    for (const SolutionGrid& s : read.solutions) {
      if (s.shape.size() != static_cast<std::size_t>(s.width * s.height) ||
          s.letters.size() != s.shape.size()) {
        std::abort();
      }
    }
    if (read.puzzle) {
      const PdfPuzzle& p = *read.puzzle;
      const auto cells = static_cast<std::size_t>(p.width * p.height);
      if (p.width < 3 || p.width > 60 || p.height < 3 || p.height > 60) std::abort();
      if (p.black.size() != cells || p.circles.size() != cells || p.numbers.size() != cells)
        std::abort();
      if (p.solution && p.solution->size() != cells) std::abort();
      (void)pdf_to_puz::puzClues(p);
    }
  } catch (const PdfProblem& problem) {
    // Only these three kinds are accepted endings. Another kind aborts, and an exception of
    // another type is not caught here, so it ends the run as well.
    const std::string& kind = problem.kind();
    if (kind != "scan" && kind != "unknownLayout" && kind != "timeout") std::abort();
  }
  PdfBudget::stop();
  return 0;
}
