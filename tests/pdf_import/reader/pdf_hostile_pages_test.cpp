// Hostile pages read end to end under the read's budget: each ends with one of the reader's
// problems (or a page without a puzzle), never with a crash or an unbounded run.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pdf_import/reader/pdf_puzzle.hpp"
#include "pdf_import/reader/pdf_read_budgeted.hpp"
#include "support/pdf_builder.hpp"
#include "support/truetype_builder.hpp"

namespace quillet {
namespace {

using namespace testing_support;

std::string repeated(const std::string& text, int times) {
  std::string out;
  out.reserve(text.size() * times);
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A one-page file: `add` puts the objects from 5 up, the page gets `resources` and `content`.
std::vector<std::uint8_t> hostile(const std::string& resources, const std::string& content,
                                  const std::function<void(PdfBuilder&)>& add) {
  PdfBuilder pdf;
  add(pdf);
  return pdf.page(resources, content);
}

void compressed(PdfBuilder& pdf, int num, const std::string& entries, const std::string& data) {
  pdf.stream(num, "/Filter /FlateDecode " + entries, deflated(bytesOf(data)));
}

TEST(PdfHostilePages, EndWithTheReadersProblems) {
  const std::string fonts = "<< /Font << /F1 10 0 R /F2 20 0 R /F3 30 0 R >> >>";
  struct Case {
    std::string name;
    std::vector<std::uint8_t> pdf;
    std::optional<std::chrono::milliseconds> limit;  // none: no time limit
    std::string problem;
  } cases[] = {
      {"huge bfrange table",
       hostile(fonts, "BT /F1 10 Tf (A) Tj ET",
               [](PdfBuilder& pdf) {
                 compressed(
                     pdf, 13, "",
                     "beginbfrange " + repeated("<0000> <FFFF> <0041>\n", 600000) + "endbfrange");
                 pdf.object(10, "<< /Subtype /Type1 /ToUnicode 13 0 R >>");
               }),
       std::chrono::seconds(1), "timeout:"},
      {"huge W array",
       hostile(fonts, "BT /F1 10 Tf (A) Tj ET",
               [](PdfBuilder& pdf) {
                 pdf.object(10, "<< /Subtype /Type0 /DescendantFonts [11 0 R] >>");
                 pdf.object(11, "<< /Subtype /CIDFontType2 /W [" + repeated("0 65535 500 ", 70000) +
                                    "] >>");
               }),
       std::chrono::seconds(1), "timeout:"},
      {"huge format 12 table",
       hostile(fonts, "BT /F1 10 Tf (A) Tj ET",
               [](PdfBuilder& pdf) {
                 const std::vector<Group> groups(100000, Group{0, 0xFFFFFFFF, 0});
                 pdf.type0Font(10, "",
                               trueTypeProgram({{"cmap", cmapTable({{3, 10, format12(groups)}})}}));
               }),
       std::chrono::seconds(1), "timeout:"},
      {"colour space cycle",
       hostile("<< /ColorSpace << /A /B /B 6 0 R >> >>", "/A cs 0 0 1 1 re f",
               [](PdfBuilder& pdf) { pdf.object(6, "/A"); }),
       std::nullopt, "damaged:colour space"},
      {"self-invoking form with several Do's",
       hostile("<< /XObject << /X 6 0 R >> >>", "/X Do",
               [](PdfBuilder& pdf) {
                 pdf.stream(6, "/Subtype /Form", repeated("0 0 1 1 re f /X Do ", 6));
               }),
       std::nullopt, "tooLarge:content"},
      {"non-finite matrices",
       hostile(fonts, "1e300 0 0 1e300 0 0 cm 1e300 0 0 1e300 0 0 cm BT /F1 10 Tf (AB) Tj ET",
               [](PdfBuilder& pdf) { pdf.object(10, "<< /Subtype /Type1 >>"); }),
       std::nullopt, "unknownLayout:"},
      {"a font that is a number",
       hostile(fonts, "BT /F1 10 Tf ET", [](PdfBuilder& pdf) { pdf.object(10, "12"); }),
       std::nullopt, "damaged:font"},
  };
  // Cases that must end with a problem of their own run without a time limit, so that
  // only their caps can end them; the others must hit the time limit they are given.
  for (Case& c : cases) {
    EXPECT_EQ(pdfProblemOf([&] {
                if (c.limit) {
                  pdf_read_budgeted::readPdfBudgeted(c.pdf, *c.limit);
                } else {
                  pdf_puzzle::readPdf(c.pdf);
                }
              }),
              c.problem)
        << c.name;
  }
}

TEST(PdfHostilePages, MegabyteToUnicodeTextsReachTheFontTextCap) {
  const std::string fonts = "<< /Font << /F1 10 0 R /F2 20 0 R /F3 30 0 R >> >>";
  // Three fonts whose maps give 65,536 codes a text of 512 bytes each.
  const auto longTexts = [](PdfBuilder& pdf) {
    for (int num : {10, 20, 30}) {
      compressed(pdf, num + 3, "",
                 "1 beginbfrange <0000> <FFFF> <" + repeated("4E00", 100000) + "> endbfrange");
      pdf.object(num + 1, "<< /Subtype /CIDFontType2 >>");
      pdf.object(num, "<< /Subtype /Type0 /DescendantFonts [" + std::to_string(num + 1) +
                          " 0 R] /ToUnicode " + std::to_string(num + 3) + " 0 R >>");
    }
  };
  const std::vector<std::uint8_t> pdf =
      hostile(fonts, "BT /F1 10 Tf /F2 10 Tf /F3 10 Tf ET", longTexts);
  EXPECT_EQ(pdfProblemOf([&] { pdf_puzzle::readPdf(pdf); }), "tooLarge:fonts");
}

TEST(PdfHostilePages, A200000GlyphPageKeepsItsCap) {
  // 250,000 glyphs, of which the first 200,000 are kept: the read ends as a page without a
  // puzzle.
  const std::vector<std::uint8_t> pdf = hostile(
      "<< /Font << /F1 10 0 R >> >>",
      "BT /F1 0.01 Tf " + repeated("(" + std::string(1000, 'A') + ") Tj 0 -0.01 Td ", 250) + "ET",
      [](PdfBuilder& pdf) { pdf.object(10, "<< /Subtype /Type1 >>"); });
  EXPECT_EQ(pdfProblemOf([&] { pdf_puzzle::readPdf(pdf); }), "unknownLayout:no grid");
}

}  // namespace
}  // namespace quillet
