#pragma once

// The Across and Down clue lists of a printed crossword, read from the text of its pages
// outside its grids: lines and blocks, blocks in reading order, then a walk that switches
// lists at headings, starts clues at numbered lines and joins the lines that follow.

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_import/model/pdf_page_content.hpp"
#include "pdf_import/recognize/grid_reader.hpp"
#include "pdf_import/recognize/pdf_text.hpp"

namespace quillet {

struct ReadClue {
  int number = 0;
  std::string text;
  bool operator==(const ReadClue&) const = default;
};

struct ReadClues {
  std::vector<ReadClue> across;  // reading order
  std::vector<ReadClue> down;
  std::string notes;  // text printed just before the first heading, "" when none
};

namespace clue_reader {

// One line of the reader.
struct ClueLine {
  TextLine line;
  double x() const { return line.glyphs().front().x; }  // first glyph's x
  double y() const { return line.glyphs().front().y; }  // first glyph's baseline
  double right() const { return line.right(); }
  double size() const { return line.size(); }
  // More than half of its glyphs are bold.
  bool bold() const;
};

// Lines that belong together.
struct Block {
  std::vector<ClueLine> lines;
  double left() const;
  double right() const;
  double top() const { return lines.front().y(); }
  const ClueLine& last() const { return lines.back(); }
};

ReadClues readClues(std::span<const PdfPage> pages,
                    std::span<const std::vector<PdfGrid>> gridsPerPage,
                    const std::set<int>& acrossNumbers, const std::set<int>& downNumbers);

// The lines of one page grouped into blocks, in creation order.
std::vector<Block> blocks(std::vector<ClueLine> lines);
// Blocks in columns left to right, each column top to bottom.
std::vector<Block> readingOrder(std::vector<Block> all);
// The x where a line's text starts after its clue number and punctuation.
double textStart(const TextLine& line);
// A clue text with the next line added.
std::string join(const std::string& text, const std::string& addition);

// "across" or "down" for a heading line ("Across", "DOWN:"), else none.
std::optional<std::string> heading(std::string_view text);
// A line starting with a clue number and its text: number and text.
struct Numbered {
  int number = 0;
  std::string text;
};
std::optional<Numbered> numbered(std::string_view text);
// A line holding only a number, with or without a full stop.
std::optional<int> bareNumber(std::string_view text);

}  // namespace clue_reader

}  // namespace quillet
