#include <gtest/gtest.h>

#include "puzzle/puz.hpp"
#include "puzzle/puz_writer.hpp"
#include "support/game_support.hpp"

using namespace quillet;

namespace {

// A puzzle written by the program's own writer: `grid` rows of letters and "." blocks.
PuzFile puzzle(const std::vector<std::string>& grid, std::vector<std::string> clues = {},
               std::optional<GridExtras> extras = std::nullopt, std::string title = "",
               std::string author = "") {
  return quillet::testing::gridPuzzle(grid, std::move(clues), std::move(extras), std::move(title),
                                      std::move(author));
}

}  // namespace

TEST(PuzFile, ContentKeyHashesUtf16Units) {
  EXPECT_EQ(puz::contentKey("abc"), "e71fa2190541574b");
  EXPECT_EQ(puz::contentKey("\u00D7"), "af648a4c86031436");
  EXPECT_EQ(puz::contentKey(""), "cbf29ce484222325");
  // Outside the BMP the two surrogate units are hashed, not the code point.
  EXPECT_NE(puz::contentKey("\U0001F600"), puz::contentKey("\uF600"));
  PuzFile p = puzzle({"A"});
  EXPECT_EQ(p.contentText(), "1\u00D71|A||");
  EXPECT_EQ(p.key(), puz::contentKey("1\u00D71|A||"));
}

TEST(PuzFile, KeyIgnoresSurroundingSpaceButNothingElse) {
  const std::string base = puzzle({"AB"}, {}, {}, "Title", "Ann").key();
  EXPECT_EQ(puzzle({"AB"}, {}, {}, "  Title\u3000", " Ann").key(), base);
  EXPECT_NE(puzzle({"AB"}, {}, {}, "Tit le", "Ann").key(), base);
  EXPECT_NE(puzzle({"AB"}, {}, {}, "Title", "Anne").key(), base);
  EXPECT_NE(puzzle({"AC"}, {}, {}, "Title", "Ann").key(), base);
  GridExtras own{.key = "1234567890abcdef"};
  EXPECT_EQ(puzzle({"AB"}, {}, own, "x").key(), "1234567890abcdef");
  EXPECT_EQ(puzzle({"CD"}, {}, own, "y").key(), "1234567890abcdef");
}

