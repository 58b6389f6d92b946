/*
 * Builds small Coquetel XML documents and checks how the reader turns their cells into squares,
 * clue groups and labels. A clue square pairs each clue text with an arrow that has a direction
 * and a connection id. Answer squares name the across and the down word they belong to, and the
 * reader gathers a word's squares by matching those names to the arrow's id. The refusal cases
 * break one link of this chain or the layout around it, and the sniffing test checks recognition
 * apart from reading.
 */
#include <gtest/gtest.h>

#include "formats/intl_formats.hpp"
#include "puzzle/read_problem.hpp"
#include "support/formats_support.hpp"
#include "support/ipuz_support.hpp"

namespace quillet {
namespace {

using testing::bytesOf;
using testing::roundTrip;
using testing::whyOf;
using namespace intl_formats;

// Two opposite corners of a unit square, with x and y counted from 0. std::to_string writes a
// double with six decimals, so even whole positions reach the reader as "1.000000", and 2.5 stays
// a fraction that fits no square.
std::string corners(double x, double y) {
  auto n = [](double v) { return std::to_string(v); };
  return "<vertices><vert x=\"" + n(x) + "\" y=\"" + n(y) + "\"/><vert x=\"" + n(x + 1) +
         "\" y=\"" + n(y + 1) + "\"/></vertices>";
}

// direction is "1" for across, "0" for down and "3" for across read backwards. cnxid must be the
// id of an answer cell and also the word name carried by the squares of that word.
struct Clue {
  std::string text;
  std::string direction;
  std::string cnxid;
};

// Each clue text is directly followed by its own arrow, which is how the two are paired. With no
// clues the cell has only corners, and the reader accepts such a cell even on a square that is
// already taken.
std::string clueCell(int x, int y, const std::vector<Clue>& clues) {
  std::string s = "<cell>" + corners(x, y);
  for (const Clue& c : clues) {
    s += "<definicao texto=\"" + c.text + "\"/><seta direcao=\"" + c.direction + "\" cnxid=\"" +
         c.cnxid + "\"/>";
  }
  return s + "</cell>";
}

// across and down are word names, not clue texts: squares with the same name in the same direction
// form one word. A name that no arrow uses, such as "x" below, does no harm.
std::string answerCell(const std::string& id, int x, int y, const std::string& letters,
                       const std::string& across, const std::string& down) {
  return "<cell id=\"" + id + "\">" + corners(x, y) + "<resposta texto=\"" + letters +
         "\" direcaoH=\"1\" definicaoH=\"" + across + "\" direcaoV=\"0\" definicaoV=\"" + down +
         "\"/></cell>";
}

// A 3 × 2 grid: a clue square, then OK / ABC across and O… down from square "a".
const std::string answers =
    answerCell("a", 1, 0, "O", "a", "a") + answerCell("c", 2, 0, "K", "a", "c") +
    answerCell("d", 0, 1, "X", "d", "x") + answerCell("e", 1, 1, "R", "d", "a") +
    answerCell("f", 2, 1, "T", "d", "c");
// With squares numbered row by row in three columns, across "a" covers 1 and 2 (OK), down "a"
// covers 1 and 4 (OR), and across "d" covers 3, 4 and 5 (XRT). The name "a" serves twice because
// the direction tells the words apart.
const std::vector<Clue> clues = {{"Ok", "1", "a"}, {"Down", "0", "a"}, {"Row", "1", "d"}};

std::string coquetel(const std::string& cells,
                     const std::string& size = "<colunas>3</colunas><linhas>2</linhas>") {
  return "<palavrascruzadas><formatacao>" + size + "</formatacao>" + cells + "</palavrascruzadas>";
}

TEST(CoquetelReader, ReadsCluesSquaresAndArrows) {
  const auto bytes = testing::fixtureBytes("coquetel/small.xml");
  EXPECT_TRUE(looksLikeCoquetel(bytes));
  const PuzFile p = roundTrip(coquetelToPuz(bytes, "pt"));
  EXPECT_EQ(testing::gridRows(p), (std::vector<std::string>{".OK", "[AB]RT"}));
  const GridExtras& x = p.extras();
  // The words are given square by square in the groups instead of following from the grid's usual
  // numbering.
  EXPECT_FALSE(x.standardWords);
  ASSERT_EQ(x.groups.size(), 2u);
  EXPECT_EQ(
      x.groups[0],
      (ClueGroup{"Horizontais", {{"1", {1, 2}, "Sim ok"}, {"2", {5, 4, 3}, "Lido de tr\u00e1s"}}}));
  EXPECT_EQ(x.groups[1], (ClueGroup{"Verticais", {{"1", {1, 4}, "Desce"}}}));
  // A label sits on the square where a word begins in reading order. The second across word runs
  // 5, 4, 3, so its number is at its right end, and the across and down words from square 1 share
  // one number.
  EXPECT_EQ(x.labels, (std::map<int, std::string>{{1, "1"}, {5, "2"}}));
  // Square 3 holds AB and lies on the word read from right to left, so it also carries the
  // reversed letters BA.
  EXPECT_EQ(x.alternates, (std::map<int, std::vector<std::string>>{{3, {"BA"}}}));
  EXPECT_EQ(x.lang, "pt");
  EXPECT_FALSE(PuzFile::parse(coquetelToPuz(bytes, "")).extras().lang.has_value());
}

TEST(CoquetelReader, CluesPerSquareAndNumbering) {
  // Five clues in one square: the fifth is not read (its word would not fit).
  std::vector<Clue> five = clues;
  five.push_back({"Fourth", "0", "c"});
  five.push_back({"Fifth", "3", "zz"});
  const PuzFile p = roundTrip(
      coquetelToPuz(bytesOf(coquetel(clueCell(0, 0, five) + answers + clueCell(0, 0, {}))), ""));
  // The down words are "Down" (squares 1 and 4) and "Fourth" (squares 2 and 5).
  EXPECT_EQ(p.extras().groups[1].words.size(), 2u);
  // Starts at squares 1 and 3 (across), 1 and 2 (down): numbered 1, 2, 3 by square.
  EXPECT_EQ(p.extras().labels, (std::map<int, std::string>{{1, "1"}, {2, "2"}, {3, "3"}}));
}

TEST(CoquetelReader, Refusals) {
  const std::string clueSquare = clueCell(0, 0, clues);
  // Some neighbouring cases differ only in how far the matching gets. The id "nowhere" belongs to
  // no cell and counts as off the grid, while "e" is a cell but names no word. Two letters in a
  // square are readable, as the fixture shows, but three are not. A second answer cell on a taken
  // square is refused even with the same letter.
  const struct {
    std::string text;
    Why why;
  } cases[] = {
      {"<!DOCTYPE x [<!ENTITY e \"x\">]>" + coquetel(clueSquare + answers),
       Why::puzzleFileUnreadable},
      {"<palavrascruzadas>", Why::puzzleFileUnreadable},
      {"<other/>", Why::notCrosswordFile},
      {coquetel(clueSquare + answers, "<colunas>3</colunas>"), Why::gridSizeUnplayable},
      {coquetel(clueSquare + answers, "<colunas>61</colunas><linhas>2</linhas>"),
       Why::gridSizeUnplayable},
      {coquetel("<cell/>" + clueSquare + answers), Why::entryOffGrid},
      {coquetel("<cell>" + corners(2.5, 0) + "</cell>"), Why::entryOffGrid},
      {coquetel("<cell><vertices><vert x=\"1\"/></vertices></cell>"), Why::entryOffGrid},
      {coquetel("<cell>" + corners(0, 0) + "<definicao texto=\"a\"/></cell>"), Why::pictureClues},
      {coquetel(clueCell(0, 0, {{"[]", "1", "a"}}) + answers), Why::pictureClues},
      {coquetel(
           "<cell>" + corners(0, 0) +
           "<definicao texto=\"a\"><img/></definicao><seta direcao=\"1\" cnxid=\"a\"/></cell>" +
           answers),
       Why::pictureClues},
      {coquetel(clueCell(0, 0, {{"a", "4", "a"}}) + answers), Why::unreadableEntry},
      {coquetel("<cell>" + corners(0, 0) + "<definicao texto=\"a\"/><seta direcao=\"1\"/></cell>"),
       Why::unreadableEntry},
      {coquetel(clueCell(0, 0, {{"a", "1", "a"}, {"b", "1", "a"}}) + answers),
       Why::theCluesDontMatchGrid},
      {coquetel(clueSquare + answerCell("a", 1, 0, "-", "a", "a")), Why::emptyAnswerSquare},
      {coquetel(clueSquare + answerCell("a", 1, 0, "ABC", "a", "a")),
       Why::gridHoldsUnreadableSquare},
      {coquetel(clueSquare + answers + answerCell("g", 1, 0, "O", "a", "a")),
       Why::gridHoldsUnreadableSquare},
      {coquetel(clueSquare + "<cell id=\"a\">" + corners(1, 0) +
                "<resposta texto=\"O\" direcaoH=\"1\" definicaoH=\"a\" direcaoV=\"0\"/></cell>"),
       Why::unreadableEntry},
      {coquetel(answers), Why::noClues},
      {coquetel(clueCell(0, 0, {{"a", "1", "nowhere"}}) + answers), Why::entryOffGrid},
      // No square names a backwards across word connected to "e".
      {coquetel(clueCell(0, 0, {{"a", "3", "e"}}) + answers + clueCell(0, 0, {})),
       Why::theCluesDontMatchGrid},
      // The across word of "a" holds squares 1 and 4: not one run.
      {coquetel(clueCell(0, 0, {{"a", "1", "a"}}) + answerCell("a", 1, 0, "O", "a", "a") +
                answerCell("e", 1, 1, "R", "a", "x")),
       Why::unreadableEntry},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whyOf([&] { coquetelToPuz(bytesOf(c.text), ""); }), c.why) << c.text;
  }
  // A corner on the grid's right edge is inside.
  EXPECT_NO_THROW(coquetelToPuz(bytesOf(coquetel(clueSquare + answers)), ""));
}

TEST(CoquetelReader, Sniffing) {
  const std::string doc = coquetel(clueCell(0, 0, clues) + answers);
  // A byte order mark and white space before the root are skipped. The long comment pushes the
  // root element too far back, so only the beginning of the file is searched.
  const struct {
    std::string text;
    bool coquetel;
  } cases[] = {
      {doc, true},
      {"\xEF\xBB\xBF \n" + doc, true},
      {"<?xml version=\"1.0\"?><!--" + std::string(600, '-') + "-->" + doc, false},
      {"x" + doc, false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(looksLikeCoquetel(bytesOf(c.text)), c.coquetel) << c.text;
}

}  // namespace
}  // namespace quillet
