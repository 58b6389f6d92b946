// Our own print PDFs read back by the PDF reader: the grid, its numbering, the clues and the
// header come back as printed, and the glyphs sit where poppler, an independent reader,
// places the same words.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "l10n/l10n.hpp"
#include "pdf_import/model/pdf_problem.hpp"
#include "pdf_import/reader/pdf_file.hpp"
#include "pdf_import/reader/pdf_page.hpp"
#include "pdf_import/reader/pdf_puzzle.hpp"
#include "print/render.hpp"
#include "support/pdf_words.hpp"
#include "support/print_support.hpp"

namespace quillet {
namespace {

struct Printed {
  PuzFile puz;
  std::vector<std::uint8_t> pdf;
};

Printed printed(int size, const PageFormat& format) {
  testing::PrintPuzzle p;
  p.rows = testing::blockedGrid(size);
  p.title = "Grid of " + std::to_string(size);
  p.author = "Ann Setter";
  const PuzFile puz = testing::printPuzzle(p, testing::wordyClues(testing::wordCount(p.rows), 5));
  const PrintFonts& fonts = PrintFonts::shared();
  const PrintLayout layout =
      layoutPuzzle(puz, std::nullopt, format, nullptr, fonts.measure(), L10n::current());
  return {puz, writePrintPdf(layout, fonts, puz.title(), puz.author())};
}

struct Case {
  const char* name;
  int size;
  PageFormat format;
};

const Case cases[] = {
    {"15x15 Letter", 15, PageFormat::letter()},
    {"15x15 A4", 15, PageFormat::a4()},
    {"21x21 Letter", 21, PageFormat::letter()},
    {"21x21 A4", 21, PageFormat::a4()},
};

TEST(PdfPrintRoundTrip, ReadsBackTheGridNumbersCluesAndHeader) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Printed doc = printed(c.size, c.format);
    const PdfRead read = pdf_puzzle::readPdf(doc.pdf);
    ASSERT_TRUE(read.puzzle);
    const PdfPuzzle& got = *read.puzzle;
    const PuzFile& puz = doc.puz;
    ASSERT_EQ(got.width, puz.width());
    ASSERT_EQ(got.height, puz.height());
    const Numbering numbering = puz.number();
    for (int r = 0; r < puz.height(); ++r) {
      for (int col = 0; col < puz.width(); ++col) {
        const int i = r * puz.width() + col;
        EXPECT_EQ(got.black.at(i), puz.isBlack(r, col)) << "cell " << i;
        EXPECT_EQ(got.numbers.at(i), numbering.numbers.at(i)) << "cell " << i;
      }
    }
    auto expect = [](const ClueMap& want, const std::vector<std::pair<int, std::string>>& have) {
      std::vector<std::pair<int, std::string>> wanted;
      for (const auto& [number, text] : want) wanted.emplace_back(number, std::string(text));
      EXPECT_EQ(have, wanted);
    };
    expect(numbering.across, got.across);
    expect(numbering.down, got.down);
    EXPECT_TRUE(got.missing.empty());
    EXPECT_EQ(got.title, puz.title());
    EXPECT_EQ(got.author, puz.author());
  }
}

// The lengths of the words of a grid of rows, in the order of a .puz file's clues (by number,
// the across word before the down word of the same number).
std::vector<int> wordLengths(const std::vector<std::string>& rows) {
  const int h = static_cast<int>(rows.size());
  const int w = static_cast<int>(rows[0].size());
  const auto open = [&](int r, int c) {
    return r >= 0 && c >= 0 && r < h && c < w && rows[r][c] != '.';
  };
  std::vector<int> out;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      if (!open(r, c)) continue;
      if (!open(r, c - 1) && open(r, c + 1)) {
        int n = 0;
        while (open(r, c + n)) ++n;
        out.push_back(n);
      }
      if (!open(r - 1, c) && open(r + 1, c)) {
        int n = 0;
        while (open(r + n, c)) ++n;
        out.push_back(n);
      }
    }
  }
  return out;
}

// An enumeration for a word of `length` letters, some of them split in two or three words
// so that the print draws word breaks.
std::string enumeration(int length, std::size_t i) {
  if (length >= 4 && i % 3 == 1) return "(2," + std::to_string(length - 2) + ")";
  if (length >= 5 && i % 3 == 2) return "(1-2-" + std::to_string(length - 3) + ")";
  return "(" + std::to_string(length) + ")";
}

enum class Clues { brief, long_, mixed };

std::vector<std::string> cluesFor(const std::vector<std::string>& rows, Clues style) {
  static const char* const kBrief[] = {"Baker's need", "Tree",         "Ocean liner",
                                       "It's a go",    "Spring month", "Low-key"};
  static const char* const kLong[] = {
      "Something that a careful baker needs before the morning rush, according to a well-known "
      "cookbook",
      "Place where ships of every kind wait out the storm, in old seafaring tales and songs",
      "What a tired traveller hopes to find after a day on the road, either/or a warm bed",
      "Part of the garden that the neighbours admire on a Sunday stroll through town"};
  const std::vector<int> lengths = wordLengths(rows);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const bool longClue = style == Clues::long_ || (style == Clues::mixed && i % 4 == 3);
    const std::string text = longClue ? kLong[i % 4] : kBrief[i % 6];
    out.push_back(text + " " + enumeration(lengths[i], i));
  }
  return out;
}

