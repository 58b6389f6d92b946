#include <gtest/gtest.h>

#include "formats/arrow_words.hpp"
#include "formats/jpz.hpp"
#include "puzzle/read_problem.hpp"
#include "support/formats_support.hpp"
#include "support/ipuz_support.hpp"

namespace quillet {
namespace {

using arrow_words::Arrow;
using arrow_words::ArrowClue;
using arrow_words::ArrowGrid;
using arrow_words::arrowWordsToPuz;
using arrow_words::crosswordCompilerArrowsToPuz;
using testing::bytesOf;
using testing::cluesOf;
using testing::gridRows;
using testing::roundTrip;

// A grid from rows: letters are letter squares, "#" a clue square (or block).
ArrowGrid gridOf(const std::vector<std::string>& rows, std::vector<ArrowClue> clues) {
  ArrowGrid g{.width = static_cast<int>(rows[0].size()), .height = static_cast<int>(rows.size())};
  for (const auto& row : rows) {
    for (char c : row) {
      g.cells.push_back(c == '#' ? std::nullopt : std::optional<std::string>(std::string(1, c)));
    }
  }
  g.clues = std::move(clues);
  return g;
}

Why whyOf(const ArrowGrid& grid) {
  try {
    arrowWordsToPuz(grid);
  } catch (const ReadProblem& e) {
    EXPECT_TRUE(e.args().empty());
    return e.why();
  }
  ADD_FAILURE() << "read";
  return Why::tooLarge;
}

TEST(ArrowWords, CluedWordsNumberedAndUncluedOnesListed) {
  ArrowGrid g = gridOf({"#CAT", "#ONE", "#WET"}, {{0, Arrow::right, "Pet"},
                                                  {0, Arrow::rightThenDown, "Bovine"},
                                                  {4, Arrow::right, "Single", "one"},
                                                  {8, Arrow::right, "Damp"}});
  g.title = "  Arrows ";
  g.author = "Ann";
  g.copyright = "2026";
  g.notes = "Line one\n\n\nLine two";
  g.lang = "de";
  g.circles = {1, 0, 99};  // a clue square and an index off the grid are dropped
  g.voids = {4, 5, -1};    // a letter square and an index off the grid are dropped
  const PuzFile p = roundTrip(arrowWordsToPuz(g));
  EXPECT_EQ(gridRows(p), (std::vector<std::string>{".CAT", ".ONE", ".WET"}));
  EXPECT_EQ(cluesOf(p), (std::vector<std::string>{"Pet", "Bovine", "Single", "Damp"}));
  EXPECT_EQ(p.title(), "Arrows");
  EXPECT_EQ(p.author(), "Ann");
  EXPECT_EQ(p.copyright(), "2026");
  EXPECT_EQ(p.notes(), "Line one\n\nLine two");
  EXPECT_EQ(p.circles()[1], true);
  EXPECT_EQ(p.circles()[0], false);
  const GridExtras& x = p.extras();
  EXPECT_EQ(x.noDown, (std::set<int>{2, 3}));
  EXPECT_TRUE(x.noAcross.empty());
  EXPECT_EQ(x.voids, (std::set<int>{4}));
  EXPECT_TRUE(x.barsRight.empty());
  EXPECT_TRUE(x.barsBelow.empty());
  EXPECT_EQ(x.lang, "de");
  EXPECT_EQ(p.number().numbers[1], 1);
  EXPECT_EQ(p.number().numbers[2], 0);
}

TEST(ArrowWords, BarsWhereWordsStartOrEndInsideARun) {
  const struct {
    const char* name;
    std::vector<std::string> rows;
    std::vector<ArrowClue> clues;
    std::set<int> barsRight, barsBelow, noAcross, noDown;
    std::size_t clueCount;
  } cases[] = {
      // A short answer ends its word: the rest of the run is a word of its own.
      {"short answer", {"#ABCDE", "######"}, {{0, Arrow::right, "x", "ab"}}, {2}, {}, {3}, {}, 1},
      // A single square left over is no word.
      {"one left", {"#ABCDE", "######"}, {{0, Arrow::right, "x", "ABCD"}}, {4}, {}, {}, {}, 1},
      // The left-over part clued by another arrow.
      {"both clued",
       {"#ABCDE", "######"},
       {{0, Arrow::right, "x", "AB"}, {9, Arrow::upThenRight, "y"}},
       {2},
       {},
       {},
       {},
       2},
      // Right then down with a letter above its first square: a bar under that square.
      {"bar above", {"AB", "#C", "#D"}, {{2, Arrow::rightThenDown, "x"}}, {}, {1}, {0}, {}, 1},
      // Down then right with a letter left of its first square: a bar right of that one.
      {"bar left", {"###", "ABC"}, {{1, Arrow::downThenRight, "x"}}, {3}, {}, {}, {}, 1},
      // Twelve letters over a run of twelve: one word, no bar inside.
      {"long",
       {"#ABCDEFGHIJKL", "#############"},
       {{0, Arrow::right, "x", "abcdefghijkl"}},
       {},
       {},
       {},
       {},
       1},
      // One first square reached across and down.
      {"across and down",
       {"###", "#AB", "#CD"},
       {{3, Arrow::right, "x"}, {1, Arrow::down, "y"}},
       {},
       {},
       {7},
       {5},
       2},
      // Left then down: the clue square right of the word's first square.
      {"left then down", {"A#", "B#", "C#"}, {{1, Arrow::leftThenDown, "x"}}, {}, {}, {}, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PuzFile p = roundTrip(arrowWordsToPuz(gridOf(c.rows, c.clues)));
    const GridExtras& x = p.extras();
    EXPECT_EQ(x.barsRight, c.barsRight);
    EXPECT_EQ(x.barsBelow, c.barsBelow);
    EXPECT_EQ(x.noAcross, c.noAcross);
    EXPECT_EQ(x.noDown, c.noDown);
    EXPECT_EQ(p.clues().size(), c.clueCount);
  }
}

TEST(ArrowWords, Refusals) {
  ArrowGrid wide = gridOf({std::string(61, 'A'), std::string(61, 'A')}, {});
  ArrowGrid flat = gridOf({"#AB"}, {{0, Arrow::right, "x"}});
  ArrowGrid shortList = gridOf({"#AB", "###"}, {{0, Arrow::right, "x"}});
  shortList.cells.pop_back();
  ArrowGrid unreadable = gridOf({"#AB", "###"}, {{0, Arrow::right, "x"}});
  unreadable.cells[2] = "-";
  const struct {
    const char* name;
    ArrowGrid grid;
    Why why;
  } cases[] = {
      {"61 columns", wide, Why::gridSizeUnplayable},
      {"one row", flat, Why::gridSizeUnplayable},
      {"cells short", shortList, Why::gridSizeUnplayable},
      {"no letters", unreadable, Why::gridHoldsUnreadableSquare},
      {"clue off grid", gridOf({"#AB", "###"}, {{6, Arrow::right, "x"}}),
       Why::puzzleFileUnreadable},
      {"clue on a letter", gridOf({"#AB", "###"}, {{1, Arrow::right, "x"}}),
       Why::puzzleFileUnreadable},
      {"first square off grid", gridOf({"#AB", "###"}, {{3, Arrow::leftThenDown, "x"}}),
       Why::entryOffGrid},
      {"first square a block", gridOf({"#AB", "###"}, {{0, Arrow::down, "x"}}), Why::entryOffGrid},
      {"empty answer", gridOf({"#AB", "###"}, {{0, Arrow::right, "x", "--"}}), Why::entryOffGrid},
      {"answer too long", gridOf({"#AB", "###"}, {{0, Arrow::right, "x", "ABC"}}),
       Why::entryOffGrid},
      {"answers cross", gridOf({"#AB", "###"}, {{0, Arrow::right, "x", "AC"}}), Why::answersCross},
      {"one letter", gridOf({"#A#", "###"}, {{0, Arrow::right, "x"}}), Why::theCluesDontMatchGrid},
      {"same start twice",
       gridOf({"###", "#AB", "#CD"}, {{3, Arrow::right, "x"}, {1, Arrow::downThenRight, "y"}}),
       Why::theCluesDontMatchGrid},
      // The answer of the second clue puts a bar inside the run the first clue spans.
      {"run over a bar",
       gridOf({"#ABCD", "#####"}, {{0, Arrow::right, "x"}, {8, Arrow::upThenRight, "y", "CD"}}),
       Why::theCluesDontMatchGrid},
      // A word starting right after another word's end is never reached by the numbering.
      {"never reached",
       gridOf({"#ABC", "####"}, {{0, Arrow::right, "x", "AB"}, {6, Arrow::upThenRight, "y"}}),
       Why::theCluesDontMatchGrid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(whyOf(c.grid), c.why);
  }
}

// A Crossword Compiler document of a crossword element's content.
std::string ccOf(const std::string& crossword, const std::string& around = {}) {
  return "<?xml version=\"1.0\"?><crossword-compiler><rectangular-puzzle>" + around +
         "<crossword>" + crossword + "</crossword></rectangular-puzzle></crossword-compiler>";
}

std::string cell(int x, int y, const std::string& rest) {
  return "<cell x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" " + rest;
}

// A 4 × 4 grid: a clue square at the top left, letters elsewhere; `clues` go into the
// clue square.
std::string grid4(const std::string& clues) {
  std::string g =
      "<grid width=\"4\" height=\"4\">" + cell(1, 1, "type=\"clue\">") + clues + "</cell>";
  const char* letters = "ABCDEFGHIJKLMNOP";
  for (int i = 1; i < 16; ++i) {
    g += cell(i % 4 + 1, i / 4 + 1, "solution=\"" + std::string(1, letters[i]) + "\"/>");
  }
  return g + "</grid>";
}

const std::string words4 =
    "<word id=\"r\" x=\"2-4\" y=\"1\"/><word id=\"rd\" x=\"2\" y=\"1-4\"/>"
    "<word id=\"d\" x=\"1\" y=\"2-4\"/><word id=\"dr\" x=\"1-4\" y=\"2\"/>"
    "<word id=\"two\" x=\"3-4\" y=\"1\"/><word id=\"one\" x=\"2\" y=\"2\"/>"
    "<word id=\"bent\" x=\"2-3\" y=\"2-3\"/>";

PuzFile readCc(const std::string& text, std::string_view lang = {}) {
  return roundTrip(crosswordCompilerArrowsToPuz(bytesOf(text), lang));
}

TEST(CompilerArrowWords, ReadsTheFixture) {
  const auto bytes = testing::fixtureBytes("crossword_compiler/arrows.xml");
  const PuzFile p = roundTrip(crosswordCompilerArrowsToPuz(bytes, "de"));
  EXPECT_EQ(gridRows(p), (std::vector<std::string>{".KAT", ".URZ", ".HUB", "...."}));
  EXPECT_EQ(cluesOf(p),
            (std::vector<std::string>{"Haustier", "Kuh laut", "Brennstoff", "Gang (CD)"}));
  EXPECT_EQ(p.title(), "Pfeile & W\u00f6rter");
  EXPECT_EQ(p.author(), "Anna Pfeil");
  // The metadata's copyright is empty: the applet settings give it.
  EXPECT_EQ(p.copyright(), "Applet & co");
  const GridExtras& x = p.extras();
  // A block with a background picture is a void; a plain block stays a block.
  EXPECT_EQ(x.voids, (std::set<int>{12, 15}));
  EXPECT_EQ(x.noDown, (std::set<int>{2, 3}));
  EXPECT_EQ(x.lang, "de");
  // The JPZ reader hands the same document on, without a language.
  const PuzFile viaJpz = roundTrip(jpz::jpzXmlToPuz(bytes));
  EXPECT_EQ(cluesOf(viaJpz), cluesOf(p));
  EXPECT_FALSE(viaJpz.extras().lang.has_value());
  // A clue square without clues is handed on too, and refused there.
  try {
    jpz::jpzXmlToPuz(bytesOf(ccOf(grid4("") + words4)));
    ADD_FAILURE();
  } catch (const ReadProblem& e) {
    EXPECT_EQ(e.why(), Why::pictureClues);
  }
}

TEST(CompilerArrowWords, ArrowsFromPlaces) {
  // Five clues in one square: the first four are read, the fifth (naming no word) never.
  const PuzFile p = readCc(ccOf(grid4("<clue word=\"r\">R</clue><clue word=\"rd\">RD</clue>"
                                      "<clue word=\"d\">D</clue><clue word=\"dr\">DR</clue>"
                                      "<clue word=\"nope\">X</clue>") +
                                words4));
  EXPECT_EQ(cluesOf(p), (std::vector<std::string>{"R", "RD", "DR", "D"}));
  EXPECT_EQ(p.extras().noAcross, (std::set<int>{8, 12}));
  EXPECT_EQ(p.extras().noDown, (std::set<int>{2, 3}));

  using arrow_words::_arrowFor;
  EXPECT_EQ(_arrowFor(0, 1, true), Arrow::right);
  EXPECT_EQ(_arrowFor(1, 0, false), Arrow::down);
  EXPECT_EQ(_arrowFor(0, 1, false), Arrow::rightThenDown);
  EXPECT_EQ(_arrowFor(1, 0, true), Arrow::downThenRight);
  EXPECT_EQ(_arrowFor(-1, 0, true), Arrow::upThenRight);
  EXPECT_EQ(_arrowFor(0, -1, false), Arrow::leftThenDown);
  EXPECT_EQ(_arrowFor(0, -1, true), std::nullopt);
  EXPECT_EQ(_arrowFor(0, 2, true), std::nullopt);
}

TEST(CompilerArrowWords, ClueLines) {
  const struct {
    const char* raw;
    const char* clue;
  } cases[] = {
      {"Haus-\\ntier", "Haustier"},
      {"HAUS-\nTier", "HAUSTier"},
      {"\u00c4r-\\n\u00e4rger", "\u00c4r\u00e4rger"},
      {"Nr. 1-\\n2", "Nr. 1- 2"},
      {"  one \\n\\n  two  ", "one two"},
      {"Bind-\\n-strich", "Bind- -strich"},
      {"a\r\nb", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(arrow_words::_ccClue(c.raw), c.clue) << c.raw;
}

TEST(CompilerArrowWords, Refusals) {
  // The grid with the square at 1,2 a block: the word below the clue square runs over it.
  std::string blocked = grid4("<clue word=\"d\">R</clue>");
  const std::string letter = cell(1, 2, "solution=\"E\"/>");
  blocked.replace(blocked.find(letter), letter.size(), cell(1, 2, "type=\"block\"/>"));
  const struct {
    std::string text;
    Why why;
  } cases[] = {
      {"<!DOCTYPE x [<!ENTITY e \"boom\">]><rectangular-puzzle/>", Why::notReadableJpz},
      {"<rectangular-puzzle><crossword>", Why::notReadableJpz},
      {"<other/>", Why::notReadableJpz},
      {"<rectangular-puzzle><grid/></rectangular-puzzle>", Why::notACrossword},
      {ccOf("<word/>"), Why::gridSizeUnplayable},
      {ccOf("<grid width=\"1\" height=\"4\"/>"), Why::gridSizeUnplayable},
      {ccOf("<grid width=\"61\" height=\"4\"/>"), Why::gridSizeUnplayable},
      {ccOf("<grid width=\"four\" height=\"4\"/>"), Why::gridSizeUnplayable},
      {ccOf("<grid width=\"4\" height=\"4\">" + cell(0, 1, "type=\"block\"/>") + "</grid>"),
       Why::entryOffGrid},
      {ccOf(blocked + words4), Why::entryOffGrid},
      {ccOf("<grid width=\"4\" height=\"4\">" + cell(1, 1, "/>") + "</grid>"), Why::noAnswers},
      {ccOf("<grid width=\"4\" height=\"4\"><cell x=\"1-2\" y=\"1\" type=\"clue\"/></grid>"),
       Why::gridHoldsUnreadableSquare},
      {ccOf("<grid width=\"4\" height=\"4\">" + cell(1, 1, "solution=\"A\"/>") + "</grid>"),
       Why::noClues},
      {ccOf(grid4("") + words4), Why::pictureClues},
      {ccOf(grid4("<clue word=\"r\">R<b><img src=\"x.png\"/></b></clue>") + words4),
       Why::pictureClues},
      {ccOf(grid4("<clue word=\"r\"> \\n </clue>") + words4), Why::pictureClues},
      {ccOf(grid4("<clue>R</clue>") + words4), Why::unreadableEntry},
      {ccOf(grid4("<clue word=\"bent\">R</clue>") + words4), Why::unreadableEntry},
      // Two squares left of its word.
      {ccOf(grid4("<clue word=\"two\">R</clue>") + words4), Why::unreadableEntry},
      {ccOf(grid4("<clue word=\"one\">R</clue>") + words4), Why::theCluesDontMatchGrid},
  };
  for (const auto& c : cases) {
    try {
      readCc(c.text);
      ADD_FAILURE() << c.text;
    } catch (const ReadProblem& e) {
      EXPECT_EQ(e.why(), c.why) << c.text;
      EXPECT_TRUE(e.args().empty());
    }
  }
}

}  // namespace
}  // namespace quillet
