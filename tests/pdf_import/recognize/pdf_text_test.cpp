#include "pdf_import/recognize/pdf_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/pdf_page_builder.hpp"

namespace quillet {
namespace {

using testing_pdf::addText;

std::vector<std::string> texts(const std::vector<TextLine>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text());
  return out;
}

PdfGlyph glyph(std::string text, double x, double y, double size = 10, double width = 5) {
  return {std::move(text), x, y, x + width, size, false};
}

TEST(PdfTextTest, RunsAndLinesOfTheSameGlyphs) {
  struct Case {
    const char* name;
    std::vector<PdfGlyph> glyphs;
    std::vector<std::string> runs;       // textRuns, default gap
    std::vector<std::string> tightRuns;  // textRuns, gap 0.4
    std::vector<std::string> lines;      // textLines, default gap
  };
  // Two words 0.5 font sizes apart on one baseline.
  std::vector<PdfGlyph> twoWords{glyph("A", 0, 100), glyph("B", 5, 100), glyph("C", 15, 100),
                                 glyph("D", 20, 100)};
  // Letters 0.16 × size apart read as one word.
  std::vector<PdfGlyph> tight{glyph("A", 0, 100), glyph("B", 6.6, 100)};
  // Fake bold: every glyph drawn twice at the same place.
  std::vector<PdfGlyph> fakeBold{glyph("W", 0, 100), glyph("W", 0.3, 100), glyph("X", 5, 100),
                                 glyph("X", 5.2, 100)};
  // The word drawn twice, one copy after the other.
  std::vector<PdfGlyph> twice{glyph("H", 0, 100), glyph("I", 5, 100), glyph("H", 0, 100),
                              glyph("I", 5, 100)};
  // Right to left, each glyph 1 size to the left of the one before.
  std::vector<PdfGlyph> backwards{glyph("C", 20, 100), glyph("B", 10, 100), glyph("A", 0, 100)};
  // A superscript 3 units above (above 0.25 × 10 for runs, 0.2 × 10 for lines).
  std::vector<PdfGlyph> superscript{glyph("x", 0, 100), glyph("2", 5, 97, 10)};
  // Space glyphs at both ends and inside.
  std::vector<PdfGlyph> spaced{glyph(" ", 0, 100),       glyph("A", 5, 100),  glyph(" ", 10, 100),
                               glyph("\u00A0", 15, 100), glyph("B", 20, 100), glyph(" ", 25, 100)};
  std::vector<PdfGlyph> onlySpaces{glyph(" ", 0, 100), glyph(" ", 5, 100)};
  std::vector<PdfGlyph> tiny{glyph("A", 0, 100, 0.5), glyph("B", 5, 100, 0.4)};
  const Case cases[] = {
      {"empty", {}, {}, {}, {}},
      {"two words", twoWords, {"AB CD"}, {"AB", "CD"}, {"AB CD"}},
      {"tight letters", tight, {"AB"}, {"AB"}, {"AB"}},
      {"fake bold", fakeBold, {"WX"}, {"WX"}, {"WX"}},
      {"drawn twice", twice, {"HI", "HI"}, {"HI", "HI"}, {"HI"}},
      {"right to left", backwards, {"C", "B", "A"}, {"C", "B", "A"}, {"A B C"}},
      {"superscript", superscript, {"x", "2"}, {"x", "2"}, {"2", "x"}},
      {"spaces", spaced, {"A B"}, {"A B"}, {"A B"}},
      {"only spaces", onlySpaces, {}, {}, {}},
      {"tiny glyphs", tiny, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(pdf_text::textRuns(c.glyphs)), c.runs);
    EXPECT_EQ(texts(pdf_text::textRuns(c.glyphs, 0.4)), c.tightRuns);
    EXPECT_EQ(texts(pdf_text::textLines(c.glyphs)), c.lines);
  }
}

TEST(PdfTextTest, LinesFollowGeometryNotDrawingOrder) {
  PdfPage page;
  // Drawn bottom line first, each line's words in reverse.
  addText(page, "world", 45, 130);
  addText(page, "second", 10, 130);
  addText(page, "there", 40, 100);
  addText(page, "Hello", 10, 100);
  EXPECT_EQ(texts(pdf_text::textLines(page.glyphs)),
            (std::vector<std::string>{"Hello there", "second world"}));
  // A gap of more than 2.5 sizes splits a line only with the default join gap.
  PdfPage wide;
  addText(wide, "Left", 10, 100);
  addText(wide, "Right", 10 + 20 + 20, 100);
  EXPECT_EQ(texts(pdf_text::textLines(wide.glyphs)), (std::vector<std::string>{"Left", "Right"}));
  EXPECT_EQ(texts(pdf_text::textLines(wide.glyphs, 2.5)), (std::vector<std::string>{"Left Right"}));
}

TEST(PdfTextTest, LineGettersUseFirstGlyphAndLargest) {
  const TextLine line({glyph("a", 10, 100, 8, 4), glyph("B", 14, 104, 12, 9)});
  EXPECT_DOUBLE_EQ(line.size(), 12);
  EXPECT_DOUBLE_EQ(line.right(), 23);
  // The top hangs on the first glyph's baseline even though the second sits lower.
  EXPECT_DOUBLE_EQ(line.top(), 100 - 0.75 * 12);
}

TEST(PdfTextTest, SortStaysInBoundsWhateverTheComparisonAnswers) {
  // Baselines that drift by just under the tolerance make the comparison intransitive; a
  // comparator answering at random must not break the sort either.
  std::vector<PdfGlyph> drifting;
  for (int i = 0; i < 500; ++i)
    drifting.push_back(glyph("x", (i * 37) % 300, 100 + (i % 7) * 1.9, 10));
  const auto lines = pdf_text::textLines(drifting);
  std::size_t total = 0;
  for (const auto& l : lines) total += l.glyphs().size();
  EXPECT_GT(total, 0u);
  EXPECT_LE(total, drifting.size());

  std::vector<int> numbers;
  for (int i = 0; i < 1000; ++i) numbers.push_back(i);
  unsigned state = 12345;
  pdf_text::boundedSort<int>(numbers, [&](const int&, const int&) {
    state = state * 1103515245 + 12345;
    return (state >> 16) & 1;
  });
  std::vector<int> sorted = numbers;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(sorted[static_cast<std::size_t>(i)], i);  // nothing lost or doubled
}

TEST(PdfTextTest, NonFiniteGlyphsNeverReachALine) {
  std::vector<PdfGlyph> glyphs{glyph("A", 0, 100), glyph("B", std::nan(""), 100),
                               glyph("C", 5, INFINITY)};
  EXPECT_EQ(texts(pdf_text::textRuns(glyphs)), (std::vector<std::string>{"A"}));
  EXPECT_EQ(texts(pdf_text::textLines(glyphs)), (std::vector<std::string>{"A"}));
}

}  // namespace
}  // namespace quillet
