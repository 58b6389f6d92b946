/*
 * Checks how references to other clues are read out of a clue's text and how the word lengths are
 * read from its end. parseCrossRefs answers with direction and number pairs in the order they
 * stand in the clue, enumerationOf with the lengths and the separators between them, or nothing
 * when the ending does not parse. The last test feeds both very long, repetitive clues.
 */
#include <gtest/gtest.h>

#include "game/model/xref.hpp"

using namespace quillet;

namespace {
ClueRef A(int n) {
  return {true, n};
}
ClueRef D(int n) {
  return {false, n};
}
}  // namespace

TEST(Xref, FindsReferencesInOrder) {
  struct Case {
    const char* clue;
    std::vector<ClueRef> refs;
  };
  // A shared direction reaches back only to numbers with a hyphen of their own: "4- & 9-Down"
  // gives 4 and 9, "4 & 9-Down" only 9. A reference in closed quotes is dropped, and a repeated
  // one is listed once.
  const Case cases[] = {
      {"See 17-Across", {A(17)}},
      {"See 17-across and 5D", {A(17), D(5)}},
      {"With 17-, 23- and 51-Down", {D(17), D(23), D(51)}},
      {"With 17-, 23-, or 51-Across", {A(17), A(23), A(51)}},
      {"4- & 9-Down", {D(4), D(9)}},
      {"4 & 9-Down", {D(9)}},
      {"12 Across, then 3 Down", {A(12), D(3)}},
      {"17 \u2013 across", {A(17)}},
      {"Like 5 Across Street", {}},
      {"a 3D film", {}},
      {"\"12A\" said twice", {}},
      {"Unclosed \"12A", {A(12)}},
      {"\u201C5D\u201D or 6D", {D(6)}},
      {"12A-ish", {}},
      {"X12A", {}},
      {".12A", {}},
      {"-12A", {}},
      {"See 12A.", {A(12)}},
      {"1234A", {}},
      {"1A and 1A again", {A(1)}},
      {"0A", {}},
      {"12Across", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xref::parseCrossRefs(c.clue), c.refs) << c.clue;
  }
}

TEST(Xref, EnumerationAtTheEnd) {
  EXPECT_EQ(game::enumerationOf("Words (3,4-2)"), (ClueEnumeration{{3, 4, 2}, {",", "-"}}));
  EXPECT_EQ(game::enumerationOf("Two (3 4)"), (ClueEnumeration{{3, 4}, {","}}));
  EXPECT_EQ(game::enumerationOf("Spaced (3 , 4)  "), (ClueEnumeration{{3, 4}, {","}}));
  EXPECT_EQ(game::enumerationOf("One (7)"), std::nullopt);
  EXPECT_EQ(game::enumerationOf("Zero (3,0)"), std::nullopt);
  EXPECT_EQ(game::enumerationOf("Then more (3,4) text"), std::nullopt);
  EXPECT_EQ(game::enumerationOf("Double (3,,4)"), std::nullopt);
  EXPECT_EQ(game::enumerationOf("Letters (3,a)"), std::nullopt);
  EXPECT_EQ(game::enumerationOf("(3,4"), std::nullopt);
  EXPECT_EQ(game::enumerationOf("Nested (2,(3,4)"), (ClueEnumeration{{3, 4}, {","}}));
  // A tab alone is no separator; a tab next to a comma is white space around it.
  EXPECT_EQ(game::enumerationOf("Tab (3\t4)"), std::nullopt);
  EXPECT_EQ(game::enumerationOf("Tab (3\t,4)"), (ClueEnumeration{{3, 4}, {","}}));
}

TEST(Xref, HostileCluesStayLinear) {
  std::string spaces = "(1";
  for (int k = 0; k < 20000; ++k) spaces += "   1";
  spaces += "   x";
  std::string dashes;
  for (int k = 0; k < 20000; ++k) dashes += "1-  ";
  EXPECT_EQ(game::enumerationOf(spaces), std::nullopt);
  // Cutting the last four characters takes off the "   x" that spoiled the list. What stays is the
  // first 1 and the 20000 added in the loop, so 20001 lengths.
  EXPECT_EQ(game::enumerationOf(spaces.substr(0, spaces.size() - 4) + ")")->lengths.size(), 20001u);
  EXPECT_TRUE(xref::parseCrossRefs(dashes).empty());
}
