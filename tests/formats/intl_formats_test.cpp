/*
 * Checks three readers of foreign crossword files: 42 puzzles and Raetselzentrale, which are JSON,
 * and RCI Jeux, which is a script assignment. Each section compares fixtures after a round trip,
 * then uses builders that write a small valid file as text and let a case replace single parts
 * with raw source. Squares in the expected extras are numbered row by row from 0, so an index is
 * row × width + column. Recognition is tested apart from conversion because the two can differ on
 * the same bytes.
 */
#include <gtest/gtest.h>

#include "formats/intl_formats.hpp"
#include "puzzle/read_problem.hpp"
#include "support/formats_support.hpp"
#include "support/ipuz_support.hpp"

namespace quillet {
namespace {

using namespace intl_formats;
using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using testing::bytesOf;
using testing::cluesOf;
using testing::gridRows;
using testing::roundTrip;

// Besides returning the reason, it demands that the problem carries no arguments, so the refusals
// tested here must be complete without details. The last return is a filler for a read that
// wrongly succeeded.
template <class Read>
Why whyOf(Read read) {
  try {
    read();
  } catch (const ReadProblem& e) {
    EXPECT_TRUE(e.args().empty());
    return e.why();
  }
  ADD_FAILURE() << "read";
  return Why::tooLarge;
}

// ---- 42 puzzles

// A 3 × 2 file: `values` and `solution` as JSON lists, clue maps as JSON objects.
std::string fortyTwo(const std::string& values, const std::string& hclues,
                     const std::string& vclues = "{}",
                     const std::string& solution = "[\"A\",\"B\",\"C\",\"D\",\"E\",\"F\"]",
                     const std::string& more = "", const std::string& width = "3") {
  // The parts are raw JSON, even the width, so a case can pass "3" as a text or 3.5. Extra fields
  // go inside the puzzle object and must bring their own leading comma.
  return "{\"playerId\":\"p\",\"puzzle\":{\"width\":" + width +
         ",\"height\":2,\"values\":" + values + ",\"solution\":" + solution +
         ",\"hclues\":" + hclues + ",\"vclues\":" + vclues + more + "}}";
}

PuzFile read42(const std::string& text) {
  return roundTrip(fortyTwoPuzzlesToPuz(bytesOf(text), "nl"));
}

TEST(FortyTwoPuzzles, ReadsTheFixture) {
  const auto bytes = testing::fixtureBytes("fortytwo/puzzle.json");
  EXPECT_TRUE(looksLikeFortyTwoPuzzles(bytes));
  EXPECT_EQ(fortyTwoPuzzlesDay(bytes), year{2026} / month{12} / day{14});
  const PuzFile p = roundTrip(fortyTwoPuzzlesToPuz(bytes, "nl"));
  // The square of the ligature holds both letters.
  EXPECT_EQ(gridRows(p), (std::vector<std::string>{"BAT.", "ARE[IJ]", "DEN."}));
  EXPECT_EQ(cluesOf(p), (std::vector<std::string>{"Vliegend zoogdier", "Slecht", "Zijn", "Getal",
                                                  "Gebied", "Hol"}));
  // The entity stays as written in the title; it is not decoded to a plain ampersand.
  EXPECT_EQ(p.title(), "Kruiswoord &amp; meer");
  EXPECT_EQ(p.author(), "Anna de vries");
  const GridExtras& x = p.extras();
  // The grid is four wide, so 11 is 2 × 4 + 3, the dot after DEN. The shaded 5 is 1 × 4 + 1, the R
  // of the middle row.
  EXPECT_EQ(x.voids, (std::set<int>{11}));
  EXPECT_EQ(x.shades, (std::map<int, std::uint32_t>{{5, 0xD8D8D8}}));
  EXPECT_FALSE(x.labels.has_value());  // the labels follow the running count
  EXPECT_EQ(x.lang, "nl");
}

TEST(FortyTwoPuzzles, Squares) {
  // Texts and integers label alike; 0 is no label.
  PuzFile p = read42(fortyTwo("[1,\"\",0,\"2\",\"0\",\"\"]", "{\"1\":\"a\",\"2\":\"b\"}"));
  EXPECT_EQ(cluesOf(p), (std::vector<std::string>{"a", "b"}));
  // The down clues are empty, so the words running down from the three top squares are marked as
  // unclued. The labels on squares 0 and 3 serve the two across words.
  EXPECT_EQ(p.extras().noDown, (std::set<int>{0, 1, 2}));
  // "@" with a space around it is a void, "@" alone a block; "#" alone shades a letter,
  // "#" by a number shades a labelled one, "#" by a full stop is an unshaded void.
  p = read42(fortyTwo("[\"#1\",\"#\",\"#.\",\" @\",\"@\",\"@ \"]", "{\"1\":\"a\"}"));
  EXPECT_EQ(gridRows(p), (std::vector<std::string>{"AB.", "..."}));
  // Square 4 is the plain block. It shows as a dot in the rows just as the voids do, but must not
  // be listed here.
  EXPECT_EQ(p.extras().voids, (std::set<int>{2, 3, 5}));
  EXPECT_EQ(p.extras().shades, (std::map<int, std::uint32_t>{{0, 0xD8D8D8}, {1, 0xD8D8D8}}));
  // One label on a square that starts no word: every label is kept.
  p = read42(fortyTwo("[1,\"\",\"\",\"2\",\"\",\"7\"]", "{\"1\":\"a\",\"2\":\"b\"}"));
  // Square 5 is the last of both its row and its column, so no word can start there and numbering
  // the starts would never give it the 7.
  EXPECT_EQ(p.extras().labels, (std::map<int, std::string>{{0, "1"}, {3, "2"}, {5, "7"}}));
  // A word start whose label has no clue is unclued.
  p = read42(fortyTwo("[1,\"\",\"\",\"2\",\"\",\"\"]", "{\"1\":\"a\"}"));
  // Square 3 starts the second row and bears label 2, but the clue map knows just 1.
  EXPECT_EQ(p.extras().noAcross, (std::set<int>{3}));
}

TEST(FortyTwoPuzzles, Refusals) {
  // A valid list for the 3 × 2 grid, with a label at the start of each row. The cases below change
  // it, or what surrounds it, one fault at a time.
  const std::string ok = "[1,\"\",\"\",\"2\",\"\",\"\"]";
  const std::string clues = "{\"1\":\"a\",\"2\":\"b\"}";
  // The size is judged before the answers, so the cases with a bad width can leave the solution
  // empty. Two values cannot fill six squares. Clue keys that are not numbers count as no clues,
  // and clue 3 has no square with its label.
  const struct {
    std::string text;
    Why why;
  } cases[] = {
      {"[1]", Why::notCrosswordFile},
      {"{\"puzzle\":{\"values\":[],\"solution\":[]}}", Why::notCrosswordFile},
      {fortyTwo(ok, clues, "{}", "[]", "", "\"3\""), Why::noSize},
      {fortyTwo(ok, clues, "{}", "[]", "", "3.5"), Why::noSize},
      {fortyTwo(ok, clues, "{}", "[]", "", "61"), Why::gridSizeUnplayable},
      {fortyTwo("[1,\"\"]", clues), Why::gridWrongSize},
      {fortyTwo("[1,\"\",\"\",\"2\",\"\",1234]", clues), Why::gridHoldsUnreadableSquare},
      {fortyTwo("[1,\"\",\"\",\"2\",\"\",[]]", clues), Why::gridHoldsUnreadableSquare},
      {fortyTwo("[1,\"\",\"\",\"2\",\"\",true]", clues), Why::gridHoldsUnreadableSquare},
      {fortyTwo("[1,\"\",\"\",\"2\",\"\",null]", clues), Why::gridHoldsUnreadableSquare},
      {fortyTwo("[1,\"\",\"\",\"2\",\"\",\"x\"]", clues), Why::gridHoldsUnreadableSquare},
      {fortyTwo(ok, clues, "{}", "[\"A\",\"B\",\"C\",\"D\",\"E\",5]"), Why::emptyAnswerSquare},
      {fortyTwo(ok, "{}"), Why::noClues},
      {fortyTwo(ok, "{\"x\":\"a\"}"), Why::noClues},
      {fortyTwo(ok, "{\"1\":\"a\",\"2\":\"b\",\"3\":\"c\"}"), Why::theCluesDontMatchGrid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whyOf([&] { fortyTwoPuzzlesToPuz(bytesOf(c.text), ""); }), c.why) << c.text;
  }
  std::string big = fortyTwo(ok, clues);
  // Blanks after the JSON are harmless, so the file is wrong by its size alone: 4,194,305 bytes.
  big += std::string(4'194'305 - big.size(), ' ');
  EXPECT_EQ(whyOf([&] { fortyTwoPuzzlesToPuz(bytesOf(big), ""); }), Why::unofficialFileTooLarge);
  EXPECT_FALSE(looksLikeFortyTwoPuzzles(bytesOf(big)));
  // One byte less is exactly 4 MiB, which is still accepted. The limit is inclusive.
  big.pop_back();
  EXPECT_TRUE(looksLikeFortyTwoPuzzles(bytesOf(big)));
}

TEST(FortyTwoPuzzles, AuthorAndDay) {
  const std::string ok = "[1,\"\",\"\",\"2\",\"\",\"\"]";
  const std::string clues = "{\"1\":\"a\",\"2\":\"b\"}";
  // The first letter is raised in a name written wholly in small letters, and the rest stays as it
  // is. A capital further on, as in De, or a digit leaves the text untouched.
  for (auto [origin, author] :
       {std::pair{"jan-piet de boer", "Jan-piet de boer"}, std::pair{"jan De boer", "jan De boer"},
        std::pair{"jan 2", "jan 2"}}) {
    const std::string text = fortyTwo(ok, clues, "{}", "[\"A\",\"B\",\"C\",\"D\",\"E\",\"F\"]",
                                      std::string(",\"origin\":\"") + origin + "\"");
    EXPECT_EQ(read42(text).author(), author);
  }
  auto dayIn = [&](const std::string& date) {
    std::string text = fortyTwo(ok, clues);
    // Position 1 is just behind the opening brace, so the date becomes a field of the outer
    // object, beside the puzzle and not in it. It is raw JSON, which lets the last check pass a
    // number.
    text.insert(1, "\"date\":" + date + ",");
    return fortyTwoPuzzlesDay(bytesOf(text));
  };
  EXPECT_EQ(dayIn("\"2026-01-31\""), year{2026} / month{1} / day{31});
  // The month needs two digits; a short form gives no day instead of a guess.
  EXPECT_EQ(dayIn("\"2026-1-31\""), std::nullopt);
  EXPECT_EQ(dayIn("20260131"), std::nullopt);
}

// ---- Raetselzentrale

// A riddle of the fixture's 4 × 3 grid with other words.
std::string riddle(const std::string& words, const std::string& top = "") {
  // The left column holds the clue squares and the other three the letters HUT, ARE and SEE. Extra
  // fields for the outer object go before the payload, so they must end with a comma.
  return "{\"type\":\"sweden\"," + top +
         "\"payload\":{\"width\":4,\"height\":3,\"grid\":[[\"Kopf\",\"H\",\"U\",\"T\"],"
         "[\"Nord\",\"A\",\"R\",\"E\"],[\"+\",\"S\",\"E\",\"E\"]],\"words\":[" +
         words + "]}}";
}

std::string word(const std::string& type, const std::string& answer = "\"HUT\"",
                 const std::string& more = "") {
  // Positions count from 1, so column 1, row 1 is the Kopf square and its answer starts to the
  // right of it. The extra fields come last on purpose: a second question or position there
  // replaces the first, which is how cases override the defaults.
  return "{\"position\":{\"col\":1,\"row\":1},\"arrowtype\":" + type +
         ",\"question\":\"Hut\",\"answer\":" + answer + more + "}";
}

TEST(RaetselZentrale, ReadsTheFixture) {
  const auto bytes = testing::fixtureBytes("raetselzentrale/riddle.json");
  EXPECT_TRUE(looksLikeRaetselZentrale(bytes));
  const PuzFile p = roundTrip(raetselZentraleToPuz(bytes, "de"));
  EXPECT_EQ(gridRows(p), (std::vector<std::string>{".HUT", ".ARE", ".SEE"}));
  EXPECT_EQ(cluesOf(p),
            (std::vector<std::string>{"Kopfbedeckung", "Langohr (Kurzform)", "Nord-Ost"}));
  // Square 8 is 2 × 4 + 0, the start of the bottom row. The word beside it, SEE from square 9, has
  // no clue, as noAcross shows.
  EXPECT_EQ(p.extras().voids, (std::set<int>{8}));
  EXPECT_EQ(p.extras().noDown, (std::set<int>{2, 3}));
  EXPECT_EQ(p.extras().noAcross, (std::set<int>{9}));
  EXPECT_EQ(p.extras().lang, "de");
  // Circles from the solution matrix: a column 0 and a number with a fraction are skipped.
  EXPECT_EQ(p.circles()[1], true);
  EXPECT_EQ(p.circles()[6], true);
  // The count proves that the skipped entries did not mark some other square.
  EXPECT_EQ(std::count(p.circles().begin(), p.circles().end(), true), 2);
}

TEST(RaetselZentrale, Words) {
  // An arrow type as a number or a text.
  for (const char* type : {"3", "\"3\""}) {
    EXPECT_EQ(cluesOf(roundTrip(raetselZentraleToPuz(bytesOf(riddle(word(type))), ""))),
              (std::vector<std::string>{"Hut"}));
  }
  // A picture key with a value of none is harmless.
  EXPECT_NO_THROW(raetselZentraleToPuz(bytesOf(riddle(word("3", "\"HUT\"", ",\"img\":null"))), ""));
  // Only the first 2 × width × height (24) words are read: the unreadable one after them
  // is never looked at, and the conversion refuses the repeated clues instead.
  std::string words = word("3");
  // Starting at 1 makes 23 words in all, so the bad word added below is the 24th, the last one
  // still read, and is refused as unreadable.
  for (int i = 1; i < 23; ++i) words += "," + word("3");
  EXPECT_EQ(whyOf([&] { raetselZentraleToPuz(bytesOf(riddle(words + "," + word("9"))), ""); }),
            Why::unreadableEntry);
  // Now the good words fill all 24 places and the bad one is the 25th.
  words += "," + word("3");
  EXPECT_EQ(whyOf([&] { raetselZentraleToPuz(bytesOf(riddle(words + "," + word("9"))), ""); }),
            Why::theCluesDontMatchGrid);

  // A plus marks a line break. After a hyphen it joins the parts, and the hyphen goes before a
  // small letter but stays before a capital, as in Nord-Ost. Without a hyphen it becomes a space.
  // Blanks around it and a plus at either end vanish.
  const struct {
    const char* question;
    const char* clue;
  } lines[] = {
      {"Kopf-+bedeckung", "Kopfbedeckung"},
      {"Nord-+Ost", "Nord-Ost"},
      {"Haus+tier", "Haus tier"},
      {" + Gro\u00df- + \u00e4rger +", "Gro\u00df\u00e4rger"},
  };
  for (const auto& l : lines) EXPECT_EQ(_raetselClue(l.question), l.clue) << l.question;
}

TEST(RaetselZentrale, Refusals) {
  // A later fault must not hide an earlier one: a width of 1 is reported although the grid is
  // absent too. A picture clue is told by a key such as Bild, even with an empty value, by a
  // question naming an image file in any letter case, or by a question of blanks. Column 5 lies
  // outside a grid of four, and an arrow type of 3.0 does not pass for 3.
  const struct {
    std::string text;
    Why why;
  } cases[] = {
      {"{", Why::puzzleFileUnreadable},
      {"{\"type\":\"other\",\"payload\":{}}", Why::notCrosswordFile},
      {"{\"type\":\"sweden\",\"payload\":[]}", Why::notCrosswordFile},
      {riddle(word("3"), "\"encrypted\":true,"), Why::noAnswers},
      {"{\"type\":\"sweden\",\"payload\":{\"width\":4}}", Why::noSize},
      {"{\"type\":\"sweden\",\"payload\":{\"width\":1,\"height\":3}}", Why::gridSizeUnplayable},
      {"{\"type\":\"sweden\",\"payload\":{\"width\":4,\"height\":3,\"grid\":[]}}",
       Why::gridWrongSize},
      {"{\"type\":\"sweden\",\"payload\":{\"width\":2,\"height\":2,\"grid\":[[\"a\"],[\"b\"]]}}",
       Why::rowsDontMatchWidth},
      {riddle(""), Why::noClues},
      {riddle("[]"), Why::unreadableEntry},
      {riddle(word("3", "\"HUT\"", ",\"Bild\":\"\"")), Why::pictureClues},
      {riddle(word("3", "\"HUT\"", ",\"question\":\"see x.PNG\"")), Why::pictureClues},
      {riddle(word("3", "\"HUT\"", ",\"question\":\" \\t \"")), Why::pictureClues},
      {riddle(word("3", "\"HUT\"", ",\"position\":{\"col\":1}")), Why::noSize},
      {riddle(word("3", "\"HUT\"", ",\"position\":{\"col\":5,\"row\":1}")), Why::entryOffGrid},
      {riddle(word("3.0")), Why::unreadableEntry},
      {riddle(word("7")), Why::unreadableEntry},
      {riddle(word("3", "\"\"")), Why::noAnswers},
      // A clue position on a letter square.
      {riddle(word("3", "\"HUT\"", ",\"position\":{\"col\":2,\"row\":1}")),
       Why::puzzleFileUnreadable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whyOf([&] { raetselZentraleToPuz(bytesOf(c.text), ""); }), c.why) << c.text;
  }
  // For oversized input this reader gives the general reason, where the 42 puzzles reader names
  // the size.
  EXPECT_EQ(whyOf([] { raetselZentraleToPuz(bytesOf(std::string(4'194'305, ' ')), ""); }),
            Why::puzzleFileUnreadable);
}

TEST(RaetselZentrale, Pages) {
  // Blanks between the tokens do not matter, but the brace must be the very first character, the
  // type must match whole, and the payload must appear near the start: 400 blanks before it are
  // too many.
  EXPECT_TRUE(looksLikeRaetselZentrale(bytesOf("{ \"type\" :\n\"sweden\", \"payload\": {}}")));
  EXPECT_FALSE(looksLikeRaetselZentrale(bytesOf(" {\"type\":\"sweden\",\"payload\":{}}")));
  EXPECT_FALSE(looksLikeRaetselZentrale(bytesOf("{\"type\":\"swedish\",\"payload\":{}}")));
  EXPECT_FALSE(looksLikeRaetselZentrale(
      bytesOf("{\"type\":\"sweden\"," + std::string(400, ' ') + "\"payload\":{}}")));

  // The first assignment is passed over for the one on window, and the blank before the semicolon
  // is allowed. A bare assignment gives no number.
  EXPECT_EQ(raetselRiddleId("var __riddleId = 1234567890123; window.__riddleId=42 ;"), 42);
  EXPECT_EQ(raetselRiddleId("__riddleId = 7"), std::nullopt);
  // The day is read from a full timestamp. The quoted date without a time below gives none.
  EXPECT_EQ(raetselPageDay("x.__datetime = \"2026-12-14T06:00:00+01:00\";"),
            year{2026} / month{12} / day{14});
  EXPECT_EQ(raetselPageDay("__datetime='2026-12-14'"), std::nullopt);
  // The scheme, host and port of the page survive; the user name, path, query and fragment are
  // dropped before the fixed path and the number are added.
  EXPECT_EQ(raetselRiddleLink("https://user@raetsel.example.de:8443/r/heute?x=1#top", 42),
            "https://raetsel.example.de:8443/api/r/42");
  EXPECT_EQ(raetselRiddleLink("http://raetsel.example.de/", 7),
            "http://raetsel.example.de/api/r/7");
}

// ---- RCI Jeux

std::string rci(const std::string& body) {
  // The body is a script object with bare keys, not JSON, so the reader has to accept that syntax.
  return "var gamedata = {" + body + "};";
}

TEST(RciJeux, ReadsTheFixtures) {
  const auto fleches = testing::fixtureBytes("rcijeux/fleches.js");
  EXPECT_TRUE(looksLikeRciJeux(fleches));
  PuzFile p = roundTrip(rciJeuxToPuz(fleches, "fr"));
  EXPECT_EQ(gridRows(p), (std::vector<std::string>{".NID", "AMER", "SERA", "ELUS"}));
  EXPECT_EQ(cluesOf(p), (std::vector<std::string>{"Abri d'oiseau", "Pr\u00e9nom f\u00e9minin"}));
  EXPECT_EQ(p.title(), "Mots fl\u00e9ch\u00e9s n\u00b012");
  EXPECT_EQ(p.notes(), "Bonne\nchance");
  // The first squares of the three lower rows start across words without a definition, and noDown
  // lists the top squares likewise. That leaves NID and the word running down from square 4 with
  // the two clues.
  EXPECT_EQ(p.extras().noAcross, (std::set<int>{4, 8, 12}));
  EXPECT_EQ(p.extras().noDown, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(p.extras().lang, "fr");

  const auto croises = testing::fixtureBytes("rcijeux/croises.js");
  EXPECT_TRUE(looksLikeRciJeux(croises));
  p = roundTrip(rciJeuxToPuz(croises, "fr"));
  EXPECT_EQ(gridRows(p), (std::vector<std::string>{"SO.IX", "A...I", "CRI.V"}));
  // The clues follow the grid, not the file's separate lists: SO across and SAC down from the
  // first square, then IX, XIV and CRI.
  EXPECT_EQ(cluesOf(p),
            (std::vector<std::string>{"Pronom anglais", "Besace", "Neuf", "Quatorze", "Appel"}));
  EXPECT_EQ(p.title(), "");  // an internal name
  EXPECT_EQ(p.notes(), "Solution\nau prochain num\u00e9ro");
  // An assertion that stops the test, because the lines below dereference the optional.
  ASSERT_TRUE(p.extras().lines.has_value());
  EXPECT_EQ(p.extras().lines->rowLabels[1], "II");
  // Row 0 holds two words, SO and IX, and its line joins both clues with a space.
  EXPECT_EQ(p.extras().lines->rows.at(0).text, "Pronom anglais Neuf");
}

TEST(RciJeux, MotsFleches) {
  // A clue square coded f takes two definitions: right, then down. A definition that is
  // a number is an empty clue; the lines of a list join at hyphens and en dashes.
  const std::string grid = "grille:[\"fAB\",\"CDE\",\"FGH\"]";
  const PuzFile p = roundTrip(rciJeuxToPuz(
      bytesOf(rci("nbcaseslargeur:3,nbcaseshauteur:3," + grid +
                  ",definitions:[5, [\"Pr\u00e9-\",\" nom \",\"\",\"f\u00e9mi\u2013\",\"nin\"]]")),
      ""));
  // AB to the right gets the 5, hence the empty clue. CF below gets the list: its lines are
  // trimmed and the empty one skipped, the hyphen of Pré- stays, and the en dash after fémi
  // disappears as nin is attached.
  EXPECT_EQ(cluesOf(p), (std::vector<std::string>{"", "Pr\u00e9-nom f\u00e9minin"}));
  // The square f consumes two definitions, so one is too few and five are too many. A definitions
  // value that is not a list counts as missing. The letter z and a photos list both mean picture
  // clues. A row given as CDE and X does not have the width of three, while two rows instead of
  // three are a wrong grid size.
  const struct {
    std::string body;
    Why why;
  } cases[] = {
      {"nbcaseslargeur:3,nbcaseshauteur:3,grille:[\"eAB\",\"CDE\",\"FGH\"],definitions:[]",
       Why::gridHoldsUnreadableSquare},
      {"nbcaseslargeur:3,nbcaseshauteur:3,grille:[\"1AB\",\"CDE\",\"FGH\"],definitions:[]",
       Why::gridHoldsUnreadableSquare},
      {"nbcaseslargeur:3,nbcaseshauteur:3,grille:[\" AB\",\"CDE\",\"FGH\"],definitions:[]",
       Why::gridHoldsUnreadableSquare},
      {"nbcaseslargeur:3,nbcaseshauteur:3,grille:[\"zAB\",\"CDE\",\"FGH\"],definitions:[]",
       Why::pictureClues},
      {"nbcaseslargeur:3,nbcaseshauteur:3,photos:[1]," + grid + ",definitions:[]",
       Why::pictureClues},
      {"nbcaseslargeur:3,nbcaseshauteur:3," + grid + ",definitions:[\"one\"]",
       Why::puzzleFileMissingClues},
      {"nbcaseslargeur:3,nbcaseshauteur:3," + grid + ",definitions:{}",
       Why::puzzleFileMissingClues},
      {"nbcaseslargeur:3,nbcaseshauteur:3," + grid + ",definitions:[\"a\",\"b\",\"c\",\"d\",\"e\"]",
       Why::theCluesDontMatchGrid},
      {"nbcaseslargeur:3,nbcaseshauteur:3,grille:[\"fAB\",[\"CDE\",\"X\"],\"FGH\"],definitions:[]",
       Why::rowsDontMatchWidth},
      {"nbcaseslargeur:3,nbcaseshauteur:3,grille:[\"fAB\",\"CDE\"],definitions:[]",
       Why::gridWrongSize},
      {"nbcaseslargeur:3,nbcaseshauteur:3,grille:[]", Why::notCrosswordFile},
      {"nbcaseslargeur:3.5,nbcaseshauteur:3", Why::noSize},
      {"nbcaseslargeur:3,nbcaseshauteur:61", Why::gridSizeUnplayable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whyOf([&] { rciJeuxToPuz(bytesOf(rci(c.body)), ""); }), c.why) << c.body;
  }
  // Without the gamedata variable the text is no crossword file. With it, a value that is a list
  // or breaks off is an unreadable one.
  EXPECT_EQ(whyOf([] { rciJeuxToPuz(bytesOf("var data = {}"), ""); }), Why::notCrosswordFile);
  EXPECT_EQ(whyOf([] { rciJeuxToPuz(bytesOf("var gamedata = [1]"), ""); }),
            Why::puzzleFileUnreadable);
  EXPECT_EQ(whyOf([] { rciJeuxToPuz(bytesOf("var gamedata = {a:"), ""); }),
            Why::puzzleFileUnreadable);
}

TEST(RciJeux, MotsCroises) {
  // A small x is a block, so the rows are AB. and .CD, with AB and CD across and BC down the
  // middle column.
  const std::string size = "nbcaseslargeur:3,nbcaseshauteur:2,grille:[\"ABx\",\"xCD\"],";
  // One list per column, empty where no word runs. The across definitions have one list per row in
  // the same way.
  const std::string down = "definitionsv:[[],[\"bc\"],[]]";
  // With both kinds of definitions the file is mots croisés.
  const PuzFile p = roundTrip(rciJeuxToPuz(
      bytesOf(rci(size + "definitions:[],definitionsh:[[\"ab\"],[\"cd\"]]," + down)), ""));
  // BC starts at square 1 and CD at square 4, so the down clue comes between the two across clues.
  EXPECT_EQ(cluesOf(p), (std::vector<std::string>{"ab", "bc", "cd"}));
  // Each line's list must have as many clues as the line has words, so both a spare clue and an
  // absent one are a mismatch. A missing line or a missing direction means clues are lacking, and
  // a text in place of a line's list makes the file unreadable.
  const struct {
    std::string body;
    Why why;
  } cases[] = {
      {"definitionsh:[[\"ab\",\"two\"],[\"cd\"]]," + down, Why::theCluesDontMatchGrid},
      {"definitionsh:[[\"ab\"],[\"cd\"]],definitionsv:[[],[\"bc\",\"more\"],[]]",
       Why::theCluesDontMatchGrid},
      {"definitionsh:[[],[\"cd\"]]," + down, Why::theCluesDontMatchGrid},
      {"definitionsh:[[\"ab\"]]," + down, Why::puzzleFileMissingClues},
      {"definitionsh:[[\"ab\"],[\"cd\"]]", Why::puzzleFileMissingClues},
      {"definitionsh:[[\"ab\"],\"cd\"]," + down, Why::puzzleFileUnreadable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whyOf([&] { rciJeuxToPuz(bytesOf(rci(size + c.body)), ""); }), c.why) << c.body;
  }
  EXPECT_EQ(whyOf([&] {
              rciJeuxToPuz(bytesOf(rci("nbcaseslargeur:3,nbcaseshauteur:2,grille:[\"A-x\",\"xCD\"],"
                                       "definitionsh:[[\"ab\"],[\"cd\"]]," +
                                       down)),
                           "");
            }),
            Why::gridHoldsUnreadableSquare);
}

TEST(RciJeux, TitlesAndRecognition) {
  // Ends at the title's key, so each case appends its value as raw source.
  const std::string body =
      "nbcaseslargeur:3,nbcaseshauteur:2,grille:[\"ABx\",\"xCD\"],definitionsh:[[\"ab\"],"
      "[\"cd\"]],definitionsv:[[],[\"bc\"],[]],titre:";
  // Digits alone, or small letters, digits and underscores together, pass for an internal name and
  // are not shown. A capital or a space makes it a real title. A number is not a text and gives an
  // empty title.
  for (auto [title, shown] : {std::pair{"\"12345\"", ""}, std::pair{"\"mc_2026_12\"", ""},
                              std::pair{"\"Mc_2026\"", "Mc_2026"},
                              std::pair{"\"grille 12\"", "grille 12"}, std::pair{"7", ""}}) {
    EXPECT_EQ(roundTrip(rciJeuxToPuz(bytesOf(rci(body + title)), "")).title(), shown) << title;
  }
  // The assignment beyond the first 400 bytes is not recognised, but read.
  const std::string late = std::string(401, ' ') + rci(body + "\"x\"");
  // The 401 blanks put the assignment outside the stretch that recognition looks at, while
  // conversion searches further.
  EXPECT_FALSE(looksLikeRciJeux(bytesOf(late)));
  EXPECT_NO_THROW(rciJeuxToPuz(bytesOf(late), ""));
  // A byte order mark and loose spacing are tolerated. The value must open as an object and name
  // the width key, so the list and the empty object below are declined.
  EXPECT_TRUE(looksLikeRciJeux(bytesOf("\xEF\xBB\xBF var  gamedata={nbcaseslargeur:3}")));
  EXPECT_FALSE(looksLikeRciJeux(bytesOf("var gamedata = [nbcaseslargeur]")));
  EXPECT_FALSE(looksLikeRciJeux(bytesOf("var gamedata = {}")));
}

}  // namespace
}  // namespace quillet
