// Puzzle PDFs laid out by another program (drawn here with cairo: two clue columns, clues on
// a second page, a captioned solution grid, a page turned by /Rotate) and those files
// rewritten by qpdf into object streams or uncompressed form: the reader finds the same
// grid, numbering, clues and header in every one, and its words sit where poppler puts them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf_import/reader/pdf_puzzle.hpp"
#include "support/cairo_puzzle_pdf.hpp"
#include "support/pdf_words.hpp"
#include "support/print_support.hpp"

namespace quillet {
namespace {

using testing_support::CairoLayout;
using testing_support::CairoPuzzle;

constexpr CairoLayout layouts[] = {CairoLayout::twoColumns, CairoLayout::cluesOnPage2,
                                   CairoLayout::captionedSolution, CairoLayout::rotated};

// An 11 × 11 puzzle whose every fifth clue is long enough to wrap in its column.
CairoPuzzle samplePuzzle() {
  testing::PrintPuzzle p;
  p.rows = testing::blockedGrid(11);
  const std::size_t count = testing::wordCount(p.rows);
  const std::vector<std::string> shortClues = testing::wordyClues(count, 2);
  const std::vector<std::string> longClues = testing::wordyClues(count, 9);
  std::vector<std::string> clues;
  for (std::size_t i = 0; i < count; ++i)
    clues.push_back(i % 5 == 2 ? longClues[i] : shortClues[i]);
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

void expectPuzzle(const PdfRead& read, const CairoPuzzle& want, CairoLayout layout) {
  ASSERT_TRUE(read.puzzle);
  const PdfPuzzle& got = *read.puzzle;
  const int width = static_cast<int>(want.rows.front().size());
  ASSERT_EQ(got.width, width);
  ASSERT_EQ(got.height, static_cast<int>(want.rows.size()));
  std::string shape;
  for (const std::string& row : want.rows) {
    for (char ch : row) shape += ch == '.' ? '#' : '.';
  }
  EXPECT_EQ(got.shape(), shape);
  EXPECT_EQ(got.numbers, want.numbers);
  EXPECT_EQ(got.across, want.across);
  EXPECT_EQ(got.down, want.down);
  EXPECT_TRUE(got.missing.empty());
  EXPECT_EQ(got.title, want.title);
  EXPECT_EQ(got.author, "Ann Setter");
  EXPECT_EQ(got.dateText, want.dateLine);
  EXPECT_EQ(read.dateText, want.dateLine);
  if (layout == CairoLayout::captionedSolution) {
    ASSERT_EQ(read.solutions.size(), 1u);
    EXPECT_EQ(read.solutions[0].caption, "Solution to Garden Party");
    EXPECT_EQ(read.solutions[0].page, 1);
    std::vector<std::string> letters;
    for (const std::string& row : want.rows) {
      for (char ch : row) letters.push_back(ch == '.' ? "" : std::string(1, ch));
    }
    EXPECT_EQ(got.solution, letters);
  } else {
    EXPECT_TRUE(read.solutions.empty());
    EXPECT_FALSE(got.solution);
  }
}

TEST(PdfCairoRoundTrip, LayoutsReadBackTheGridNumbersCluesAndHeader) {
  const CairoPuzzle puzzle = samplePuzzle();
  for (CairoLayout layout : layouts) {
    SCOPED_TRACE(layoutName(layout));
    const std::vector<std::uint8_t> pdf = cairoPuzzlePdf(puzzle, layout);
    expectPuzzle(pdf_puzzle::readPdf(pdf), puzzle, layout);
    EXPECT_GT(testing_support::expectWordsAgree(pdf), 150u);
  }
}

TEST(PdfCairoRoundTrip, AnAnswersPdfReadsAsItsSolutionGridAlone) {
  // The filled grid under its caption, as publishers print the answers apart: no puzzle,
  // one solution grid with the grid's shape and every letter.
  const CairoPuzzle puzzle = samplePuzzle();
  const PdfRead read = pdf_puzzle::readPdf(cairoPuzzlePdf(puzzle, CairoLayout::answersOnly));
  EXPECT_FALSE(read.puzzle);
  ASSERT_EQ(read.solutions.size(), 1u);
  const SolutionGrid& grid = read.solutions[0];
  EXPECT_EQ(grid.caption, "Solution to Garden Party");
  EXPECT_EQ(grid.width, static_cast<int>(puzzle.rows.front().size()));
  EXPECT_EQ(grid.height, static_cast<int>(puzzle.rows.size()));
  std::vector<std::string> letters;
  for (const std::string& row : puzzle.rows) {
    for (char ch : row) letters.push_back(ch == '.' ? "" : std::string(1, ch));
  }
  EXPECT_EQ(grid.letters, letters);
}

TEST(PdfCairoRoundTrip, QpdfRewritesReadTheSame) {
  if (!testing_support::onPath("qpdf"))
    GTEST_SKIP() << "qpdf is not installed (tools/install-deps installs it)";
  const CairoPuzzle puzzle = samplePuzzle();
  const char* const variants[] = {"--object-streams=generate", "--qdf --object-streams=disable"};
  for (CairoLayout layout : layouts) {
    const std::vector<std::uint8_t> pdf = cairoPuzzlePdf(puzzle, layout);
    const PdfRead original = pdf_puzzle::readPdf(pdf);
    for (const char* options : variants) {
      SCOPED_TRACE(std::string(layoutName(layout)) + ", qpdf " + options);
      const auto variant = testing_support::qpdfRewrite(pdf, options);
      ASSERT_TRUE(variant);
      ASSERT_NE(*variant, pdf);
      const PdfRead read = pdf_puzzle::readPdf(*variant);
      EXPECT_EQ(read, original);
      expectPuzzle(read, puzzle, layout);
      EXPECT_GT(testing_support::expectWordsAgree(*variant), 150u);
    }
  }
}

}  // namespace
}  // namespace quillet
