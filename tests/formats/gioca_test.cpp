/*
 * Checks how a web page with a clue array in data-clues and one input tag per letter square
 * becomes a puzzle, and why a page is refused. The helpers build such a page piece by piece:
 * input() a square, word() a clue entry, giocaPage() the whole, with a correct 2 by 2 puzzle as
 * the default. A test then swaps one part and looks at the resulting grid or at the reason for the
 * refusal. Rows and columns count from 0.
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

std::string input(int row, int col, const std::string& answer) {
  return "<input class=\"crossword-cell\" data-row=\"" + std::to_string(row) + "\" data-col=\"" +
         std::to_string(col) + "\" data-answer=\"" + answer + "\">";
}

// AB / CD as letter squares.
const std::string squares2 =
    input(0, 0, "A") + input(0, 1, "B") + input(1, 0, "C") + input(1, 1, "D");

std::string word(const char* d, int r, int c, int len, const std::string& more = {}) {
  // The extra text goes in last, so it may repeat a key such as r or t. The refusals below rely on
  // the later value taking over from the first.
  return "{\"t\": \"clue\", \"d\": \"" + std::string(d) + "\", \"r\": " + std::to_string(r) +
         ", \"c\": " + std::to_string(c) + ", \"len\": " + std::to_string(len) + more + "}";
}

const std::string words2 = "[" + word("a", 0, 0, 2) + "," + word("a", 1, 0, 2) + "," +
                           word("d", 0, 0, 2) + "," + word("d", 0, 1, 2) + "]";

// A page with the clue array (its quotes written as &quot;) and the squares.
std::string giocaPage(const std::string& clues = words2, const std::string& squares = squares2,
                      const std::string& style = {}) {
  std::string escaped;
  // The array sits in a double-quoted attribute, which a bare quote would end. Other characters go
  // in as they are.
  for (char c : clues) escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
  return "<style>" + style + "</style><div data-clues=\"" + escaped + "\">" + squares + "</div>";
}

TEST(GiocaCruciverbaReader, ReadsAPage) {
  const auto bytes = testing::fixtureBytes("gioca/small.html");
  EXPECT_TRUE(looksLikeGiocaCruciverba(bytes));
  const PuzFile p = roundTrip(giocaCruciverbaToPuz(bytes, "it"));
  // The fourth column has no letters and must still come out, as blocks.
  EXPECT_EQ(testing::gridRows(p), (std::vector<std::string>{"CAT.", "O.O.", "W[\u00C9]T."}));
  EXPECT_EQ(testing::cluesOf(p),
            (std::vector<std::string>{"Animale domestico", "Mucca", "Bimbo", "Umido"}));
  EXPECT_EQ(p.title(), "Cruciverba & amici");
  EXPECT_EQ(p.extras().lang, "it");
  EXPECT_FALSE(p.extras().labels.has_value());
}

TEST(GiocaCruciverbaReader, WidthFromTheStyleAndTheSquares) {
  // Without --cols the empty last column is gone and the words still fit.
  const PuzFile narrow = roundTrip(giocaCruciverbaToPuz(bytesOf(giocaPage()), ""));
  EXPECT_EQ(narrow.width(), 2);
  const PuzFile wide =
      roundTrip(giocaCruciverbaToPuz(bytesOf(giocaPage(words2, squares2, "--cols :3")), ""));
  // The style asks for 3 columns although data-col goes only to 1, so a column of blocks is added.
  // The space before the colon does no harm.
  EXPECT_EQ(testing::gridRows(wide), (std::vector<std::string>{"AB.", "CD."}));
  // Only the first 3601 input tags are looked at.
  std::string many;
  // With 3598 fillers, A, B and C bring the count to 3601 and D is dropped. The grid is still 2 by
  // 2, as B gives column 1 and C row 1, but the second across word now runs onto an absent square.
  for (int i = 0; i < 3598; ++i) many += "<input type=\"text\">";
  EXPECT_EQ(whyOf([&] { giocaCruciverbaToPuz(bytesOf(giocaPage(words2, many + squares2)), ""); }),
            Why::entryOffGrid);
}

TEST(GiocaCruciverbaReader, Refusals) {
  // "[1,]" isn't valid JSON and fails as a file, while "[1]" parses and fails as an entry. A word
  // that runs past the edge or over an absent square is off the grid; one of length 1, or given
  // twice, doesn't match the grid.
  const struct {
    std::string page;
    Why why;
  } cases[] = {
      {"<div data-clues='[]'></div>", Why::noCrosswordOnPage},
      {giocaPage("[1,]"), Why::puzzleFileUnreadable},
      {giocaPage("[]"), Why::noClues},
      {giocaPage(words2, squares2 + "<input class=\"crossword-cell\" data-row='1' data-col=\"1\">"),
       Why::gridHoldsUnreadableSquare},
      {giocaPage(words2, squares2 + input(60, 0, "A")), Why::gridHoldsUnreadableSquare},
      {giocaPage(words2, squares2 + input(0, 0, "-")), Why::emptyAnswerSquare},
      {giocaPage(words2, "<input type=\"text\">"), Why::noGrid},
      {giocaPage(words2, input(0, 0, "A") + input(0, 1, "B")), Why::gridSizeUnplayable},
      {giocaPage("[1]"), Why::unreadableEntry},
      {giocaPage("[" + word("A", 0, 0, 2) + "]"), Why::unreadableEntry},
      {giocaPage("[" + word("a", 0, 0, 2, ", \"r\": \"0\"") + "]"), Why::unreadableEntry},
      {giocaPage("[" + word("a", 0, 0, 2, ", \"photo\": \"p.jpg\"") + "]"), Why::pictureClues},
      {giocaPage("[" + word("a", 0, 0, 2, ", \"t\": \"<img src=x>\"") + "]"), Why::pictureClues},
      {giocaPage("[" + word("a", 0, 0, 2, ", \"t\": 5") + "]"), Why::pictureClues},
      {giocaPage("[" + word("a", 0, 0, 1) + "]"), Why::theCluesDontMatchGrid},
      {giocaPage("[" + word("a", 0, 1, 2) + "]"), Why::entryOffGrid},
      {giocaPage("[" + word("d", 0, 0, 2) + "]",
                 input(0, 0, "A") + input(0, 1, "B") + input(1, 1, "D")),
       Why::entryOffGrid},
      {giocaPage("[" + word("a", 0, 0, 2) + "," + word("a", 0, 0, 2) + "]"),
       Why::theCluesDontMatchGrid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whyOf([&] { giocaCruciverbaToPuz(bytesOf(c.page), ""); }), c.why) << c.page;
  }
  // A picture key whose value is empty does not count.
  EXPECT_NO_THROW(giocaCruciverbaToPuz(
      bytesOf(giocaPage("[" + word("a", 0, 0, 2, ", \"photo\": \"\"") + "," + word("a", 1, 0, 2) +
                        "," + word("d", 0, 0, 2) + "," + word("d", 0, 1, 2) + "]")),
      ""));
}

TEST(GiocaCruciverbaReader, Sniffing) {
  // The three pages turned down have, in turn, a character before the first tag, no square of the
  // crossword-cell class, and an object where the clue array belongs.
  EXPECT_TRUE(looksLikeGiocaCruciverba(bytesOf(giocaPage())));
  EXPECT_FALSE(looksLikeGiocaCruciverba(bytesOf("{" + giocaPage())));
  EXPECT_FALSE(looksLikeGiocaCruciverba(bytesOf(giocaPage(words2, "<input data-answer=\"A\">"))));
  EXPECT_FALSE(looksLikeGiocaCruciverba(bytesOf("<div data-clues=\"{}\">" + squares2)));
}

}  // namespace
}  // namespace quillet
