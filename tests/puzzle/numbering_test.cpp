/*
 * Checks how the lines of a grid get their labels and clue texts, and how those reach the numbered
 * words. JSON or ready-made maps give a LineNumbering, places() tells which part of which line a
 * word has, partsFor() cuts a line's text, and puzClues() gives one clue per word. The last two
 * cases cover the names of numbered cells and the sorted map of clues.
 */
#include "puzzle/numbering.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.hpp"
#include "platform/json_in.hpp"

using namespace quillet;

TEST(LineLabels, TakeAndFindLabels) {
  // After Z the labels go on with two letters: Z is the 26th, AA the 27th and AB the 28th.
  auto letters = take(LineLabels::letters, 28);
  EXPECT_EQ(std::vector<std::string>(letters.end() - 3, letters.end()),
            (std::vector<std::string>{"Z", "AA", "AB"}));
  EXPECT_EQ(take(LineLabels::letters, 53).back(), "BA");
  EXPECT_EQ(take(LineLabels::roman, 9),
            (std::vector<std::string>{"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"}));
  EXPECT_EQ(take(LineLabels::roman, 60)[48], "XLIX");
  EXPECT_EQ(take(LineLabels::roman, 60).back(), "LX");
  EXPECT_TRUE(take(LineLabels::numbers, 0).empty());
  EXPECT_EQ(positionOf(LineLabels::roman, " iv ", 10), 4);
  // Only the spelling that take() produces is found, so IIII is not read as 4, nor 07 below as 7.
  EXPECT_EQ(positionOf(LineLabels::roman, "IIII", 10), std::nullopt);
  EXPECT_EQ(positionOf(LineLabels::numbers, "07", 10), std::nullopt);
  EXPECT_EQ(positionOf(LineLabels::roman, "V", 4), std::nullopt);
}

TEST(LineNumbering, CutsLinesIntoParts) {
  struct Case {
    ClueLine line;
    int count;
    std::optional<std::vector<std::string>> parts;
  };
  using V = std::vector<std::string>;
  // Stored parts are used when there are exactly `count` of them. Otherwise the text is cut, and
  // the cut holds only if it gives exactly `count` pieces: two sentences asked for three parts
  // give nothing. A dash between spaces or right after a full stop separates and is dropped; the
  // hyphen in "Half-baked" does not.
  const Case cases[] = {
      {{"Big cat. Small dog.", {}}, 2, V{"Big cat.", "Small dog."}},
      {{"Big cat. Small dog.", {}}, 3, std::nullopt},
      {{"Whole", {}}, 1, V{"Whole"}},
      {{"Whole", V{"a", "b"}}, 2, V{"a", "b"}},
      {{"One! Two", V{"a", "b", "c"}}, 2, V{"One!", "Two"}},  // wrong part count: cut the text
      {{"Cat - dog – bird", {}}, 3, V{"Cat", "dog", "bird"}},
      {{"Cat.-Dog", {}}, 2, V{"Cat.", "Dog"}},
      {{"Half-baked", {}}, 2, std::nullopt},
      {{"Wait… what?", {}}, 2, V{"Wait…", "what?"}},
      {{"x", {}}, 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line.partsFor(c.count), c.parts) << c.line.text;
}

TEST(LineNumbering, ReadsJsonDefensively) {
  const auto read = [](std::string_view text, int width, int height) {
    return LineNumbering::fromJson(JsonDocument::parse(text, text.size())->root(), width, height);
  };
  const std::string_view text = R"({
    "rl": ["a", "b"], "cl": ["x", 1, "z"],
    "r": [[0, "Row one"], [2, "bad index"], [-1, "neg"], [1, ["Two parts", ["p1", "p2"]]], "junk"],
    "c": [[0, ["T", ["ok", 5]]], [1, 7], [2.0, "not an index"]]
  })";
  auto lines = read(text, 3, 2);
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->rowLabels, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(lines->columnLabels, (std::vector<std::string>{"1", "2", "3"}));  // a number among them
  // With height 2 those are the pairs for 0 and 2. Index 2 is out of range, and the valid pair for
  // row 1 is not reached.
  EXPECT_EQ(lines->rows.size(), 1u);  // only the first `height` pairs are looked at
  EXPECT_EQ(lines->rows.at(0), (ClueLine{"Row one", std::nullopt}));
  EXPECT_EQ(lines->columns.at(0), (ClueLine{"T", std::nullopt}));  // a non-text part drops them
  // Width 3 lets all three pairs be looked at, but 7 is no text and 2.0 is not taken as an index.
  EXPECT_EQ(lines->columns.size(), 1u);
  EXPECT_FALSE(read("[]", 3, 2));

  EXPECT_EQ(read(R"({"r": [[1, ["Two parts", ["p1", "p2"]]]]})", 3, 2)->rows.at(1).parts,
            (std::vector<std::string>{"p1", "p2"}));

  // One part here and 60 from the loop make 61, too many to keep; the text survives without them.
  std::string many = R"(["t", ["p")";
  for (int i = 0; i < 60; ++i) many += R"(, "p")";
  many += "]]";
  EXPECT_EQ(ClueLine::fromJson(JsonDocument::parse(many, many.size())->root()),
            (ClueLine{"t", std::nullopt}));

  // Labels of the wrong count fall back to the default styles.
  EXPECT_EQ(read(R"({"rl": ["a"]})", 2, 2)->rowLabels, (std::vector<std::string>{"I", "II"}));
  // What is written is the repaired state, with the default column labels spelled out, so reading
  // it back gives an equal object.
  const std::string written = lines->toJson().dump();
  EXPECT_EQ(written, R"({"rl":["a","b"],"cl":["1","2","3"],"r":[[0,"Row one"]],"c":[[0,"T"]]})");
  EXPECT_EQ(read(written, 3, 2), lines);
}

