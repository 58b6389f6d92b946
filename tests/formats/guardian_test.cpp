/*
 * Checks that a Guardian crossword is found and converted, whether it comes as a JSON object,
 * nested inside other objects, in an HTML attribute or in a script element. Small builders write
 * the JSON as text, so a case can spoil one part and compare the reason of the refusal. Accepted
 * puzzles go through a round trip before their grid and clues are compared.
 */
#include <gtest/gtest.h>

#include "formats/text_formats.hpp"
#include "formats/unofficial_formats.hpp"
#include "puzzle/read_problem.hpp"
#include "support/formats_support.hpp"
#include "support/ipuz_support.hpp"

namespace quillet {
namespace {

using testing::bytesOf;
using testing::gridRows;
using testing::roundTrip;
using namespace unofficial_formats;

// A Guardian crossword object with the given dimensions and entries.
std::string crossword(const std::string& entries,
                      const std::string& dimensions = "\"cols\": 2, \"rows\": 2") {
  // Both arguments are spliced in as raw JSON, so a case can pass a size such as 15.0 that a
  // number type would not preserve.
  return "{\"dimensions\": {" + dimensions + "}, \"entries\": [" + entries + "]}";
}

std::string entry(int x, int y, int length, const char* direction, const std::string& solution,
                  const std::string& more = {}) {
  return "{\"position\": {\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) +
         "}, \"length\": " + std::to_string(length) + ", \"direction\": \"" + direction +
         "\", \"solution\": \"" + solution + "\"" + more + "}";
}

// A complete 2 × 2 puzzle with the rows AB and CD. Each square is covered by an across and a down
// entry that agree on its letter, so no word lacks an entry.
const std::string full2 = entry(0, 0, 2, "across", "AB") + "," + entry(0, 1, 2, "across", "CD") +
                          "," + entry(0, 0, 2, "down", "AC") + "," + entry(1, 0, 2, "down", "BD");

TEST(GuardianReader, ReadsANestedCrosswordWithLinkedClues) {
  const auto bytes = testing::fixtureBytes("guardian/linked.json");
  EXPECT_TRUE(looksLikeGuardian(bytes));
  const PuzFile p = roundTrip(guardianToPuz(bytes));
  EXPECT_EQ(gridRows(p), (std::vector<std::string>{"CAT", "O.O", "WET"}));
  EXPECT_EQ(p.title(), "Cryptic crossword No 1");
  EXPECT_EQ(p.author(), "Setter");
  // Clues come in grid order, across before down at the same number: 1 Across, 1 Down, 2 Down, 3
  // Across.
  EXPECT_EQ(testing::cluesOf(p),
            (std::vector<std::string>{"Pet cat & more (3) (with 2 Down)", "Farm animal (3)",
                                      "See 1 Across", "Damp (3)"}));
}

TEST(GuardianReader, FindsTheCrosswordInAPage) {
  std::string json = crossword(full2);
  std::string quoted;
  // The attribute is delimited by double quotes, so those in the JSON must become entities or the
  // value would end at the first one.
  for (char c : json) quoted += c == '"' ? std::string("&quot;") : std::string(1, c);
  const std::string page = "<html><div data-crossword-data = \"" + quoted + "\"></div></html>";
  EXPECT_TRUE(looksLikeGuardian(bytesOf(page)));
  // The built object has no name, so this is the fallback title.
  EXPECT_EQ(roundTrip(guardianToPuz(bytesOf(page))).title(), "Guardian crossword");
  const std::string script = "<script id=\"x\" type=\"application/json\">" + json + "</script>";
  // The type of the script decides: the same JSON under text/javascript is not picked up.
  EXPECT_TRUE(guardianDataInPage(script).has_value());
  EXPECT_FALSE(
      guardianDataInPage("<script type=\"text/javascript\">" + json + "</script>").has_value());
  // The router reads a saved page by its content.
  EXPECT_EQ(PuzFile::parse(*text_formats::textFormatToPuz(bytesOf(page))).clues().size(), 4u);
}

TEST(GuardianReader, Refusals) {
  // The entry at x = 1 with length 2 would need column 2 of a grid with columns 0 and 1. The sharp
  // s is one character for two squares, so the answer counts as not out; at length 1 the count
  // fits and the character itself is refused. AB across and XY down want A and X in one square.
  // Two across entries alone leave the down words of the full grid without entries.
  const struct {
    std::string text;
    Why why;
  } cases[] = {
      {"{\"x\": 1}", Why::noCrosswordOnPage},
      {crossword(full2, "\"cols\": 15.0, \"rows\": 2"), Why::noSize},
      {crossword(full2, "\"cols\": 1, \"rows\": 2"), Why::gridSizeUnplayable},
      {crossword(entry(0, 0, 2, "sideways", "AB")), Why::unreadableEntry},
      {crossword(entry(0, 0, 61, "across", "AB")), Why::unreadableEntry},
      {crossword(entry(1, 0, 2, "across", "AB")), Why::entryOffGrid},
      {crossword(entry(0, 0, 2, "across", "A-")), Why::unreadableAnswers},
      {crossword(entry(0, 0, 2, "across", "\u00DF")), Why::answersNotOut},
      {crossword(entry(0, 0, 1, "across", "\u00DF")), Why::unreadableAnswers},
      {crossword(entry(0, 0, 2, "across", "AB") + "," + entry(0, 0, 2, "down", "XY")),
       Why::answersCross},
      {crossword(entry(0, 0, 2, "across", "AB") + "," + entry(0, 1, 2, "across", "CD")),
       Why::gridDoesntMatchClues},
  };
  for (const auto& c : cases) {
    try {
      guardianToPuz(bytesOf(c.text));
      ADD_FAILURE() << c.text;
    } catch (const ReadProblem& e) {
      EXPECT_EQ(e.why(), c.why) << c.text;
    }
  }
  // A prize puzzle without solutions is told apart from an unreadable one.
  EXPECT_THROW(
      guardianToPuz(bytesOf(crossword("{\"position\": {\"x\": 0, \"y\": 0}, \"length\": 2, "
                                      "\"direction\": \"across\"}"))),
      AnswersNotOut);
}

TEST(GuardianReader, LimitsAndDepth) {
  // Nested eight levels deep is found, nine is not.
  std::string deep = crossword(full2);
  for (int i = 0; i < 8; ++i) deep = "{\"d\": " + deep + "}";
  EXPECT_TRUE(guardianData(deep).has_value());
  EXPECT_FALSE(guardianData("{\"d\": " + deep + "}").has_value());
  std::string big = crossword(full2);
  // Blanks after the object are valid JSON, so the size, one byte over 4 MiB, is the only thing
  // wrong.
  big.resize(4'194'305, ' ');
  EXPECT_FALSE(looksLikeGuardian(bytesOf(big)));
  try {
    guardianToPuz(bytesOf(big));
    ADD_FAILURE();
  } catch (const ReadProblem& e) {
    EXPECT_EQ(e.why(), Why::unofficialFileTooLarge);
  }
}

}  // namespace
}  // namespace quillet
