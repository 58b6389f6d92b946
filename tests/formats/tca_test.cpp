/*
 * Checks the TCA reader: JSON documents with squares and clues are turned into .puz bytes, parsed
 * back and compared, or refused with a particular reason. The helpers cell, clue and tca assemble
 * a valid 2 × 2 puzzle from JSON fragments, so a test replaces just the fragment it is about. The
 * sniffing test covers the separate, stricter question of whether undeclared content looks like
 * TCA.
 */
#include <gtest/gtest.h>

#include "formats/unofficial_formats.hpp"
#include "puzzle/read_problem.hpp"
#include "support/formats_support.hpp"
#include "support/ipuz_support.hpp"

namespace quillet {
namespace {

using testing::bytesOf;
using testing::roundTrip;
using testing::whyOf;
using unofficial_formats::looksLikeTca;
using unofficial_formats::tcaToPuz;

// The answer is put in without escaping, so it must not contain a quote or backslash.
std::string cell(const std::string& answer, const std::string& type = "letter") {
  return "{\"cellType\": \"" + type + "\", \"cellChar\": \"" + answer + "\"}";
}

// The number is written as a JSON number; a case that needs it as text writes its clue by hand.
std::string clue(int number, const char* type, const std::string& text) {
  return "{\"clueNo\": " + std::to_string(number) + ", \"clueType\": \"" + type +
         "\", \"text\": \"" + text + "\"}";
}

// A 2 × 2 grid AB / CD: 1 Across, 1 Down, 2 Down and 3 Across.
const std::string fullClues = clue(1, "across", "One") + "," + clue(1, "down", "Two") + "," +
                              clue(2, "down", "Three") + "," + clue(3, "across", "Four");

// Each argument is a raw fragment: cells and clues are comma-separated without their brackets,
// size holds the two members, and meta is any JSON value, even null.
std::string tca(const std::string& cells = cell("A") + "," + cell("B") + "," + cell("C") + "," +
                                           cell("D"),
                const std::string& clues = fullClues,
                const std::string& size = "\"gridRow\": 2, \"gridCol\": 2",
                const std::string& meta = "{\"title\": \"Daily\", \"date\": \"2024-03-05\"}") {
  return "{\"metaData\": " + meta + ", \"data\": {" + size + ", \"gCells\": [" + cells +
         "], \"clues\": [" + clues + "]}}";
}

TEST(TcaReader, ReadsAGridWithCirclesAndClues) {
  const auto bytes = testing::fixtureBytes("tca/daily.json");
  EXPECT_TRUE(looksLikeTca(bytes));
  const PuzFile p = roundTrip(tcaToPuz(bytes));
  EXPECT_EQ(testing::gridRows(p), (std::vector<std::string>{"CAT", "O.O", "WET"}));
  // Squares run row by row, so the circle at index 7 is the middle of the third row, the E of WET.
  EXPECT_EQ(p.circles(),
            (std::vector<bool>{false, false, false, false, false, false, false, true, false}));
  // Clues follow the .puz order, by number and across before down: 1 Across, 1 Down, 2 Down, 3
  // Across.
  EXPECT_EQ(testing::cluesOf(p),
            (std::vector<std::string>{"Pet cat & more", "Farm animal", "Small child", "Damp"}));
  EXPECT_EQ(p.title(), "Daily, 2024-03-05");
  EXPECT_EQ(p.author(), "A. Setter");
}

TEST(TcaReader, RebusTitlesAndRepeatedClues) {
  // Eight characters are the most a square's answer may have; Refusals tries nine.
  const std::string eight = "ABCDEFGH";
  const PuzFile rebus = roundTrip(
      tcaToPuz(bytesOf(tca(cell(eight) + "," + cell("B") + "," + cell("C") + "," + cell("D")))));
  EXPECT_EQ(rebus.answers()[0], eight);
  // A later clue of the same number and direction wins.
  const PuzFile later = roundTrip(
      tcaToPuz(bytesOf(tca(cell("A") + "," + cell("B") + "," + cell("C") + "," + cell("D"),
                           fullClues + "," + clue(1, "across", "Later")))));
  EXPECT_EQ(later.clues()[0], "Later");
  // A date is added to the title when it begins in year-month-day form, and a time after it is
  // dropped. Other dates are left out, and without a title the result is "Crossword" even if a
  // date is present.
  const struct {
    std::string meta;
    std::string title;
  } titles[] = {
      {"{\"title\": \"Daily\", \"date\": \"2024-03-05T00:00:00\"}", "Daily, 2024-03-05"},
      {"{\"title\": \"Daily\", \"date\": \"March 5\"}", "Daily"},
      {"{\"title\": \"\", \"date\": \"2024-03-05\"}", "Crossword"},
      {"null", "Crossword"},
  };
  for (const auto& t : titles) {
    const std::string text = tca(cell("A") + "," + cell("B") + "," + cell("C") + "," + cell("D"),
                                 fullClues, "\"gridRow\": 2, \"gridCol\": 2", t.meta);
    const PuzFile p = roundTrip(tcaToPuz(bytesOf(text)));
    EXPECT_EQ(p.title(), t.title) << t.meta;
    EXPECT_EQ(p.author(), "");
  }
}

TEST(TcaReader, Refusals) {
  const std::string cells = cell("A") + "," + cell("B") + "," + cell("C") + "," + cell("D");
  std::string over800;
  // The 2 × 2 grid has no 9 Across, so these fillers match no word and only use up places: 797 + 4
  // = 801 clues.
  for (int i = 0; i < 797; ++i) over800 += clue(9, "across", "filler") + ",";
  // Clues 798 to 800 are read, the 801st (3 Across) is not.
  over800 += clue(1, "across", "a") + "," + clue(1, "down", "b") + "," + clue(2, "down", "c") +
             "," + clue(3, "across", "d");
  std::string huge = tca();
  // One byte over 4 MiB. The padding is white space after a valid document, so the size alone
  // causes the refusal.
  huge.resize(4'194'305, ' ');
  // Each case spoils one thing in an otherwise valid document. Sizes must be JSON integers, so
  // both "2" in quotes and 2.0 count as no size. A clue whose number is text is passed over, which
  // leaves 3 Across without a clue.
  const struct {
    std::string text;
    Why why;
  } cases[] = {
      {"[1, 2]", Why::notReadableCrossword},
      {"{\"data\": [1]}", Why::notReadableCrossword},
      {"{\"data\": {", Why::notReadableCrossword},
      {huge, Why::notReadableCrossword},
      {tca(cells, fullClues, "\"gridRow\": 2, \"gridCol\": \"2\""), Why::noSize},
      {tca(cells, fullClues, "\"gridRow\": 2, \"gridCol\": 2.0"), Why::noSize},
      {tca(cells, fullClues, "\"gridRow\": 2, \"gridCol\": 61"), Why::gridSizeUnplayable},
      {tca(cell("A") + "," + cell("B") + "," + cell("C")), Why::gridWrongSize},
      {tca("1," + cell("B") + "," + cell("C") + "," + cell("D")), Why::squareUnreadable},
      {tca(cell("ABCDEFGHI") + "," + cell("B") + "," + cell("C") + "," + cell("D")),
       Why::squareWithoutAnswer},
      {tca(cell("-") + "," + cell("B") + "," + cell("C") + "," + cell("D")),
       Why::squareWithoutAnswer},
      {tca(cells, clue(1, "across", "a") + "," + clue(1, "down", "b") + "," + clue(2, "down", "c")),
       Why::missingClue},
      {tca(cells, clue(1, "across", "a") + "," + clue(1, "down", "b") + "," + clue(2, "down", "c") +
                      ", {\"clueNo\": \"3\", \"clueType\": \"across\", \"text\": \"x\"}"),
       Why::missingClue},
      {tca(cells, over800), Why::missingClue},
  };
  for (const auto& c : cases) {
    // The message shows at most 200 characters, as one of the documents is over 4 MiB long.
    EXPECT_EQ(whyOf([&] { tcaToPuz(bytesOf(c.text)); }), c.why) << c.text.substr(0, 200);
  }
}

TEST(TcaReader, Sniffing) {
  // The 400 letters push the metaData key too far from the start for the sniffer to find it.
  const std::string late = "{\"x\": \"" + std::string(400, 'y') + "\", \"metaData\": {}}";
  const struct {
    std::string text;
    bool tca;
  } cases[] = {
      {tca(), true}, {" " + tca(), false}, {"{\"gCells\": []}", true}, {late, false}, {"", false},
  };
  // A space before the brace is enough to make the sniffer say no, and so is empty input.
  for (const auto& c : cases) EXPECT_EQ(looksLikeTca(bytesOf(c.text)), c.tca) << c.text;
  // Declared as TCA, a document with white space before it is still read.
  EXPECT_NO_THROW(tcaToPuz(bytesOf(" " + tca())));
}

}  // namespace
}  // namespace quillet
