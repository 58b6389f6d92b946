#include <gtest/gtest.h>

#include "game/model/game.hpp"
#include "l10n/l10n.hpp"
#include "support/game_support.hpp"

using namespace quillet;
using quillet::testing::gridPuzzle;

namespace {

std::vector<std::string> labelsOf(const std::vector<const Word*>& words) {
  std::vector<std::string> out;
  for (const Word* w : words) out.push_back(w->label());
  return out;
}

// C A T
// A . O
// B E E
PuzFile cat() {
  return gridPuzzle({"CAT", "A.O", "BEE"}, {"Pet", "Taxi", "Foot digit", "Bee?"});
}

}  // namespace

TEST(GameWords, StandardWordsCluesAndCrossings) {
  Game g(cat());
  EXPECT_EQ(labelsOf(g.acrossWords()), (std::vector<std::string>{"1A", "3A"}));
  EXPECT_EQ(labelsOf(g.downWords()), (std::vector<std::string>{"1D", "2D"}));
  EXPECT_EQ(g.numbers(), (std::vector<int>{1, 0, 2, 0, 0, 0, 3, 0, 0}));
  EXPECT_EQ(g.acrossWords()[0]->clue, "Pet");
  EXPECT_EQ(g.downWords()[0]->clue, "Taxi");
  EXPECT_EQ(g.downWords()[1]->cells, (std::vector<int>{2, 5, 8}));
  EXPECT_EQ(g.whiteCount(), 8);
  EXPECT_EQ(g.cursor(), 0);
  EXPECT_TRUE(g.across());
  EXPECT_EQ(g.currentWord()->label(), "1A");
  EXPECT_EQ(g.crossingWord()->label(), "1D");
  EXPECT_EQ(g.wordLabeled("2D"), g.downWords()[1]);
  EXPECT_EQ(g.wordLabeled("9A"), nullptr);
  ASSERT_EQ(g.clueLists().size(), 2u);
  EXPECT_EQ(g.clueLists()[1].first, "Down");
  EXPECT_EQ(g.listOf(g.downWords()[0]), 1);
  // A cell that starts only a down word is listed only there.
  EXPECT_EQ(g.acrossOf()[2], g.acrossWords()[0]);
  EXPECT_EQ(g.downOf()[2]->label(), "2D");
  // Cell 3 has only a down word: the current word there is that word, whatever the direction.
  g.selectCell(3);
  EXPECT_FALSE(g.across());
  EXPECT_EQ(g.currentWord()->label(), "1D");
  EXPECT_EQ(g.crossingWord(), nullptr);
}

TEST(GameWords, CursorStartsOnTheFirstWhiteCell) {
  // No numbered cell and no group: cell 0 when white, else the next white cell.
  EXPECT_EQ(Game(gridPuzzle({"A.", ".B"})).cursor(), 0);
  EXPECT_EQ(Game(gridPuzzle({"..", ".B"})).cursor(), 3);
  EXPECT_DOUBLE_EQ(Game(gridPuzzle({"..", ".B"})).progress(), 0.0);
}

TEST(GameWords, GroupWordsWithoutNumbering) {
  GridExtras x{
      .groups = {ClueGroup{"Theme",
                           {GroupWord{"1", {3, 4}, "Pair"}, GroupWord{"2", {1, 4, 7}, "Column"},
                            GroupWord{"3", {2, 3}, "Wraps"}}}},
      .standardWords = false};
  Game g(gridPuzzle({"ABC", "DEF", "GHI"}, {}, x));
  EXPECT_TRUE(g.acrossWords().empty());
  EXPECT_TRUE(g.downWords().empty());
  ASSERT_EQ(g.clueLists().size(), 1u);
  EXPECT_EQ(g.clueLists()[0].first, "Theme");
  EXPECT_EQ(g.cursor(), 3);
  EXPECT_EQ(g.currentWord()->label(), "Theme 1");
  EXPECT_TRUE(g.extraWords()[0]->across);
  EXPECT_FALSE(g.extraWords()[1]->across);
  // A second cell one on counts as across even across a row end.
  EXPECT_TRUE(g.extraWords()[2]->across);
  // Tapping the cursor cell cycles through the group words there.
  g.selectCell(4);
  EXPECT_EQ(g.currentWord()->label(), "Theme 1");
  g.selectCell(4);
  EXPECT_EQ(g.currentWord()->label(), "Theme 2");
  g.selectCell(4);
  EXPECT_EQ(g.currentWord()->label(), "Theme 1");
  EXPECT_EQ(g.extraWords()[1]->shownLabel(L10n::current()), "Theme 2");
}