TEST(PuzFile, NumbersWordsAndAssignsCluesInOrder) {
  // No two adjacent open cells: nothing is numbered.
  Numbering none = puzzle({"A.", ".B"}).number();
  EXPECT_EQ(none.numbers, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_TRUE(none.across.empty() && none.down.empty());

  // Fewer clues than words: the rest are empty; surplus clues are ignored.
  PuzFile p = puzzle({"AB", "CD"}, {"1a", "1d"});
  Numbering n = p.number();
  EXPECT_EQ(n.numbers, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(n.across, (ClueMap{{1, "1a"}, {3, ""}}));
  EXPECT_EQ(n.down, (ClueMap{{1, "1d"}, {2, ""}}));
  EXPECT_EQ(n.names, (std::vector<std::string>{"1", "2", "3", ""}));
  n = puzzle({"AB", "CD"}, {"a", "b", "c", "d", "e", "f"}).number();
  EXPECT_EQ(n.across.at(3), "d");
}

TEST(PuzFile, BarsAndNoStartSetsShapeTheWords) {
  // 1×4 row with a bar right of cell 1: words 0-1 and 2-3.
  PuzFile barred = puzzle({"ABCD"}, {"x", "y"}, GridExtras{.barsRight = {1}});
  EXPECT_EQ(barred.number().numbers, (std::vector<int>{1, 0, 2, 0}));
  EXPECT_EQ(barred.wordCells(0, true), (std::vector<int>{0, 1}));
  EXPECT_EQ(barred.wordCells(2, true), (std::vector<int>{2, 3}));
  EXPECT_TRUE(barred.barRight(0, 1));
  EXPECT_FALSE(barred.barRight(0, 2));

  // A bar below cell 0 in a 2×3 grid ends the down word there.
  PuzFile below = puzzle({"AB", "CD", "EF"}, {}, GridExtras{.barsBelow = {0}});
  EXPECT_EQ(below.wordCells(1, false), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(below.wordCells(0, false), (std::vector<int>{0}));
  EXPECT_EQ(below.number().numbers, (std::vector<int>{1, 2, 3, 0, 4, 0}));
  EXPECT_EQ(below.number().down.count(1), 0u);
  EXPECT_EQ(below.number().down.count(3), 1u);  // the bar is a wall above cell 2

  // A cell in noAcross that starts a down word: numbered, down only.
  PuzFile noA = puzzle({"AB", "CD"}, {"d1", "d2", "a3"}, GridExtras{.noAcross = {0}});
  Numbering n = noA.number();
  EXPECT_EQ(n.numbers, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(n.across, (ClueMap{{3, "a3"}}));
  EXPECT_EQ(n.down, (ClueMap{{1, "d1"}, {2, "d2"}}));

  // No standard words: nothing numbered, even in an ordinary grid.
  EXPECT_EQ(puzzle({"AB", "CD"}, {}, GridExtras{.standardWords = false}).number().numbers,
            (std::vector<int>{0, 0, 0, 0}));
  EXPECT_TRUE(barred.isBlack(-1, 0));
  EXPECT_TRUE(barred.isBlack(0, 4));
  EXPECT_FALSE(barred.isBlack(0, 3));
}

TEST(PuzFile, LabelsReplaceNumbers) {
  Numbering labelled =
      puzzle({"AB", "CD"}, {}, GridExtras{.labels = std::map<int, std::string>{{1, "b"}, {3, "z"}}})
          .number();
  EXPECT_EQ(labelled.names, (std::vector<std::string>{"", "b", "", "z"}));
  EXPECT_EQ(labelled.name(1), "1");  // unlabelled numbered cell falls back to its number
  EXPECT_EQ(labelled.name(2), "b");
  LineNumbering lines = LineNumbering::styled({}, 2, {}, 2);
  EXPECT_EQ(puzzle({"AB", "CD"}, {}, GridExtras{.lines = lines}).number().names,
            (std::vector<std::string>(4, "")));
}

TEST(PuzFile, AcceptsAnswersByTheRule) {
  PuzContent c{
      .width = 3, .height = 1, .cells = {"HEART", "É", "B"}, .circles = {false, false, false}};
  c.extras = GridExtras{.alternates = {{2, {"Z"}}, {0, {"LOVE"}}}};
  PuzFile p = PuzFile::parse(ipuz::writePuz(c));
  struct Case {
    int index;
    const char* value;
    bool ok;
  };
  const Case cases[] = {{0, "HEART", true}, {0, "heart", true}, {0, "H", true},  {0, "HE", false},
                        {0, "LOVE", true},  {1, "É", true},     {1, "E", true},  {1, "", false},
                        {2, "B", true},     {2, "Z", true},     {2, "Y", false}, {9, "B", false}};
  for (const auto& k : cases) EXPECT_EQ(p.accepts(k.index, k.value), k.ok) << k.index << k.value;

  PuzFile strict = p.withLanguage("pl");
  EXPECT_FALSE(strict.accepts(1, "E"));
  EXPECT_TRUE(strict.accepts(1, "É"));
  EXPECT_TRUE(p.accepts(1, "E"));  // the original keeps its rule
  EXPECT_EQ(strict.key(), p.key());
  EXPECT_EQ(strict.extras().alternates, p.extras().alternates);
  EXPECT_FALSE(strict.withLanguage(std::nullopt).extras().lang);

  PuzFile block = puzzle({"A."});
  EXPECT_FALSE(block.accepts(1, ""));  // empty value, empty answer
  EXPECT_TRUE(block.checkable());
  EXPECT_FALSE(puzzle({"A"}, {}, GridExtras{.unchecked = true}).checkable());
  EXPECT_FALSE(
      puzzle({"A"}, {}, GridExtras{.hash = std::vector<std::string>{"s", "d"}}).checkable());
}

TEST(PuzFile, VoidsAreBlocksThatAreNotDrawn) {
  PuzFile p = puzzle({"A.B"}, {}, GridExtras{.voids = {1}});
  EXPECT_TRUE(p.isVoid(1));
  EXPECT_FALSE(p.isVoid(0));
  EXPECT_TRUE(p.isBlack(0, 1));
}
