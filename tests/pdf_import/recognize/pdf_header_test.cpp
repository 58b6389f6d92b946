#include "pdf_import/recognize/pdf_header.hpp"

#include <gtest/gtest.h>

#include "support/pdf_page_builder.hpp"

namespace quillet {
namespace {

using namespace testing_pdf;

// Header lines, each of its own size, set one under the other.
std::vector<TextLine> lines(const std::vector<std::pair<std::string, double>>& texts) {
  PdfPage page;
  double y = 50;
  for (const auto& [text, size] : texts) {
    addText(page, text, 40, y, {.size = size});
    // Baselines two font sizes apart keep the texts from merging into one line: a first text of
    // size 14 at 50 puts the next at 78.
    y += 2 * size;
  }
  // Words up to 2.5 font sizes apart stay in one line, so a loosely spaced header is not split.
  return pdf_text::textLines(page.glyphs, 2.5);
}

TEST(PdfHeaderTest, SortsLinesIntoTheFields) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, double>> lines;
    PdfHeader header;  // author, copyright, dateText, notes, title
  };
  // In the last case "Edited" ends the title line, and "by Will Doe" at 14.5 is near enough to 14
  // to carry it on, so he becomes the editor. The line at 9 gives the author, who is put first:
  // "Ann Lee / Will Doe".
  const Case cases[] = {
      {"copyright sign", {{"© 2024 Some Syndicate", 8}}, {"", "2024 Some Syndicate", "", "", ""}},
      {"copyright word",
       {{"Copyright 2024 Some Syndicate", 8}},
       {"", "2024 Some Syndicate", "", "", ""}},
      {"copyrighted is no copyright line", {{"Copyrighted", 8}}, {"", "", "", "", "Copyrighted"}},
      {"notes",
       {{"Notes: Theme answers are circled", 8}},
       {"", "", "", "Theme answers are circled", ""}},
      {"hint", {{"Hint: look down", 8}}, {"", "", "", "look down", ""}},
      {"date alone, no title: the date is the title",
       {{"Sunday, March 3, 2024", 10}},
       {"", "", "Sunday, March 3, 2024", "", "Sunday, March 3, 2024"}},
      {"date in a title line stays in it",
       {{"Daily Crossword March 3, 2024", 14}},
       {"", "", "March 3, 2024", "", "Daily Crossword March 3, 2024"}},
      {"all capitals title", {{"THE WEEKEND PUZZLE", 14}}, {"", "", "", "", "The Weekend Puzzle"}},
      {"small words stay small",
       {{"A TALE OF TWO CITIES", 14}},
       {"", "", "", "", "A Tale of Two Cities"}},
      {"mixed case stays", {{"Mixed Case Title", 14}}, {"", "", "", "", "Mixed Case Title"}},
      {"author and editor",
       {{"Big Title", 14}, {"JOHN SMITH / EDITED BY JANE DOE", 9}},
       {"John Smith / Jane Doe", "", "", "", "Big Title"}},
      {"byline",
       {{"Big Title", 14}, {"Puzzle by Ann Lee", 9}},
       {"Ann Lee", "", "", "", "Big Title"}},
      {"title by author", {{"Wordplay by Ann Lee", 14}}, {"Ann Lee", "", "", "", "Wordplay"}},
      {"set by", {{"Cryptic set by Ann Lee", 14}}, {"Ann Lee", "", "", "", "Cryptic"}},
      {"title edited, editor from a byline of its size",
       {{"Sunday Puzzle Edited", 14}, {"by Will Doe", 14.5}, {"By Ann Lee", 9}},
       {"Ann Lee / Will Doe", "", "", "", "Sunday Puzzle"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole headers are compared, so a text that also lands in a second field fails the case.
    EXPECT_EQ(pdf_puzzle::header(lines(c.lines)), c.header);
  }
}

TEST(PdfHeaderTest, HeaderLinesAboveTheGridOrBesideIt) {
  PdfPage page;
  page.height = 792;
  addText(page, "Title Above", 40, 60, {.size = 16});
  // This heading sets both limits below: its top at 122.5 lets baselines 60, 100 and 115 through,
  // and its size 10 asks for at least 9 beside the grid, which drops "tiny" at 5.
  addText(page, "ACROSS", 300, 130, {.size = 10, .bold = true});
  addText(page, "Side Title", 300, 100, {.size = 10});
  addText(page, "tiny", 300, 115, {.size = 5});
  addGrid(page, {.rows = std::vector<std::string>(5, "....."), .left = 40, .top = 140, .cell = 20});
  // The outer index is the page and the inner one the grid on it, in step with the pages passed
  // below.
  const std::vector<std::vector<PdfGrid>> grids{grid_reader::findGrids(page)};
  ASSERT_EQ(grids[0].size(), 1u);
  auto texts = [](const std::vector<TextLine>& ls) {
    std::vector<std::string> out;
    for (const auto& l : ls) out.push_back(l.text());
    return out;
  };
  const std::vector<PdfPage> pages{page};
  // Above the heading's top (130 − 7.5), which lies above the grid.
  EXPECT_EQ(texts(pdf_puzzle::headerLines(pages, grids)),
            (std::vector<std::string>{"Title Above", "Side Title", "tiny"}));
  // Beside: lines at least 0.9 × the heading size.
  EXPECT_EQ(texts(pdf_puzzle::headerLines(pages, grids, true)),
            (std::vector<std::string>{"Title Above", "Side Title"}));
  // No pages and no grids give no lines rather than a failure.
  EXPECT_TRUE(pdf_puzzle::headerLines({}, {}).empty());
}

// The two caption lines are joined top to bottom with a space. "Off to the left" has its baseline
// between them, so only its start at 0, left of 60 − 4 = 56, keeps it out.
TEST(PdfHeaderTest, CaptionIsTheTextJustAboveTheGrid) {
  PdfPage page;
  addText(page, "Solution to", 60, 170);
  addText(page, "Wordplay", 60, 185);
  addText(page, "Too high", 60, 150);        // 40 or more above
  addText(page, "Off to the left", 0, 178);  // starts before the grid's left − 4
  addGrid(page, {.rows = std::vector<std::string>(5, "....."), .left = 60, .top = 190, .cell = 20});
  const auto grids = grid_reader::findGrids(page);
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_EQ(pdf_puzzle::caption(page, grids[0]), "Solution to Wordplay");
}

TEST(PdfHeaderTest, CaptionsThatNameAnotherPuzzle) {
  struct Case {
    const char* caption;
    const char* title;
    const char* date;
    bool other;
  };
  // A bare "Solution" fits any puzzle, and a date in the caption tells nothing when the puzzle has
  // none. The title must match where the caption names one.
  const Case cases[] = {
      {"", "Wordplay", "", false},
      {"Solution to last week's puzzle", "Wordplay", "", true},
      {"Yesterday's answers", "", "", true},
      {"Solution to Wordplay", "Wordplay", "", false},
      {"Solution to Wordplay", "Other", "", true},
      {"Answers to today's puzzle", "", "", true},
      {"Sunday, March 3, 2024", "", "March 3, 2024", true},  // normalised dates differ
      {"March 3, 2024", "", "March 3, 2024", false},
      {"March 3, 2024", "", "", false},
      {"Solution", "Wordplay", "Mar 3, 2024", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pdf_puzzle::otherPuzzleCaption(c.caption, c.title, c.date), c.other)
        << c.caption << " / " << c.title;
  }
}

TEST(PdfHeaderTest, SmallHelpers) {
  EXPECT_EQ(pdf_puzzle::norm("Sunday, March 3, 2024"), "sundaymarch32024");
  // A letter outside ASCII is dropped, not turned into its plain form.
  EXPECT_EQ(pdf_puzzle::norm("Café"), "caf");
  EXPECT_EQ(pdf_puzzle::nameCase("JANE DOE"), "Jane Doe");
  // Only text all in capitals is recased, so a small "de" in a mixed name survives.
  EXPECT_EQ(pdf_puzzle::nameCase("Jane de Doe"), "Jane de Doe");
  EXPECT_EQ(pdf_puzzle::titleCase("  123  "), "123");
  EXPECT_EQ(pdf_puzzle::findDate("Printed Sept. 3 2024 here"), "Sept. 3 2024");
  // A word, a day and a year are not enough when the word is no month.
  EXPECT_EQ(pdf_puzzle::findDate("Page 12 2024"), "");
  PdfHeader h;
  h.title = "Wordplay";
  // Capitals and punctuation do not count in the match.
  EXPECT_TRUE(pdf_puzzle::isHeaderText("WORDPLAY!", h));
  EXPECT_FALSE(pdf_puzzle::isHeaderText("Theme answers", h));
}

}  // namespace
}  // namespace quillet
