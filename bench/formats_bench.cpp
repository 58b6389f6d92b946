// A typical 15 × 15 daily crossword in each text and XML format, converted to .puz bytes.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "arrow_words.hpp"
#include "grid_pages.hpp"
#include "jpz.hpp"
#include "page_text.hpp"
#include "text_formats.hpp"

namespace {

using namespace quillet;

// A 15 × 15 grid with a common block pattern (38 blocks, rotationally symmetric).
const char* const rows[15] = {
    "....#....#.....", "....#....#.....", "...............", "...#...#....#..", "#####...#...###",
    ".....#...#.....", "......#........", "...#.......#...", "........#......", ".....#...#.....",
    "###...#...#####", "..#....#...#...", "...............", ".....#....#....", ".....#....#....",
};

std::vector<std::string> grid() {
  std::vector<std::string> g;
  int k = 0;
  for (const char* row : rows) {
    std::string r;
    for (const char* c = row; *c; ++c)
      r += *c == '#' ? '#' : static_cast<char>('A' + (k++ * 7) % 26);
    g.push_back(r);
  }
  return g;
}

std::vector<std::pair<int, bool>> words(const std::vector<std::string>& g) {
  std::vector<bool> blocks;
  for (const auto& r : g)
    for (char c : r) blocks.push_back(c == '#');
  return formats::clueOrder(formats::numberGrid(15, 15, blocks, {}, {}));
}

std::vector<std::uint8_t> bytesOf(const std::string& s) {
  return {s.begin(), s.end()};
}

std::string xdText() {
  const auto g = grid();
  std::string s =
      "Title: Daily crossword\nAuthor: A. Setter\nEditor: B. Editor\nCopyright: 2026\n\n\n";
  for (const auto& r : g) s += r + "\n";
  s += "\n\n";
  for (auto [number, across] : words(g)) {
    s += (across ? "A" : "D") + std::to_string(number) +
         ". A clue of typical length, here (5) ~ ANSWER\n";
  }
  return s;
}

std::string exolveText() {
  const auto g = grid();
  std::string s =
      "exolve-begin\nexolve-width: 15\nexolve-height: 15\nexolve-title: Daily\nexolve-setter: A. "
      "Setter\nexolve-grid:\n";
  for (auto r : g) {
    for (char& c : r) c = c == '#' ? '.' : c;
    s += "  " + r + "\n";
  }
  std::string across = "exolve-across:\n";
  std::string down = "exolve-down:\n";
  for (auto [number, isAcross] : words(g)) {
    (isAcross ? across : down) +=
        "  " + std::to_string(number) + " A clue of typical length, here (5)\n";
  }
  return s + across + down + "exolve-end\n";
}

std::string jpzText() {
  const auto g = grid();
  std::string cells;
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 15; ++x) {
      const char c = g[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      cells +=
          "<cell x=\"" + std::to_string(x + 1) + "\" y=\"" + std::to_string(y + 1) + "\"" +
          (c == '#' ? std::string(" type=\"block\"") : " solution=\"" + std::string(1, c) + "\"") +
          "/>\n";
    }
  }
  std::vector<bool> blocks;
  for (const auto& r : g)
    for (char c : r) blocks.push_back(c == '#');
  const auto numbers = formats::numberGrid(15, 15, blocks, {}, {});
  std::string wordsXml;
  std::string across;
  std::string down;
  int id = 0;
  for (auto [number, isAcross] : formats::clueOrder(numbers)) {
    const int cell = numbers.cellOf[static_cast<std::size_t>(number)];
    const int x = cell % 15 + 1;
    const int y = cell / 15 + 1;
    int end = isAcross ? x : y;
    while (end < 15 && !blocks[static_cast<std::size_t>(isAcross ? cell + (end - x + 1)
                                                                 : cell + 15 * (end - y + 1))])
      ++end;
    ++id;
    wordsXml +=
        "<word id=\"" + std::to_string(id) + "\" x=\"" +
        (isAcross ? std::to_string(x) + "-" + std::to_string(end) : std::to_string(x)) + "\" y=\"" +
        (isAcross ? std::to_string(y) : std::to_string(y) + "-" + std::to_string(end)) + "\"/>\n";
    (isAcross ? across : down) += "<clue word=\"" + std::to_string(id) + "\" number=\"" +
                                  std::to_string(number) +
                                  "\" format=\"5\">A clue of typical length, here</clue>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<crossword-compiler "
         "xmlns=\"http://crossword.info/xml/crossword-compiler\">"
         "<rectangular-puzzle "
         "xmlns=\"http://crossword.info/xml/rectangular-puzzle\"><metadata><title>Daily</title>"
         "<creator>A. Setter</creator><copyright>2026</copyright></metadata><crossword><grid "
         "width=\"15\" height=\"15\">" +
         cells + "</grid>" + wordsXml + "<clues><title><b>Across</b></title>" + across +
         "</clues><clues><title><b>Down</b></title>" + down +
         "</clues></crossword></rectangular-puzzle></crossword-compiler>";
}

// A 15 × 15 arrow-word grid: clue squares along the top row, the left column and on a
// scattered pattern inside; every run of two or more letters is clued from the clue
// square before it.
struct ArrowLayout {
  std::vector<std::string> rows;  // "#" for a clue square
  struct Clue {
    int cell;
    bool across;
    std::vector<int> cells;
  };
  std::vector<Clue> clues;
};

ArrowLayout arrowLayout() {
  ArrowLayout l;
  int k = 0;
  for (int r = 0; r < 15; ++r) {
    std::string row;
    for (int c = 0; c < 15; ++c) {
      const bool clue = r == 0 || c == 0 || (r * 7 + c * 3) % 11 == 0;
      row += clue ? '#' : static_cast<char>('A' + (k++ * 7) % 26);
    }
    l.rows.push_back(row);
  }
  auto letter = [&](int r, int c) { return r < 15 && c < 15 && l.rows[r][c] != '#'; };
  for (int r = 0; r < 15; ++r) {
    for (int c = 0; c < 15; ++c) {
      if (letter(r, c)) continue;
      for (bool across : {true, false}) {
        std::vector<int> cells;
        for (int i = 1; letter(across ? r : r + i, across ? c + i : c); ++i)
          cells.push_back(across ? r * 15 + c + i : (r + i) * 15 + c);
        if (cells.size() >= 2) l.clues.push_back({r * 15 + c, across, cells});
      }
    }
  }
  return l;
}

std::string compilerArrowsText() {
  const ArrowLayout l = arrowLayout();
  std::string cells;
  std::string words;
  std::vector<std::string> clueXml(225);
  int id = 0;
  for (const auto& clue : l.clues) {
    ++id;
    const int first = clue.cells.front();
    const int last = clue.cells.back();
    words += "<word id=\"" + std::to_string(id) + "\" x=\"" + std::to_string(first % 15 + 1) +
             (clue.across ? "-" + std::to_string(last % 15 + 1) : "") + "\" y=\"" +
             std::to_string(first / 15 + 1) +
             (clue.across ? "" : "-" + std::to_string(last / 15 + 1)) + "\"/>\n";
    clueXml[static_cast<std::size_t>(clue.cell)] +=
        "<clue word=\"" + std::to_string(id) + "\">A clue\\nof typical length</clue>";
  }
  for (int i = 0; i < 225; ++i) {
    const char ch = l.rows[static_cast<std::size_t>(i / 15)][static_cast<std::size_t>(i % 15)];
    const std::string place =
        "<cell x=\"" + std::to_string(i % 15 + 1) + "\" y=\"" + std::to_string(i / 15 + 1) + "\"";
    if (ch != '#') {
      cells += place + " solution=\"" + std::string(1, ch) + "\"/>\n";
    } else if (clueXml[static_cast<std::size_t>(i)].empty()) {
      cells += place + " type=\"block\"/>\n";
    } else {
      cells += place + " type=\"clue\">" + clueXml[static_cast<std::size_t>(i)] + "</cell>\n";
    }
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<crossword-compiler-applet>"
         "<rectangular-puzzle><metadata><title>Arrows</title><creator>A. Setter</creator>"
         "<copyright>2026</copyright></metadata><crossword><grid width=\"15\" height=\"15\">" +
         cells + "</grid>" + words +
         "</crossword></rectangular-puzzle></crossword-compiler-applet>";
}

// The script form of a Crossword Compiler data file around `xml`.
std::string compilerScript(const std::string& xml) {
  std::string s = "var CrosswordPuzzleData = \"";
  for (char c : xml) {
    if (c == '"' || c == '\\') s += '\\';
    if (c == '\n') {
      s += "\\n";
      continue;
    }
    s += c;
  }
  return s + "\";\n";
}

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
  const auto bytes = bytesOf(compilerScript(jpzText()));
  for (auto _ : state) benchmark::DoNotOptimize(grid_pages::crosswordCompilerToPuz(bytes, ""));
}
BENCHMARK(BM_CompilerScript);

// The router's sniffing in front of the xd reader.
void BM_RouterXd(benchmark::State& state) {
  const auto bytes = bytesOf(xdText());
  for (auto _ : state) benchmark::DoNotOptimize(text_formats::textFormatToPuz(bytes));
}
BENCHMARK(BM_RouterXd);

}  // namespace
