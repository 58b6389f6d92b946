/*
 * Builds the crossword from the pages: it finds the grids, splits them into solutions and one
 * puzzle grid, reads the header, and works out the numbering from the black cells. That numbering
 * tells the clue reader which numbers to expect and is then compared with the printed one. Too
 * many missing clues or a differing number ends the read with a PdfProblem. The solution grid is
 * paired last, because it needs the finished shape, title and date.
 */
#include "pdf_import/recognize/puzzle_assembly.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "pdf_import/model/pdf_problem.hpp"
#include "pdf_import/recognize/clue_reader.hpp"
#include "pdf_import/recognize/grid_reader.hpp"
#include "pdf_import/recognize/pdf_header.hpp"
#include "pdf_import/recognize/pdf_text.hpp"
#include "pdf_import/recognize/recognize_text.hpp"

namespace quillet::pdf_puzzle {

namespace {

// Decides only which problem is reported: with an image on some page a failed read is called
// "scan", otherwise "unknownLayout".
bool anyImage(std::span<const PdfPage> pages) {
  return std::any_of(pages.begin(), pages.end(),
                     [](const PdfPage& p) { return !p.images.empty(); });
}

// One character a cell, so black, open, open gives "#..". The pairing step compares this string
// with the puzzle's own shape, so both must use the same form.
std::string shapeOf(const std::vector<bool>& black) {
  std::string out;
  for (bool b : black) out += b ? '#' : '.';
  return out;
}

// An insertion-ordered set of clue numbers.
struct Numbers {
  // `order` keeps the numbers as the grid yields them, for the clue lists and the missing list;
  // `set` rejects repeats and is what the clue reader gets.
  std::vector<int> order;
  std::set<int> set;
  void add(int n) {
    if (set.insert(n).second) order.push_back(n);
  }
};

// Every open cell of the solution has a letter.
bool complete(const SolutionGrid& s) {
  for (std::size_t i = 0; i < s.shape.size() && i < s.letters.size(); ++i) {
    if (s.shape[i] == '.' && s.letters[i].empty()) return false;
  }
  // The loop stops at the shorter of the two, so a grid with too few or too many letters is turned
  // down here.
  return s.letters.size() == s.shape.size();
}

}  // namespace

void checkTextPresence(std::span<const PdfPage> pages) {
  std::size_t count = 0;
  for (const PdfPage& page : pages) {
    for (const PdfGlyph& g : page.glyphs) {
      PdfBudget::check();
      // The count runs across all pages and stops at the twentieth glyph with text, so a normal
      // document is not scanned to its end.
      if (!pdf_text::isBlank(g) && ++count >= 20) return;
    }
  }
  throw PdfProblem(anyImage(pages) ? "scan" : "unknownLayout");
}

PdfRead recognize(std::span<const PdfPage> pages) {
  checkTextPresence(pages);

  std::vector<std::vector<PdfGrid>> gridsPerPage;
  for (const PdfPage& page : pages) gridsPerPage.push_back(grid_reader::findGrids(page));
  bool anyGrid = false;
  for (const auto& grids : gridsPerPage) anyGrid = anyGrid || !grids.empty();
  if (!anyGrid) throw PdfProblem(anyImage(pages) ? "scan" : "unknownLayout", "no grid");

  PdfRead read;
  // Points into `gridsPerPage`, which must not change while this pointer is in use.
  const PdfGrid* puzzleGrid = nullptr;
  int puzzlePage = 0;
  for (std::size_t p = 0; p < gridsPerPage.size(); ++p) {
    for (const PdfGrid& grid : gridsPerPage[p]) {
      // More than 80% filled makes a grid a solution. Among the others the one with the most cells
      // becomes the puzzle, so 15 by 15 (225) beats 5 by 5 (25); on a tie the earlier one stays.
      if (grid.filledShare() > 0.8) {
        read.solutions.push_back(SolutionGrid{grid.width(), grid.height(), static_cast<int>(p),
                                              shapeOf(grid.black), grid.letters,
                                              caption(pages[p], grid)});
      } else if (!puzzleGrid ||
                 grid.width() * grid.height() > puzzleGrid->width() * puzzleGrid->height()) {
        puzzleGrid = &grid;
        puzzlePage = static_cast<int>(p);
      }
    }
  }

  PdfHeader head = header(headerLines(pages, gridsPerPage));
  // The second attempt runs only when title, date and author are all empty, and replaces the first
  // only if it finds a title.
  if (head.title.empty() && head.dateText.empty() && head.author.empty()) {
    PdfHeader beside = header(headerLines(pages, gridsPerPage, true));
    if (!beside.title.empty()) head = std::move(beside);
  }
  read.dateText = head.dateText;
  // Pages with nothing but solution grids are a valid result: the solutions and the date are
  // returned without a puzzle.
  if (!puzzleGrid) return read;

  const int width = puzzleGrid->width();
  const int height = puzzleGrid->height();
  const std::vector<bool>& black = puzzleGrid->black;
  const std::vector<int> numbers = grid_reader::standardNumbers(width, height, black);
  Numbers acrossNumbers;
  Numbers downNumbers;
  for (int i = 0; i < width * height; ++i) {
    const int n = numbers[static_cast<std::size_t>(i)];
    if (n == 0) continue;
    const int c = i % width;
    const int r = i / width;
    auto open = [&](int cell) { return !black[static_cast<std::size_t>(cell)]; };
    // An across word starts at the left edge or after a black cell and needs an open cell to its
    // right. The column tests come first because at an edge i - 1 or i + 1 would be a cell of
    // another row. The down test does the same with rows.
    if ((c == 0 || !open(i - 1)) && c + 1 < width && open(i + 1)) acrossNumbers.add(n);
    if ((r == 0 || !open(i - width)) && r + 1 < height && open(i + width)) downNumbers.add(n);
  }

  const ReadClues clues =
      clue_reader::readClues(pages, gridsPerPage, acrossNumbers.set, downNumbers.set);
  std::map<int, std::string> acrossRead;
  std::map<int, std::string> downRead;
  // emplace keeps the first clue read for a number and ignores later ones with the same number.
  for (const ReadClue& c : clues.across)
    acrossRead.emplace(c.number, std::string(recognize_text::trim(c.text)));
  for (const ReadClue& c : clues.down)
    downRead.emplace(c.number, std::string(recognize_text::trim(c.text)));

  std::vector<std::string> missing;
  for (int n : acrossNumbers.order) {
    if (!acrossRead.contains(n)) missing.push_back(std::to_string(n) + " Across");
  }
  for (int n : downNumbers.order) {
    if (!downRead.contains(n)) missing.push_back(std::to_string(n) + " Down");
  }
  const std::size_t words = acrossNumbers.order.size() + downNumbers.order.size();
  // With 76 words, 15 missing clues are accepted (the limit is 15.2) and 16 are refused. The
  // accepted gaps become empty clue texts and stay listed in `missing`.
  if (static_cast<double>(missing.size()) > 0.2 * static_cast<double>(words)) {
    std::string detail = "clues: " + std::to_string(missing.size()) + " missing: ";
    for (std::size_t i = 0; i < missing.size() && i < 12; ++i) {
      if (i > 0) detail += ", ";
      detail += missing[i];
    }
    throw PdfProblem("unknownLayout", detail);
  }

  int printed = 0;
  int differing = 0;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const int shown = puzzleGrid->numbers[i];
    // A 0 means no printed number was read in that cell, so it is not compared. A grid without any
    // printed numbers passes, while a single differing number fails.
    if (shown == 0) continue;
    ++printed;
    if (shown != numbers[i]) ++differing;
  }
  if (printed >= 1 && differing >= 1) {
    throw PdfProblem("unknownLayout", "numbering: " + std::to_string(differing) + " of " +
                                          std::to_string(printed) + " differ");
  }