TEST(GameWords, LineNumberedWordsHaveDistinctLabels) {
  // A B . C D
  // E F G H I
  std::map<int, ClueLine> rows{{0, ClueLine{"First. Second.", std::nullopt}}};
  GridExtras x{.lines = LineNumbering::styled({}, 2, rows, 5)};
  Game g(gridPuzzle({"AB.CD", "EFGHI"}, {"a1", "d1", "d2", "a3", "d3", "d4", "a5"}, x));
  ASSERT_EQ(g.acrossWords().size(), 3u);
  const Word& first = *g.acrossWords()[0];
  const Word& second = *g.acrossWords()[1];
  EXPECT_EQ(first.name, "I");
  EXPECT_EQ(second.name, "I");
  EXPECT_NE(first.label(), second.label());
  EXPECT_EQ(g.wordLabeled(second.label()), &second);
  EXPECT_EQ(first.clue, "First.");
  EXPECT_EQ(second.clue, "Second.");
  // A row without a clue keeps the numbering clue.
  EXPECT_EQ(g.acrossWords()[2]->clue, "a5");
  EXPECT_EQ(g.acrossWords()[2]->label(), "IIA");
  const AppLocalizations& en = L10n::current();
  EXPECT_EQ(first.shownLabel(en), "Row I");
  EXPECT_EQ(g.downWords()[0]->shownLabel(en), "Column 1");
  EXPECT_EQ(cat().title(), "T");
  Game plain(cat());
  EXPECT_EQ(plain.downWords()[1]->shownLabel(en), "2D");
  // Markers on the two words of one row stay apart.
  g.toggleMarker(first, ClueMarker::stuck, "M");
  EXPECT_TRUE(g.myMarkers(second).empty());
  EXPECT_EQ(g.myMarkers(first), std::set<ClueMarker>{ClueMarker::stuck});
}

TEST(GameWords, WordBreaksFromEnumerations) {
  // Seven cells across with (3,4); six cells with (3,4) records nothing.
  Game seven(gridPuzzle({"ABCDEFG"}, {"Long one (3,4)"}));
  EXPECT_EQ(seven.wordBreaks().right, (std::map<int, std::string>{{2, ","}}));
  Game six(gridPuzzle({"ABCDEF"}, {"Short (3,4)"}));
  EXPECT_TRUE(six.wordBreaks().right.empty());
  // Down words break below; a bar already there wins.
  Game down(gridPuzzle({"A", "B", "C"}, {"Down (1-2)"}));
  EXPECT_EQ(down.wordBreaks().below, (std::map<int, std::string>{{0, "-"}}));
  // A group word may run across a bar; no break is drawn over the bar.
  GridExtras bars{.barsRight = {0},
                  .groups = {ClueGroup{"G", {GroupWord{"x", {0, 1, 2}, "Odd (1,2)"}}}}};
  Game barred(gridPuzzle({"ABC"}, {"bc"}, bars));
  EXPECT_TRUE(barred.wordBreaks().right.empty());
  GridExtras open{.groups = {ClueGroup{"G", {GroupWord{"x", {0, 1, 2}, "Odd (1,2)"}}}}};
  Game unbarred(gridPuzzle({"ABC"}, {"abc"}, open));
  EXPECT_EQ(unbarred.wordBreaks().right, (std::map<int, std::string>{{0, ","}}));
}

TEST(GameWords, CrossReferencesResolveToWords) {
  Game g(gridPuzzle({"CAT", "A.O", "BEE"},
                    {"See 3-Across and 1D", "Taxi", "Like 1 Down", "1A, again 1A"}));
  const Word* oneA = g.acrossWords()[0];
  EXPECT_EQ(labelsOf(g.referencedBy(oneA)), (std::vector<std::string>{"3A", "1D"}));
  EXPECT_EQ(labelsOf(g.referencedBy(g.downWords()[1])), (std::vector<std::string>{"1D"}));
  // A reference to its own word is dropped, repeats are given once.
  EXPECT_EQ(labelsOf(g.referencedBy(g.acrossWords()[1])), (std::vector<std::string>{"1A"}));
  EXPECT_EQ(labelsOf(g.currentRefs()), (std::vector<std::string>{"3A", "1D"}));
}
