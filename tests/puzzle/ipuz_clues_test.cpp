/*
 * Checks how the clue lists of an ipuz document end up in the puzzle read from it: as texts in
 * standard clue order, as row and column lines, or as named groups with cells of their own. Most
 * tests take the small 3 × 3 document, replace the members that matter, read it, and look at
 * clues(), lines() and extras() of the result. A clue whose label fits no word or line is expected
 * to raise a ReadProblem that names the label and the list. The last test calls the label
 * comparison directly.
 */
#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "puzzle/ipuz_clues.hpp"
#include "puzzle/puz.hpp"
#include "support/ipuz_support.hpp"

using namespace quillet;
using quillet::testing::readIpuz;
using quillet::testing::smallIpuz;

TEST(IpuzClues, AddsEnumerationsUnlessShownAlready) {
  struct Case {
    Json clue;
    bool show;
    std::string text;
  };
  const std::vector<Case> cases{
      {{{"number", 1}, {"clue", "Capital city"}, {"enumeration", "3 4"}},
       true,
       "Capital city (3,4)"},
      {{{"number", 1}, {"clue", "Capital city (3,4)"}, {"enumeration", "3  4"}},
       true,
       "Capital city (3,4)"},
      {{{"number", 1}, {"clue", "Capital city"}, {"enumeration", "3 4"}}, false, "Capital city"},
      {{{"numbers", {1, 4}}, {"clue", "Linked"}, {"enumeration", ""}}, true, "Linked"},
      // The list form never gets an enumeration.
      {Json::array({1, "Pet", "3"}), true, "Pet"},
  };
  for (const Case& c : cases) {
    Json doc = smallIpuz();
    // The first across entry is also the first clue in puzzle order, so front() shows its outcome.
    // The enumeration "3  4" counts as the (3,4) already in the text despite its double space, and
    // is not added twice.
    doc["clues"]["Across"][0] = c.clue;
    if (!c.show) doc["showenumerations"] = false;
    EXPECT_EQ(readIpuz(doc).clues().front(), c.text) << c.clue.dump();
  }
}

TEST(IpuzClues, LeavesAnEmptyClueForAnUncluedWordOfAnUnlabelledGrid) {
  Json doc = smallIpuz();
  // Without labels the grid gets standard numbers: 1, 2, 3 along the top, then 4 and 5 down the
  // left edge. Nothing clues 4 across, so an empty text holds its place; without it Married would
  // move up to 4 across.
  doc["puzzle"] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  doc["clues"]["Across"] = {{1, "Pet"}, {5, "Married"}};
  const PuzFile p = readIpuz(doc);
  EXPECT_EQ(p.clues(), (std::vector<std::string_view>{"Pet", "Farm animal", "Musical piece",
                                                      "Ted's friend", "", "Married"}));
  EXPECT_TRUE(p.extras().noAcross.empty());
  EXPECT_FALSE(p.extras().labels);
}

