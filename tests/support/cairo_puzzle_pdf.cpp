/*
 * Draws a crossword as a PDF in memory and builds the sample puzzle to draw. cairoPuzzlePdf opens
 * a cairo surface whose output goes through append into a byte vector, places header, grid and
 * clue lists by layout, and then finishes the surface, which must happen before the bytes are
 * complete. The rotated layout takes one more step: the finished file is extended with a second
 * version of its page object. Coordinates are in points, with y growing downwards from the top of
 * the page.
 */
#include "support/cairo_puzzle_pdf.hpp"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <stdexcept>

#include "support/print_support.hpp"

namespace quillet::testing_support {

namespace {

// Points, 72 to the inch: 612 by 792 is 8.5 by 11 inches.
constexpr double pageWidth = 612;
constexpr double pageHeight = 792;
constexpr double clueSize = 9;
constexpr double clueLeading = 11.5;
constexpr double columnWidth = 200;

// cairo calls this whenever it has output. `closure` is the vector in cairoPuzzlePdf, which has to
// outlive the surface because finishing it still writes.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

void font(cairo_t* cr, double size, bool bold = false) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

double textWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  // The advance, unlike the ink width, counts the space around the glyphs, so it gives the place
  // where following text would start.
  return extents.x_advance;
}

void show(cairo_t* cr, double x, double y, const std::string& text) {
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
}

// `left` and `top` are the grid's upper left corner, and `cell` is the side of one square.
struct Grid {
  double left = 50, top = 100, cell = 20;
  bool numbers = true;   // the clue numbers in their cells
  bool letters = false;  // the answers, as a solution grid shows them
};

// Needs at least one row, and rows all as long as the first. `numbers` is indexed row by row: at
// width 11, row 2, column 3 is entry 25. Blocks and text are drawn first and the lines last, so
// the lines lie on top.
void drawGrid(cairo_t* cr, const CairoPuzzle& p, const Grid& g) {
  const int height = static_cast<int>(p.rows.size());
  const int width = static_cast<int>(p.rows.front().size());
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const double x = g.left + c * g.cell, y = g.top + r * g.cell;
      const char answer = p.rows[r][c];
      if (answer == '.') {
        cairo_rectangle(cr, x, y, g.cell, g.cell);
        cairo_fill(cr);
        continue;
      }
      if (g.numbers && p.numbers[r * width + c] > 0) {
        font(cr, g.cell * 0.3);
        // y is a baseline, not a top edge. For a 20-point cell the digits are 6 points high in
        // font size and sit 6.4 points below the cell's top.
        show(cr, x + 1.5, y + g.cell * 0.32, std::to_string(p.numbers[r * width + c]));
      }
      if (g.letters) {
        font(cr, g.cell * 0.6);
        const std::string letter(1, answer);
        // Half of the width left over goes on each side of the letter, which centres it.
        show(cr, x + (g.cell - textWidth(cr, letter)) / 2, y + g.cell * 0.75, letter);
      }
    }
  }
  cairo_set_line_width(cr, 0.5);
  // One line more than there are cells, to close the far side. The lines gather in a single path
  // that one stroke draws and clears, so the thicker width set afterwards affects the outer frame
  // only.
  for (int i = 0; i <= width; ++i) {
    cairo_move_to(cr, g.left + i * g.cell, g.top);
    cairo_line_to(cr, g.left + i * g.cell, g.top + height * g.cell);
  }
  for (int i = 0; i <= height; ++i) {
    cairo_move_to(cr, g.left, g.top + i * g.cell);
    cairo_line_to(cr, g.left + width * g.cell, g.top + i * g.cell);
  }
  cairo_stroke(cr);
  cairo_set_line_width(cr, 1.5);
  cairo_rectangle(cr, g.left, g.top, width * g.cell, height * g.cell);
  cairo_stroke(cr);
}

void drawHeader(cairo_t* cr, const CairoPuzzle& p) {
  font(cr, 18, true);
  show(cr, 50, 50, p.title);
  font(cr, 12);
  show(cr, 50, 70, p.byline);
  if (!p.dateLine.empty()) {
    font(cr, 10);
    show(cr, 50, 86, p.dateLine);
  }
}