// Every clue of `want` read back with its number and text, and nothing else; a difference
// is named by its clue.
void expectClues(const std::string& direction, const std::vector<std::pair<int, std::string>>& got,
                 const ClueMap& want) {
  std::vector<std::pair<int, std::string>> wanted;
  for (const auto& [number, text] : want) wanted.emplace_back(number, std::string(text));
  EXPECT_EQ(got.size(), wanted.size()) << direction;
  for (std::size_t i = 0; i < got.size() && i < wanted.size(); ++i) {
    EXPECT_EQ(got[i], wanted[i]) << wanted[i].first << " " << direction;
  }
}

Task<void> renderInto(PuzFile puz, PageFormat format, std::vector<std::uint8_t>* out) {
  *out = co_await PuzRenderer::render(std::move(puz), std::string("Sunday, March 3, 2024"), format,
                                      true);
}

// Printed as the print preview prints: the dated header at the right of the title and the
// word breaks of the enumerations drawn in the grid. Small grids leave wide clue columns
// for short clues, middle ones narrow columns under the grid, large ones with long clues
// run onto pages of their own.
class PrintedSizes : public ::testing::TestWithParam<int> {};

TEST_P(PrintedSizes, ReadBackAsThePuzzleOnEveryPaper) {
  const int size = GetParam();
  const std::pair<const char*, PageFormat> papers[] = {{"Letter", PageFormat::letter()},
                                                       {"A4", PageFormat::a4()}};
  const std::pair<const char*, Clues> styles[] = {
      {"short clues", Clues::brief}, {"long clues", Clues::long_}, {"mixed clues", Clues::mixed}};
  for (const auto& [paperName, paper] : papers) {
    for (const auto& [styleName, style] : styles) {
      SCOPED_TRACE(std::to_string(size) + "x" + std::to_string(size) + " " + paperName + ", " +
                   styleName);
      testing::PrintPuzzle p;
      p.rows = testing::blockedGrid(size);
      p.title = "Grid of " + std::to_string(size);
      p.author = "Di Hart";
      const PuzFile puz = testing::printPuzzle(p, cluesFor(p.rows, style));
      std::vector<std::uint8_t> pdf;
      // The renderer does its work before it first waits, so the result is here at once.
      renderInto(puz, paper, &pdf).detach();
      ASSERT_FALSE(pdf.empty());
      PdfRead read;
      try {
        read = pdf_puzzle::readPdf(pdf);
      } catch (const PdfProblem& problem) {
        ADD_FAILURE() << problem.what();
        continue;
      }
      if (!read.puzzle || read.puzzle->width != size || read.puzzle->height != size) {
        ADD_FAILURE() << "no puzzle of the size read";
        continue;
      }
      const PdfPuzzle& got = *read.puzzle;
      std::string shape;
      for (const std::string& row : p.rows) {
        for (char ch : row) shape += ch == '.' ? '#' : '.';
      }
      EXPECT_EQ(got.shape(), shape);
      const Numbering numbering = puz.number();
      EXPECT_EQ(got.numbers, numbering.numbers);
      expectClues("Across", got.across, numbering.across);
      expectClues("Down", got.down, numbering.down);
      EXPECT_TRUE(got.missing.empty());
      EXPECT_EQ(got.title, p.title);
      EXPECT_EQ(got.author, p.author);
      EXPECT_EQ(read.dateText, "Sunday, March 3, 2024");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PdfPrintRoundTrip, PrintedSizes,
                         ::testing::Values(3, 4, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "x" + std::to_string(info.param);
                         });

TEST(PdfPrintRoundTrip, WordsSitWherePopplerPutsThem) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Printed doc = printed(c.size, c.format);
    EXPECT_GT(testing_support::expectWordsAgree(doc.pdf), 100u);
  }
}

TEST(PdfPrintRoundTrip, QpdfRewritesReadTheSame) {
  if (!testing_support::onPath("qpdf")) {
    GTEST_SKIP() << "qpdf is not installed (tools/install-deps installs it)";
  }
  for (const Case& c : cases) {
    const Printed doc = printed(c.size, c.format);
    const PdfRead original = pdf_puzzle::readPdf(doc.pdf);
    ASSERT_TRUE(original.puzzle) << c.name;
    for (const char* options : {"--object-streams=generate", "--qdf --object-streams=disable"}) {
      SCOPED_TRACE(std::string(c.name) + ", qpdf " + options);
      const auto variant = testing_support::qpdfRewrite(doc.pdf, options);
      ASSERT_TRUE(variant);
      ASSERT_NE(*variant, doc.pdf);
      EXPECT_EQ(pdf_puzzle::readPdf(*variant), original);
      EXPECT_GT(testing_support::expectWordsAgree(*variant), 100u);
    }
  }
}

}  // namespace
}  // namespace quillet
