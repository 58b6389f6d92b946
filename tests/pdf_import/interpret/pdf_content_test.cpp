#include "pdf_import/interpret/pdf_content.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "pdf_import/reader/pdf_file.hpp"
#include "pdf_import/reader/pdf_page.hpp"
#include "support/pdf_builder.hpp"

namespace quillet {
namespace {

using namespace testing_support;

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// F1 Helvetica without widths (A and B 667, space 278), F2 a two-byte font with a ToUnicode
// map, F3 a font whose A and B are 500 wide; named colour spaces, a self-invoking form X,
// an image Im and a form Y that draws a unit square.
const char* const resources =
    "<< /Font << /F1 10 0 R /F2 11 0 R /F3 16 0 R >> "
    "/ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK 17 0 R] /A /B /B /A /S /S /Gray /CS1 "
    "/CS1 /DeviceRGB /ICC [/ICCBased 18 0 R] /Bad [7 1] >> "
    "/XObject << /X 20 0 R /Im 21 0 R /Y 22 0 R /T 23 0 R >> >>";

void addResources(PdfBuilder& pdf) {
  pdf.object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.type0Font(11, toUnicodeMap({{1, "0041"}, {32, "0020"}}), {});
  pdf.object(16,
             "<< /Type /Font /Subtype /Type1 /BaseFont /Test-Bold /FirstChar 65 "
             "/Widths [500 500] >>");
  pdf.object(17, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>");
  pdf.stream(18, "/N 4", "icc");
  pdf.stream(20, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f /X Do");
  pdf.stream(21, "/Type /XObject /Subtype /Image /Width 1 /Height 1", "x");
  pdf.stream(22, "/Subtype /Form /Matrix [1 0 0 1 100 100]", "0 0 1 1 re f");
  pdf.stream(23, "/Subtype /Form", repeated("/T Do ", 8));
}

PdfPage pageOf(const std::string& content,
               const std::function<void(PdfBuilder&)>& add = addResources,
               const std::string& pageResources = resources) {
  PdfBuilder pdf;
  add(pdf);
  const auto file = PdfFile::parse(pdf.page(pageResources, content));
  std::vector<PdfPage> pages = pdf_page::readPages(*file);
  return std::move(pages.at(0));
}

std::string problemOf(const std::string& content) {
  return pdfProblemOf([&] { pageOf(content); });
}

std::vector<PdfPoint> rect(double left, double top, double right, double bottom) {
  return {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
}

TEST(PdfContent, BuildsPathsInDeviceSpace) {
  const PdfPage line = pageOf("1 0 0 1 100 200 cm 0 0 m 10 0 l S");
  ASSERT_EQ(line.paths.size(), 1u);
  EXPECT_FALSE(line.paths[0].fill);
  EXPECT_EQ(line.paths[0].stroke, 0);
  EXPECT_EQ(line.paths[0].subpaths, (std::vector<std::vector<PdfPoint>>{{{100, 592}, {110, 592}}}));
  EXPECT_FALSE(line.paths[0].curved);
  EXPECT_EQ(line.height, 792);

  const PdfPage rects = pageOf("0 0 10 10 re 20 20 10 10 re f");
  ASSERT_EQ(rects.paths.size(), 1u);
  EXPECT_EQ(rects.paths[0].fill, 0);
  EXPECT_FALSE(rects.paths[0].stroke);
  EXPECT_EQ(rects.paths[0].subpaths,
            (std::vector<std::vector<PdfPoint>>{rect(0, 792, 10, 782), rect(20, 772, 30, 762)}));

  struct Case {
    std::string content;
    std::vector<std::vector<PdfPoint>> subpaths;
    bool curved;
    std::optional<double> fill, stroke;
  } cases[] = {
      // s closes the subpath once more after h.
      {"0 0 m 10 0 l 10 10 l h s",
       {{{0, 792}, {10, 792}, {10, 782}, {0, 792}, {0, 792}}},
       false,
       {},
       0},
      {"0 0 m 1 1 2 2 3 3 c 4 4 5 5 v S", {{{0, 792}, {3, 789}, {5, 787}}}, true, {}, 0},
      {"0 0 m 5 5 l 10 10 m 20 20 l 0.5 G 0.25 g B",
       {{{0, 792}, {5, 787}}, {{10, 782}, {20, 772}}},
       false,
       0.25,
       0.5},
      {"5 5 l 1 1 6 6 y b*", {{{5, 787}, {6, 786}, {5, 787}}}, true, 0, 0},
      {"0 0 m 1 1 l n 0 0 m f", {{{0, 792}}}, false, 0, {}},
      // A known operator with missing operands reads them as 0; unknown ones clear them.
      {"10 foo m 20 l S", {{{0, 792}, {20, 792}}}, false, {}, 0},
      {"1 0 0 1 100 200 " + repeated("7 ", 60) + "cm 0 0 m S", {{{100, 592}}}, false, {}, 0},
  };
  for (const Case& c : cases) {
    const PdfPage page = pageOf(c.content);
    ASSERT_EQ(page.paths.size(), 1u) << c.content;
    EXPECT_EQ(page.paths[0].subpaths, c.subpaths) << c.content;
    EXPECT_EQ(page.paths[0].curved, c.curved) << c.content;
    EXPECT_EQ(page.paths[0].fill, c.fill) << c.content;
    EXPECT_EQ(page.paths[0].stroke, c.stroke) << c.content;
  }
}

TEST(PdfContent, ReducesColoursToLightness) {
  struct Case {
    std::string setting;
    double fill;
  } cases[] = {
      {"0 0 1 rg", 0.11},
      {"1 1 1 rg", 1},
      {"0 0 0 1 k", 0},
      {"0.2 g", 0.2},
      {"1.5 g", 1},
      {"-1 g", 0},
      {"0 1 0 0 k", 0.41},
      {"/CS0 cs 1 scn", 0},
      {"/CS0 cs 0.25 scn", 0.75},
      {"/CS0 cs 0.25 scn /P0 scn", 0.75},
      {"/Pattern cs /P0 scn", 0},
      {"0.6 g /DeviceRGB cs", 0},
      {"/DeviceRGB cs 1 0 0 sc", 0.3},
      {"/Gray cs 0 1 0 sc", 0.59},
      {"/ICC cs 0 0 0 0.5 sc", 0.5},
      {"/S cs 0.4 sc", 0.4},
      {"/Nothing cs 0.4 sc", 0.4},
      {"[/Indexed /DeviceRGB 1 <00>] cs 0.7 sc", 0.7},
      {"[/Lab << >>] cs 1 1 1 sc", 1},
      {"[/DeviceN [/A] /DeviceCMYK 17 0 R] cs 0.1 scn", 0.9},
      {"0.3 g 0.8 0.8 0.8 0.8 sc", 0.04},
  };
  for (const Case& c : cases) {
    const PdfPage page = pageOf(c.setting + " 0 0 1 1 re f");
    ASSERT_EQ(page.paths.size(), 1u) << c.setting;
    EXPECT_NEAR(*page.paths[0].fill, c.fill, 1e-9) << c.setting;
  }
  const PdfPage stroked = pageOf("0.5 G 0 0 1 RG 0 0 m 1 1 l S");
  EXPECT_NEAR(*stroked.paths.at(0).stroke, 0.11, 1e-9);
}

TEST(PdfContent, ColourSpaceChainsThatLoopFailTheRead) {
  EXPECT_EQ(problemOf("/A cs 0 0 1 1 re f"), "damaged:colour space");
  EXPECT_EQ(problemOf("/Bad cs 0 0 1 1 re f"), "damaged:colour space");
  EXPECT_EQ(problemOf("/S cs 0 0 1 1 re f"), "none");
}

TEST(PdfContent, SavesAndRestoresAtMost64States) {
  // Each q saves the colour set just before it; only 64 are kept.
  std::string content;
  for (int i = 1; i <= 70; ++i)
    content += "q 0." + std::string(i < 10 ? "0" : "") + std::to_string(i) + " g\n";
  content +=
      repeated("Q ", 63) + "0 0 1 1 re f Q 0 0 1 1 re f " + repeated("Q ", 6) + "0 0 1 1 re f";
  const PdfPage page = pageOf(content);
  ASSERT_EQ(page.paths.size(), 3u);
  EXPECT_NEAR(*page.paths[0].fill, 0.01, 1e-9);
  EXPECT_EQ(*page.paths[1].fill, 0);
  EXPECT_EQ(*page.paths[2].fill, 0);
}

TEST(PdfContent, ShowsTextThroughTheFont) {
  const PdfPage ab = pageOf("BT /F1 12 Tf 72 700 Td (AB) Tj ET");
  ASSERT_EQ(ab.glyphs.size(), 2u);
  EXPECT_EQ(ab.glyphs[0].text, "A");
  EXPECT_EQ(ab.glyphs[1].text, "B");
  EXPECT_EQ(ab.glyphs[0].x, 72);
  EXPECT_EQ(ab.glyphs[0].y, 92);
  EXPECT_EQ(ab.glyphs[1].y, ab.glyphs[0].y);
  EXPECT_NEAR(ab.glyphs[0].right, 72 + 0.667 * 12, 1e-9);
  EXPECT_NEAR(ab.glyphs[1].x, ab.glyphs[0].right, 1e-9);
  EXPECT_EQ(ab.glyphs[0].size, 12);
  EXPECT_FALSE(ab.glyphs[0].bold);

  const PdfPage measured = pageOf("BT /F3 10 Tf 72 720 Td (A) Tj ET");
  ASSERT_EQ(measured.glyphs.size(), 1u);
  const PdfGlyph& g = measured.glyphs[0];
  EXPECT_EQ(g.x, 72);
  EXPECT_EQ(g.y, 72);
  EXPECT_EQ(g.right, 77);
  EXPECT_EQ(g.size, 10);
  EXPECT_TRUE(g.bold);

  // Where the second glyph starts, for each way of moving the text.
  struct Case {
    std::string content;
    double secondX, secondY;
  } cases[] = {
      {"BT /F3 10 Tf [(A) -1000 (B)] TJ ET", 5 + 10, 792},
      {"BT /F3 10 Tf 50 Tz [(A) -1000 (B)] TJ ET", 2.5 + 5, 792},
      {"BT /F3 10 Tf 2 Tc (AB) Tj ET", 7, 792},
      {"BT /F1 10 Tf 5 Tw ( A) Tj ET", 2.78 + 5, 792},
      {"BT /F2 10 Tf 5 Tw <00200001> Tj ET", 10, 792},
      {"BT /F3 10 Tf 3 Tr (A) Tj 0 Tr (B) Tj ET", 5, 792},
      {"BT /F3 10 Tf (A) Tj 10 foo 20 Td (B) Tj ET", 20, 792},
      // Text starts on the page's lower edge: these move it up.
      {"BT /F3 10 Tf -12 TL (A) Tj T* (B) Tj ET", 0, 780},
      {"BT /F3 10 Tf (A) Tj 0 14 TD (B) ' ET", 0, 792 - 28},
      {"BT /F3 10 Tf (A) Tj -14 TL 1 2 (B) \" ET", 0, 778},
      {"BT /F3 10 Tf (A) Tj 2 0 0 2 30 40 Tm (B) Tj ET", 30, 752},
      {"BT /F3 10 Tf 4 Ts (A) Tj (B) Tj ET", 5, 788},
      {"BT /F3 10 Tf (A) Tj /Nope 20 Tf (B) Tj ET", 5, 792},
  };
  for (const Case& c : cases) {
    const PdfPage page = pageOf(c.content);
    ASSERT_FALSE(page.glyphs.empty()) << c.content;
    const PdfGlyph& second = page.glyphs.back();
    EXPECT_NEAR(second.x, c.secondX, 1e-9) << c.content;
    EXPECT_NEAR(second.y, c.secondY, 1e-9) << c.content;
  }
  // No font: nothing shown.
  EXPECT_TRUE(pageOf("BT (AB) Tj ET").glyphs.empty());
  EXPECT_EQ(pageOf("BT /F3 10 Tf 3 Tr (A) Tj 7 Tr (B) Tj ET").glyphs.size(), 0u);
  // Two-byte codes and their texts.
  const PdfPage wide = pageOf("BT /F2 10 Tf <0001000200> Tj ET");
  ASSERT_EQ(wide.glyphs.size(), 2u);
  EXPECT_EQ(wide.glyphs[0].text, "A");
  EXPECT_EQ(wide.glyphs[1].text, "");
}

TEST(PdfContent, ClipsToAnAxisAlignedRectangle) {
  struct Case {
    std::string content;
    std::vector<std::vector<std::vector<PdfPoint>>> paths;
  } cases[] = {
      // A 100 × 100 square under a 50 × 50 clip at its corner is cut to the clip.
      {"0 0 50 50 re W n 0 0 100 100 re f", {{rect(0, 742, 50, 792)}}},
      // A shape that is not a rectangle is painted whole; one outside is dropped.
      {"0 0 50 50 re W n 40 40 m 60 40 l 60 60 l f", {{{{40, 752}, {60, 752}, {60, 732}}}}},
      {"0 0 50 50 re W n 51 51 10 10 re f", {}},
      {"0 0 50 50 re W n 50.4 0 10 10 re f", {{rect(50.4, 782, 50, 792)}}},
      // The clip applies after the path that sets it.
      {"0 0 50 50 re W f 0 0 100 100 re f", {{rect(0, 792, 50, 742)}, {rect(0, 742, 50, 792)}}},
      {"q 0 0 50 50 re W n Q 0 0 100 100 re f", {{rect(0, 792, 100, 692)}}},
      // Clips intersect.
      {"0 0 50 50 re W n 25 25 50 50 re W n 0 0 100 100 re f", {{rect(25, 742, 50, 767)}}},
      // The page box widened by 2 clips from the start.
      {"-100 -100 1000 1000 re f", {{rect(-2, -2, 614, 794)}}},
  };
  for (const Case& c : cases) {
    const PdfPage page = pageOf(c.content);
    ASSERT_EQ(page.paths.size(), c.paths.size()) << c.content;
    for (std::size_t i = 0; i < c.paths.size(); ++i) {
      EXPECT_EQ(page.paths[i].subpaths, c.paths[i]) << c.content;
    }
  }
  // Glyphs outside the clip (by more than 0.5) are not recorded.
  const PdfPage text = pageOf(
      "q 0 0 100 100 re W n BT /F3 10 Tf 50 50 Td (A) Tj 50.4 0 Td (A) Tj 1 0 Td (B) Tj ET Q "
      "BT /F3 10 Tf 300 300 Td (B) Tj ET");
  ASSERT_EQ(text.glyphs.size(), 3u);
  EXPECT_EQ(text.glyphs[0].x, 50);
  EXPECT_NEAR(text.glyphs[1].x, 100.4, 1e-9);
  EXPECT_EQ(text.glyphs[2].x, 300);
}

TEST(PdfContent, RunsFormsAndCountsImages) {
  // A form that invokes itself runs its content at depths 1 to 8.
  EXPECT_EQ(pageOf("/X Do").paths.size(), 8u);
  const PdfPage moved = pageOf("2 0 0 2 0 0 cm /Y Do 0 0 1 1 re f");
  ASSERT_EQ(moved.paths.size(), 2u);
  EXPECT_EQ(moved.paths[0].subpaths[0][0], (PdfPoint{200, 592}));
  EXPECT_EQ(moved.paths[1].subpaths[0][0], (PdfPoint{0, 792}));
  EXPECT_EQ(pageOf("/Im Do /Im Do /Missing Do 5 Do").images.size(), 2u);
  EXPECT_EQ(pageOf("BI /W 1 /H 1 ID aEIb EIx EI\n0 0 1 1 re f").paths.size(), 1u);
  EXPECT_EQ(pageOf("BI /W 1 ID aEIb EIx EI\n").images.size(), 1u);
  EXPECT_TRUE(pageOf("BI /W 1 ID aEIb 0 0 1 1 re f").paths.empty());
  EXPECT_EQ(pageOf(repeated("BI ID x EI\n", 10005)).images.size(), PdfContent::maxImages);
}

TEST(PdfContent, InlineImageEnds) {
  struct Case {
    std::string bytes;
    std::size_t from, end;
  } cases[] = {
      {" xEIx EI\n", 0, 8},
      {"EI ", 0, 2},
      {"aEI EI", 0, 6},
      {"\x01"
       "EI\x02",
       0, 3},
      {" EI ", 2, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pdf_content::inlineImageEnd(bytesOf(c.bytes), c.from), c.end) << c.bytes;
  }
}

TEST(PdfContent, HostileContentEndsWithinItsLimits) {
  // 2,000,000 values and operators on a page.
  EXPECT_EQ(problemOf(repeated("0 ", 2'000'001)), "tooLarge:content");
  // A self-invoking form with several Do's: see the hostile pages read end to end.
  // Huge operand stacks only keep 64.
  const PdfPage stack = pageOf(repeated("1 ", 100000) + "0 0 m 5 5 l S");
  EXPECT_EQ(stack.paths.size(), 1u);
  // 210,000 glyphs: the first 200,000 are recorded.
  const PdfPage many = pageOf("BT /F3 0.001 Tf (" + std::string(210000, 'A') + ") Tj ET");
  EXPECT_EQ(many.glyphs.size(), PdfContent::maxGlyphs);
  // Non-finite matrices: nothing placed, nothing recorded.
  const PdfPage infinite = pageOf(
      "1e300 0 0 1e300 0 0 cm 1e300 0 0 1e300 0 0 cm BT /F3 10 Tf (A) Tj ET "
      "0 0 m 1 1 l S 0 0 1 1 re f 0 0 1 1 re W n");
  EXPECT_TRUE(infinite.glyphs.empty());
  EXPECT_TRUE(infinite.paths.empty());
  // A damaged token ends the stream, keeping what came before.
  EXPECT_EQ(pageOf("0 0 1 1 re f [ 1 2").paths.size(), 1u);
  EXPECT_EQ(pageOf("0 0 1 1 re f " + repeated("[", 70) + " 0 0 1 1 re f").paths.size(), 1u);
}

TEST(PdfContent, FormsNestedDeeplyStopAtEightLevels) {
  // 65 forms, each invoking the next and drawing a square.
  std::string forms;
  for (int i = 0; i < 65; ++i) {
    forms += "/F" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R ";
  }
  const PdfPage page = pageOf(
      "/F0 Do",
      [&](PdfBuilder& pdf) {
        for (int i = 0; i < 65; ++i) {
          pdf.stream(100 + i, "/Subtype /Form /Resources << /XObject << " + forms + " >> >>",
                     std::to_string(i) + " 0 1 1 re f /F" + std::to_string(i + 1) + " Do");
        }
      },
      "<< /XObject << /F0 100 0 R >> >>");
  ASSERT_EQ(page.paths.size(), 8u);
  EXPECT_EQ(page.paths.back().subpaths[0][0], (PdfPoint{7, 792}));
}

TEST(PdfContent, FormsCountTowardTheFilesDecodedDataAndTheOneThatPassesItIsSkipped) {
  // Five forms of 15 MiB each, each drawing one square at its own x: the fifth brings the
  // file's decoded data past 64 MiB and is skipped; the page goes on, and a form already
  // decoded runs again without being counted again.
  const std::string xobjects =
      "<< /XObject << /A 30 0 R /B 31 0 R /C 32 0 R /D 33 0 R /E 34 0 R >> >>";
  const PdfPage page = pageOf(
      "/A Do /B Do /C Do /D Do /E Do /A Do 9 0 1 1 re f",
      [](PdfBuilder& pdf) {
        for (int i = 0; i < 5; ++i) {
          std::string content = std::to_string(i) + " 0 1 1 re f ";
          content.resize(15u << 20, ' ');
          pdf.stream(30 + i, "/Subtype /Form /Filter /FlateDecode", deflated(bytesOf(content)));
        }
      },
      xobjects);
  std::vector<double> lefts;
  for (const PdfPath& path : page.paths) lefts.push_back(path.subpaths.at(0).at(0).x);
  EXPECT_EQ(lefts, (std::vector<double>{0, 1, 2, 3, 0, 9}));
}

}  // namespace
}  // namespace quillet
