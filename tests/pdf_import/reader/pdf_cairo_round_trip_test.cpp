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

namespace quillet {
namespace {

using testing_support::CairoLayout;
using testing_support::CairoPuzzle;
using testing_support::cairoSamplePuzzle;

constexpr CairoLayout layouts[] = {CairoLayout::twoColumns, CairoLayout::cluesOnPage2,
                                   CairoLayout::captionedSolution, CairoLayout::rotated};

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
  const CairoPuzzle puzzle = cairoSamplePuzzle();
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
  const CairoPuzzle puzzle = cairoSamplePuzzle();
  const PdfRead read = pdf_puzzle::readPdf(cairoPuzzlePdf(puzzle, CairoLayout::answersOnly));
  EXPECT_FALSE(read.puzzle);
  ASSERT_EQ(read.solutions.size(), 1u);
  const SolutionGrid& grid = read.solutions[0];
  EXPECT_EQ(grid.caption, "Solution to Garden Party");
  EXPECT_EQ(read.dateText, puzzle.dateLine) << "the page's header";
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
  const CairoPuzzle puzzle = cairoSamplePuzzle();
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
