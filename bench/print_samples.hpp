// A typical puzzle as our print layout sets it, for the print and PDF reading benchmarks.

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "puzzle/puz_file.hpp"
#include "puzzle/puz_writer.hpp"

namespace quillet::samples {

// A newspaper-like `n` × `n` grid (about 76 words at 15) with clues of four to eight words.
inline PuzFile typicalPuzzle(int n = 15) {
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
    for (std::size_t k = 0; k < 4 + i % 5; ++k) {
      clue += std::string(k ? " " : "") + kWords[(i + k) % 10];
    }
    c.clues.push_back(clue);
  }
  c.title = "Sunday Best";
  c.author = "Ann Setter";
  c.notes = "A themeless puzzle for the weekend.";
  return PuzFile::parse(ipuz::writePuz(c));
}

}  // namespace quillet::samples
