/*
 * Tests how a ReadProblem builds its English message from a reason and its arguments, and pins the
 * numbers behind the reasons.
 */
#include "puzzle/read_problem.hpp"

#include <gtest/gtest.h>

using namespace quillet;

TEST(ReadProblem, MessagesFillPlaceholdersInOrder) {
  ReadProblem plain(Why::notAcrossLite);
  EXPECT_STREQ(plain.what(), "Not an Across Lite .puz file");
  EXPECT_TRUE(plain.args().empty());

  ReadProblem missing(Why::clueMissing, {"12", "Across"});
  EXPECT_STREQ(missing.what(), "Clue 12 Across is missing");
  EXPECT_EQ(missing.args(), (std::vector<std::string>{"12", "Across"}));
  EXPECT_EQ(missing.why(), Why::clueMissing);

  // Without arguments the placeholders stay in the text, and an argument that has no placeholder
  // is dropped.
  EXPECT_STREQ(ReadProblem(Why::clueMissing).what(), "Clue {0} {1} is missing");
  EXPECT_EQ(englishWith(Why::lineUnreadable, {"x", "extra"}), "This line can't be read: \"x\"");
  EXPECT_EQ(englishWith(Why::xdClueTwice, {"{1}", "A"}), "Clue A appears twice");
  const FormatError& base = missing;
  EXPECT_STREQ(base.what(), "Clue 12 Across is missing");
}

TEST(ReadProblem, ReasonsKeepTheirIndices) {
  // A reason added in the middle would shift the ones after it and fail here. whyCount is the last
  // index, 85, plus one, so a reason added at the end changes it too.
  const std::pair<Why, int> indices[] = {
      {Why::tooLargeForCrossword, 0},  {Why::fileTooLarge, 19},  {Why::notAcrossLite, 33},
      {Why::unreadableAnswerGrid, 36}, {Why::answersNotOut, 63}, {Why::pictureClues, 85}};
  for (auto [why, index] : indices) EXPECT_EQ(static_cast<int>(why), index);
  EXPECT_EQ(whyCount, 86u);
  EXPECT_EQ(english(Why::pictureClues), "This puzzle has picture clues, which QUILLET can't show");
  EXPECT_EQ(
      english(Why::zipCrypto),
      "uses old-style ZipCrypto encryption, which is easily broken; re-create it with AES-256");
}
