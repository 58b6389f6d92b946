// Reading ipuz files: a typical 15 × 15 daily puzzle, and a large 60 × 60 grid whose
// clues carry markup, entities and cell lists, about 2 MiB in all.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "puzzle/ipuz.hpp"
#include "puzzle/puz.hpp"

namespace {

// Generates two ipuz documents in memory, a large one and an everyday one, and times converting
// them to puz, recognising the format and parsing the bare JSON. Both generators walk a grid,
// number the cells where words start and collect clues under those numbers, then return the JSON
// text as bytes. The large document is built once and shared through input(), while the typical
// one is built afresh by each benchmark that uses it. Either way this happens before the timed
// loop.
std::vector<std::uint8_t> largeIpuz() {
  using quillet::Json;
  constexpr int size = 60;
  // Blocks stand where both row and column are 3, 7, 11 and so on up to 59. Rows without blocks
  // hold one word of 60 cells, while the others hold 15 words of three.
  const auto isBlock = [](int r, int c) { return (r % 4 == 3) && (c % 4 == 3); };
  Json puzzle = Json::array();
  Json solution = Json::array();
  for (int r = 0; r < size; ++r) {
    Json row = Json::array();
    Json answers = Json::array();
    for (int c = 0; c < size; ++c) {
      if (isBlock(r, c)) {
        row.push_back("#");
        answers.push_back("#");
      } else {
        row.push_back(
            Json{{"cell", 0}, {"style", {{"shapebg", (r + c) % 7 == 0 ? "circle" : ""}}}});
        answers.push_back(std::string(1, static_cast<char>('A' + (r * 7 + c) % 26)));
      }
    }
    puzzle.push_back(row);
    solution.push_back(answers);
  }
  // The phrase is 58 bytes long, so the loop stops after 59 copies at 3,422 bytes. With 270 words
  // in each direction, the clue text makes up most of the document.
  std::string filler;
  while (filler.size() < 3400)
    filler += "A <i>clue</i> with &ldquo;quotes&rdquo; &amp; more words; ";
  const auto clues = [&](bool across) {
    Json list = Json::array();
    int number = 0;
    for (int r = 0; r < size; ++r) {
      for (int c = 0; c < size; ++c) {
        if (isBlock(r, c)) continue;
        // A word starts after an edge or a block and needs a second open cell, so single cells get
        // no number.
        const bool startsAcross =
            (c == 0 || isBlock(r, c - 1)) && c + 1 < size && !isBlock(r, c + 1);
        const bool startsDown = (r == 0 || isBlock(r - 1, c)) && r + 1 < size && !isBlock(r + 1, c);
        if (!startsAcross && !startsDown) continue;
        // The number advances for a start in either direction, before the filter below, so the
        // separate Across and Down passes agree. Cell (0, 0) starts both and gets 1, the rest of
        // row 0 starts only down words 2 to 60, and the next across clue is 61.
        ++number;
        if (across ? !startsAcross : !startsDown) continue;
        Json cells = Json::array();
        for (int k = 0;
             across ? (c + k < size && !isBlock(r, c + k)) : (r + k < size && !isBlock(r + k, c));
             ++k) {
          // Cell positions are written column first and counted from 1, so r = 0, c = 2 becomes
          // [3, 1].
          cells.push_back(across ? Json::array({c + k + 1, r + 1})
                                 : Json::array({c + 1, r + k + 1}));
        }
        list.push_back(
            Json{{"number", number}, {"clue", filler}, {"enumeration", "4 5"}, {"cells", cells}});
      }
    }
    return list;
  };
  const Json doc{{"version", "http://ipuz.org/v2"},
                 {"kind", {"http://ipuz.org/crossword#1"}},
                 {"title", "Large &amp; <b>long</b>"},
                 {"dimensions", {{"width", size}, {"height", size}}},
                 {"puzzle", puzzle},
                 {"solution", solution},
                 {"clues", {{"Across", clues(true)}, {"Down", clues(false)}}}};
  const std::string text = doc.dump();
  return {text.begin(), text.end()};
}

// A typical 15 × 15 daily puzzle as crossword editors export it: numbered cells, a
// solution grid, a few circled squares and about 78 clues of everyday length.
std::vector<std::uint8_t> typicalIpuz() {
  using quillet::Json;
  constexpr int size = 15;
  static constexpr const char* top[8] = {
      "....#.....#....", "....#.....#....", "...........#...", "###...#...#....",
      "......#....#...", "...#....#......", "....#.....#....", "...#.......#...",
  };
  // Only the top eight rows are spelled out. Rows 6 to 0 are appended reversed, which gives 15
  // rows with half-turn symmetry; row 7 is the centre and reads the same both ways.
  std::vector<std::string> pattern(top, top + 8);
  for (int r = 6; r >= 0; --r)
    pattern.emplace_back(pattern[static_cast<std::size_t>(r)].rbegin(),
                         pattern[static_cast<std::size_t>(r)].rend());
  const auto isBlock = [&](int r, int c) {
    return pattern[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#';
  };
  const std::vector<std::string> words{"Capital of a Baltic state",
                                       "Take a seat, &amp; stay",
                                       "<i>Hamlet</i> setting",
                                       "Like some old photos",
                                       "Opposite of &ldquo;nay&rdquo;",
                                       "Ballpark figure, for short",
                                       "Make amends",
                                       "Bit of morning moisture"};
  Json puzzle = Json::array();
  Json solution = Json::array();
  Json across = Json::array();
  Json down = Json::array();
  int number = 0;
  for (int r = 0; r < size; ++r) {
    Json row = Json::array();
    Json answers = Json::array();
    for (int c = 0; c < size; ++c) {
      if (isBlock(r, c)) {
        row.push_back("#");
        answers.push_back("#");
        continue;
      }
      const bool a = (c == 0 || isBlock(r, c - 1)) && c + 1 < size && !isBlock(r, c + 1);
      const bool d = (r == 0 || isBlock(r - 1, c)) && r + 1 < size && !isBlock(r + 1, c);
      int label = 0;
      // Open cells where no word starts keep the label 0 and leave the running number alone.
      if (a || d) label = ++number;
      // A circled cell has to be an object to carry its style, while the others are bare numbers,
      // so the reader meets both forms. Row 5, column 6 gives 31 and is circled.
      if ((r * 5 + c) % 31 == 0) {
        row.push_back(Json{{"cell", label}, {"style", {{"shapebg", "circle"}}}});
      } else {
        row.push_back(label);
      }
      answers.push_back(std::string(1, static_cast<char>('A' + (r * 7 + c * 3) % 26)));
      // The eight texts are reused in turn by clue number: 9 takes index 1. An across and a down
      // word starting in the same cell share one text.
      const std::string& clue = words[static_cast<std::size_t>(number) % words.size()];
      if (a) across.push_back(Json::array({number, clue}));
      if (d) down.push_back(Json::array({number, clue}));
    }
    puzzle.push_back(row);
    solution.push_back(answers);
  }
  const Json doc{{"version", "http://ipuz.org/v2"},
                 {"kind", {"http://ipuz.org/crossword#1"}},
                 {"title", "Daily Crossword, Monday"},
                 {"author", "Ann Example"},
                 {"copyright", "\u00A9 2026 Example Press"},
                 {"notes", "Have fun!"},
                 {"dimensions", {{"width", size}, {"height", size}}},
                 {"puzzle", puzzle},
                 {"solution", solution},
                 {"clues", {{"Across", across}, {"Down", down}}}};
  const std::string text = doc.dump(1, '\t');
  return {text.begin(), text.end()};
}

// The static is filled on the first call. Callers fetch it before their timed loop, so generating
// the text is not measured, and views into it stay valid.
const std::vector<std::uint8_t>& input() {
  static const std::vector<std::uint8_t> bytes = largeIpuz();
  return bytes;
}

void BM_IpuzToPuzTypical(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = typicalIpuz();
  for (auto _ : state) benchmark::DoNotOptimize(quillet::ipuz::ipuzToPuz(bytes));
  state.counters["input_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_IpuzToPuzTypical)->Unit(benchmark::kMicrosecond);

void BM_IpuzToPuz(benchmark::State& state) {
  const auto& bytes = input();
  for (auto _ : state) benchmark::DoNotOptimize(quillet::ipuz::ipuzToPuz(bytes));
  state.counters["input_bytes"] = static_cast<double>(bytes.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_IpuzToPuz)->Unit(benchmark::kMillisecond);

// Adds parsing of the produced puz bytes to the work of BM_IpuzToPuz, so the difference between
// the two results is the cost of that parse.
void BM_IpuzToPuzAndParse(benchmark::State& state) {
  const auto& bytes = input();
  for (auto _ : state)
    benchmark::DoNotOptimize(quillet::PuzFile::parse(quillet::ipuz::ipuzToPuz(bytes)));
}
BENCHMARK(BM_IpuzToPuzAndParse)->Unit(benchmark::kMillisecond);

void BM_LooksLikeIpuz(benchmark::State& state) {
  const auto& bytes = input();
  for (auto _ : state) benchmark::DoNotOptimize(quillet::ipuz::looksLikeIpuz(bytes));
}
BENCHMARK(BM_LooksLikeIpuz);

}  // namespace

namespace {

// Measures the JSON layer without the puzzle conversion, on the same bytes as BM_IpuzToPuz. The
// view copies nothing and relies on the shared bytes staying alive.
void BM_JsonDocumentParse(benchmark::State& state) {
  const auto& bytes = input();
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (auto _ : state) benchmark::DoNotOptimize(quillet::JsonDocument::parse(text, bytes.size()));
}
BENCHMARK(BM_JsonDocumentParse)->Unit(benchmark::kMillisecond);

void BM_JsonDocumentParseTypical(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = typicalIpuz();
  // The view points into the local vector, which must therefore outlive the loop.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (auto _ : state) benchmark::DoNotOptimize(quillet::JsonDocument::parse(text, bytes.size()));
}
BENCHMARK(BM_JsonDocumentParseTypical)->Unit(benchmark::kMicrosecond);

}  // namespace
