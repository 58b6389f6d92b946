/*
 * Checks the print layout by reading the drawing operations it gives, without rendering them. The
 * tests build a puzzle, lay it out through lay(), pick operations of one kind from a page, and
 * compare positions and sizes with values worked out again here from the page's measures. Text is
 * measured with the same shared fonts that the layout gets, so widths agree to within rounding.
 * Coordinates are points from the top left corner, y growing downwards, with margins of 36. Tests
 * that need the grid take the last DrawRect of the first page as its frame, so they rest on the
 * drawing order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "game/model/game.hpp"
#include "l10n/l10n.hpp"
#include "print/render.hpp"
#include "support/print_support.hpp"

namespace quillet {
namespace {

using testing::PrintPuzzle;
using testing::textsOf;

const PrintFonts& fonts() {
  return PrintFonts::shared();
}

// The defaults give a Letter page with no header text; a null breaks pointer asks for no word
// breaks to be drawn.
PrintLayout lay(const PuzFile& puz, const PageFormat& format = PageFormat::letter(),
                std::optional<std::string> header = std::nullopt,
                const WordBreaks* breaks = nullptr) {
  return layoutPuzzle(puz, header, format, breaks, fonts().measure(), L10n::current());
}

PuzFile puzzleOf(const std::vector<std::string>& rows, int clueWords, PrintPuzzle p = {}) {
  p.rows = rows;
  return testing::printPuzzle(p, testing::wordyClues(testing::wordCount(rows), clueWords));
}

template <typename T>
std::vector<T> opsOf(const PrintPage& page) {
  std::vector<T> out;
  for (const Draw& d : page) {
    if (const auto* t = std::get_if<T>(&d)) out.push_back(*t);
  }
  return out;
}

// The clue lines drawn (regular texts at the clue size) over all pages, joined per page.
std::vector<DrawText> clueTexts(const PrintLayout& layout, std::size_t page) {
  std::vector<DrawText> out;
  for (const DrawText& t : textsOf(layout.pages[page])) {
    if (t.font == PrintFont::regular && t.size == layout.clueSize) out.push_back(t);
  }
  return out;
}

std::string allText(const PrintLayout& layout) {
  std::string out;
  for (const PrintPage& page : layout.pages) {
    // The line break after each text lets a search tell where a text ends, or match two texts
    // drawn one after the other, such as a label and its clue.
    for (const DrawText& t : textsOf(page)) out += t.text + "\n";
  }
  return out;
}

TEST(PrintLayout, PagesAndClueSizeFollowHowMuchThereIsToPrint) {
  struct Case {
    const char* name;
    int size;
    int clueWords;
    PageFormat format;
    bool continued;
  };
  const std::vector<Case> cases = {
      {"small grid, short clues", 5, 2, PageFormat::letter(), false},
      {"15x15, typical clues", 15, 5, PageFormat::letter(), false},
      {"15x15, typical clues, A4", 15, 5, PageFormat::a4(), false},
      {"21x21, long clues", 21, 40, PageFormat::letter(), true},
      {"21x21, long clues, A4", 21, 40, PageFormat::a4(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PuzFile puz = puzzleOf(testing::blockedGrid(c.size), c.clueWords);
    const PrintLayout layout = lay(puz, c.format);
    EXPECT_DOUBLE_EQ(layout.width, c.format.width);
    EXPECT_DOUBLE_EQ(layout.height, c.format.height);
    EXPECT_EQ(layout.continued, c.continued);
    if (c.continued) {
      // Clues that go on past the first page are expected at 6 points, the lower end of the range;
      // on one page, sizes run from 6 to 10.
      EXPECT_DOUBLE_EQ(layout.clueSize, 6);
      EXPECT_GT(layout.pages.size(), 1u);
    } else {
      EXPECT_EQ(layout.pages.size(), 1u);
      EXPECT_GE(layout.clueSize, 6);
      EXPECT_LE(layout.clueSize, 10);
      // Sizes move in quarter points: 7.25 × 4 is 29, with nothing left over, while 7.3 × 4 is
      // 29.2.
      EXPECT_DOUBLE_EQ(std::fmod(layout.clueSize * 4, 1), 0);
    }
    // Every clue is printed once, and every clue line ends above the bottom margin.
    const std::string text = allText(layout);
    for (std::size_t i = 1; i <= testing::wordCount(testing::blockedGrid(c.size)); ++i) {
      // The closing space keeps "Clue 1" apart from "Clue 10"; the second search, from one past
      // the first hit, fails the test when a clue is printed twice.
      const std::string start = "Clue " + std::to_string(i) + " ";
      const std::size_t at = text.find(start);
      EXPECT_NE(at, std::string::npos) << start;
      EXPECT_EQ(text.find(start, at + 1), std::string::npos) << start;
    }
    for (std::size_t p = 0; p < layout.pages.size(); ++p) {
      for (const DrawText& t : clueTexts(layout, p)) {
        EXPECT_LE(t.baseline, layout.height - 36 + 1e-9) << t.text;
        EXPECT_LE(t.x + fonts().width(PrintFont::regular, t.text, t.size),
                  layout.width - 36 + 1e-6);
        EXPECT_GE(t.x, 36);
      }
    }
  }
}

TEST(PrintLayout, ShorterCluesNeverPrintSmaller) {
  double previous = 11;
  for (int words : {1, 4, 8, 12, 16, 24}) {
    SCOPED_TRACE(words);
    const PrintLayout layout = lay(puzzleOf(testing::blockedGrid(15), words));
    EXPECT_LE(layout.clueSize, previous);
    previous = layout.clueSize;
  }
  // Without this, a layout that kept 10 points for clues of all lengths would pass.
  EXPECT_LT(previous, 10);
}

TEST(PrintLayout, ColumnsBesideAndUnderTheGridThenFourAcrossThePage) {
  const PrintLayout layout = lay(puzzleOf(testing::blockedGrid(21), 40));
  ASSERT_TRUE(layout.continued);
  const DrawRect frame = opsOf<DrawRect>(layout.pages[0]).back();
  // Makes sure that the last rectangle is the frame, known by its 1.2 line, before the sums below
  // build on it.
  ASSERT_DOUBLE_EQ(frame.lineWidth, 1.2);
  const double X = frame.x;
  const double gridWidth = frame.width;
  // Two columns and two gaps of 9 fill the space between the margin and the grid; four columns
  // with three gaps fill the grid's width (K) and, on the next page, the whole text width: C =
  // (612 - 72 - 27) / 4 = 128.25.
  const double J = (X - 36 - 18) / 2;
  const double K = (gridWidth - 27) / 4;
  const double C = (612 - 72 - 27) / 4.0;

  // Clue lines start a fixed distance into their column: the column lefts follow from
  // the leftmost line of each run of equal x.
  auto lefts = [&](std::size_t page) {
    // Rounding to a thousandth makes one entry of positions that differ only by rounding error,
    // and the set puts them in order from left to right.
    std::set<double> xs;
    for (const DrawText& t : clueTexts(layout, page)) xs.insert(std::round(t.x * 1000) / 1000);
    return std::vector<double>(xs.begin(), xs.end());
  };
  const std::vector<double> first = lefts(0);
  ASSERT_EQ(first.size(), 6u);
  const double offset = first[0] - 36;  // label column and its gap
  const std::vector<double> wantFirst = {36,        36 + J + 9,      X,
                                         X + K + 9, X + 2 * (K + 9), X + 3 * (K + 9)};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(first[i], wantFirst[i] + offset, 1e-3) << i;
  const std::vector<double> second = lefts(1);
  ASSERT_EQ(second.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(second[i], 36 + i * (9 + C) + offset, 1e-3);
  // Beside the grid the clues start at its top (the heading's baseline at top + s + 1.5);
  // under it, below it.
  const std::vector<DrawText> texts = textsOf(layout.pages[0]);
  const auto across = std::find_if(texts.begin(), texts.end(), [](const DrawText& t) {
    return t.text == L10n::current().printAcross();
  });
  ASSERT_NE(across, texts.end());
  // The clue size is 6 here, so the heading sits at 6 + 1.5 = 7.5 below the top of the grid.
  EXPECT_NEAR(across->baseline - frame.y, 7.5, 1e-9);
  EXPECT_LT(across->x, X);
  for (const DrawText& t : clueTexts(layout, 0)) {
    if (t.x >= X) {
      EXPECT_GT(t.baseline - 6, frame.y + frame.height);
    }
  }
}

TEST(PrintLayout, NarrowColumnsArePassedOverRatherThanCuttingWords) {
  // The columns under an 11 x 11 grid are too narrow at 10 points for "neighbours".
  const std::string clue =
      "Part of the garden that the neighbours admire on a Sunday stroll, well-known";
  const std::vector<std::string> rows = testing::blockedGrid(11);
  for (const PageFormat& format : {PageFormat::letter(), PageFormat::a4()}) {
    const PrintLayout layout =
        lay(testing::printPuzzle({.rows = rows},
                                 std::vector<std::string>(testing::wordCount(rows), clue)),
            format, std::string("Sunday, March 3, 2024"));
    std::size_t lines = 0;
    for (std::size_t page = 0; page < layout.pages.size(); ++page) {
      for (const DrawText& t : clueTexts(layout, page)) {
        ++lines;
        std::istringstream words(t.text);
        for (std::string word; words >> word;) {
          // Every piece is the clue's own, "well-" included, never "neighbou-".
          EXPECT_NE(clue.find(word), std::string::npos) << t.text;
        }
      }
    }
    EXPECT_GT(lines, 0u);
  }
}

TEST(PrintLayout, GridCellSizeFollowsWidthAndHeight) {
  struct Case {
    int size;
    PageFormat format;
  };
  for (const Case c : {Case{15, PageFormat::letter()}, Case{21, PageFormat::letter()},
                       Case{21, PageFormat::a4()}, Case{40, PageFormat::letter()}}) {
    SCOPED_TRACE(c.size);
    const PrintLayout layout = lay(puzzleOf(testing::blockedGrid(c.size), 1), c.format);
    const DrawRect frame = opsOf<DrawRect>(layout.pages[0]).back();
    const double B = frame.width / c.size;
    // The grid's top is read from the layout, as it depends on the header above; the cell is the
    // smallest of a share of the width, 24 points and a share of the height left. For 15 columns
    // on Letter the width gives 0.655 × 540 / 15 = 23.58, just under the cap.
    const double G = frame.y;
    const double W = c.format.width, H = c.format.height;
    const double expected =
        std::min({0.655 * (W - 72) / c.size, 24.0, 0.64 * (H - 36 - G) / c.size});
    EXPECT_NEAR(B, expected, 1e-9);
    EXPECT_NEAR(frame.x + frame.width, W - 36, 1e-9);  // flush right
  }
  // 21 columns on Letter: 0.655 × 540 / 21.
  const PrintLayout l21 = lay(puzzleOf(testing::blockedGrid(21), 1));
  EXPECT_NEAR(opsOf<DrawRect>(l21.pages[0]).back().width / 21, 16.843, 1e-3);
}

TEST(PrintLayout, TitleWrapsBesideTheHeaderText) {
  PrintPuzzle p;
  p.title = "A very long title that keeps going and going across the whole page, twice over";
  p.author = "Ann Setter";
  const std::string header = "Sunday, 3 March 2024";
  const PrintLayout layout =
      lay(puzzleOf(testing::blockedGrid(15), 3, p), PageFormat::letter(), header);
  const std::vector<DrawText> texts = textsOf(layout.pages[0]);
  std::vector<DrawText> title;
  for (const DrawText& t : texts) {
    if (t.size == 22) title.push_back(t);
  }
  ASSERT_GE(title.size(), 2u);
  const double hw = fonts().width(PrintFont::bold, header, 15);
  std::string joined;
  for (std::size_t i = 0; i < title.size(); ++i) {
    // The first baseline is 36 + 22 × 0.92 = 56.24, and the lines are 22 × 1.08 = 23.76 apart.
    EXPECT_NEAR(title[i].baseline, 56.24 + i * 23.76, 1e-9);
    // The title gives way to the header on each of its lines, not only the first: the text width
    // of 540 less the header's width and a gap of 18.
    EXPECT_LE(fonts().width(PrintFont::bold, title[i].text, 22), 540 - hw - 18);
    joined += (i ? " " : "") + title[i].text;
  }
  EXPECT_EQ(joined, p.title);
  const auto head =
      std::find_if(texts.begin(), texts.end(), [&](const DrawText& t) { return t.text == header; });
  ASSERT_NE(head, texts.end());
  EXPECT_NEAR(head->baseline, 56.24, 1e-9);
  EXPECT_NEAR(head->x, 612 - 36 - hw, 1e-9);
  const auto by = std::find_if(texts.begin(), texts.end(), [&](const DrawText& t) {
    return t.text == L10n::current().puzzleInfoByline("Ann Setter");
  });
  ASSERT_NE(by, texts.end());
  // One step of 4 + 12 below the last title line; for two lines that is 56.24 + 23.76 + 16 = 96.
  EXPECT_NEAR(by->baseline, 36 + 22 * 0.92 + (title.size() - 1) * 23.76 + 4 + 12, 1e-9);
}

TEST(PrintLayout, UntitledPuzzleInTheUsersLanguage) {
  PrintPuzzle p;
  p.title = "";
  p.notes = std::string(40 * 7, 'x');  // no spaces: cut into many lines, so a note page
  for (int i = 0; i < 20; ++i) p.notes += "\nline " + std::to_string(i);
  const PrintLayout layout = lay(puzzleOf(testing::blockedGrid(5), 1, p));
  ASSERT_TRUE(layout.noteCut);
  // An empty title is replaced at the head of the note page as well as on the first page, and is
  // the first text drawn on each.
  EXPECT_EQ(textsOf(layout.pages.front()).front().text, L10n::current().solverUntitled());
  EXPECT_EQ(textsOf(layout.pages.back()).front().text, L10n::current().solverUntitled());
}

// A note of `lines` paragraphs that are one short line each.
std::string noteOf(int lines) {
  std::string note;
  for (int i = 0; i < lines; ++i) note += "Line " + std::to_string(i) + " of the note here\n";
  return note;
}

TEST(PrintLayout, LongNoteIsCutWithAPointerAndGetsItsOwnPage) {
  const AppLocalizations& m = L10n::current();
  // Six lines are the most that stay uncut, so 6 and 7 stand on either side of the limit; 0 shows
  // that the label goes away with an empty note.
  for (const int n : {0, 1, 6, 7, 30}) {
    SCOPED_TRACE(n);
    PrintPuzzle p;
    p.notes = noteOf(n);
    const PrintLayout layout = lay(puzzleOf(testing::blockedGrid(9), 2, p));
    const std::vector<DrawText> texts = textsOf(layout.pages.front());
    std::vector<DrawText> notes;
    for (const DrawText& t : texts) {
      if (t.size == 10 && t.text.find("of the note") != std::string::npos) notes.push_back(t);
    }
    const bool cut = n > 6;
    EXPECT_EQ(layout.noteCut, cut);
    const bool pointer = std::any_of(texts.begin(), texts.end(), [&](const DrawText& t) {
      return t.text == m.printFullNoteOnLastPage() && t.color == print_color::secondary;
    });
    EXPECT_EQ(pointer, cut);
    const bool label = std::any_of(texts.begin(), texts.end(), [&](const DrawText& t) {
      return t.text == m.printNoteLabel() && t.font == PrintFont::bold;
    });
    EXPECT_EQ(label, n > 0);
    if (cut) {
      ASSERT_EQ(notes.size(), 3u);
      EXPECT_EQ(notes[2].text, "Line 2 of the note \u2026");
      ASSERT_EQ(layout.pages.size(), 2u);
      const std::vector<DrawText> page = textsOf(layout.pages.back());
      EXPECT_EQ(page[1].text, m.printConstructorsNote());
      // The title, the heading and then all n lines from the start, so the ones already shown in
      // front are printed again: 32 texts for 30 lines.
      EXPECT_EQ(page.size(), static_cast<std::size_t>(n) + 2);
      EXPECT_EQ(page.back().text, "Line " + std::to_string(n - 1) + " of the note here");
    } else {
      EXPECT_EQ(notes.size(), static_cast<std::size_t>(n));
      EXPECT_EQ(layout.pages.size(), 1u);
    }
  }
}

TEST(PrintLayout, FrameOnlyWithoutVoidCellsAndBarsBreaksAsAsked) {
  const std::vector<std::string> rows = {"ABC", "DEF", "GHI"};
  // 1A, 1D, 2D, 3D, 4A, 5A with enumerations that split 1A and 1D.
  const std::vector<std::string> clues = {"Top (1,2)", "Left (2-1)", "b", "c", "Mid", "Low"};
  struct Case {
    const char* name;
    GridExtras extras;
    bool breaks;
    int frames;
    int barLines;
    int breakLines;
  };
  // Cells are numbered row by row from 0, so 8 is the bottom right corner. The enumerations part
  // 1A after its first letter and 1D after its second, which makes the two break lines; two right
  // bars and one below make three.
  const std::vector<Case> cases = {
      {"plain", GridExtras{}, false, 1, 0, 0},
      {"word breaks", GridExtras{}, true, 1, 0, 2},
      {"void corner", GridExtras{.voids = {8}}, false, 0, 0, 0},
      {"bars", GridExtras{.barsRight = {0, 4}, .barsBelow = {1}}, false, 1, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintPuzzle p;
    p.rows = rows;
    if (c.name != std::string("void corner")) p.extras = c.extras;
    std::vector<std::string> cl = clues;
    if (c.name == std::string("void corner")) {
      // With the corner gone, GH and CF are still words, so the grid keeps six clues in the same
      // order.
      p.rows = {"ABC", "DEF", "GH."};
      p.extras = c.extras;
      cl = {"Top (1,2)", "Left (2-1)", "b", "c", "Mid", "Low"};
    }
    const PuzFile puz = testing::printPuzzle(p, cl);
    Game game(puz);
    const PrintLayout layout =
        lay(puz, PageFormat::letter(), std::nullopt, c.breaks ? &game.wordBreaks() : nullptr);
    int frames = 0, bars = 0, breaks = 0;
    // Operations are told apart by type and line width: 1.2 is the frame as a rectangle but a word
    // break as a line, and 1.8 is a bar. The comparisons add 0 or 1.
    for (const DrawRect& r : opsOf<DrawRect>(layout.pages[0])) frames += r.lineWidth == 1.2;
    for (const DrawLine& l : opsOf<DrawLine>(layout.pages[0])) {
      bars += l.lineWidth == 1.8;
      breaks += l.lineWidth == 1.2;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(bars, c.barLines);
    EXPECT_EQ(breaks, c.breakLines);
  }
}

TEST(PrintLayout, WordBreakDashCrossesTheSharedSideAtItsMiddle) {
  const PuzFile puz = testing::printPuzzle({.rows = {"ABC", "DEF", "GHI"}},
                                           {"Top (2-1)", "x", "b", "c", "Mid", "Low"});
  Game game(puz);
  const PrintLayout layout = lay(puz, PageFormat::letter(), std::nullopt, &game.wordBreaks());
  const DrawRect frame = opsOf<DrawRect>(layout.pages[0]).back();
  const double B = frame.width / 3;
  const std::vector<DrawLine> lines = opsOf<DrawLine>(layout.pages[0]);
  ASSERT_EQ(lines.size(), 1u);
  const DrawLine dash = lines[0];
  // The break after two letters falls on the side at 2 × B; the dash runs level through it, 0.16
  // of a cell to each side, halfway down the first row.
  EXPECT_NEAR(dash.y1, frame.y + B / 2, 1e-9);
  EXPECT_NEAR(dash.y2, frame.y + B / 2, 1e-9);
  EXPECT_NEAR(dash.x1, frame.x + 2 * B - 0.16 * B, 1e-9);
  EXPECT_NEAR(dash.x2, frame.x + 2 * B + 0.16 * B, 1e-9);
}

TEST(PrintLayout, RebusGivenShadedCircledAndMarkedSquares) {
  PrintPuzzle p;
  p.rows = {"ABC", "DEF", "GHI"};
  p.rebus = {{0, "STAR"}, {4, "MOON"}};
  p.circles = {false, false, true, false, false, false, false, false, false};
  p.extras = GridExtras{
      .shades = {{1, 0xFF0000}}, .marks = {{5, {{"TR", "7"}, {"BL", "q"}}}}, .given = {0, 8}};
  const PuzFile puz = testing::printPuzzle(p, {"1", "2", "3", "4", "5", "6"});
  const PrintLayout layout = lay(puz);
  const DrawRect frame = opsOf<DrawRect>(layout.pages[0]).back();
  const double B = frame.width / 3;
  const std::vector<DrawText> texts = textsOf(layout.pages[0]);
  const auto find = [&](const std::string& s) {
    return std::find_if(texts.begin(), texts.end(), [&](const DrawText& t) { return t.text == s; });
  };
  // A given rebus square shows its whole answer, smaller by its length, centred.
  const auto star = find("STAR");
  ASSERT_NE(star, texts.end());
  EXPECT_EQ(star->font, PrintFont::bold);
  // Four letters shrink the usual 0.55 × B by 0.6 × 4 = 2.4, to about 0.23 × B.
  EXPECT_NEAR(star->size, 0.55 * B / (0.6 * 4), 1e-9);
  EXPECT_NEAR(star->x + fonts().width(PrintFont::bold, "STAR", star->size) / 2, frame.x + B / 2,
              1e-9);
  EXPECT_NEAR(star->baseline, frame.y + 0.82 * B, 1e-9);
  const auto single = find("I");
  ASSERT_NE(single, texts.end());
  EXPECT_NEAR(single->size, 0.55 * B, 1e-9);
  // Answers of squares not given are not printed.
  EXPECT_EQ(find("MOON"), texts.end());
  // The shade in grey: 0.299 × 255 / 255 × 0.2 + 0.72 = 0.7798 → 199.
  const std::vector<DrawFill> fills = opsOf<DrawFill>(layout.pages[0]);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].color, 0xC7C7C7u);
  EXPECT_NEAR(fills[0].x, frame.x + B, 1e-9);
  const std::vector<DrawCircle> circles = opsOf<DrawCircle>(layout.pages[0]);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_NEAR(circles[0].radius, 0.47 * B, 1e-9);
  EXPECT_NEAR(circles[0].cx, frame.x + 2.5 * B, 1e-9);
  // Corner marks: right-aligned at the top, left at the bottom.
  const double P = std::clamp(B * 0.32, 4.0, 7.0);
  const auto tr = find("7");
  ASSERT_NE(tr, texts.end());
  EXPECT_NEAR(tr->x + fonts().width(PrintFont::regular, "7", P), frame.x + 3 * B - 1.3, 1e-9);
  EXPECT_NEAR(tr->baseline, frame.y + B + 0.95 * P, 1e-9);
  const auto bl = find("q");
  ASSERT_NE(bl, texts.end());
  EXPECT_NEAR(bl->x, frame.x + 2 * B + 1.3, 1e-9);
  EXPECT_NEAR(bl->baseline, frame.y + 2 * B - 1.5, 1e-9);
}

TEST(PrintLayout, EmptyCluesAndEmptyClueLists) {
  const AppLocalizations& m = L10n::current();
  // Empty clue texts print as a lone "-".
  const PuzFile blank = testing::printPuzzle({.rows = {"AB", "CD"}}, {"", "", "", ""});
  const PrintLayout a = lay(blank);
  int dashes = 0;
  for (const DrawText& t : clueTexts(a, 0)) dashes += t.text == "-";
  EXPECT_EQ(dashes, 4);
  EXPECT_NE(allText(a).find(m.printAcross()), std::string::npos);
  // No standard words and no groups: nothing to flow, one page at the largest size.
  PrintPuzzle none{.rows = {"AB", "CD"}};
  none.extras = GridExtras{.standardWords = false};
  const PrintLayout b = lay(testing::printPuzzle(none, {}));
  EXPECT_EQ(b.pages.size(), 1u);
  EXPECT_DOUBLE_EQ(b.clueSize, 10);
  EXPECT_EQ(allText(b).find(m.printAcross()), std::string::npos);
}

TEST(PrintLayout, GroupsFollowAcrossAndDownUnderTheirNameInCapitals) {
  PrintPuzzle p{.rows = {"AB", "CD"}};
  // The accent checks that the capitals go beyond ASCII: é has to become É. The group's word runs
  // through squares 0 and 3, the diagonal of the 2 × 2 grid.
  p.extras = GridExtras{.groups = {ClueGroup{"Théme", {GroupWord{"T1", {0, 3}, "Diagonal"}}}}};
  const PrintLayout layout = lay(testing::printPuzzle(p, {"a", "b", "c", "d"}));
  const std::string text = allText(layout);
  const std::size_t down = text.find(L10n::current().printDown());
  const std::size_t group = text.find("THÉME");
  ASSERT_NE(down, std::string::npos);
  ASSERT_NE(group, std::string::npos);
  EXPECT_LT(down, group);
  EXPECT_LT(group, text.find("T1\nDiagonal"));
}

// A clue taller than a whole page column used to make the flow look for room for ever.
// On small paper (A7, which the print dialog offers) a clue of the longest kind is one.
TEST(PrintLayout, ClueTallerThanAColumnIsSplitAndTheLayoutEnds) {
  const PageFormat a7{209.76, 297.64, 0, 0, 0, 0};
  std::vector<std::string> rows = testing::blockedGrid(5);
  std::vector<std::string> clues = testing::wordyClues(testing::wordCount(rows), 2);
  std::string huge = "Huge";
  // The last word added is w117, which brings the text to 484 characters; numbered words make a
  // lost or misplaced one show.
  for (int i = 0; huge.size() < 480; ++i) huge += " w" + std::to_string(i);
  clues[1] = huge;
  PrintPuzzle p;
  p.rows = rows;
  const PrintLayout layout = lay(testing::printPuzzle(p, clues), a7);
  ASSERT_TRUE(layout.continued);
  // Taller than a whole column indeed.
  const double columnText = (209.76 - 72 - 27) / 4 - fonts().width(PrintFont::bold, "000", 6) - 3;
  const auto lines = render::wrapText(
      [](std::string_view t) { return fonts().width(PrintFont::regular, t, 6); }, huge, columnText);
  // Lines are 1.13 × 6 = 6.78 apart and a column is 225.64 high, so the clue needs at least 34
  // lines to overflow it.
  ASSERT_GT(lines.size() * 1.13 * 6, 297.64 - 72);
  // Every word of it is printed, in order, and no line runs past the bottom margin.
  std::string joined;
  for (std::size_t page = 0; page < layout.pages.size(); ++page) {
    for (const DrawText& t : clueTexts(layout, page)) {
      EXPECT_LE(t.baseline, layout.height - 36 + 1e-9);
      // Lines of the long clue are picked by how they start, so the comparison below also needs
      // the other clues' lines not to start with w.
      if (t.text.rfind("Huge", 0) == 0 || t.text.rfind("w", 0) == 0) joined += t.text + " ";
    }
  }
  EXPECT_EQ(joined, huge + " ");
  // The clues after it follow it.
  const std::string text = allText(layout);
  EXPECT_LT(text.find(huge.substr(huge.rfind(' ') + 1) + "\n"),
            text.find("Clue " + std::to_string(clues.size()) + " "));
}

TEST(PrintLayout, TinyPaperStillEnds) {
  // The stamp is wider than high, yet the layout comes out upright at 80 × 100. The margins leave
  // 8 points of width, less than the 27 for the gaps between four columns, so the usual column
  // width would be negative.
  const PageFormat stamp{100, 80, 0, 0, 0, 0};
  const PrintLayout layout = lay(puzzleOf(testing::blockedGrid(15), 6), stamp);
  EXPECT_DOUBLE_EQ(layout.width, 80);
  EXPECT_DOUBLE_EQ(layout.height, 100);
  EXPECT_GT(layout.pages.size(), 1u);
}

}  // namespace
}  // namespace quillet
