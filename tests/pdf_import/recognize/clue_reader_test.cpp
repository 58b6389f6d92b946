#include "pdf_import/recognize/clue_reader.hpp"

#include <gtest/gtest.h>

#include "support/pdf_page_builder.hpp"

namespace quillet {
namespace {

using namespace testing_pdf;

std::set<int> upTo(int n) {
  std::set<int> s;
  for (int i = 1; i <= n; ++i) s.insert(i);
  return s;
}

ReadClues read(const std::vector<PdfPage>& pages, const std::set<int>& across = upTo(30),
               const std::set<int>& down = upTo(30),
               const std::vector<std::vector<PdfGrid>>& grids = {}) {
  return clue_reader::readClues(pages, grids, across, down);
}

TEST(ClueReaderTest, PatternsOfTheReader) {
  EXPECT_EQ(clue_reader::heading("DOWN:"), "down");
  EXPECT_EQ(clue_reader::heading("across"), "across");
  EXPECT_EQ(clue_reader::heading("Across :"), "across");
  EXPECT_EQ(clue_reader::heading("Down clues"), std::nullopt);
  struct Case {
    const char* text;
    std::optional<int> number;
    const char* clue;
  };
  const Case numberedCases[] = {
      {"12 Capital of France", 12, "Capital of France"},
      {"12.Capital", 12, "Capital"},
      {"12) Capital", 12, "Capital"},
      {"12: x", 12, "x"},
      {"1234 film", std::nullopt, ""},
      {"12", std::nullopt, ""},
      {"12.", std::nullopt, ""},
      {"12abc", std::nullopt, ""},
  };
  for (const Case& c : numberedCases) {
    const auto n = clue_reader::numbered(c.text);
    ASSERT_EQ(n.has_value(), c.number.has_value()) << c.text;
    if (n) {
      EXPECT_EQ(n->number, *c.number);
      EXPECT_EQ(n->text, c.clue);
    }
  }
  EXPECT_EQ(clue_reader::bareNumber("12"), 12);
  EXPECT_EQ(clue_reader::bareNumber("12."), 12);
  EXPECT_EQ(clue_reader::bareNumber("2024"), std::nullopt);
}

TEST(ClueReaderTest, JoinKeepsDashesAndSlashes) {
  EXPECT_EQ(clue_reader::join("well-", "known"), "well-known");
  EXPECT_EQ(clue_reader::join("either/", "or"), "either/or");
  EXPECT_EQ(clue_reader::join("A /", "B"), "A / B");
  EXPECT_EQ(clue_reader::join("long\u2014", "dash"), "long\u2014dash");
  EXPECT_EQ(clue_reader::join("", "x"), "x");
  EXPECT_EQ(clue_reader::join("a", "b"), "a b");
}

TEST(ClueReaderTest, TwoColumnsWithNumbersDrawnApart) {
  PdfPage page;
  addText(page, "ACROSS", 300, 100, {.bold = true});
  addText(page, "1", 300, 112);
  addText(page, "Capital of France", 318, 112);  // number and text drawn as two runs
  addText(page, "5.", 300, 124);
  addText(page, "Hyphen-", 315, 136);  // a bare number, its text on the next line
  addText(page, "ated", 315, 148);
  addText(page, "DOWN", 450, 100, {.bold = true});
  addText(page, "2 Second", 450, 112);
  addText(page, "3 Third clue that is", 450, 124);
  addText(page, "continued here", 463, 136);
  const auto clues = read({page});
  EXPECT_EQ(clues.across, (std::vector<ReadClue>{{1, "Capital of France"}, {5, "Hyphen-ated"}}));
  EXPECT_EQ(clues.down,
            (std::vector<ReadClue>{{2, "Second"}, {3, "Third clue that is continued here"}}));
  EXPECT_EQ(clues.notes, "");
}

TEST(ClueReaderTest, HeadingInsideAClue) {
  struct Case {
    const char* name;
    TextStyle style;  // of the line reading "Across"
    const char* text;
    bool heading;
  };
  const Case cases[] = {
      {"same weight and size", {}, "Across", false},
      {"capitals", {}, "ACROSS", true},
      {"bold", {.bold = true}, "Across", true},
      {"6 % larger", {.size = 10.6}, "Across", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfPage page;
    addText(page, "DOWN", 300, 100, {.bold = true});
    addText(page, "1 Go", 300, 112);
    addText(page, c.text, 300, 124, c.style);
    addText(page, "2 Next", 300, 136);
    const auto clues = read({page});
    if (c.heading) {
      EXPECT_EQ(clues.down, (std::vector<ReadClue>{{1, "Go"}}));
      EXPECT_EQ(clues.across, (std::vector<ReadClue>{{2, "Next"}}));
    } else {
      EXPECT_EQ(clues.down, (std::vector<ReadClue>{{1, "Go Across"}, {2, "Next"}}));
      EXPECT_TRUE(clues.across.empty());
    }
  }
}

TEST(ClueReaderTest, WhatStartsNoClue) {
  PdfPage page;
  addText(page, "ACROSS", 300, 100, {.bold = true});
  addText(page, "7 Seven", 300, 112);
  addText(page, "5 falls back", 300, 124);  // numbers must rise: continues clue 7
  addText(page, "27 page", 300, 136);       // not a word start: continues
  addText(page, "8 Eight,", 300, 148);
  addText(page, "9 lives", 310, 160);                    // aligned with the clue text: continues
  addText(page, "Bigger text", 300, 172, {.size = 12});  // more than 15 % larger: ends the clue
  addText(page, "dropped", 300, 196);
  const auto clues = read({page}, {5, 7, 8, 9}, {});
  EXPECT_EQ(clues.across,
            (std::vector<ReadClue>{{7, "Seven 5 falls back 27 page"}, {8, "Eight, 9 lives"}}));
}

TEST(ClueReaderTest, NotesBeforeTheFirstHeading) {
  // A block above the heading block, overlapping it and close enough, becomes the notes.
  PdfPage page;
  addText(page, "Theme answers", 300, 60);
  addText(page, "are circled", 300, 72);
  addText(page, "Far away text", 40, 400);
  addText(page, "ACROSS", 300, 100, {.bold = true});
  addText(page, "1 One", 300, 112);
  EXPECT_EQ(read({page}).notes, "Theme answers are circled");

  // Lines before the heading in the heading's own block become notes too.
  PdfPage own;
  addText(own, "Note line", 300, 88);
  addText(own, "ACROSS", 300, 100, {.bold = true});
  addText(own, "1 One", 300, 112);
  const auto clues = read({own});
  EXPECT_EQ(clues.notes, "Note line");
  EXPECT_EQ(clues.across, (std::vector<ReadClue>{{1, "One"}}));
}

TEST(ClueReaderTest, TextInsideGridsIsIgnored) {
  PdfPage page;
  addGrid(page, {.rows = std::vector<std::string>(5, "....."), .left = 40, .top = 100, .cell = 20});
  addText(page, "ACROSS", 300, 100, {.bold = true});
  addText(page, "2 Two", 300, 112);
  const std::vector<std::vector<PdfGrid>> grids{grid_reader::findGrids(page)};
  // The grid's own numbers (1, 2, 3 ...) would otherwise read as bare-number clues.
  const auto clues = read({page}, upTo(9), upTo(9), grids);
  EXPECT_EQ(clues.across, (std::vector<ReadClue>{{2, "Two"}}));
}

TEST(ClueReaderTest, PagesAreReadOneAfterTheOther) {
  PdfPage first;
  addText(first, "ACROSS", 40, 100, {.bold = true});
  addText(first, "1 One", 40, 112);
  addText(first, "3 Three", 40, 400);
  addText(first, "4 Four", 300, 112);
  PdfPage second;
  // Continued at the top of the next page, above where the first page's clues began, in
  // the first page's left column: read after every column of the first page.
  addText(second, "5 Five", 40, 40);
  addText(second, "DOWN", 40, 60, {.bold = true});
  addText(second, "2 Two", 40, 72);
  const auto clues = read({first, second});
  EXPECT_EQ(clues.across,
            (std::vector<ReadClue>{{1, "One"}, {3, "Three"}, {4, "Four"}, {5, "Five"}}));
  EXPECT_EQ(clues.down, (std::vector<ReadClue>{{2, "Two"}}));
}

TEST(ClueReaderTest, HeadingCentredOverShortClues) {
  // Two wide columns whose clues all end before their centred headings start.
  PdfPage page;
  addText(page, "ACROSS", 130, 100, {.size = 11.5, .bold = true});
  addText(page, "1 Tree (3)", 46, 116);
  addText(page, "4 Elm (3)", 46, 130);
  addText(page, "DOWN", 135, 160, {.size = 11.5, .bold = true});
  addText(page, "1 Oak (3)", 46, 176);
  addText(page, "DOWN", 360, 100, {.size = 11.5, .bold = true});
  addText(page, "2 Fir (3)", 276, 116);
  addText(page, "3 Ash (3)", 276, 130);
  const auto clues = read({page});
  EXPECT_EQ(clues.across, (std::vector<ReadClue>{{1, "Tree (3)"}, {4, "Elm (3)"}}));
  EXPECT_EQ(clues.down, (std::vector<ReadClue>{{1, "Oak (3)"}, {2, "Fir (3)"}, {3, "Ash (3)"}}));
}

TEST(ClueReaderTest, ShortLineFlushWithAColumnStaysInIt) {
  // A title over the clue column and a byline under it, both at the column's left edge:
  // the byline is read before the heading, not after the column's last clue.
  PdfPage page;
  addText(page, "Grid of eleven, twelve", 36, 56, {.size = 22, .advance = 0.3});
  addText(page, "By Di Hart", 36, 72);
  addText(page, "ACROSS", 80, 96, {.bold = true});
  addText(page, "1 A clue of some length", 41, 112);
  addText(page, "2 Last", 41, 126);
  const auto clues = read({page});
  EXPECT_EQ(clues.across, (std::vector<ReadClue>{{1, "A clue of some length"}, {2, "Last"}}));
}

TEST(ClueReaderTest, HeadingCentredOverAWideColumnJoinsIt) {
  PdfPage page;
  // The heading overlaps the column by less than half its width, but sits inside it and is
  // more than a third as wide as its block of three lines.
  addText(page, "4 Four abc", 300, 400);
  addText(page, "1 One abcd", 300, 130);
  addText(page, "2 Two abcd", 300, 142);
  addText(page, "3 Three ab", 300, 154);
  addText(page, "DOWN", 315, 100, {.bold = true});
  const auto clues = read({page});
  EXPECT_EQ(clues.down.size(), 4u);
}

}  // namespace
}  // namespace quillet
