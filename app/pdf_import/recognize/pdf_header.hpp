#pragma once

// The texts around a printed crossword: the header lines above the grid sorted into title,
// author, date, copyright and notes, the caption above a grid, and whether a caption names
// another puzzle.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_import/model/pdf_page_content.hpp"
#include "pdf_import/recognize/grid_reader.hpp"
#include "pdf_import/recognize/pdf_text.hpp"

namespace quillet {

// Each text is empty when not found.
struct PdfHeader {
  std::string author;  // the author, or author and editor joined with " / "
  std::string copyright;
  std::string dateText;  // the printed date, as printed
  std::string notes;
  std::string title;
  bool operator==(const PdfHeader&) const = default;
};

namespace pdf_puzzle {

// The header lines of the first page: above its topmost grid and the clue headings, or with
// `beside`, the large lines above the headings that overlap no grid.
std::vector<TextLine> headerLines(std::span<const PdfPage> pages,
                                  std::span<const std::vector<PdfGrid>> gridsPerPage,
                                  bool beside = false);
PdfHeader header(const std::vector<TextLine>& lines);
// The text printed just above a grid.
std::string caption(const PdfPage& page, const PdfGrid& grid);
// Whether a solution grid's caption says it belongs to another puzzle.
bool otherPuzzleCaption(std::string_view caption, std::string_view title,
                        std::string_view dateText);
// Whether the text holds one of the header's title, author, date or copyright.
bool isHeaderText(std::string_view text, const PdfHeader& header);
// Lower case with everything but a-z and 0-9 removed.
std::string norm(std::string_view text);
// An all-capitals title in title case; any other text unchanged.
std::string titleCase(std::string_view text);
// An all-capitals name with each word capitalised; any other name unchanged.
std::string nameCase(std::string_view text);
// The first printed date ("Sunday, March 3, 2024") in the text, "" when none.
std::string findDate(std::string_view text);

}  // namespace pdf_puzzle

}  // namespace quillet
