// Reading, numbering and writing puzzles of typical and worst-case size.

#include <benchmark/benchmark.h>

#include <string>

#include "puzzle/puz.hpp"
#include "puzzle/puz_writer.hpp"

using namespace quillet;

namespace {

// A grid with a block pattern like a published one, `clueLength`-character clues and,
// when `rebus`, a multi-letter answer in every seventh open cell.
PuzContent grid(int size, bool rebus, std::size_t clueLength, std::size_t clueCount = 0) {
  PuzContent c{.width = size, .height = size};
  for (int r = 0; r < size; ++r) {
    for (int col = 0; col < size; ++col) {
      const int i = r * size + col;
      if ((r % 4 == 3 && col % 5 == 2) || (r * 7 + col * 3) % 17 == 0) {
        c.cells.push_back(std::nullopt);
      } else if (rebus && i % 7 == 0) {
        c.cells.push_back("RE" + std::string(1, static_cast<char>('A' + i % 26)));
      } else {
        c.cells.push_back(std::string(1, static_cast<char>('A' + i % 26)));
      }
    }
  }
  c.circles.assign(c.cells.size(), false);
  c.circles[0] = true;
  c.title = "Benchmark puzzle";
  c.author = "Q. Setter";
  c.copyright = "© 2026";
  c.notes = "Notes";
  if (clueCount == 0) {
    Numbering n = PuzFile::parse(ipuz::writePuz(c)).number();
    clueCount = n.across.size() + n.down.size();
  }
  c.clues.assign(clueCount, std::string(clueLength, 'c'));
  return c;
}

void parseAndNumber(benchmark::State& state, const PuzContent& content) {
  const auto bytes = ipuz::writePuz(content);
  for (auto _ : state) {
    PuzFile p = PuzFile::parse(bytes);
    Numbering n = p.number();
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void Parse15(benchmark::State& state) {
  parseAndNumber(state, grid(15, false, 30));
}
void Parse21Rebus(benchmark::State& state) {
  parseAndNumber(state, grid(21, true, 40));
}

// 60×60 with 7,200 clues: 500-character clues would make a 3.6 MB file, which the reader
// refuses at once; the largest accepted file (1 MiB) holds clues of 138 characters.
void ParseWorstCase(benchmark::State& state) {
  parseAndNumber(state, grid(60, true, 138, 7200));
}

void ParseOversized(benchmark::State& state) {
  PuzContent c = grid(60, false, 0, 1);
  auto bytes = ipuz::writePuz(c);
  bytes.resize(52 + 7200 + 7200 * 501, 'c');
  for (auto _ : state) {
    try {
      PuzFile::parse(bytes);
    } catch (const ReadProblem& e) {
      benchmark::DoNotOptimize(e.why());
    }
  }
}

void Write15(benchmark::State& state) {
  const PuzContent c = grid(15, false, 30);
  for (auto _ : state) benchmark::DoNotOptimize(ipuz::writePuz(c));
}

void WriteWorstCase(benchmark::State& state) {
  PuzContent c = grid(60, true, 138, 7200);
  c.extras = GridExtras{.lang = "fr"};
  for (auto _ : state) benchmark::DoNotOptimize(ipuz::writePuz(c));
}

}  // namespace

BENCHMARK(Parse15);
BENCHMARK(Parse21Rebus);
BENCHMARK(ParseWorstCase);
BENCHMARK(ParseOversized);
BENCHMARK(Write15);
BENCHMARK(WriteWorstCase);
