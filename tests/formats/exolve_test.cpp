/*
 * Checks how exolveToPuz turns Exolve text into a puzzle or refuses it. Small texts are put
 * together by exolve() or written out, converted, and passed through roundTrip to give a PuzFile
 * whose grid, clues and extras are compared. Squares in those extras are counted from 0 row by
 * row, as row * width + column. Clues come in number order, across before down. For a ReadProblem
 * the reason and its arguments are compared too.
 */
#include <gtest/gtest.h>

#include "formats/text_formats.hpp"
#include "puzzle/read_problem.hpp"
#include "support/formats_support.hpp"
#include "support/ipuz_support.hpp"

namespace quillet {
namespace {

using testing::bytesOf;
using testing::gridRows;
using testing::roundTrip;
using text_formats::exolveToPuz;

// An Exolve puzzle of the given grid rows and clue lines, with extra sections.
std::string exolve(int width, int height, const std::vector<std::string>& rows,
                   const std::string& across, const std::string& down,
                   const std::string& more = {}) {
  std::string s = "exolve-begin\nexolve-width: " + std::to_string(width) +
                  "\nexolve-height: " + std::to_string(height) + "\nexolve-grid:\n";
  // Rows get their indent and line end here, but the clue blocks go in as given: across, down and
  // more must be empty or end in a newline, or the next heading would join their last line.
  for (const auto& row : rows) s += "  " + row + "\n";
  s += "exolve-across:\n" + across + "exolve-down:\n" + down + more + "exolve-end\n";
  return s;
}

PuzFile readExolve(const std::string& text) {
  return roundTrip(exolveToPuz(bytesOf(text)));
}

// Clues for a 2 by 2 grid without blocks: 1 and 2 number the top row and 3 starts the second, so 1
// and 3 run across, 1 and 2 down. Together they leave no entry without a clue.
const std::string twoAcross = "1 a (2)\n3 b (2)\n";
const std::string twoDown = "1 c (2)\n2 d (2)\n";

TEST(ExolveReader, ReadsAPuzzleInsideAPage) {
  const PuzFile p = roundTrip(exolveToPuz(testing::fixtureBytes("exolve/barred.html")));
  EXPECT_EQ(gridRows(p), (std::vector<std::string>{"HELLO", "A...N", "STARE", "T...S", "EASEL"}));
  EXPECT_EQ(p.title(), "Barred test");
  EXPECT_EQ(p.author(), "Setter & Co");
  EXPECT_EQ(p.copyright(), "2026 Quillet tests");
  EXPECT_EQ(p.notes(), "Hello preamble");
  // 1 across, 1 down, 2 down, 3 across, 4 across.
  EXPECT_EQ(testing::cluesOf(p),
            (std::vector<std::string>{"Greeting (5)", "Speed (5)", "See 3 Across",
                                      "Look hard (5) (with 2 Down)", "Artist's stand (5)"}));
  // Square 10 is the S of STARE (2 * 5 + 0) and 13 its R; the shaded 12 and 20 are its A and the
  // first E of EASEL.
  EXPECT_EQ(p.circles()[10], true);
  EXPECT_EQ(p.extras().given, (std::set<int>{13}));
  // The bar after the last column is dropped.
  EXPECT_TRUE(p.extras().barsRight.empty());
  EXPECT_EQ(p.extras().shades, (std::map<int, std::uint32_t>{{20, 0xADD8E6}, {12, 0xADD8E6}}));
  EXPECT_EQ(p.extras().explanations,
            (std::map<std::string, std::string>{{"Across 1", "Simple definition"}}));
  EXPECT_EQ(p.extras().completion, "Well done");
}

TEST(ExolveReader, GridDecorations) {
  // A bar on the right splits a row; "@" circles a block too; "!" on a block gives
  // nothing; white space inside a row does not count; ß gives SS.
  const PuzFile p = readExolve(
      exolve(3, 3, {"A B| C", "D.@ E", "F!G\xC3\x9F"}, "1 a (2)\n3 c (1)\n", "1 b (3)\n2 d (3)\n"));
  EXPECT_EQ(gridRows(p), (std::vector<std::string>{"ABC", "D.E", "FG[SS]"}));
  // A mark belongs to the square written before it: the bar to B (0 * 3 + 1), the circle to the
  // middle block (1 * 3 + 1 = 4), the given to F (2 * 3 + 0 = 6).
  EXPECT_EQ(p.extras().barsRight, (std::set<int>{1}));
  EXPECT_EQ(p.circles()[4], true);
  EXPECT_EQ(p.extras().given, (std::set<int>{6}));
  const PuzFile blockGiven = readExolve(exolve(2, 2, {"AB", "C.!"}, "1 a (2)\n", "1 b (2)\n"));
  EXPECT_TRUE(blockGiven.extras().given.empty());
  // A bar below in the last row goes.
  EXPECT_TRUE(
      readExolve(exolve(2, 2, {"AB", "CD_"}, twoAcross, twoDown)).extras().barsBelow.empty());
}

TEST(ExolveReader, ClueLines) {
  // The enumeration isn't held against the entry: (6) is taken for two squares. The bracketed
  // answer is dropped and the text after it becomes the explanation. The d in 2d overrides the
  // across section it stands in.
  const PuzFile p = readExolve(exolve(2, 2, {"AB", "CD"},
                                      "1 Hidden in plain sight (6) [CAMEO] Cryptic definition\n2d "
                                      "Text (4)\n3 No enumeration here\n",
                                      "1 c (2)\n"));
  EXPECT_EQ(testing::cluesOf(p), (std::vector<std::string>{"Hidden in plain sight (6)", "c (2)",
                                                           "Text (4)", "No enumeration here"}));
  EXPECT_EQ(p.extras().explanations,
            (std::map<std::string, std::string>{{"Across 1", "Cryptic definition"}}));
  // A linked clue's own later line replaces its "See" text.
  const PuzFile linked =
      readExolve(exolve(2, 2, {"AB", "CD"}, "1,2d Long (4,5)\n3 b (2)\n", "1 c (2)\n2 own text\n"));
  EXPECT_EQ(linked.clues()[0], "Long (4,5) (with 2 Down)");
  EXPECT_EQ(linked.clues()[2], "own text");
}

TEST(ExolveReader, Refusals) {
  const auto ok = [](const std::string& more) {
    return exolve(2, 2, {"AB", "CD"}, twoAcross, twoDown, more);
  };
  // Cases with both clue lists empty expect a grid problem, so the grid must be judged before
  // absent clues are reported. In "1,9" the linked number takes the direction of its section,
  // hence Across in the arguments.
  const struct {
    std::string text;
    Why why;
    std::vector<std::string> args;
  } cases[] = {
      {"exolve-begin\nexolve-grid\n", Why::noExolve, {}},
      {ok("exolve-nodir:\n"), Why::exolveNoDirection, {}},
      {ok("exolve-3d\n"), Why::exolve3d, {}},
      {ok("exolve-jigsaw\n"), Why::exolveJigsaw, {}},
      {ok("exolve-relabel\n"), Why::exolveRelabel, {}},
      {ok("exolve-grid-lines\n"), Why::exolveGridLines, {}},
      {"exolve-begin\nexolve-width: 15\n15\nexolve-height: 2\nexolve-end", Why::exolveNoSize, {}},
      {"exolve-begin\nexolve-height: 2\nexolve-end", Why::exolveNoSize, {}},
      {exolve(1, 2, {"A", "B"}, "", ""), Why::gridSizeUnplayable, {}},
      {exolve(2, 2, {"AB"}, "", ""), Why::exolveRowCount, {}},
      {exolve(2, 2, {"|AB", "CD"}, "", ""), Why::markBeforeSquare, {}},
      {exolve(2, 2, {"A~B", "CD"}, "", ""), Why::exolveOwnNumbering, {}},
      {exolve(2, 2, {"A?", "CD"}, "", ""), Why::exolveNoAnswers, {}},
      {exolve(2, 2, {"A0", "CD"}, "", ""), Why::exolveNoAnswers, {}},
      {exolve(2, 2, {"A-", "CD"}, "", ""), Why::squareCharUnreadable, {"-"}},
      {exolve(2, 2, {"ABC", "CD"}, "", ""), Why::rowDoesntMatchWidth, {}},
      {exolve(2, 2, {"AB", "CD"}, "#a1 clue\n", ""), Why::exolveCluesBySquare, {}},
      {exolve(2, 2, {"AB", "CD"}, "x clue\n", ""), Why::clueUnreadable, {"x clue"}},
      {exolve(2, 2, {"AB", "CD"}, "2 no across here\n", ""), Why::clueNotInGrid, {"2", "Across"}},
      {exolve(2, 2, {"AB", "CD"}, "1,9 linked\n", ""), Why::clueNotInGrid, {"9", "Across"}},
      {exolve(2, 2, {"AB", "CD"}, twoAcross, "1 c (2)\n"), Why::clueMissing, {"2", "Down"}},
  };
  for (const auto& c : cases) {
    try {
      exolveToPuz(bytesOf(c.text));
      // Reached only when nothing was thrown; without it a puzzle accepted by mistake would pass
      // unnoticed.
      ADD_FAILURE() << c.text;
    } catch (const ReadProblem& e) {
      EXPECT_EQ(e.why(), c.why) << c.text;
      EXPECT_EQ(e.args(), c.args) << c.text;
    }
  }
  EXPECT_THROW(exolveToPuz(bytesOf(exolve(2, 2, {"A*B", "CD"}, "", ""))), UnsupportedPuzzle);
}

TEST(ExolveReader, ColoursAndLimits) {
  // Each of three hex digits is doubled, so f00 becomes ff0000. Four digits or an unknown name
  // give no colour.
  EXPECT_EQ(text_formats::_colour("#f00"), 0xFF0000u);
  EXPECT_EQ(text_formats::_colour(" #ADD8E6 "), 0xADD8E6u);
  EXPECT_EQ(text_formats::_colour("LightBlue"), 0xADD8E6u);
  EXPECT_EQ(text_formats::_colour("#ff00"), std::nullopt);
  EXPECT_EQ(text_formats::_colour("chartreuse"), std::nullopt);
  // z1 lies outside the grid; b2 is the second square of the second row from the bottom.
  const PuzFile p =
      readExolve(exolve(2, 2, {"AB", "CD"}, twoAcross, twoDown, "exolve-color:\n#f00 b2 z1\n"));
  // Row 2 from the bottom is the top one here, so b2 is square 0 * 2 + 1 = 1. The bad z1 must not
  // cost b2 its colour.
  EXPECT_EQ(p.extras().shades, (std::map<int, std::uint32_t>{{1, 0xFF0000}}));
  // A long preamble is cut to 500 characters; lines after the 5000th are ignored.
  std::string more = "exolve-preamble: " + std::string(600, 'x') + "\n";
  // The blank lines alone use up the 5000, so exolve-nodir is never acted on. The closing
  // exolve-end falls past the limit too, and the puzzle must still be read.
  more += std::string(5000, '\n') + "exolve-nodir\n";
  EXPECT_EQ(readExolve(exolve(2, 2, {"AB", "CD"}, twoAcross, twoDown, more)).notes(),
            std::string(500, 'x'));
}

}  // namespace
}  // namespace quillet