// A heading and its clues, each clue's number set right before its text and its text
// wrapped at the column width; returns the baseline after the last line.
double drawClues(cairo_t* cr, double x, double y, const char* heading,
                 const std::vector<std::pair<int, std::string>>& clues) {
  font(cr, 10, true);
  show(cr, x, y, heading);
  y += 14;
  font(cr, clueSize);
  for (const auto& [number, text] : clues) {
    const std::string n = std::to_string(number);
    // Numbers are right-aligned to end at x + 13, and the text starts at x + 18, so "7" and "12"
    // leave the same gap of 5 points.
    show(cr, x + 13 - textWidth(cr, n), y, n);
    // Word by word up to the column's width.
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      const std::string word = text.substr(at, end - at);
      const std::string longer = line.empty() ? word : line + " " + word;
      // The text starts 18 points in, which leaves 182 of the 200. A word that is too wide by
      // itself still gets a line, since an empty line accepts anything; without that test an empty
      // line would be printed before it.
      if (!line.empty() && textWidth(cr, longer) > columnWidth - 18) {
        show(cr, x + 18, y, line);
        y += clueLeading;
        line = word;
      } else {
        line = longer;
      }
      at = end + 1;
    }
    // The loop prints a line only when the next word does not fit, so the last one is still
    // pending here.
    show(cr, x + 18, y, line);
    y += clueLeading;
  }
  return y;
}

// `pdf` with its first page object given "/Rotate 90" by an incremental update: the page
// object again, a cross-reference section for it and a trailer pointing to the previous.
std::vector<std::uint8_t> rotatedByUpdate(std::vector<std::uint8_t> pdf) {
  // A view into `pdf`, valid only until the insert at the end; everything taken from it is copied
  // into strings before that.
  const std::string_view text(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  // The trailing space keeps this from matching "/Type /Pages", the page tree node. From here the
  // search goes back to the object's head and on to its end.
  const std::size_t type = text.find("/Type /Page ");
  const std::size_t head = text.rfind(" 0 obj", type);
  const std::size_t numStart = text.rfind('\n', head) + 1;
  const std::size_t open = text.find("<<", head);
  const std::size_t end = text.find("endobj", type);
  const std::size_t trailer = text.rfind("trailer");
  const std::size_t startxref = text.rfind("startxref");
  if (type == std::string_view::npos || head == std::string_view::npos ||
      end == std::string_view::npos || trailer == std::string_view::npos ||
      startxref == std::string_view::npos) {
    throw std::runtime_error("unexpected cairo output");
  }
  const std::string num(text.substr(numStart, head - numStart));
  // 9 is the length of "startxref", as 7 is that of "trailer" below. What remains is the old
  // table's offset between line breaks, which stol skips.
  const std::string previous(text.substr(startxref + 9, text.find("%%EOF") - startxref - 9));
  std::string trailerDict(text.substr(trailer + 7, startxref - trailer - 7));
  // /Prev leads a reader to the old table for the objects that this update does not repeat.
  trailerDict.insert(trailerDict.find("<<") + 2, " /Prev " + std::to_string(std::stol(previous)));

  std::string update = "\n";
  // Offsets count from the start of the whole file: for a 5000-byte PDF the newline is byte 5000
  // and the object begins at 5001.
  const std::size_t objectAt = pdf.size() + update.size();
  // The slice starts after the old "<<" and runs up to "endobj", so it brings the other entries
  // and the closing ">>" along.
  update += num + " 0 obj\n<< /Rotate 90" + std::string(text.substr(open + 2, end - open - 2)) +
            "endobj\n";
  const std::size_t xrefAt = pdf.size() + update.size();
  char entry[32];
  // A table entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, "n", a space
  // and the newline.
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", objectAt);
  update += "xref\n" + num + " 1\n" + entry + "trailer" + trailerDict + "startxref\n" +
            std::to_string(xrefAt) + "\n%%EOF\n";
  pdf.insert(pdf.end(), update.begin(), update.end());
  return pdf;
}

// Ends the document that the surface writes; throws when it did not go well.
void finish(cairo_surface_t* surface) {
  // Finishing puts out the last page and the file's trailer through append. The status is read
  // after that, to include late errors, and before the reference is given up.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(cairo_status_to_string(status));
}

}  // namespace

const char* layoutName(CairoLayout layout) {
  switch (layout) {
    case CairoLayout::twoColumns:
      return "two columns";
    case CairoLayout::cluesOnPage2:
      return "clues on page 2";
    case CairoLayout::captionedSolution:
      return "captioned solution";
    case CairoLayout::rotated:
      return "rotated";
    case CairoLayout::answersOnly:
      return "answers only";
  }
  return "?";
}

