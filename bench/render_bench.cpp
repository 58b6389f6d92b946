// The print layout of a typical 15 × 15 puzzle: every print tries up to 17 clue sizes,
// each a complete flow that measures every text again.

#include <benchmark/benchmark.h>

#include "l10n/l10n.hpp"
#include "print/render.hpp"
#include "print_samples.hpp"

namespace {

using namespace quillet;
using samples::typicalPuzzle;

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
