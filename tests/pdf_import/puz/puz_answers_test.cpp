/*
 * Checks adding answers to a .puz puzzle that was made without them. The puzzle is written by
 * toPuz and parsed back, solutionForPuz picks letters for it from the grids of a PDF read, and
 * puzWithAnswers writes letters into a new file or returns nothing. The two steps are tested
 * apart. Letters are held one string per cell, row by row, with an empty string for the block.
 */
#include "pdf_import/puz/puz_answers.hpp"

#include <gtest/gtest.h>

#include "pdf_import/puz/pdf_to_puz.hpp"
#include "puzzle/puz_file.hpp"
#include "support/pdf_puzzles.hpp"

namespace quillet {
namespace {

using Letters = std::vector<std::string>;

// A 3 × 3 puzzle read from a PDF without answers, the centre cell a block.
PdfPuzzle small() {
  // The title matters beyond the round trip: the captions "Answers to Small" and "Answers to Big"
  // are judged against it.
  PdfPuzzle p = testing_support::smallPdfPuzzle("Small");
  p.circles[0] = true;
  p.author = "Ann Lee";
  p.copyright = "2024 Quillet";
  p.notes = "A note";
  p.dateText = "Sunday, January 7, 2024";
  return p;
}

PuzFile answerless() {
  return PuzFile::parse(pdf_to_puz::toPuz(small()));
}

// Row by row these are CAT, O and W around the block, and BEE, stored in the file as CATO.WBEE.
const Letters kRight = testing_support::kCatLetters;

SolutionGrid grid(std::string shape, Letters letters, std::string caption = {}, int width = 3,
                  int height = 3) {
  return testing_support::solutionGrid(width, height, std::move(shape), std::move(letters),
                                       std::move(caption));
}

TEST(PuzAnswersTest, SolutionForPuzTakesTheFirstGridThatFits) {
  const Letters other = {"D", "O", "G", "A", "", "E", "Y", "E", "S"};
  Letters gap = kRight;
  // Index 3 is the first cell of the middle row, an open cell, so this grid counts as only partly
  // read.
  gap[3] = "";
  const Letters wide = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"};
  struct Case {
    std::string name;
    std::vector<SolutionGrid> grids;
    // The whole letter list is compared, so a case also shows which of two grids was taken.
    std::optional<Letters> expected;
  } cases[] = {
      {"the fitting grid", {grid("....#....", kRight)}, kRight},
      {"no grid", {}, std::nullopt},
      {"a block in another place", {grid("...#.....", kRight)}, std::nullopt},
      {"last week's", {grid("....#....", kRight, "Solution to last week's puzzle")}, std::nullopt},
      {"yesterday's", {grid("....#....", kRight, "Yesterday's answers")}, std::nullopt},
      {"answers to another title", {grid("....#....", kRight, "Answers to Big")}, std::nullopt},
      {"answers to this title", {grid("....#....", kRight, "Answers to Small")}, kRight},
      // No date is compared here.
      {"another date", {grid("....#....", kRight, "Solution: March 3, 2024")}, kRight},
      {"the first of two", {grid("....#....", other), grid("....#....", kRight)}, other},
      {"an unread open cell", {grid("....#....", gap), grid("....#....", kRight)}, kRight},
      {"only a partly read grid", {grid("....#....", gap)}, std::nullopt},
      {"turned 4 × 3 for 3 × 4", {grid("............", wide, "", 4, 3)}, std::nullopt},
      {"letters short of the cells", {grid("....#....", Letters(8, "A"))}, std::nullopt},
  };
  const PuzFile puzzle = answerless();
  for (const Case& c : cases) {
    PdfRead read;
    read.solutions = c.grids;
    EXPECT_EQ(pdf_puzzle::solutionForPuz(puzzle, read), c.expected) << c.name;
  }
}

TEST(PuzAnswersTest, PuzWithAnswersKeepsThePuzzleAndItsKey) {
  const PuzFile before = answerless();
  // Makes sure the fixture really starts without answers; otherwise the cleared flag checked below
  // would prove nothing.
  ASSERT_TRUE(before.extras().unchecked);
  const auto bytes = pdf_puzzle::puzWithAnswers(before, kRight);
  ASSERT_TRUE(bytes);
  const PuzFile after = PuzFile::parse(*bytes);
  EXPECT_EQ(after.solution(), "CATO.WBEE");
  EXPECT_FALSE(after.extras().unchecked);
  EXPECT_TRUE(after.checkable());
  // The content changed, the identity did not.
  EXPECT_NE(after.contentText(), before.contentText());
  // The key is carried over from the old file although the solution in the content is now
  // different.
  EXPECT_EQ(after.key(), before.key());
  EXPECT_EQ(after.title(), "Small");
  EXPECT_EQ(after.author(), "Ann Lee");
  EXPECT_EQ(after.copyright(), "2024 Quillet");
  EXPECT_EQ(after.notes(), "A note");
  EXPECT_EQ(after.circles(), before.circles());
  // Stops the test on a different count, which keeps the indexing in the loop within both lists.
  ASSERT_EQ(after.clues().size(), before.clues().size());
  for (std::size_t i = 0; i < after.clues().size(); ++i) {
    EXPECT_EQ(after.clues()[i], before.clues()[i]);
  }
  // Lower-case letters are written upper-cased.
  Letters lower = kRight;
  lower[0] = "c";
  const auto fromLower = pdf_puzzle::puzWithAnswers(before, lower);
  ASSERT_TRUE(fromLower);
  EXPECT_EQ(PuzFile::parse(*fromLower).solution(), "CATO.WBEE");
}

TEST(PuzAnswersTest, PuzWithAnswersRefusesLettersThatDoNotFit) {
  const PuzFile puzzle = answerless();
  Letters noLetter = kRight;
  noLetter[1] = "?!";
  Letters empty = kRight;
  // Index 2 is an open cell, so its empty string is refused here, whereas toPuz stores such a cell
  // as X. The empty string at the block, index 4, is expected.
  empty[2] = "";
  struct Case {
    std::string name;
    Letters letters;
  } cases[] = {
      {"too few", Letters(8, "A")},
      {"too many", Letters(10, "A")},
      {"no square character", noLetter},
      {"an empty open cell", empty},
  };
  for (const Case& c : cases) {
    // Letters that don't fit give an empty result, not a file with some of them filled in.
    EXPECT_FALSE(pdf_puzzle::puzWithAnswers(puzzle, c.letters)) << c.name;
  }
}

}  // namespace
}  // namespace quillet