  PdfPuzzle puzzle;
  puzzle.width = width;
  puzzle.height = height;
  puzzle.black = black;
  puzzle.circles = puzzleGrid->circles;
  puzzle.shades = puzzleGrid->shades;
  puzzle.numbers = numbers;
  for (int n : acrossNumbers.order)
    puzzle.across.emplace_back(n, acrossRead.contains(n) ? acrossRead[n] : "");
  for (int n : downNumbers.order)
    puzzle.down.emplace_back(n, downRead.contains(n) ? downRead[n] : "");
  puzzle.title = head.title;
  puzzle.author = head.author;
  puzzle.dateText = head.dateText;
  puzzle.copyright = head.copyright;
  puzzle.missing = std::move(missing);
  puzzle.notes = clues.notes.empty() || isHeaderText(clues.notes, head) ? head.notes : clues.notes;

  // Only a grid of the puzzle's size with a letter in every open cell is paired: a partly
  // read grid would give answers that can never be solved.
  const std::string shape = puzzle.shape();
  const std::string title = norm(puzzle.title);
  const std::string date = norm(puzzle.dateText);
  for (const SolutionGrid& s : read.solutions) {
    if (s.width != width || s.height != height || s.shape != shape || !complete(s)) continue;
    if (otherPuzzleCaption(s.caption, puzzle.title, puzzle.dateText)) continue;
    const std::string cap = norm(s.caption);
    // Both sides are normalised, so "March 3, 2024" is looked up as "march32024" whatever the
    // punctuation. The empty checks matter because an empty string is found in every caption.
    const bool named = (!puzzle.title.empty() && cap.find(title) != std::string::npos) ||
                       (!puzzle.dateText.empty() && cap.find(date) != std::string::npos);
    // A grid whose caption names neither title nor date is accepted only from a page other than
    // the puzzle's.
    if (named || s.page != puzzlePage) puzzle.solution = s.letters;
  }
  read.puzzle = std::move(puzzle);
  return read;
}

}  // namespace quillet::pdf_puzzle