TEST(LineNumbering, GivesEachWordItsPartOfTheLine) {
  // 5×2 grid: row 0 "AB.CD" holds two across words, row 1 "EFGHI" one.
  Numbering numbering;
  numbering.numbers = {1, 2, 0, 3, 4, 5, 0, 0, 0, 0};
  numbering.across = {{1, ""}, {3, ""}, {5, ""}};
  numbering.down = {{1, ""}, {2, ""}, {3, ""}, {4, ""}};
  auto places = LineNumbering::places(numbering, 5);
  // A place is the line, the word's position in it from 0, and the number of words in that line. 3
  // across is the second of two in row 0; for 4 down the line is column 4.
  EXPECT_EQ(places.at({1, true}), (LinePlace{0, 0, 2}));
  EXPECT_EQ(places.at({3, true}), (LinePlace{0, 1, 2}));
  EXPECT_EQ(places.at({5, true}), (LinePlace{1, 0, 1}));
  EXPECT_EQ(places.at({4, false}), (LinePlace{4, 0, 1}));

  // The column texts come first, followed by the row count, then the row texts and the column
  // count. Row 0 has two sentences for its two words, so 1A and 3A get one each; columns without a
  // text leave empty clues in their places.
  LineNumbering lines = LineNumbering::styled(
      {{0, ClueLine{"Down one", std::nullopt}}}, 2,
      {{0, ClueLine{"First. Second.", std::nullopt}}, {1, ClueLine{"Whole row", std::nullopt}}}, 5);
  EXPECT_EQ(lines.rowLabels, (std::vector<std::string>{"I", "II"}));
  EXPECT_EQ(lines.columnLabels.back(), "5");
  // Clue order: 1A, 1D, 2D, 3A, 3D, 4D, 5A.
  EXPECT_EQ(lines.puzClues(numbering, 5),
            (std::vector<std::string>{"First.", "Down one", "", "Second.", "", "", "Whole row"}));

  // Too few sentences for the words: every word gets the whole line.
  lines.rows.at(0) = ClueLine{"Only one sentence", std::nullopt};
  EXPECT_EQ(lines.puzClues(numbering, 5)[3], "Only one sentence");
}

TEST(Numbering, NameFallsBackToTheNumber) {
  Numbering n;
  n.numbers = {1, 2, 0};
  n.names = {"", "B", ""};
  EXPECT_EQ(n.name(1), "1");
  EXPECT_EQ(n.name(2), "B");
  EXPECT_EQ(n.name(9), "9");
}

TEST(ClueMap, BehavesAsAMapFromNumberToText) {
  const std::string longText(40, 'x');  // beyond the short-string buffer
  ClueMap m;
  EXPECT_TRUE(m.empty());
  EXPECT_TRUE(m.emplace(3, "three"));
  EXPECT_TRUE(m.emplace(7, "seven"));
  EXPECT_TRUE(m.emplace(1, "one"));     // out of order: sorted in
  EXPECT_FALSE(m.emplace(3, "again"));  // the first text stays
  EXPECT_TRUE(m.emplace(5, longText));
  std::vector<std::pair<int, std::string_view>> seen(m.begin(), m.end());
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::string_view>>{
                      {1, "one"}, {3, "three"}, {5, longText}, {7, "seven"}}));
  EXPECT_EQ(m.size(), 4u);
  EXPECT_EQ(m.at(7), "seven");
  EXPECT_THROW(m.at(2), std::out_of_range);
  EXPECT_TRUE(m.contains(5));
  EXPECT_EQ(m.count(6), 0u);
  EXPECT_EQ(m.find(3)->second, "three");
  EXPECT_EQ(m.find(4), m.end());

  // Copies and moves keep their texts, short and long.
  ClueMap copy = m;
  ClueMap moved = std::move(m);
  EXPECT_EQ(copy, moved);
  EXPECT_EQ(moved.at(5), longText);
  // Equality goes by content: this list is out of order and still matches, while a different text
  // under 5 does not.
  EXPECT_EQ(copy, (ClueMap{{7, "seven"}, {1, "one"}, {3, "three"}, {5, longText}}));
  EXPECT_NE(copy, (ClueMap{{1, "one"}, {3, "three"}, {5, "x"}, {7, "seven"}}));
}
