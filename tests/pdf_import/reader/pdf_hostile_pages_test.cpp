// Hostile pages read end to end under the read's budget: each ends with one of the reader's
// problems (or a page without a puzzle), never with a crash or an unbounded run.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "pdf_import/reader/pdf_puzzle.hpp"
#include "pdf_import/reader/pdf_read_budgeted.hpp"
#include "support/hostile_pdfs.hpp"
#include "support/pdf_builder.hpp"

namespace quillet {
namespace {

using testing_support::hostilePdf;
using testing_support::pdfProblemOf;

TEST(PdfHostilePages, EndWithTheReadersProblems) {
  struct Case {
    std::string name;
    std::optional<std::chrono::milliseconds> limit;  // none: no time limit
    std::string problem;
  } cases[] = {
      {"400 x 400 lattice", std::chrono::seconds(1), "timeout:"},
      // Tables whose entries each name every code: the codes they set are counted.
      {"huge bfrange table", std::nullopt, "tooLarge:fonts"},
      {"huge W array", std::nullopt, "tooLarge:fonts"},
      {"huge format 12 table", std::nullopt, "tooLarge:fonts"},
      // Every object opens a string that runs to the end of the file.
      {"overlapping objects", std::nullopt, "tooLarge:objects"},
      {"colour space cycle", std::nullopt, "damaged:colour space"},
      {"self-invoking form", std::nullopt, "tooLarge:content"},
      {"non-finite matrices", std::nullopt, "unknownLayout:"},
      // Three fonts whose maps give 65,536 codes a text of 512 bytes each.
      {"megabyte ToUnicode texts", std::nullopt, "tooLarge:fonts"},
      // 250,000 glyphs, of which the first 200,000 are kept: the read ends as a page
      // without a puzzle.
      {"200,000-glyph page", std::nullopt, "unknownLayout:no grid"},
      // Forms count toward the file's 64 MiB of decoded data, and the form that passes it
      // is skipped: the page is read without it, and holds no text to read a puzzle from.
      {"flate bombs past 64 MiB in all", std::nullopt, "unknownLayout:"},
      // The page's own contents passing it fail the read.
      {"flate bombs past 64 MiB in the page's contents", std::nullopt, "tooLarge:streams"},
      // One stream decoded once: each further mention of it still adds its data again.
      {"one 15 MiB stream 100 times in the page's contents", std::nullopt, "tooLarge:streams"},
      // Lengths followed only so deep: the rest are found by their "endstream".
      {"chain of 20,000 stream lengths", std::nullopt, "unknownLayout:"},
  };
  // Cases that must end with a problem of their own run without a time limit, so that
  // only their caps can end them; the others must hit the time limit they are given.
  for (Case& c : cases) {
    const std::vector<std::uint8_t> pdf = hostilePdf(c.name);
    ASSERT_FALSE(pdf.empty()) << c.name;
    EXPECT_EQ(pdfProblemOf([&] {
                if (c.limit) {
                  pdf_read_budgeted::readPdfBudgeted(pdf, *c.limit);
                } else {
                  pdf_puzzle::readPdf(pdf);
                }
              }),
              c.problem)
        << c.name;
  }
}

TEST(PdfHostilePages, AFontThatIsANumberIsDamaged) {
  const std::vector<std::uint8_t> pdf = testing_support::PdfBuilder().object(10, "12").page(
      "<< /Font << /F1 10 0 R >> >>", "BT /F1 10 Tf ET");
  EXPECT_EQ(pdfProblemOf([&] { pdf_puzzle::readPdf(pdf); }), "damaged:font");
}

}  // namespace
}  // namespace quillet
