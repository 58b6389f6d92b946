#include "pdf_import/fonts/truetype_cmap.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/pdf_builder.hpp"
#include "support/truetype_builder.hpp"

namespace quillet {
namespace {

using namespace testing_support;
using truetype_cmap::CodeGlyphs;
using truetype_cmap::Encoding;

Bytes withCmap(const std::vector<Subtable>& subtables) {
  return trueTypeProgram({{"head", Bytes(54, 0)}, {"cmap", cmapTable(subtables)}});
}

TEST(TrueTypeCmap, ListsTheTablesThatLieInsideTheProgram) {
  EXPECT_TRUE(truetype_cmap::tables(Bytes(11, 0)).empty());
  Bytes program = trueTypeProgram({{"head", Bytes(8, 1)}, {"cmap", Bytes(4, 2)}});
  const auto both = truetype_cmap::tables(program);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both.at("head"), (truetype_cmap::TableSpan{44, 8}));
  EXPECT_EQ(both.at("cmap"), (truetype_cmap::TableSpan{52, 4}));
  // A directory that claims more tables than the bytes hold lists the records that fit.
  Bytes claims = program;
  claims[5] = 9;
  EXPECT_EQ(truetype_cmap::tables(claims).size(), 2u);
  // A table running past the end is left out.
  Bytes cut(program.begin(), program.end() - 1);
  EXPECT_EQ(truetype_cmap::tables(cut).count("cmap"), 0u);
  EXPECT_EQ(truetype_cmap::tables(cut).count("head"), 1u);
}

TEST(TrueTypeCmap, ReadsEachSubtableFormat) {
  struct Case {
    std::string name;
    Bytes subtable;
    CodeGlyphs glyphs;
  } cases[] = {
      {"format 0", format0({0, 5, 0, 7}), {{0, 0}, {1, 5}, {2, 0}, {3, 7}}},
      {"format 4 delta", format4({{65, 66, -29, {}}}), {{65, 36}, {66, 37}}},
      {"format 4 glyph array", format4({{65, 67, 0, {10, 0, 12}}}), {{65, 10}, {67, 12}}},
      {"format 4 array with delta", format4({{65, 66, 5, {10, 0}}}), {{65, 15}}},
      {"format 6 keeps glyph 0", format6(32, {0, 3, 4}), {{32, 0}, {33, 3}, {34, 4}}},
      {"format 12",
       format12({{0x1F600, 0x1F601, 40}, {65, 65, 9}}),
       {{65, 9}, {0x1F600, 40}, {0x1F601, 41}}},
      {"other format", Bytes{0, 2, 0, 0, 0, 0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    const auto subtables = truetype_cmap::cmaps(withCmap({{3, 1, c.subtable}}));
    ASSERT_EQ(subtables.count(Encoding{3, 1}), 1u) << c.name;
    EXPECT_EQ(subtables.at(Encoding{3, 1}), c.glyphs) << c.name;
  }
}

TEST(TrueTypeCmap, CountsTheCodesItsSubtablesMapUpToTheCap) {
  // Groups that each name 65,536 codes: 34 of them reach the cap of twice the code points
  // of Unicode, one more passes it, whichever subtables they are in.
  const auto groups = [](std::size_t count) {
    return format12(std::vector<Group>(count, Group{0, 0xFFFF, 0}));
  };
  EXPECT_EQ(truetype_cmap::cmaps(withCmap({{3, 10, groups(34)}})).at(Encoding{3, 10}).size(),
            65536u);
  EXPECT_EQ(pdfProblemOf([&] {
              truetype_cmap::cmaps(withCmap({{3, 10, groups(35)}}));
            }),
            "tooLarge:fonts");
  EXPECT_EQ(pdfProblemOf([&] {
              truetype_cmap::glyphText(withCmap({{3, 10, groups(18)}, {0, 3, groups(17)}}));
            }),
            "tooLarge:fonts");
}

TEST(TrueTypeCmap, LeavesOutSubtablesThatPassTheTablesEnd) {
  // Offset + 6 past the end.
  Bytes table = cmapTable({{3, 1, format6(32, {1})}});
  table[11] = 200;
  EXPECT_TRUE(truetype_cmap::cmaps(trueTypeProgram({{"cmap", table}})).empty());
  // Segment arrays past the end.
  Bytes segments = format4({{65, 66, 0, {}}});
  segments.resize(segments.size() - 6);
  EXPECT_TRUE(truetype_cmap::cmaps(withCmap({{3, 1, segments}})).empty());
  // A glyph array read past the end ends that segment early.
  Bytes glyphs = format4({{65, 70, 0, {1, 2, 3, 4, 5, 6}}});
  glyphs.resize(glyphs.size() - 6);
  EXPECT_EQ(truetype_cmap::cmaps(withCmap({{3, 1, glyphs}})).at(Encoding{3, 1}),
            (CodeGlyphs{{65, 1}, {66, 2}, {67, 3}}));
  // Format 12 reads only whole groups, at most as many as the count claims.
  EXPECT_EQ(truetype_cmap::cmaps(withCmap({{3, 10, format12({{65, 66, 3}}, 500)}}))
                .at(Encoding{3, 10})
                .size(),
            2u);
  // Format 12 groups are read up to 65,536 codes each, with 16-bit glyph numbers.
  const auto huge = truetype_cmap::cmaps(
      withCmap({{3, 10, format12({{0, 0xFFFFFFFF, 0}, {70000, 70010, 65530}})}}));
  EXPECT_EQ(huge.at(Encoding{3, 10}).size(), 65536u + 6u);
  // Short programs and tables give nothing.
  EXPECT_TRUE(truetype_cmap::cmaps(Bytes(11, 0)).empty());
  EXPECT_TRUE(truetype_cmap::cmaps(trueTypeProgram({{"cmap", Bytes{0, 0, 0}}})).empty());
}

// A format 0 Mac Roman subtable: A to glyph 4, the euro sign, no-break space and the Apple
// logo to 5, 6 and 7, every other code to glyph 0.
Bytes macRoman() {
  std::vector<std::uint8_t> glyphs(256, 0);
  glyphs[65] = 4, glyphs[0xDB] = 5, glyphs[0xCA] = 6, glyphs[0xF0] = 7;
  return format0(glyphs);
}

TEST(TrueTypeCmap, GivesGlyphTextsFromTheUnicodeSubtableFirst) {
  struct Case {
    std::string name;
    std::vector<Subtable> subtables;
    std::map<std::uint32_t, std::string> texts;
  } cases[] = {
      {"(3,1) wins over (1,0)",
       {{1, 0, format6(65, {20})}, {3, 1, format4({{65, 66, -29, {}}})}},
       {{36, "A"}, {37, "B"}}},
      {"first code wins", {{3, 1, format6(65, {9, 9})}}, {{9, "A"}}},
      {"(3,10) first", {{3, 1, format6(65, {1})}, {3, 10, format6(66, {1})}}, {{1, "B"}}},
      {"(1,0) is Mac Roman",
       {{1, 0, macRoman()}},
       {{0, std::string(1, '\0')}, {4, "A"}, {5, "€"}, {6, "\u00A0"}, {7, "\uF8FF"}}},
      {"no usable subtable", {{3, 0, format6(65, {1})}}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(truetype_cmap::glyphText(withCmap(c.subtables)), c.texts) << c.name;
  }
  // A Mac Roman subtable that maps a code above 255 fails the read.
  EXPECT_EQ(pdfProblemOf([] {
              truetype_cmap::glyphText(withCmap({{1, 0, format6(300, {1})}}));
            }),
            "damaged:cmap");
}

TEST(TrueTypeCmap, GivesSymbolicCodeTextsThroughTheSymbolSubtable) {
  // (3,0) maps 0xF041 to glyph 4, which the (1,0) subtable reaches from code 65.
  std::vector<std::uint8_t> mac(256, 0);
  mac[65] = 4;
  const Bytes program =
      withCmap({{1, 0, format0(mac)}, {3, 0, format4({{0xF041, 0xF041, 4035, {}}})}});
  EXPECT_EQ(truetype_cmap::codeText(program), (std::map<std::uint32_t, std::string>{{0x41, "A"}}));
  // A glyph whose own text is private use gives nothing.
  const Bytes privateUse = withCmap({{3, 0, format4({{0xF041, 0xF041, 4035, {}}})},
                                     {3, 1, format4({{0xF041, 0xF041, 4035, {}}})}});
  EXPECT_TRUE(truetype_cmap::codeText(privateUse).empty());
  EXPECT_TRUE(truetype_cmap::codeText(withCmap({{3, 1, format6(65, {1})}})).empty());
}

}  // namespace
}  // namespace quillet
