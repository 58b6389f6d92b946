#include "pdf_import/fonts/pdf_cmap.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/pdf_builder.hpp"

namespace quillet {
namespace {

using testing_support::bytesOf;
using testing_support::pdfProblemOf;

PdfCMap parsed(const std::string& text) {
  return pdf_cmap::parse(bytesOf(text));
}

std::map<std::uint32_t, std::string> sorted(const PdfCMap& map) {
  return {map.codes.begin(), map.codes.end()};
}

TEST(PdfCMap, CodeSpaceWidthDecidesOneByte) {
  struct Case {
    std::string text;
    bool oneByte;
  } cases[] = {
      {"1 begincodespacerange <00> <FF> endcodespacerange", true},
      {"1 begincodespacerange <0000> <FFFF> endcodespacerange", false},
      {"2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange", false},
      {"begincodespacerange /x 3 endcodespacerange", false},
      // Once one-byte, a later two-byte range does not undo it.
      {"begincodespacerange <00> <FF> endcodespacerange "
       "begincodespacerange <0000> <FFFF> endcodespacerange",
       true},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.text).oneByte, c.oneByte) << c.text;
}

TEST(PdfCMap, ReadsCharactersAndRanges) {
  using Codes = std::map<std::uint32_t, std::string>;
  struct Case {
    std::string text;
    Codes codes;
  } cases[] = {
      {"2 beginbfchar <01> <0041> <0002> <00E9> endbfchar", {{1, "A"}, {2, "é"}}},
      // One-byte destinations are Latin-1; an odd last byte is dropped.
      {"beginbfchar <03> <E9> <04> <004142> endbfchar", {{3, "é"}, {4, "A"}}},
      // A surrogate pair is one character; an unpaired one reads as U+FFFD.
      {"beginbfchar <05> <D83DDE00> <06> <D83D> endbfchar", {{5, "\U0001F600"}, {6, "\uFFFD"}}},
      {"beginbfchar <07> <00660069> endbfchar", {{7, "fi"}}},
      // Pairs with a non-string are skipped; a last unpaired operand is ignored.
      {"beginbfchar <08> /x <09> <0042> <0A> endbfchar", {{9, "B"}}},
      {"beginbfrange <0041> <0043> <0061> endbfrange", {{0x41, "a"}, {0x42, "b"}, {0x43, "c"}}},
      // The carry runs into the high byte.
      {"beginbfrange <00FF> <0101> <00FF> endbfrange",
       {{0xFF, "ÿ"}, {0x100, "\u0100"}, {0x101, "\u0101"}}},
      {"beginbfrange <0001> <0003> [<0041> <0042>] endbfrange", {{1, "A"}, {2, "B"}}},
      {"beginbfrange <0001> <0003> [<0041> 7 <0043>] endbfrange", {{1, "A"}, {3, "C"}}},
      // Reversed, too wide or of the wrong types: skipped.
      {"beginbfrange <0005> <0001> <0041> endbfrange", {}},
      {"beginbfrange <000000> <011170> <0041> endbfrange", {}},
      {"beginbfrange <01> (x) /A endbfrange", {}},
      {"beginbfrange <0001> <0002> <> endbfrange", {}},
      // Later entries replace earlier ones.
      {"beginbfchar <01> <0041> endbfchar beginbfchar <01> <0042> endbfchar", {{1, "B"}}},
      // Operands before an unrelated operator do not leak into the next block.
      {"/CIDSystemInfo << /Registry (Adobe) >> def <01> beginbfchar <02> <0043> endbfchar",
       {{2, "C"}}},
      // CID ranges are not text.
      {"begincidrange <00> <FF> 1 endcidrange begincidchar <01> 5 endcidchar", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(sorted(parsed(c.text)), c.codes) << c.text;
}

TEST(PdfCMap, KeepsOnlyCodesThatAStringCanShow) {
  // A range from 0xFFF0 to 0x1000F stores the codes up to 0xFFFF and drops the rest.
  const PdfCMap wide = parsed("beginbfrange <00FFF0> <01000F> <0041> endbfrange");
  EXPECT_EQ(wide.codes.size(), 16u);
  EXPECT_EQ(wide.codes.at(0xFFFF), "P");
  EXPECT_FALSE(wide.codes.contains(0x10000));
  // Four-byte and longer sources name codes no shown string reaches.
  EXPECT_TRUE(parsed("beginbfchar <00010000> <0041> <0102030405060708090A> <0041> endbfchar")
                  .codes.empty());
}

TEST(PdfCMap, CutsLongDestinationsAndStopsAtTheTokenLimit) {
  // A megabyte destination is cut to the format's 512 bytes (256 UTF-16 units).
  std::string big = "beginbfrange <0000> <00FF> <";
  for (int i = 0; i < 500000; ++i) big += "0041";
  big += "> endbfrange";
  const PdfCMap cut = parsed(big);
  ASSERT_EQ(cut.codes.size(), 256u);
  EXPECT_EQ(cut.codes.at(0).size(), 256u);
  EXPECT_EQ(cut.codes.at(0), std::string(256, 'A'));
  EXPECT_EQ(cut.codes.at(255), std::string(255, 'A') + "\u0140");

  // Past 2,000,000 tokens the rest is not read, and no problem is raised.
  std::string many = "beginbfchar ";
  for (int i = 0; i < 2000000; ++i) many += "1 ";
  many += "<01> <0041> endbfchar beginbfchar <02> <0042> endbfchar";
  const PdfCMap stopped = parsed(many);
  EXPECT_TRUE(stopped.codes.empty());
}

TEST(PdfCMap, CountsTheCodesItSetsUpToItsCap) {
  // Each range names all 65,536 codes: four of them reach the cap, a fifth passes it.
  const auto ranges = [](int count) {
    std::string text = "beginbfrange ";
    for (int i = 0; i < count; ++i) text += "<0000> <FFFF> <0041>\n";
    return text + "endbfrange";
  };
  EXPECT_EQ(parsed(ranges(4)).codes.size(), 65536u);
  EXPECT_EQ(pdfProblemOf([&] { parsed(ranges(5)); }), "tooLarge:fonts");
  // Codes no string can show are never counted.
  std::string wide = "beginbfrange ";
  for (int i = 0; i < 5; ++i) wide += "<010000> <01FFFF> <0041> ";
  EXPECT_TRUE(parsed(wide + "endbfrange").codes.empty());
}

TEST(PdfCMap, DamagedSyntaxRaisesTheLexersProblem) {
  EXPECT_EQ(pdfProblemOf([] { parsed("beginbfchar <01> [<0041> endbfchar"); }), "damaged:array");
  EXPECT_EQ(pdfProblemOf([] { parsed("<< /A 1 beginbfchar"); }), "damaged:dictionary");
  EXPECT_EQ(pdfProblemOf([] { parsed(std::string(70, '[')); }), "damaged:nesting");
}

}  // namespace
}  // namespace quillet
