// A typical 15 × 15 daily crossword in each text and XML format, converted to .puz bytes.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "format_samples.hpp"
#include "formats/arrow_words.hpp"
#include "formats/grid_pages.hpp"
#include "formats/intl_formats.hpp"
#include "formats/jpz.hpp"
#include "formats/page_text.hpp"
#include "formats/text_formats.hpp"
#include "formats/unofficial_formats.hpp"

namespace {

using namespace quillet;

using namespace samples;

// The sample is built and turned into bytes before the loop, and the library's timer runs only
// while the range-for over state is going, so building the text costs nothing in the result. The
// benchmarks below keep this order; a bytesOf call moved into the loop would be timed along with
// the conversion.
void BM_Tca(benchmark::State& state) {
  // Const because every iteration converts the same buffer: a converter that changed its input
  // would give later iterations different work.
  const auto bytes = bytesOf(tcaText());
  // DoNotOptimize makes the compiler treat the result as used, so it can't drop the conversion as
  // dead code. The result is a temporary that dies at the end of the statement, so freeing it is
  // part of the measured time.
  for (auto _ : state) benchmark::DoNotOptimize(unofficial_formats::tcaToPuz(bytes));
}
// The macro registers the function under its own name, so renaming the function also renames the
// row in the report and breaks comparison with saved results. With no Unit call, times are
// reported in nanoseconds.
BENCHMARK(BM_Tca);

void BM_Guardian(benchmark::State& state) {
  const auto bytes = bytesOf(guardianText());
  for (auto _ : state) benchmark::DoNotOptimize(unofficial_formats::guardianToPuz(bytes));
}
BENCHMARK(BM_Guardian);

void BM_BrainsOnly(benchmark::State& state) {
  const auto bytes = bytesOf(brainsOnlyText());
  for (auto _ : state) benchmark::DoNotOptimize(unofficial_formats::brainsOnlyToPuz(bytes));
}
BENCHMARK(BM_BrainsOnly);

void BM_CrosswordLabs(benchmark::State& state) {
  const auto bytes = bytesOf(crosswordLabsText());
  for (auto _ : state) benchmark::DoNotOptimize(grid_pages::crosswordLabsToPuz(bytes, ""));
}
BENCHMARK(BM_CrosswordLabs);

void BM_GiocaCruciverba(benchmark::State& state) {
  const auto bytes = bytesOf(giocaText());
  for (auto _ : state) benchmark::DoNotOptimize(intl_formats::giocaCruciverbaToPuz(bytes, "it"));
}
BENCHMARK(BM_GiocaCruciverba);

void BM_Montevideo(benchmark::State& state) {
  const auto bytes = bytesOf(montevideoText());
  for (auto _ : state) benchmark::DoNotOptimize(intl_formats::montevideoToPuz(bytes, 1, "es"));
}
BENCHMARK(BM_Montevideo);

void BM_Coquetel(benchmark::State& state) {
  const auto bytes = bytesOf(coquetelText());
  for (auto _ : state) benchmark::DoNotOptimize(intl_formats::coquetelToPuz(bytes, "pt"));
}
BENCHMARK(BM_Coquetel);

void BM_Przekroj(benchmark::State& state) {
  const auto bytes = bytesOf(przekrojText());
  for (auto _ : state) benchmark::DoNotOptimize(intl_formats::przekrojToPuz(bytes, "pl"));
}
BENCHMARK(BM_Przekroj);

void BM_Xd(benchmark::State& state) {
  const auto bytes = bytesOf(xdText());
  for (auto _ : state) benchmark::DoNotOptimize(text_formats::xdToPuz(bytes));
}
BENCHMARK(BM_Xd);

void BM_Exolve(benchmark::State& state) {
  const auto bytes = bytesOf(exolveText());
  for (auto _ : state) benchmark::DoNotOptimize(text_formats::exolveToPuz(bytes));
}
BENCHMARK(BM_Exolve);

void BM_Jpz(benchmark::State& state) {
  // BM_CompilerScript wraps this same sample, so a change to jpzText() moves both timings.
  const auto bytes = bytesOf(jpzText());
  for (auto _ : state) benchmark::DoNotOptimize(jpz::jpzXmlToPuz(bytes));
}
BENCHMARK(BM_Jpz);

void BM_CompilerArrows(benchmark::State& state) {
  const auto bytes = bytesOf(compilerArrowsText());
  for (auto _ : state) {
    benchmark::DoNotOptimize(arrow_words::crosswordCompilerArrowsToPuz(bytes, "de"));
  }
}
BENCHMARK(BM_CompilerArrows);

// A plain crossword in the script form of a Crossword Compiler page's data file.
void BM_CompilerScript(benchmark::State& state) {
  // Wrapping happens here, outside the timed loop. Since the puzzle inside is the one BM_Jpz
  // converts, the gap between the two results shows what the script form adds.
  const auto bytes = bytesOf(compilerScript(jpzText()));
  for (auto _ : state) benchmark::DoNotOptimize(grid_pages::crosswordCompilerToPuz(bytes, ""));
}
BENCHMARK(BM_CompilerScript);

void BM_FortyTwoPuzzles(benchmark::State& state) {
  const auto bytes = bytesOf(fortyTwoText());
  for (auto _ : state) benchmark::DoNotOptimize(intl_formats::fortyTwoPuzzlesToPuz(bytes, "nl"));
}
BENCHMARK(BM_FortyTwoPuzzles);

void BM_RaetselZentrale(benchmark::State& state) {
  const auto bytes = bytesOf(raetselText());
  for (auto _ : state) benchmark::DoNotOptimize(intl_formats::raetselZentraleToPuz(bytes, "de"));
}
BENCHMARK(BM_RaetselZentrale);

void BM_RciJeuxFleches(benchmark::State& state) {
  const auto bytes = bytesOf(rciFlechesText());
  for (auto _ : state) benchmark::DoNotOptimize(intl_formats::rciJeuxToPuz(bytes, "fr"));
}
BENCHMARK(BM_RciJeuxFleches);

// Calls the same converter with the same "fr" as BM_RciJeuxFleches, so only the sample sets the
// two timings apart.
void BM_RciJeuxCroises(benchmark::State& state) {
  const auto bytes = bytesOf(rciCroisesText());
  for (auto _ : state) benchmark::DoNotOptimize(intl_formats::rciJeuxToPuz(bytes, "fr"));
}
BENCHMARK(BM_RciJeuxCroises);

// The router's sniffing in front of the xd reader.
void BM_RouterXd(benchmark::State& state) {
  // Same sample as BM_Xd, which calls xdToPuz directly; subtracting that time from this one
  // estimates the cost of the sniffing.
  const auto bytes = bytesOf(xdText());
  for (auto _ : state) benchmark::DoNotOptimize(text_formats::textFormatToPuz(bytes));
}
BENCHMARK(BM_RouterXd);

}  // namespace
