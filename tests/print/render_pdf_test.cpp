/*
 * Checks the printed PDF from the outside: puzzles are laid out and written to bytes, the bytes go
 * to poppler's command-line tools through a temporary file, and the tools' reports are compared
 * with the layout and the puzzle. The other tests cover the coroutine renderer, font files that
 * can't be loaded, and painting straight onto a cairo image whose pixels are read back. pdfinfo,
 * pdffonts and pdftotext have to be on the PATH, since a tool that can't run leaves only the
 * shell's message to compare.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include "l10n/l10n.hpp"
#include "print/render.hpp"
#include "support/print_support.hpp"

namespace quillet {
namespace {

// Runs a poppler tool on the PDF bytes and gives its output.
std::string poppler(const std::string& tool, const std::vector<std::uint8_t>& pdf,
                    const std::string& options = "") {
  // The process id keeps test processes that run side by side apart; calls within one process
  // reuse the same path, so they have to come one after another.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("quillet-print-" + std::to_string(::getpid()) + ".pdf");
  {
    // The stream lives in its own block so that it is flushed and closed before the tool opens the
    // file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  }
  // pdftotext writes to a file unless told "-" for standard output.
  const std::string command = tool + " " + options + " '" + path.string() + "'" +
                              (tool == "pdftotext" ? " -" : "") + " 2>&1";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
      output.append(buffer.data(), n);
    }
    ::pclose(pipe);
  }
  std::filesystem::remove(path);
  return output;
}

// Takes the rest of the line after the first "name:" and its spaces, so "Pages:   2" gives "2"; a
// missing field gives an empty string. The name goes into the regex as it is, so it must not hold
// special characters.
std::string field(const std::string& info, const std::string& name) {
  std::smatch m;
  const std::regex re(name + ":\\s*([^\\n]*)");
  return std::regex_search(info, m, re) ? m[1].str() : std::string();
}

struct PdfCase {
  const char* name;
  int size;
  int clueWords;
  PageFormat format;
  const char* pageSize;  // as pdfinfo writes it
};

TEST(PrintPdf, PagesSizesFontsAndTextAsLaidOut) {
  const std::string note = [] {
    std::string s;
    for (int i = 0; i < 12; ++i) s += "Paragraph " + std::to_string(i) + " of a long note.\n";
    return s;
  }();
  const std::vector<PdfCase> cases = {
      {"15x15 Letter", 15, 5, PageFormat::letter(), "612 x 792 pts (letter)"},
      {"15x15 A4", 15, 5, PageFormat::a4(), "595.276 x 841.89 pts (A4)"},
      {"21x21 Letter, long note", 21, 30, PageFormat::letter(), "612 x 792 pts (letter)"},
      {"21x21 A4, long note", 21, 30, PageFormat::a4(), "595.276 x 841.89 pts (A4)"},
  };
  const PrintFonts& fonts = PrintFonts::shared();
  for (const PdfCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::PrintPuzzle p;
    p.rows = testing::blockedGrid(c.size);
    p.title = "Grid of " + std::to_string(c.size);
    p.author = "Ann Setter";
    if (c.size == 21) p.notes = note;
    const PuzFile puz =
        testing::printPuzzle(p, testing::wordyClues(testing::wordCount(p.rows), c.clueWords));
    const PrintLayout layout = layoutPuzzle(puz, std::string("March 3"), c.format, nullptr,
                                            fonts.measure(), L10n::current());
    const std::vector<std::uint8_t> pdf = writePrintPdf(layout, fonts, puz.title(), puz.author());
    ASSERT_GT(pdf.size(), 4u);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");

    const std::string info = poppler("pdfinfo", pdf);
    EXPECT_EQ(field(info, "Pages"), std::to_string(layout.pages.size())) << info;
    EXPECT_EQ(field(info, "Page size"), c.pageSize);
    EXPECT_EQ(field(info, "Title"), p.title);
    EXPECT_EQ(field(info, "Author"), "Ann Setter");
    if (c.size == 21) {
      EXPECT_TRUE(layout.noteCut);
      EXPECT_TRUE(layout.continued);
    }

    // Both fonts embedded as TrueType subsets.
    const std::string fontList = poppler("pdffonts", pdf);
    for (const char* font : {"RobotoCondensed-Regular", "RobotoCondensed-Bold"}) {
      // A subset font is listed with a tag of six capitals, as in "ABCDEF+RobotoCondensed-Bold";
      // the two yes columns after type and encoding stand for embedded and subset.
      const std::regex line(std::string("[A-Z]{6}\\+") + font +
                            "\\s+(CID )?TrueType\\S*\\s+\\S+\\s+yes\\s+yes");
      EXPECT_TRUE(std::regex_search(fontList, line)) << font << "\n" << fontList;
    }

    // The text reads back: title, headings, the first and the last clue.
    const std::string text = poppler("pdftotext", pdf, "-layout");
    EXPECT_NE(text.find(p.title), std::string::npos);
    EXPECT_NE(text.find(L10n::current().printAcross()), std::string::npos);
    // The space after the number keeps "Clue 1" from being found in "Clue 10".
    EXPECT_NE(text.find("Clue 1 "), std::string::npos);
    EXPECT_NE(text.find("Clue " + std::to_string(testing::wordCount(p.rows)) + " "),
              std::string::npos);
    if (c.size == 21) {
      EXPECT_NE(text.find("Paragraph 11 of a long note."), std::string::npos);
    }
  }
}

// The puzzle and format are taken by value so that the coroutine's frame owns them; out is a plain
// pointer, so the vector must live until the coroutine has finished.
Task<void> renderInto(PuzFile puz, PageFormat format, bool breaks, std::vector<std::uint8_t>* out) {
  *out = co_await PuzRenderer::render(puz, std::nullopt, format, breaks);
}

TEST(PrintPdf, RendererGivesTheDocumentOfTheFormat) {
  const PuzFile puz = testing::printPuzzle({.rows = {"AB", "CD"}}, {"a (1,1)", "b", "c", "d"});
  std::vector<std::uint8_t> letter, a4;
  // The renderer does its work before it first waits, so the results are here at once.
  renderInto(puz, PageFormat::letter(), true, &letter).detach();
  renderInto(puz, PageFormat::a4(), false, &a4).detach();
  ASSERT_FALSE(letter.empty());
  ASSERT_FALSE(a4.empty());
  EXPECT_EQ(field(poppler("pdfinfo", letter), "Page size"), "612 x 792 pts (letter)");
  EXPECT_EQ(field(poppler("pdfinfo", a4), "Page size"), "595.276 x 841.89 pts (A4)");
}

TEST(PrintPdf, MissingFontFileIsReported) {
  EXPECT_THROW(
      PrintFonts("/nonexistent/Regular.ttf", PrintFonts::fileOf("RobotoCondensed-Bold.ttf")),
      std::runtime_error);
  const auto notAFont = std::filesystem::temp_directory_path() / "quillet-not-a-font.ttf";
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // fonts are loaded from it.
  std::ofstream(notAFont) << "hello";
  EXPECT_THROW(PrintFonts(notAFont, notAFont), std::runtime_error);
  std::filesystem::remove(notAFont);
}

TEST(PrintPdf, PaintsTheOperationsWhereTheySay) {
  // A filled block and a text painted on an image surface land where the layout put them.
  const PrintFonts& fonts = PrintFonts::shared();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 100);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  paintPrintPage(cr,
                 {DrawRect{10, 10, 20, 20, 0, true}, DrawFill{60, 10, 20, 20, 0x808080},
                  DrawText{PrintFont::bold, 30, "I", 20, 90}},
                 fonts);
  cairo_surface_flush(surface);
  // Rows are stride bytes apart and a pixel takes four bytes, of which RGB24 leaves the top one
  // unused; the mask drops it.
  const auto pixel = [&](int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
  };
  // The block covers x 10 to 30 and the grey fill x 60 to 80, so x 35 lies in the gap between them
  // and must stay white.
  EXPECT_EQ(pixel(20, 20), 0x000000u);
  EXPECT_EQ(pixel(35, 20), 0xFFFFFFu);
  EXPECT_EQ(pixel(70, 20), 0x808080u);
  // The bold I: ink just right of x 20, above the baseline, none below it.
  const double w = fonts.width(PrintFont::bold, "I", 30);
  // Half the advance width hits the stem of the I; y 80 is ten above the baseline at 90 and y 95
  // five below it.
  EXPECT_EQ(pixel(20 + static_cast<int>(w / 2), 80), 0x000000u);
  EXPECT_EQ(pixel(20 + static_cast<int>(w / 2), 95), 0xFFFFFFu);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace
}  // namespace quillet