TEST(IpuzClues, ReadsRomanRowsLetterColumnsAndLinesWithTwoWords) {
  // I has two across words (cells 0-1 and 3-4), II one (the whole row).
  Json doc = smallIpuz();
  doc["dimensions"] = {{"width", 5}, {"height", 2}};
  doc["puzzle"] = {{0, 0, "#", 0, 0}, {0, 0, 0, 0, 0}};
  doc["solution"] = {{"A", "B", "#", "C", "D"}, {"E", "F", "G", "H", "I"}};
  // Braced pairs that begin with a string make an object, as in the dimensions above, so the clue
  // pairs are built as explicit lists.
  const auto clue = [](const char* label, const char* text) { return Json::array({label, text}); };
  // The lower-case b still finds column B. Column C has no clue because the block leaves it only
  // one open cell.
  doc["clues"] = {
      {"Across", Json::array({clue("I", "First."), clue("I", "Second."), clue("II", "Whole row")})},
      {"Down", Json::array({clue("A", "Col a"), clue("b", "Col b"), clue("D", "Col d"),
                            clue("E", "Col e")})}};
  const PuzFile p = readIpuz(doc);
  ASSERT_TRUE(p.lines());
  EXPECT_EQ(p.lines()->rowLabels, (std::vector<std::string>{"I", "II"}));
  EXPECT_EQ(p.lines()->columnLabels, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(p.lines()->rows.at(0),
            (ClueLine{"First. Second.", std::vector<std::string>{"First.", "Second."}}));
  // 1 across (row I, first word), 1 down, 2 down, 3 across (row I, second word), 3 down,
  // 4 down, 5 across (row II).
  EXPECT_EQ(p.clues(), (std::vector<std::string_view>{"First.", "Col a", "Col b", "Second.",
                                                      "Col d", "Col e", "Whole row"}));

  // A row label beyond the grid: by itself the grid is then numbered by words (and I
  // names no word); declared as lines, III names no line.
  doc["clues"]["Across"].push_back(Json::array({"III", "Nowhere"}));
  EXPECT_THROW(readIpuz(doc), ReadProblem);
  doc["numbering"] = "Rows-Columns";
  try {
    readIpuz(doc);
    // A read that raises nothing would otherwise skip the catch block and let the test pass
    // unnoticed.
    ADD_FAILURE() << "read a clue for row III";
  } catch (const ReadProblem& e) {
    EXPECT_EQ(e.why(), Why::clueDoesntMatchGrid);
    EXPECT_EQ(e.args(), (std::vector<std::string>{"III", "Across"}));
  }
}

TEST(IpuzClues, LinesNumberingWinsOverGridLabels) {
  Json doc = smallIpuz();
  doc["numbering"] = "Lines";
  // As line labels, 2 across means the second row, whose word has the standard number 4. That is
  // why Row 2 comes after the three column clues below.
  doc["clues"] = {{"Across", {{1, "Row 1"}, {2, "Row 2"}, {3, "Row 3"}}},
                  {"Down", {{1, "Col 1"}, {2, "Col 2"}, {3, "Col 3"}}}};
  const PuzFile p = readIpuz(doc);
  ASSERT_TRUE(p.lines());
  EXPECT_EQ(p.lines()->rowLabels, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(p.lines()->columnLabels, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(p.clues(),
            (std::vector<std::string_view>{"Row 1", "Col 1", "Col 2", "Col 3", "Row 2", "Row 3"}));

  // Without the member the labelled grid is numbered by words, where 2 starts no across.
  doc.erase("numbering");
  try {
    readIpuz(doc);
    ADD_FAILURE() << "read by words";
  } catch (const ReadProblem& e) {
    EXPECT_EQ(e.args(), (std::vector<std::string>{"2", "Across"}));
  }
}

TEST(IpuzClues, GroupsAloneHaveNoStandardWords) {
  Json doc = smallIpuz();
  doc["puzzle"] = {{"a", 0, 0}, {0, 0, 0}, {0, 0, 0}};
  // Cells are column and row counted from one, as numbers or strings: {"3", "1"} is cell 2 and {1,
  // 2} is cell 3. Entries that are no usable clue, such as the bare string and the list of one,
  // are passed over.
  doc["clues"] = {
      {"Theme",
       Json::array({Json{{"number", "a"}, {"clue", "Row"}, {"cells", {{1, 1}, {2, 1}, {"3", "1"}}}},
                    Json{{"label", "b"}, {"clue", "Column"}, {"cells", {{1, 1}, {1, 2}}}},
                    "skipped", Json::array({1})})}};
  const PuzFile p = readIpuz(doc);
  EXPECT_FALSE(p.extras().standardWords);
  EXPECT_TRUE(p.clues().empty());
  ASSERT_EQ(p.extras().groups.size(), 1u);
  EXPECT_EQ(p.extras().groups[0].name, "Theme");
  EXPECT_EQ(p.extras().groups[0].words,
            (std::vector<GroupWord>{{"a", {0, 1, 2}, "Row"}, {"b", {0, 3}, "Column"}}));
  EXPECT_EQ(p.extras().labels, (std::map<int, std::string>{{0, "a"}}));
  EXPECT_EQ(p.number().numbers, std::vector<int>(9, 0));
}

TEST(IpuzClues, LabelsMatchNumbersOnlyWhenEveryStandardLabelAgrees) {
  using ipuz::labelsAreNumbers;
  // The agreement must be exact in both directions: a changed label, a label on another cell and
  // an additional label each make the result false.
  const std::map<int, std::string> standard{{0, "1"}, {1, "2"}};
  EXPECT_TRUE(labelsAreNumbers({{0, "1"}, {1, "2"}}, standard));
  EXPECT_FALSE(labelsAreNumbers({{0, "1"}, {1, "3"}}, standard));
  EXPECT_FALSE(labelsAreNumbers({{0, "1"}, {2, "2"}}, standard));
  EXPECT_FALSE(labelsAreNumbers({{0, "1"}, {1, "2"}, {4, "5"}}, standard));
  EXPECT_TRUE(labelsAreNumbers({}, {}));
}
