// The print layout of a typical 15 × 15 puzzle: every print tries up to 17 clue sizes,
// each a complete flow that measures every text again.

#include <benchmark/benchmark.h>

#include "l10n/l10n.hpp"
#include "print/render.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/puz_writer.hpp"

namespace {

using namespace quillet;

// A newspaper-like grid with about 76 words and clues of four to eight words.
PuzFile typicalPuzzle() {
  const int n = 15;
  PuzContent c{.width = n, .height = n};
  std::vector<bool> blocks;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const bool block = (i % 4 == 3 && j % 5 == 2) || (j % 4 == 3 && i % 5 == 1);
      blocks.push_back(block);
      c.cells.push_back(block ? std::nullopt
                              : std::optional<std::string>(std::string(1, 'A' + (i + j) % 26)));
    }
  }
  c.circles.assign(c.cells.size(), false);
  const Numbering shape = ipuz::gridShape(n, n, blocks, {}, {});
  static const char* const kWords[] = {"Capital", "of",    "a",   "country", "with",
                                       "many",    "lakes", "and", "rivers",  "(5)"};
  for (std::size_t i = 0; i < shape.across.size() + shape.down.size(); ++i) {
    std::string clue;
    for (std::size_t k = 0; k < 4 + i % 5; ++k)
      clue += std::string(k ? " " : "") + kWords[(i + k) % 10];
    c.clues.push_back(clue);
  }
  c.title = "Sunday Best";
  c.author = "Ann Setter";
  c.notes = "A themeless puzzle for the weekend.";
  return PuzFile::parse(ipuz::writePuz(c));
}

void Layout15(benchmark::State& state) {
  const PuzFile puz = typicalPuzzle();
  const PrintFonts& fonts = PrintFonts::shared();
  const Measure measure = fonts.measure();
  for (auto _ : state) {
    PrintLayout layout = layoutPuzzle(puz, std::string("Sunday, 3 March 2024"),
                                      PageFormat::letter(), nullptr, measure, L10n::current());
    benchmark::DoNotOptimize(layout);
  }
}
BENCHMARK(Layout15)->Unit(benchmark::kMillisecond);

void Pdf15(benchmark::State& state) {
  const PuzFile puz = typicalPuzzle();
  const PrintFonts& fonts = PrintFonts::shared();
  for (auto _ : state) {
    const PrintLayout layout =
        layoutPuzzle(puz, std::string("Sunday, 3 March 2024"), PageFormat::letter(), nullptr,
                     fonts.measure(), L10n::current());
    std::vector<std::uint8_t> pdf = writePrintPdf(layout, fonts, puz.title(), puz.author());
    benchmark::DoNotOptimize(pdf);
  }
}
BENCHMARK(Pdf15)->Unit(benchmark::kMillisecond);

}  // namespace
