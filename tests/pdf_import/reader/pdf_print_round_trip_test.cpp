// Our own print PDFs read back by the PDF reader: the grid, its numbering, the clues and the
// header come back as printed, and the glyphs sit where poppler, an independent reader,
// places the same words.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "l10n/l10n.hpp"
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
