#include <gtest/gtest.h>

#include "formats/text_formats.hpp"
#include "puzzle/read_problem.hpp"
#include "support/formats_support.hpp"

namespace quillet {
namespace {

using testing::bytesOf;
using namespace text_formats;

const std::string xd = "Title: T\n\nAB\nCD\n\nA1. a\nA3. b\nD1. c\nD2. d\n";
const std::string exolveText =
    "exolve-begin\nexolve-width: 2\nexolve-height: 2\nexolve-grid:\nAB\nCD\n"
    "exolve-across:\n1 a\n3 b\nexolve-down:\n1 c\n2 d\nexolve-end\n";

TEST(TextFormatRouter, SniffTests) {
  EXPECT_TRUE(looksLikeXd(bytesOf(xd)));
  EXPECT_FALSE(looksLikeXd(bytesOf("title: T\n\nAB\nCD\n\nA1. a\n")));  // key case matters
  EXPECT_FALSE(looksLikeXd(bytesOf("Title: T\n\nAB\nCD\n\nD1. a\n")));  // no across line
  EXPECT_FALSE(looksLikeXd(bytesOf("Title: T\n\nAB\nCD\n\n1A. a\n")));
  EXPECT_FALSE(looksLikeXd(bytesOf("  \n{\"Title:\": 1}\nA1. a\n")));
  EXPECT_TRUE(looksLikeXd(bytesOf("  Author: x\r\nA123.\n")));
  EXPECT_FALSE(looksLikeXd(bytesOf("Author: x\nA1234. y\n")));
  EXPECT_TRUE(looksLikeExolve(bytesOf(exolveText)));
  EXPECT_FALSE(looksLikeExolve(bytesOf("exolve-begin exolve-grid")));
  for (auto sniff : {looksLikeXd, looksLikeExolve}) EXPECT_FALSE(sniff({}));
  std::string big = exolveText;
  big.resize(2'097'153, ' ');
  EXPECT_FALSE(looksLikeExolve(bytesOf(big)));
}

TEST(TextFormatRouter, Routes) {
  EXPECT_EQ(PuzFile::parse(*textFormatToPuz(bytesOf(xd))).title(), "T");
  EXPECT_EQ(PuzFile::parse(*textFormatToPuz(bytesOf(exolveText), "x.EXOLVE")).clues().size(), 4u);
  // The name wins over the content: Exolve text in a ".XD" file fails in the xd reader.
  try {
    textFormatToPuz(bytesOf(exolveText), "Puzzle.XD");
    ADD_FAILURE();
  } catch (const ReadProblem& e) {
    EXPECT_EQ(e.why(), Why::rowsNotSameLength);
  }
  // An xd text with no across line is read when its name says xd.
  const std::string downOnly = "Title: T\n\nA#\nB#\n\nD1. x\n";
  EXPECT_EQ(textFormatToPuz(bytesOf(downOnly)), std::nullopt);
  EXPECT_NE(textFormatToPuz(bytesOf(downOnly), "dir/a.xd"), std::nullopt);
  // A too-large Exolve file named .exolve reaches the reader, which refuses it.
  std::string big = exolveText;
  big.resize(2'097'153, ' ');
  try {
    textFormatToPuz(bytesOf(big), "big.exolve");
    ADD_FAILURE();
  } catch (const ReadProblem& e) {
    EXPECT_EQ(e.why(), Why::textFileTooLarge);
  }
  EXPECT_EQ(textFormatToPuz({}), std::nullopt);
  try {
    textFormatToPuz({}, "x.json");
    ADD_FAILURE();
  } catch (const ReadProblem& e) {
    EXPECT_EQ(e.why(), Why::notCrosswordQuilletReads);
  }
}

}  // namespace
}  // namespace quillet
