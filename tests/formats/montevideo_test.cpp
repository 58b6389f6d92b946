/*
 * Checks the reader of Montevideo's puzzle scripts, which hold an array of puzzles and a table of
 * the published ids. montevideoPuzzles lists what is published, and montevideoToPuz then reads one
 * puzzle by its id. The helpers w and collection write such a script around a 2 × 2 grid, with
 * room for extra keys that spoil one value at a time. Refusals are compared by their Why, dates
 * through _spanishDate.
 */
#include <gtest/gtest.h>

#include "formats/intl_formats.hpp"
#include "puzzle/read_problem.hpp"
#include "support/formats_support.hpp"
#include "support/ipuz_support.hpp"

namespace quillet {
namespace {

using namespace std::chrono;
using testing::bytesOf;
using testing::roundTrip;
using testing::whyOf;
using namespace intl_formats;

// A word whose length is its answer's character count.
std::string w(const char* t, int r, int c, const std::string& ans, const std::string& more = {}) {
  // Counts the bytes that are not UTF-8 continuation bytes, so the Ñ of "ÑC" counts once: three
  // bytes, length 2.
  const auto length =
      std::count_if(ans.begin(), ans.end(), [](char ch) { return (ch & 0xC0) != 0x80; });
  // The extra keys come last so that they can repeat an earlier one and replace its value, as ",
  // l: 4" does with the length. The answer is not escaped and must hold no apostrophe.
  return "{clue: 'c', t: '" + std::string(t) + "', r: " + std::to_string(r) +
         ", c: " + std::to_string(c) + ", l: " + std::to_string(length) + ", ans: '" + ans + "'" +
         more + "}";
}

// AB over CD, with both rows and both columns clued, so the collection is complete unless a test
// changes it.
const std::string words2 = w("H", 0, 0, "AB") + "," + w("H", 1, 0, "CD") + "," +
                           w("V", 0, 0, "AC") + "," + w("V", 0, 1, "BD");

// The extra keys follow filas and cols and can override them; they must end with a comma, since
// words comes next. The puzzle has id 1 and is published.
std::string collection(const std::string& words = words2, const std::string& more = {}) {
  return "window.CRUCIGRAMAS_PUBLICADOS = {1: true};\nwindow.CRUCIGRAMAS_DEFAULT = [{id: 1, "
         "filas: 2, cols: 2, " +
         more + " words: [" + words + "]}];";
}

TEST(MontevideoReader, ListsAndReadsPublishedPuzzles) {
  const auto bytes = testing::fixtureBytes("montevideo/collection.js");
  const auto listed = montevideoPuzzles(bytes);
  ASSERT_EQ(listed.size(), 2u);
  // The later date comes first, although the ids would give the same order here.
  EXPECT_EQ(listed[0], (MontevideoEntry{"Beto", 2024y / April / 1, 9, "Dif\u00edcil"}));
  EXPECT_EQ(listed[1],
            (MontevideoEntry{"Ana", 2024y / March / 5, 7, "N\u00BA 12 \u00B7 F\u00e1cil"}));

  const PuzFile p = roundTrip(montevideoToPuz(bytes, 7, "es"));
  EXPECT_EQ(testing::gridRows(p), (std::vector<std::string>{"CAT", "O.O", "WET"}));
  EXPECT_EQ(testing::cluesOf(p),
            (std::vector<std::string>{"Gato dom\u00e9stico", "Vaca", "Ni\u00f1o", "H\u00famedo"}));
  EXPECT_EQ(p.title(), "N\u00BA 12 \u00B7 F\u00e1cil");
  EXPECT_EQ(p.author(), "Ana");
  EXPECT_EQ(p.extras().lang, "es");
  // Listed in the array but not published: not readable either.
  EXPECT_EQ(whyOf([&] { montevideoToPuz(bytes, 8, "es"); }), Why::noCrosswordOnPage);
  EXPECT_EQ(whyOf([&] { montevideoToPuz(bytes, 5, "es"); }), Why::noCrosswordOnPage);
  // Puzzle 9 leaves squares without letters.
  EXPECT_EQ(whyOf([&] { montevideoToPuz(bytes, 9, "es"); }), Why::gridDoesntMatchClues);
}

TEST(MontevideoReader, ListingOrderAndUnpublishedCollections) {
  // Puzzle 4 is marked 1 instead of true and is left out, as are the array items that are not
  // objects or have a text id. The unreadable date of puzzle 2 does not drop it.
  const std::string text =
      "window.CRUCIGRAMAS_PUBLICADOS = {1: true, 2: true, 3: true, 4: 1};"
      "window.CRUCIGRAMAS_DEFAULT = [{id: 1}, {id: 2, fecha: 'x'}, {id: 3}, {id: 4}, 'x', "
      "{id: '1'}];";
  std::vector<std::int64_t> ids;
  for (const auto& e : montevideoPuzzles(bytesOf(text))) ids.push_back(e.id);
  // None of the three has a usable date, so the higher id goes first.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 2, 1}));
  const std::string unpublished = "window.CRUCIGRAMAS_DEFAULT = [{id: 1, filas: 2}];";
  // Without the table of published ids nothing counts as published, even a puzzle that is in the
  // array.
  EXPECT_TRUE(montevideoPuzzles(bytesOf(unpublished)).empty());
  EXPECT_EQ(whyOf([&] { montevideoToPuz(bytesOf(unpublished), 1, ""); }), Why::noCrosswordOnPage);
}

TEST(MontevideoReader, SpanishDates) {
  // A day up to 31 is accepted and rolls over in a shorter month: 31 April becomes 1 May. Days 0
  // and 32 are refused outright. Both spellings of September, capitals and outer spaces are read;
  // a missing "de", a two-digit year or a full stop at the end is not.
  const struct {
    std::string text;
    std::optional<year_month_day> date;
  } cases[] = {
      {"5 de marzo de 2024", 2024y / March / 5},
      {"  01 DE Setiembre de 2023 ", 2023y / September / 1},
      {"1 de septiembre de 2023", 2023y / September / 1},
      {"31 de abril de 2024", 2024y / May / 1},
      {"32 de mayo de 2024", std::nullopt},
      {"0 de mayo de 2024", std::nullopt},
      {"5 de march de 2024", std::nullopt},
      {"5 de marzo 2024", std::nullopt},
      {"5 de marzo de 24", std::nullopt},
      {"5 de marzo de 2024.", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(_spanishDate(c.text), c.date) << c.text;
}

TEST(MontevideoReader, Refusals) {
  // Eight copies of AB and one CD fill the grid without a conflicting letter, so the refusal does
  // not come from the crossings.
  std::string nine;
  for (int i = 0; i < 8; ++i) nine += w("H", 0, 0, "AB") + ",";
  nine += w("H", 1, 0, "CD");
  // Positions are row then column, counted from 0. The block [0, 2] lies outside two columns,
  // while [1, 1] is inside but falls on the D of CD; both give entryOffGrid. AB across from column
  // 1 would need a column 2. N and Ñ count as different letters where two words cross.
  const struct {
    std::string text;
    Why why;
  } cases[] = {
      {"var x = 1;", Why::notCrosswordFile},
      {"window.CRUCIGRAMAS_DEFAULT = [1,,];", Why::puzzleFileUnreadable},
      {"window.CRUCIGRAMAS_DEFAULT = {};", Why::puzzleFileUnreadable},
      {"window.CRUCIGRAMAS_PUBLICADOS = {1: tru}; window.CRUCIGRAMAS_DEFAULT = [];",
       Why::puzzleFileUnreadable},
      {collection(words2, "filas: '2',"), Why::unreadableEntry},
      {collection(words2, "cols: 61,"), Why::gridSizeUnplayable},
      {collection(words2, "neg: [5],"), Why::gridHoldsUnreadableSquare},
      {collection(words2, "neg: [[0, 'a']],"), Why::unreadableEntry},
      {collection(words2, "neg: [[0, 2]],"), Why::entryOffGrid},
      {collection(words2, "neg: [[1, 1]],"), Why::entryOffGrid},
      {collection(""), Why::noClues},
      {collection("1"), Why::unreadableEntry},
      {collection(w("H", 0, 0, "AB", ", clue: '<img src=a>'")), Why::pictureClues},
      {collection(w("H", 0, 0, "AB", ", clue: '<i></i>'")), Why::pictureClues},
      {collection(w("X", 0, 0, "AB")), Why::unreadableEntry},
      {collection(w("H", 0, 0, "AB", ", r: 0.5")), Why::unreadableEntry},
      {collection(w("H", 0, 0, "A")), Why::theCluesDontMatchGrid},
      {collection(w("H", 0, 0, "AB", ", l: 4")), Why::unreadableAnswers},
      {collection(w("H", 0, 0, "A B", ", l: 3")), Why::unreadableAnswers},
      {collection(w("H", 0, 1, "AB")), Why::entryOffGrid},
      {collection(w("H", 0, 0, "NB") + "," + w("V", 0, 0, "\u00D1C")), Why::answersCross},
      {collection(nine), Why::gridDoesntMatchClues},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whyOf([&] { montevideoToPuz(bytesOf(c.text), 1, "es"); }), c.why) << c.text;
  }
}

TEST(MontevideoReader, CrossingLettersKeepTheirMarks) {
  // Unlike N and Ñ, É and E agree at a crossing, and the marked letter is kept. The two word
  // orders show that it wins whether it is placed first or meets an E already there.
  for (const auto& words : {w("H", 0, 0, "\u00C9B") + "," + w("H", 1, 0, "CD") + "," +
                                w("V", 0, 0, "EC") + "," + w("V", 0, 1, "BD"),
                            w("V", 0, 0, "EC") + "," + w("H", 0, 0, "\u00C9B") + "," +
                                w("H", 1, 0, "CD") + "," + w("V", 0, 1, "BD")}) {
    const PuzFile p = roundTrip(montevideoToPuz(bytesOf(collection(words)), 1, "es"));
    EXPECT_EQ(p.answers()[0], "\u00C9") << words;
  }
}

}  // namespace
}  // namespace quillet
