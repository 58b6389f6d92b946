/*
 * Builds small PDFs in memory and checks what PdfFont reads from their font objects: the text and
 * width of a code, the name and style, and the problem raised for bad input. Apart from the glyph
 * name test, the tests put a font in object 10, parse the file and ask PdfFont::of for that
 * object. Helper objects such as a descriptor, an encoding or a map sit beside it and matter only
 * when the font refers to them. Fonts are read on that request, not by the parse, so a file with a
 * bad font still parses.
 */
#include "pdf_import/fonts/pdf_fonts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf_import/reader/pdf_file.hpp"
#include "support/pdf_builder.hpp"
#include "support/truetype_builder.hpp"

namespace quillet {
namespace {

using namespace testing_support;

// The font of object 10 of a file built by `add`.
PdfFont fontOf(const std::function<void(PdfBuilder&)>& add) {
  PdfBuilder pdf;
  add(pdf);
  const auto file = PdfFile::parse(pdf.page("<< >>", ""));
  // Returns a copy, because the file goes out of scope here while the tests go on asking the font
  // for texts and widths.
  return *PdfFont::of(*file, PdfRef{10, 0});
}

// Object 11 supplies the fallback width of 250, but only to entries that name it as their
// /FontDescriptor.
PdfFont simple(const std::string& entries) {
  return fontOf([&](PdfBuilder& pdf) {
    pdf.object(10, "<< /Type /Font /Subtype /Type1 " + entries + " >>");
    pdf.object(11, "<< /Type /FontDescriptor /Flags 4 /MissingWidth 250 >>");
    pdf.object(12, "<< /Type /Encoding /Differences [65 /B /C 200 /uni0041 /.notdef] >>");
  });
}

// Names split at underscores, and one unreadable part voids the whole: uni0041_foo gives nothing,
// not "A". A suffix after a dot is dropped before the lookup. Hex digits must be capitals, uni
// takes UTF-16 units, so D83D DE00 joins into one character, and u110000 lies just past the last
// code point, 10FFFF.
TEST(PdfFonts, GlyphNamesGiveTheirText) {
  struct Case {
    std::string name;
    std::optional<std::string> text;
  } cases[] = {
      {"A", "A"},
      {"quoteright", "\u2019"},
      {"space", " "},
      {"nbspace", " "},
      {"hyphen", "-"},
      {"Euro", "€"},
      {"fi", "fi"},
      {"uni0041", "A"},
      {"uni00410042", "AB"},
      {"u1F600", "\U0001F600"},
      {"f_f_i", "ffi"},
      {"A.swash", "A"},
      {"uni0041_foo", std::nullopt},
      {"uni004a", std::nullopt},
      {"u110000", std::nullopt},
      {".notdef", std::nullopt},
      {"", std::nullopt},
      {"Zdotaccent", "\u017B"},
      {"uniD83DDE00", "\U0001F600"},
      {"foo.sc", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pdf_fonts::glyphNameText(c.name), c.text) << c.name;
}

// Code 67 has no entry in /Differences and keeps the C of the base encoding. An unreadable name at
// 65 still leaves "A", while /.notdef at 201 leaves no text. The entry at 300, beyond one-byte
// codes, must not keep 66 from becoming Z.
TEST(PdfFonts, SimpleFontsTakeTextFromEncodingDifferencesAndToUnicode) {
  struct Case {
    std::string entries;
    std::vector<std::pair<std::uint32_t, std::string>> texts;
  } cases[] = {
      // No encoding, widths or map: WinAnsi text, ASCII only for 32 to 126 beyond that.
      {"/BaseFont /Helvetica", {{65, "A"}, {0x93, "\u201C"}, {127, ""}, {0x80, "€"}, {10, ""}}},
      // Symbolic without an encoding: nothing from 127 up.
      {"/BaseFont /Sym /FontDescriptor 11 0 R", {{65, "A"}, {0x93, ""}, {0xE9, ""}}},
      {"/BaseFont /Sym /FontDescriptor 11 0 R /Encoding /WinAnsiEncoding", {{0xE9, "é"}}},
      {"/Encoding /MacRomanEncoding", {{0x8E, "é"}, {0xDB, "€"}, {65, "A"}}},
      {"/Encoding /StandardEncoding", {{39, "\u2019"}, {96, "\u2018"}, {0xE9, "é"}}},
      {"/Encoding 12 0 R", {{65, "B"}, {66, "C"}, {67, "C"}, {200, "A"}, {201, ""}}},
      {"/Encoding << /Differences [65 /foo.sc] >>", {{65, "A"}, {66, "B"}}},
      {"/Encoding << /BaseEncoding /MacRomanEncoding /Differences [300 /A 66 /Z] >>",
       {{0x8E, "é"}, {66, "Z"}}},
      // ToUnicode always wins.
      {"/Encoding 12 0 R /ToUnicode 13 0 R", {{65, "x"}, {66, "C"}}},
  };
  for (const Case& c : cases) {
    const PdfFont font = fontOf([&](PdfBuilder& pdf) {
      pdf.object(10, "<< /Type /Font /Subtype /Type1 " + c.entries + " >>");
      pdf.object(11, "<< /Type /FontDescriptor /Flags 4 >>");
      // A number sets the code and each name after it takes the next one: 65 is B, 66 is C, 200 is
      // A and 201 is .notdef.
      pdf.object(12, "<< /Type /Encoding /Differences [65 /B /C 200 /uni0041 /.notdef] >>");
      // Gives 65 the text x against the B of object 12. Code 66 is not in this map, so its C must
      // still come from the encoding.
      pdf.stream(13, "", toUnicodeMap({{65, "0078"}}, 1));
    });
    EXPECT_FALSE(font.twoByte);
    for (const auto& [code, text] : c.texts) {
      EXPECT_EQ(font.text(code), text) << c.entries << " code " << code;
    }
  }
}

// An entry in /Widths that is no number keeps its place: with /FirstChar 65, (x) stands for 66,
// which takes the missing width 250, and 700 still belongs to 67. Eight widths from 250 run on to
// 257, past the one-byte codes, and are kept.
TEST(PdfFonts, SimpleFontWidths) {
  struct Case {
    std::string entries;
    std::vector<std::pair<std::uint32_t, double>> widths;
  } cases[] = {
      {"/BaseFont /Helvetica", {{65, 667}, {32, 278}, {200, 556}, {10, 556}}},
      {"/BaseFont /Courier-Bold", {{65, 600}, {200, 600}}},
      {"/FirstChar 65 /Widths [500 (x) 700] /FontDescriptor 11 0 R",
       {{65, 500}, {66, 250}, {67, 700}, {68, 250}, {32, 250}}},
      {"/FirstChar 250 /Widths [1 2 3 4 5 6 7 8]", {{250, 1}, {255, 6}, {256, 7}, {257, 8}}},
  };
  for (const Case& c : cases) {
    const PdfFont font = simple(c.entries);
    for (const auto& [code, width] : c.widths) {
      EXPECT_EQ(font.width(code), width) << c.entries << " code " << code;
    }
    EXPECT_EQ(font.scale, 0.001);
  }
  // A Type 3 font brings its own matrix, whose first number becomes the scale. An empty matrix
  // falls back to the usual thousandth.
  const PdfFont type3 = fontOf([](PdfBuilder& pdf) { pdf.type3Font(10, "[0.01 0 0 0.01 0 0]"); });
  EXPECT_EQ(type3.scale, 0.01);
  EXPECT_EQ(fontOf([](PdfBuilder& pdf) { pdf.type3Font(10, "[]"); }).scale, 0.001);
}

// A subset prefix is six capitals and a plus sign; ABCDEf+ has a small letter, so it stays in the
// name. Bold comes from the name, from a weight of 700 or from flag 262144, and italic from the
// name or flag 64. A weight of 500 is not bold.
TEST(PdfFonts, NameBoldAndItalic) {
  struct Case {
    std::string entries;
    std::string name;
    bool bold, italic;
  } cases[] = {
      {"/BaseFont /ABCDEF+Helvetica-Bold", "Helvetica-Bold", true, false},
      {"/BaseFont /ABCDEf+Times-Italic", "ABCDEf+Times-Italic", false, true},
      {"/BaseFont /Franklin-Black", "Franklin-Black", true, false},
      {"/BaseFont /Arial-Oblique", "Arial-Oblique", false, true},
      {"/BaseFont /Plain /FontDescriptor << /FontWeight 700 >>", "Plain", true, false},
      {"/BaseFont /Plain /FontDescriptor << /Flags 262144 >>", "Plain", true, false},
      {"/BaseFont /Plain /FontDescriptor << /Flags 64 /FontWeight 500 >>", "Plain", false, true},
      {"", "", false, false},
  };
  for (const Case& c : cases) {
    const PdfFont font = simple(c.entries);
    EXPECT_EQ(font.name, c.name) << c.entries;
    EXPECT_EQ(font.bold, c.bold) << c.entries;
    EXPECT_EQ(font.italic, c.italic) << c.entries;
  }
}

TEST(PdfFonts, CompositeFontsReadTwoByteCodesWidthsAndTexts) {
  // /W mixes two forms: 1 [500 600] gives codes 1 and 2 their own widths, and 10 20 250 gives one
  // width to 10 through 20, both ends included. Other codes get the default of 1000.
  const PdfFont font = fontOf([](PdfBuilder& pdf) {
    pdf.type0Font(10, toUnicodeMap({{1, "0041"}, {2, "00E9"}, {0x300, "D83DDE00"}}), {},
                  "/W [1 [500 600] 10 20 250]");
  });
  EXPECT_TRUE(font.twoByte);
  EXPECT_EQ(font.name, "Puzzle");
  // Two bytes make a code, high byte first: 00 01 is 1 and 03 00 is 0x300. The odd last byte 07 is
  // dropped.
  EXPECT_EQ(font.codes(bytesOf(std::string("\x00\x01\x03\x00\x07", 5))),
            (std::vector<std::uint32_t>{1, 0x300}));
  EXPECT_EQ(font.text(1), "A");
  EXPECT_EQ(font.text(2), "é");
  EXPECT_EQ(font.text(0x300), "\U0001F600");
  EXPECT_EQ(font.text(65), "");  // no ASCII fallback for two-byte fonts
  for (const auto& [code, width] : std::vector<std::pair<std::uint32_t, double>>{
           {1, 500}, {2, 600}, {3, 1000}, {10, 250}, {20, 250}, {21, 1000}, {0, 1000}}) {
    EXPECT_EQ(font.width(code), width) << code;
  }
  // DW, a W list with non-numbers, and a range that runs out of operands.
  const PdfFont other = fontOf([](PdfBuilder& pdf) {
    pdf.type0Font(10, toUnicodeMap({{1, "0041"}}), {}, "/DW 700 /W [1 [500 /x] 5 6]");
  });
  EXPECT_EQ(other.width(1), 500);
  // The name /x sets no width, so code 2 falls back to /DW, as does 5, whose range lacks its
  // width.
  EXPECT_EQ(other.width(2), 700);
  EXPECT_EQ(other.width(5), 700);
  // A one-byte embedded encoding map makes single-byte codes.
  const PdfFont oneByte = fontOf([](PdfBuilder& pdf) {
    pdf.object(10, "<< /Subtype /Type0 /Encoding 11 0 R /DescendantFonts [] >>");
    pdf.stream(11, "/Type /CMap", "1 begincodespacerange <00> <FF> endcodespacerange");
  });
  EXPECT_FALSE(oneByte.twoByte);
}

TEST(PdfFonts, CompositeFontsFallBackToTheEmbeddedProgram) {
  // No ToUnicode: texts from the program's cmap, through CIDToGIDMap when there is one.
  const Bytes program = trueTypeProgram(
      {{"cmap", cmapTable({{3, 1, format4({{65, 67, -29, {}}})}})}, {"glyf", Bytes(4, 0)}});
  // The program maps characters 65 to 67 to glyphs by adding -29, so A is glyph 36. Codes are
  // glyph numbers here, which is why 65 has no text although the character A exists.
  const PdfFont identity = fontOf([&](PdfBuilder& pdf) { pdf.type0Font(10, "", program); });
  EXPECT_EQ(identity.text(36), "A");
  EXPECT_EQ(identity.text(38), "C");
  EXPECT_EQ(identity.text(65), "");
  const PdfFont mapped = fontOf([&](PdfBuilder& pdf) {
    pdf.type0Font(10, "", program, "/CIDToGIDMap 20 0 R");
    // Two bytes per CID: 1 goes to glyph 0x25 (37, B) and 2 to 0x24 (36, A). The seventh byte is
    // half an entry, so CID 3 gets no glyph. The length is passed because the data holds zero
    // bytes.
    pdf.stream(20, "", std::string("\x00\x00\x00\x25\x00\x24\x00", 7));
  });
  EXPECT_EQ(mapped.text(1), "B");
  EXPECT_EQ(mapped.text(2), "A");
  EXPECT_EQ(mapped.text(3), "");
  // A program without a cmap table: glyph g is the character g + 29.
  const Bytes bare = trueTypeProgram({{"glyf", Bytes(4, 0)}});
  const PdfFont fallback = fontOf([&](PdfBuilder& pdf) { pdf.type0Font(10, "", bare); });
  EXPECT_EQ(fallback.text(36), "A");
  EXPECT_EQ(fallback.text(3), " ");
  // 98 + 29 is 127, just past the last printable ASCII character.
  EXPECT_EQ(fallback.text(98), "");
  // ToUnicode present: the program is not read.
  const PdfFont withMap = fontOf([&](PdfBuilder& pdf) {
    pdf.type0Font(10, toUnicodeMap({{5, "0078"}}), program);
  });
  EXPECT_EQ(withMap.text(36), "");
  EXPECT_EQ(withMap.text(5), "x");
}

TEST(PdfFonts, SymbolicTrueTypeFontsReadTheSymbolSubtable) {
  std::vector<std::uint8_t> mac(256, 0);
  mac[65] = 4;
  const Bytes program = trueTypeProgram(
      {{"cmap", cmapTable({{1, 0, format0(mac)}, {3, 0, format4({{0xF041, 0xF041, 4035, {}}})}})}});
  // Code 0x41 is looked up as 0xF041; 0xF041 + 4035 is 65540, which wraps at 16 bits to glyph 4.
  // The Mac Roman subtable reaches glyph 4 from 65, hence "A".
  const PdfFont symbolic = fontOf([&](PdfBuilder& pdf) { pdf.trueTypeFont(10, 4, program); });
  EXPECT_EQ(symbolic.text(0x41), "A");
  EXPECT_EQ(symbolic.text(0xE9), "");
  // With an encoding name the program is not asked.
  const PdfFont named = fontOf(
      [&](PdfBuilder& pdf) { pdf.trueTypeFont(10, 4, program, "/Encoding /WinAnsiEncoding"); });
  EXPECT_EQ(named.text(0xE9), "é");
}

TEST(PdfFonts, IsBuiltOncePerFontObject) {
  PdfBuilder pdf;
  pdf.object(10, "<< /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.object(11, "<< /Subtype /Type1 /BaseFont /Helvetica >>");
  const auto file = PdfFile::parse(pdf.page("<< >>", ""));
  const auto first = PdfFont::of(*file, PdfRef{10, 0});
  // Compares the pointers, not the contents: object 11 has the same entries as object 10 and must
  // still give a font of its own.
  EXPECT_EQ(PdfFont::of(*file, PdfRef{10, 0}), first);
  EXPECT_NE(PdfFont::of(*file, PdfRef{11, 0}), first);
  // Something that is no dictionary gives the defaults.
  EXPECT_EQ(PdfFont::of(*file, PdfRef{99, 0})->text(65), "A");
}

// A null entry counts as absent and raises nothing, whereas a value of another type fails the
// read, as does a font object that is a number or a boolean.
TEST(PdfFonts, FailsTheReadForEntriesOfTheWrongKind) {
  struct Case {
    std::string object;
    std::string problem;
  } cases[] = {
      {"<< /Subtype (Type1) >>", "damaged:font"},
      {"<< /Subtype /Type1 /BaseFont 7 >>", "damaged:font"},
      {"<< /Subtype /Type1 /Encoding << /BaseEncoding [1] >> >>", "damaged:font"},
      {"12", "damaged:font"},
      {"true", "damaged:font"},
      {"<< /Subtype /Type1 /BaseFont null >>", "none"},
      {"<< /Subtype /Type1 /ToUnicode 11 0 R >>", "damaged:array"},
  };
  for (const Case& c : cases) {
    PdfBuilder pdf;
    pdf.object(10, c.object);
    // This array is never closed. Only the case whose /ToUnicode names object 11 meets it, and the
    // problem of the map's syntax comes through unchanged.
    pdf.stream(11, "", "beginbfchar <01> [<0041> endbfchar");
    const auto file = PdfFile::parse(pdf.page("<< >>", ""));
    EXPECT_EQ(pdfProblemOf([&] { PdfFont::of(*file, PdfRef{10, 0}); }), c.problem) << c.object;
  }
}

TEST(PdfFonts, HugeWidthTablesStayWithinTwoByteCodes) {
  // W ranges of billions of codes and a long list: codes above 0xFFFF are never stored.
  std::string w = "/W [0 4000000000 300 65530 [";
  for (int i = 0; i < 100; ++i) w += "1 ";
  w += "]]";
  const PdfFont font = fontOf([&](PdfBuilder& pdf) {
    pdf.type0Font(10, toUnicodeMap({{1, "0041"}}), {}, w);
  });
  EXPECT_EQ(font.width(7), 300);
  // The list starts at 65530, so 65535 takes its sixth entry, which replaces the 300 of the range
  // before it. The remaining 94 entries fall above 0xFFFF.
  EXPECT_EQ(font.width(65535), 1);
  EXPECT_LE(font.widths.size(), 65536u);
}

TEST(PdfFonts, WidthTablesCountTheCodesTheySetUpToTheCap) {
  // Ranges that each name all 65,536 codes: four reach the cap, a fifth passes it.
  const auto ranges = [](int count) {
    std::string w = "/W [";
    for (int i = 0; i < count; ++i) w += "0 65535 " + std::to_string(100 + i) + " ";
    return w + "]";
  };
  const PdfFont four = fontOf([&](PdfBuilder& pdf) { pdf.type0Font(10, "", {}, ranges(4)); });
  // Later ranges replace earlier ones, so the fourth width, 100 + 3, remains. Repeated codes still
  // count each time: four ranges make 262,144, although only 65,536 codes differ.
  EXPECT_EQ(four.width(40000), 103);
  PdfBuilder pdf;
  pdf.type0Font(10, "", {}, ranges(5));
  const auto file = PdfFile::parse(pdf.page("<< >>", ""));
  EXPECT_EQ(pdfProblemOf([&] { PdfFont::of(*file, PdfRef{10, 0}); }), "tooLarge:fonts");
}

}  // namespace
}  // namespace quillet
