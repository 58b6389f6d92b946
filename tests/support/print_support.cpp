/*
 * Makes the inputs of the print tests: puzzles from rows of letters, clues of predictable length,
 * and a text measure that needs no fonts. A puzzle passes through the program's .puz writer and
 * parser, so tests hold a PuzFile that came from real file bytes. wordCount tells how many clues a
 * grid takes, which is the count to ask of wordyClues before calling printPuzzle.
 */
#include "support/print_support.hpp"

#include "platform/text.hpp"
#include "puzzle/puz_writer.hpp"

namespace quillet::testing {

PuzFile printPuzzle(const PrintPuzzle& p, const std::vector<std::string>& clues) {
  // The first row sets the width, so there must be at least one row and all must be equally long.
  PuzContent c{.width = static_cast<int>(p.rows[0].size()),
               .height = static_cast<int>(p.rows.size())};
  for (const auto& row : p.rows) {
    for (char ch : row) {
      c.cells.push_back(ch == '.' ? std::nullopt : std::optional<std::string>(std::string(1, ch)));
    }
  }
  // Cells count row by row from 0: in a grid 5 wide, cell 7 is row 1, column 2. This replaces the
  // single letter put there above.
  for (const auto& [cell, answer] : p.rebus) c.cells[static_cast<std::size_t>(cell)] = answer;
  c.circles = p.circles.empty() ? std::vector<bool>(c.cells.size(), false) : p.circles;
  c.clues = clues;
  c.extras = p.extras;
  c.title = p.title;
  c.author = p.author;
  c.copyright = p.copyright;
  c.notes = p.notes;
  return PuzFile::parse(ipuz::writePuz(c));
}

std::size_t wordCount(const std::vector<std::string>& rows) {
  const int w = static_cast<int>(rows[0].size());
  const int h = static_cast<int>(rows.size());
  std::vector<bool> blocks;
  for (const auto& row : rows) {
    for (char ch : row) blocks.push_back(ch == '.');
  }
  const Numbering n = ipuz::gridShape(w, h, blocks, {}, {});
  return n.across.size() + n.down.size();
}

std::vector<std::string> blockedGrid(int size) {
  std::vector<std::string> rows;
  for (int i = 0; i < size; ++i) {
    std::string row;
    for (int j = 0; j < size; ++j) {
      // At size 15, counting from 0, rows 3, 7 and 11 have blocks in columns 2, 7 and 12, and
      // columns 3, 7 and 11 have them in rows 1, 6 and 11.
      const bool block = (i % 4 == 3 && j % 5 == 2) || (j % 4 == 3 && i % 5 == 1);
      row += block ? '.' : static_cast<char>('A' + (i + j) % 26);
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> wordyClues(std::size_t count, int words) {
  static const char* const kWords[] = {"alpha",   "bravo", "charlie", "delta", "echo",
                                       "foxtrot", "golf",  "hotel",   "india", "juliet"};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) {
    std::string clue = "Clue " + std::to_string(i + 1);
    // Each clue starts one word further on and wraps after ten: index 8 with three words gives
    // "Clue 9 india juliet alpha".
    for (int k = 0; k < words; ++k) clue += std::string(" ") + kWords[(i + k) % 10];
    out.push_back(clue);
  }
  return out;
}

Measure fakeMeasure() {
  return [](PrintFont font, std::string_view s, double size) {
    // Counts code points, not bytes, so an accented letter is as wide as a plain one. Ten
    // characters at size 12 measure 60, or 72 in bold.
    return static_cast<double>(text::codePointCount(s)) * (font == PrintFont::bold ? 0.6 : 0.5) *
           size;
  };
}

std::vector<DrawText> textsOf(const PrintPage& page) {
  std::vector<DrawText> out;
  for (const Draw& d : page) {
    if (const auto* t = std::get_if<DrawText>(&d)) out.push_back(*t);
  }
  return out;
}

}  // namespace quillet::testing
