/*
 * Feeds xd text to xdToPuz and compares the resulting PuzFile, or the ReadProblem thrown, with
 * what the text should give. Accepted texts whose content is examined go through roundTrip first,
 * so the assertions see the puzzle after that step and not the direct result of xdToPuz. Refused
 * texts are judged by the reason and by the arguments that go with it. The small grids are mostly
 * AB over CD, whose four words are 1 and 3 across and 1 and 2 down.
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
using text_formats::xdToPuz;

// Takes the text as it stands, bytes outside ASCII included, so a case can spell out its own
// encoding.
PuzFile readXd(std::string_view text) {
  return roundTrip(xdToPuz(bytesOf(text)));
}

TEST(XdReader, ReadsHeaderGridRebusCirclesCluesAndNotes) {
  const PuzFile p = roundTrip(xdToPuz(testing::fixtureBytes("xd/rebus_circles.xd")));
  EXPECT_EQ(gridRows(p), (std::vector<std::string>{"CATS", "O..[ONE]", "W..X", "SEAL"}));
  EXPECT_EQ(p.title(), "Tiny Test");
  EXPECT_EQ(p.author(), "Ann Setter, ed. Ed Itor");
  EXPECT_EQ(p.copyright(), "2026 Quillet tests");
  // The A9 line has the shape of a clue, yet it stays in the notes because it comes after the
  // clues have ended.
  EXPECT_EQ(p.notes(), "Header note\nSolution notes:\nA9. not a clue, a note");
  // Across Lite order: 1 across, 1 down, 2 down, 3 across; tags and entities go.
  EXPECT_EQ(testing::cluesOf(p),
            (std::vector<std::string>{"Feline", "Farm animals", "Sole, one & ex", "Ocean mammal"}));
  std::vector<bool> circles(16, false);
  // Squares count row by row from 0, so 3 is the last square of CATS.
  circles[3] = true;
  EXPECT_EQ(p.circles(), circles);
  EXPECT_TRUE(p.extras().shades.empty());
}

TEST(XdReader, ShadedSpecialShadesInsteadOfCircling) {
  // The lower-case b marks the special square, index 1. The Special header decides whether that
  // mark becomes a shade or a circle.
  const PuzFile p = readXd("Special: Shaded\n\nAb\nCD\n\nA1. a\nA3. b\nD1. c\nD2. d\n");
  EXPECT_EQ(p.circles(), std::vector<bool>(4, false));
  EXPECT_EQ(p.extras().shades, (std::map<int, std::uint32_t>{{1, 0xD8D8D8}}));
  const PuzFile circled = readXd("Special: circle\n\nAb\nCD\n\nA1. a\nA3. b\nD1. c\nD2. d\n");
  EXPECT_EQ(circled.circles(), (std::vector<bool>{false, true, false, false}));
}

TEST(XdReader, LayoutVariants) {
  // No header; no blank line between header and grid; a clue right after the grid;
  // a byte-order mark; Latin-1 text; a title holding colons; a rebus key on a letter.
  const std::string clues = "A1. a\nA3. b\nD1. c\nD2. d\n";
  // Blank lines before the grid do not count as an empty header or an empty grid.
  EXPECT_EQ(gridRows(readXd("\n\nAB\nCD\n\n" + clues)), (std::vector<std::string>{"AB", "CD"}));
  // The first colon ends the header's name; later ones belong to the value.
  EXPECT_EQ(readXd("Title: Notes: a puzzle\nAB\nCD\n" + clues).title(), "Notes: a puzzle");
  EXPECT_EQ(readXd("\xEF\xBB\xBFTitle: T\n\nAB\nCD\n" + clues).title(), "T");
  // A lone E9 byte is not valid UTF-8, so it is taken as Latin-1 and comes out as é.
  EXPECT_EQ(readXd("Title: Caf\xE9\n\nAB\nCD\n" + clues).title(), "Caf\u00E9");
  // The key A replaces the letter A in the grid, but # stays a block although the header gives it
  // a value.
  EXPECT_EQ(gridRows(readXd("Rebus: A=ACE #=X\n\nAB\n#D\n\nA1. a\nD2. b\n")),
            (std::vector<std::string>{"[ACE]B", ".D"}));
  // Fourteen letters go in and the first ten, A to J, are kept.
  EXPECT_EQ(gridRows(readXd("Rebus: 1=ABCDEFGHIJKLMN\n\n1B\nCD\n\n" + clues))[0], "[ABCDEFGHIJ]B");
  // "A1.Clue" and "A001." are clue lines; the answer after " ~ " is dropped.
  const PuzFile p = readXd("AB\nCD\n\nA001.First ~ AB\nA3. b\nD1. c ~ x\nD2. d\n");
  EXPECT_EQ(p.clues()[0], "First");
  EXPECT_EQ(p.clues()[1], "c");
  // An all-block grid without clues.
  EXPECT_TRUE(readXd("##\n##\n").clues().empty());
}

TEST(XdReader, Refusals) {
  const std::string clues = "A1. a\nA3. b\nD1. c\nD2. d\n";
  // An empty args list means the reason carries no details. In "A B" over "CDE" both rows have
  // three characters, so the space is refused as a square and not as a difference in length.
  const struct {
    std::string text;
    Why why;
    std::vector<std::string> args;
  } cases[] = {
      {"Title: x\n\n", Why::xdNoGrid, {}},
      {"A\nB\n\nD1. x\n", Why::gridSizeUnplayable, {}},
      {"ABC\nD\n", Why::rowsNotSameLength, {}},
      {"Rebus: 1=--\n\n1B\nCD\n\n" + clues, Why::rebusUnreadable, {}},
      {"A B\nCDE\n", Why::squareCharUnreadable, {" "}},
      {"AB\nC!\n", Why::squareCharUnreadable, {"!"}},
      {"AB\nCD\n\nHello there\n" + clues, Why::lineUnreadable, {"Hello there"}},
      // The sectioned form: its first heading is the line that cannot be read.
      {"## Metadata\n\nTitle: x\n\n## Grid\n\nAB\nCD\n\n## Clues\n\n" + clues,
       Why::lineUnreadable,
       {"## Metadata"}},
      {"Title: x\n\n## Grid\nAB\nCD\n\n" + clues, Why::lineUnreadable, {"## Grid"}},
      {"AB\nCD\n\nA1. a\nA1. again\n", Why::xdClueTwice, {"A1"}},
      {"AB\nCD\n\nA3. b\nD1. c\nD2. d\n", Why::xdClueMissing, {"A1"}},
      {"AB\nCD\n", Why::xdClueMissing, {"A1"}},
      {"AB\nCD\n\n" + clues + "A9. extra\n", Why::someCluesDontMatchGrid, {}},
  };
  for (const auto& c : cases) {
    try {
      // Getting past this call means the text was accepted, which is the failure. An exception of
      // another type is not caught here and fails the test too.
      xdToPuz(bytesOf(c.text));
      ADD_FAILURE() << c.text;
    } catch (const ReadProblem& e) {
      EXPECT_EQ(e.why(), c.why) << c.text;
      EXPECT_EQ(e.args(), c.args) << c.text;
    }
  }
}

TEST(XdReader, InputSizeLimit) {
  std::string big = "AB\nCD\n\nA1. a\nA3. b\nD1. c\nD2. d\n";
  // Padding with spaces brings the text to exactly 2 MiB, the largest size accepted; one more byte
  // is refused.
  big.resize(2'097'152, ' ');
  EXPECT_NO_THROW(xdToPuz(bytesOf(big)));
  big.push_back(' ');
  try {
    xdToPuz(bytesOf(big));
    ADD_FAILURE();
  } catch (const ReadProblem& e) {
    EXPECT_EQ(e.why(), Why::textFileTooLarge);
  }
}

}  // namespace
}  // namespace quillet