CairoPuzzle cairoSamplePuzzle(int size) {
  testing::PrintPuzzle p;
  p.rows = testing::blockedGrid(size);
  const std::size_t count = testing::wordCount(p.rows);
  const std::vector<std::string> shortClues = testing::wordyClues(count, 2);
  const std::vector<std::string> longClues = testing::wordyClues(count, 9);
  std::vector<std::string> clues;
  // Entries 2, 7, 12 and so on get the long clue, so wrapped and single-line clues alternate
  // within a list.
  for (std::size_t i = 0; i < count; ++i)
    clues.push_back(i % 5 == 2 ? longClues[i] : shortClues[i]);
  // The puzzle goes through a PuzFile so that cell numbers and clue lists come from the same
  // numbering and agree with each other.
  const PuzFile puz = testing::printPuzzle(p, clues);
  const Numbering numbering = puz.number();
  CairoPuzzle out;
  out.rows = p.rows;
  out.numbers = numbering.numbers;
  for (const auto& [number, text] : numbering.across) out.across.emplace_back(number, text);
  for (const auto& [number, text] : numbering.down) out.down.emplace_back(number, text);
  out.title = "Garden Party";
  out.byline = "By Ann Setter";
  out.dateLine = "Sunday, March 3, 2024";
  return out;
}

std::vector<std::uint8_t> cairoPuzzlePdf(const CairoPuzzle& puzzle, CairoLayout layout) {
  const bool rotated = layout == CairoLayout::rotated;
  std::vector<std::uint8_t> out;
  cairo_surface_t* surface =
      rotated ? cairo_pdf_surface_create_for_stream(append, &out, pageHeight, pageWidth)
              : cairo_pdf_surface_create_for_stream(append, &out, pageWidth, pageHeight);
  cairo_t* cr = cairo_create(surface);
  if (rotated) {
    // Portrait (u, v) onto the landscape page, so that turning the page a quarter
    // clockwise shows it upright.
    cairo_matrix_t m;
    // Maps (u, v) to (v, 612 - u). The portrait origin lands at (0, 612), the lower left corner of
    // the landscape page, which a clockwise quarter turn brings to the upper left. The title at
    // (50, 50) is drawn at (50, 562).
    cairo_matrix_init(&m, 0, -1, 1, 0, 0, pageWidth);
    cairo_transform(cr, &m);
  }
  if (layout == CairoLayout::answersOnly) {
    if (!puzzle.dateLine.empty()) {
      font(cr, 10);
      show(cr, 50, 50, puzzle.dateLine);
    }
    font(cr, 11);
    show(cr, 50, 80, "Solution to " + puzzle.title);
    drawGrid(cr, puzzle, Grid{50, 95, 16, false, true});
    // The context goes before the surface is finished, so nothing can draw on it any more. No
    // cairo_show_page is needed for the last page.
    cairo_destroy(cr);
    finish(surface);
    return out;
  }
  const Grid grid;
  // For 11 rows and columns of 20 points the grid ends at y = 320 and the side column starts at x
  // = 300.
  const double gridBottom = grid.top + grid.cell * static_cast<double>(puzzle.rows.size());
  const double besideGrid = grid.left + grid.cell * puzzle.rows.front().size() + 30;
  drawHeader(cr, puzzle);
  drawGrid(cr, puzzle, grid);
  if (layout == CairoLayout::cluesOnPage2) {
    drawClues(cr, besideGrid, grid.top + 10, "ACROSS", puzzle.across);
    cairo_show_page(cr);
    drawClues(cr, besideGrid, 60, "DOWN", puzzle.down);
  } else {
    drawClues(cr, grid.left, gridBottom + 25, "ACROSS", puzzle.across);
    drawClues(cr, besideGrid, grid.top + 10, "DOWN", puzzle.down);
  }
  if (layout == CairoLayout::captionedSolution) {
    cairo_show_page(cr);
    font(cr, 11);
    show(cr, 50, 80, "Solution to " + puzzle.title);
    drawGrid(cr, puzzle, Grid{50, 95, 16, false, true});
  }
  cairo_destroy(cr);
  finish(surface);
  // The update needs the finished file with its trailer, so it can only come after finish.
  return rotated ? rotatedByUpdate(std::move(out)) : out;
}

}  // namespace quillet::testing_support
