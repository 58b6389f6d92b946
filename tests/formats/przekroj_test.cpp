/*
 * Checks the reader of Przekrój pages, where a crossword sits as JSON in an attribute of an HTML
 * element. The helpers nest: q writes one question, json a whole puzzle of questions, and page
 * escapes that JSON into a component with an optional head. looksLikePrzekroj is tested on whether
 * it finds a component, przekrojToPuz on the puzzle, title and language it gives or the Why of its
 * refusal.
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

// The coordinates are pasted in as raw JSON, so a test can pass null or a quoted number. The extra
// members come last and can repeat an earlier one, such as a second "q" that replaces the clue
// text.
std::string q(const std::string& answer, const char* d, const std::string& x, const std::string& y,
              const std::string& more = {}) {
  return "{\"q\": \"clue " + answer + "\", \"a\": \"" + answer + "\", \"d\": \"" + d +
         "\", \"x\": " + x + ", \"y\": " + y + more + "}";
}

// AB / CD.
const std::string questions2 = q("AB", "horizontal", "1", "1") + "," +
                               q("CD", "horizontal", "1", "2") + "," +
                               q("AC", "vertical", "1", "1") + "," + q("BD", "vertical", "2", "1");

// The extra members follow the questions array and must bring their own leading comma. The size is
// replaced as a whole, since it opens the object.
std::string json(const std::string& questions = questions2, const std::string& more = {},
                 const std::string& size = "\"x\": 2, \"y\": 2") {
  return "{" + size + ", \"questions\": [" + questions + "]" + more + "}";
}

// A page with the component; the JSON's double quotes written as &quot;.
std::string page(const std::string& data = json(), const std::string& head = {}) {
  // A bare double quote would end the attribute early. Other characters go in as they are, so a
  // tag inside a clue reaches the reader unescaped.
  std::string escaped;
  for (char c : data) escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
  return "<html><head>" + head + "</head><div data-comp=\"Crossword\" data-json=\"" + escaped +
         "\"></div></html>";
}

TEST(PrzekrojReader, ReadsAComponent) {
  const auto bytes = testing::fixtureBytes("przekroj/page.html");
  EXPECT_TRUE(looksLikePrzekroj(bytes));
  const PuzFile p = roundTrip(przekrojToPuz(bytes, "pl"));
  EXPECT_EQ(testing::gridRows(p), (std::vector<std::string>{"CAT", "O.O", "WET"}));
  EXPECT_EQ(testing::cluesOf(p),
            (std::vector<std::string>{"Zwierz\u0119 domowe", "Krowa", "Dziecko", "Wilgotny"}));
  EXPECT_EQ(p.title(), "Krzy\u017c\u00f3wka nr 5");
  EXPECT_EQ(p.extras().lang, "pl");
  // An empty language argument leaves the language unset instead of storing an empty text.
  EXPECT_FALSE(PuzFile::parse(przekrojToPuz(bytes, "")).extras().lang.has_value());
}

TEST(PrzekrojReader, FindsTheComponent) {
  // A questions array is enough to be recognised, even an empty one. Reading such a puzzle is
  // another matter: it is refused with noClues below.
  const std::string value = "{&quot;x&quot;: 2, &quot;y&quot;: 2, &quot;questions&quot;: []}";
  // Both attributes must be in the same tag and the component's name must match in full. Single
  // quotes and spaces around "=" are fine. The stretch between the attributes is bounded: with 399
  // filler characters the data is found, with 400 it is not. The data must be an object, so [1]
  // fails, and a page that starts with "{" is not recognised.
  const struct {
    std::string page;
    bool found;
  } cases[] = {
      {"<div data-comp = 'Crossword' data-json='" + value + "'>", true},
      {"<div data-comp=\"Crossword\" " + std::string(400, 'x') + "data-json=\"" + value + "\">",
       false},
      {"<div data-comp=\"Crossword\" " + std::string(399, 'x') + "data-json=\"" + value + "\">",
       true},
      {"<div data-comp=\"Crossword\"><p data-json=\"" + value + "\">", false},
      {"<div data-comp=\"Crosswords\" data-json=\"" + value + "\">", false},
      {"<div data-comp=\"Crossword\" data-json=\"[1]\">", false},
      {"{<div data-comp=\"Crossword\" data-json=\"" + value + "\">", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(looksLikePrzekroj(bytesOf(c.page)), c.found) << c.page;
  }
  // Declared as Przekrój, a page starting with "{" is read and finds no crossword.
  EXPECT_EQ(whyOf([&] { przekrojToPuz(bytesOf("{}"), ""); }), Why::noCrosswordOnPage);
}

TEST(PrzekrojReader, Titles) {
  // The og:title comes before the title element, and the magazine's name is cut from its end after
  // a dash or bar, with or without the accent. Without such a separator the name stays. A meta tag
  // with content ahead of property is passed over in favour of the title element, and a title of
  // 301 characters gives an empty one.
  const struct {
    std::string head;
    std::string title;
  } cases[] = {
      {"<meta property=\"og:title\" content=\"Nr 5 - Przekroj\"><title>T</title>", "Nr 5"},
      {"<meta property=\"og:title\" content=\"Nr 5 | przekr\u00f3j.org \">", "Nr 5"},
      {"<title>Przekr\u00f3j: nr 5</title>", "Przekr\u00f3j: nr 5"},
      {"<title>Nr 5 Przekr\u00f3j</title>", "Nr 5 Przekr\u00f3j"},
      {"<meta content=\"x\" property=\"og:title\"><title>Fallback &amp; more</title>",
       "Fallback & more"},
      {"<title>" + std::string(301, 'a') + "</title>", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The puzzle is the same in each row, so the head alone decides the title.
    EXPECT_EQ(roundTrip(przekrojToPuz(bytesOf(page(json(), c.head)), "")).title(), c.title)
        << c.head;
  }
}

TEST(PrzekrojReader, Refusals) {
  // Here x is the column and y the row, counted from 1, so 0 is off the grid and AB from column 2
  // would need a third column. XC clashes with AB because both put a letter at 1, 1. The block at
  // 1, 1 falls on the A of a clued word. The picture at 2, 2 covers the D, which shows that its
  // quoted "2" was read as a number.
  const struct {
    std::string data;
    Why why;
  } cases[] = {
      {"{\"x\": 2,", Why::puzzleFileUnreadable},
      {"{\"x\": 2, \"y\": 2}", Why::notCrosswordFile},
      {json(questions2, "", "\"x\": \"2\", \"y\": 2"), Why::noSize},
      {json(questions2, "", "\"x\": 1, \"y\": 2"), Why::gridSizeUnplayable},
      {json(""), Why::noClues},
      {json("5"), Why::unreadableEntry},
      {json(q("AB", "horizontal", "1", "1", ", \"photoUrl\": \"a\"")), Why::pictureClues},
      {json(q("AB", "horizontal", "1", "1", ", \"q\": \"see a.JPEG\"")), Why::pictureClues},
      {json(q("AB", "horizontal", "1", "1", ", \"q\": \"<b></b>\"")), Why::pictureClues},
      {json(q("AB", "across", "1", "1")), Why::unreadableEntry},
      {json(q("AB", "horizontal", "1", "null")), Why::unreadableEntry},
      {json(q("A", "horizontal", "1", "1")), Why::noAnswers},
      {json(q("A B", "horizontal", "1", "1")), Why::unreadableAnswers},
      {json(q("AB", "horizontal", "2", "1")), Why::entryOffGrid},
      {json(q("AB", "horizontal", "0", "1")), Why::entryOffGrid},
      {json(q("AB", "horizontal", "1", "1") + "," + q("XC", "vertical", "1", "1")),
       Why::answersCross},
      {json(q("AB", "horizontal", "1", "1") + "," + q("AB", "horizontal", "1", "1")),
       Why::theCluesDontMatchGrid},
      {json(questions2, ", \"blacksquare\": [{\"x\": 1, \"y\": 1}]"), Why::gridDoesntMatchClues},
      {json(questions2, ", \"blacksquare\": [{\"x\": 1}]"), Why::unreadableEntry},
      {json(questions2,
            ", \"images\": [{\"src\": \"a.png\", \"x\": 2, \"y\": \"2\", \"w\": 1, "
            "\"h\": 1}]"),
       Why::pictureClues},
      {json(questions2, ", \"images\": [{\"src\": \"a.png\", \"x\": 2}]"), Why::unreadableEntry},
      // The second across answer continues the first: its square does not start a word.
      {json(q("AB", "horizontal", "1", "1") + "," + q("BC", "horizontal", "2", "1"), "",
            "\"x\": 3, \"y\": 2"),
       Why::theCluesDontMatchGrid},
      // Two crossing answers make a two-letter run of their own without a clue.
      {json(q("AB", "horizontal", "1", "1") + "," + q("AC", "vertical", "1", "1") + "," +
            q("BD", "vertical", "2", "1")),
       Why::theCluesDontMatchGrid},
  };
  for (const auto& c : cases) {
    // Each puzzle is wrapped in a page first, so even the broken JSON has to be found and
    // unescaped before it can be refused.
    EXPECT_EQ(whyOf([&] { przekrojToPuz(bytesOf(page(c.data)), ""); }), c.why) << c.data;
  }
  // Text numbers read in answers, blocks and pictures; pictures over blocks are harmless;
  // a picture without src is ignored.
  EXPECT_NO_THROW(przekrojToPuz(
      bytesOf(page(json(q("AB", "horizontal", "1", " \"1\" ") + "," + q("AC", "vertical", "1", "1"),
                        ", \"blacksquare\": [{\"x\": \"2\", \"y\": 2}], \"images\": [{\"src\": "
                        "\"p.png\", \"x\": 2, \"y\": 2, \"w\": 9, \"h\": 9}, {\"x\": 1, \"y\": 1, "
                        "\"w\": 1, \"h\": 1}]"))),
      ""));
}

}  // namespace
}  // namespace quillet
