/*
 * Checks how a puzzle read from a PDF becomes .puz bytes, and how a solution grid is chosen for
 * it. The tests alter copies of one 3 × 3 fixture. Where the file matters, toPuz writes it and
 * PuzFile parses it back, so the checks see what a reader of the file would see. The matching test
 * builds its grids and reads by hand and needs no PDF.
 */
#include "pdf_import/puz/pdf_to_puz.hpp"

#include <gtest/gtest.h>

#include "puzzle/puz_file.hpp"

namespace quillet {
namespace {

// A 3 × 3 puzzle with the centre cell a block: 1 across, 1 down, 2 down, 3 across.
PdfPuzzle small() {
  PdfPuzzle p;
  p.width = 3;
  p.height = 3;
  // The cell lists run row by row, so index 4 is the centre; circles and numbers use the same
  // indexing, which puts number 3 at index 6, the start of the last row.
  p.black = {false, false, false, false, true, false, false, false, false};
  p.circles = {true, false, false, false, false, false, false, false, false};
  p.numbers = {1, 0, 2, 0, 0, 0, 3, 0, 0};
  p.across = {{1, "Top row"}, {3, "Bottom row"}};
  p.down = {{1, "Left column"}, {2, "Right column"}};
  p.title = "Small";
  p.author = "Ann Lee";
  p.copyright = "2024 Quillet";
  p.notes = "A note";
  p.dateText = "Sunday, January 7, 2024";
  return p;
}

TEST(PdfToPuzTest, CluesInPuzOrder) {
  // Clues follow the numbered cells in reading order, across before down in one cell: number 1
  // gives the top row and the left column, 2 the right column, 3 the bottom row.
  EXPECT_EQ(pdf_to_puz::puzClues(small()),
            (std::vector<std::string>{"Top row", "Left column", "Right column", "Bottom row"}));
  // Numbers 1 (across and down) and 2 (down only).
  PdfPuzzle p;
  p.numbers = {1, 2, 0};
  p.across = {{1, "1a"}};
  p.down = {{1, "1d"}, {2, "2d"}};
  EXPECT_EQ(pdf_to_puz::puzClues(p), (std::vector<std::string>{"1a", "1d", "2d"}));
}

TEST(PdfToPuzTest, WithoutAndWithAnswers) {
  PdfPuzzle p = small();
  const PuzFile without = PuzFile::parse(pdf_to_puz::toPuz(p));
  // Without answers each open cell is written as X and the block as a dot; the unchecked flag
  // tells these X's from real letters.
  EXPECT_EQ(without.solution(), "XXXX.XXXX");
  EXPECT_TRUE(without.extras().unchecked);
  EXPECT_EQ(without.title(), "Small");
  EXPECT_EQ(without.author(), "Ann Lee");
  EXPECT_EQ(without.copyright(), "2024 Quillet");
  EXPECT_EQ(without.notes(), "A note");
  EXPECT_TRUE(without.circles()[0]);
  ASSERT_EQ(without.clues().size(), 4u);
  EXPECT_EQ(without.clues()[1], "Left column");

  p.solution = std::vector<std::string>{"A", "B", "C", "D", "", "E", "F", "", "H"};
  const PuzFile with = PuzFile::parse(pdf_to_puz::toPuz(p));
  // An open cell whose letter is empty is stored as X.
  EXPECT_EQ(with.solution(), "ABCD.EFXH");
  EXPECT_FALSE(with.extras().unchecked);
  // The answers are no part of the key, so a puzzle keeps its key whether or not they are known.
  EXPECT_EQ(with.key(), without.key());
  ASSERT_TRUE(with.extras().key);
  EXPECT_EQ(*with.extras().key, pdf_to_puz::puzzleKey(p));
}

TEST(PdfToPuzTest, KeyIgnoresTitleButNotClues) {
  PdfPuzzle a = small();
  PdfPuzzle b = small();
  b.title = "Another title";
  b.author = "Someone else";
  EXPECT_EQ(pdf_to_puz::puzzleKey(a), pdf_to_puz::puzzleKey(b));
  b.across[0].second = "Changed";
  EXPECT_NE(pdf_to_puz::puzzleKey(a), pdf_to_puz::puzzleKey(b));
}

TEST(PdfToPuzTest, ShadesBecomeGreys) {
  PdfPuzzle p = small();
  // Each pair is a cell index and a lightness. 0.5 × 255 = 127.5 rounds to 128, or 0x80 in all
  // three channels; 1.2 and -0.3 are brought into 0 to 1 first, giving white and black.
  p.shades = {{0, 0.5}, {1, 1.2}, {2, -0.3}};
  const PuzFile f = PuzFile::parse(pdf_to_puz::toPuz(p));
  EXPECT_EQ(f.extras().shades,
            (std::map<int, std::uint32_t>{{0, 0x808080}, {1, 0xFFFFFF}, {2, 0}}));
}

TEST(PdfToPuzTest, LongTextsAreCleanedAndCapped) {
  PdfPuzzle p = small();
  p.title = std::string(5000, 'T') + "\x01";
  p.across[0].second = std::string(3000, 'c');
  const PuzFile f = PuzFile::parse(pdf_to_puz::toPuz(p));
  EXPECT_LE(f.title().size(), 121u);
  EXPECT_LE(f.clues()[0].size(), 501u);
  // The key still comes from the clues as read.
  EXPECT_EQ(*f.extras().key, pdf_to_puz::puzzleKey(p));
}

TEST(PdfToPuzTest, MatchSolutionTakesTheFirstGridThatFits) {
  const PdfPuzzle p = small();
  const std::vector<std::string> letters{"A", "B", "C", "D", "", "E", "F", "G", "H"};
  auto grid = [&](std::string caption) {
    return SolutionGrid{3, 3, 0, "....#....", letters, std::move(caption)};
  };
  auto unread = grid("");
  unread.letters[8] = "";
  auto otherShape = grid("");
  otherShape.shape = "#...#....";
  auto otherLetters = grid("");
  otherLetters.letters[0] = "Z";
  // Nine cells in one row have the same shape string as the 3 × 3 grid, so only comparing width
  // and height can refuse this one.
  auto wrongSize = SolutionGrid{9, 1, 0, "....#....", letters, ""};
  struct Case {
    const char* name;
    std::vector<SolutionGrid> grids;
    std::string readDate;
    // The letter expected in cell 0, which tells the grids apart: A for the plain one, Z for
    // otherLetters. No value means no match.
    std::optional<std::string> first;
  };
  // Dates are compared as text: "Jan. 7, 2024" is the same day as the puzzle's date but is
  // refused, while an empty date on the read's side matches.
  const Case cases[] = {
      {"fits", {grid("")}, "", "A"},
      {"last week's skipped for the next",
       {grid("Solution to last week's puzzle"), otherLetters},
       "",
       "Z"},
      {"one cell unread skipped", {unread, otherLetters}, "", "Z"},
      {"other blocks", {otherShape}, "", std::nullopt},
      {"other size, same cell count", {wrongSize}, "", std::nullopt},
      {"same date", {grid("")}, "Sunday, January 7, 2024", "A"},
      {"dates written differently", {grid("")}, "Jan. 7, 2024", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PdfRead read{std::nullopt, c.grids, c.readDate};
    const auto match = pdf_to_puz::matchSolution(p, read);
    ASSERT_EQ(match.has_value(), c.first.has_value());
    if (match) {
      EXPECT_EQ((*match)[0], *c.first);
    }
  }
  // An empty date on the puzzle's side matches any.
  PdfPuzzle undated = small();
  undated.dateText = "";
  EXPECT_TRUE(
      pdf_to_puz::matchSolution(undated, PdfRead{std::nullopt, {grid("")}, "Jan. 7, 2024"}));
}

}  // namespace
}  // namespace quillet
