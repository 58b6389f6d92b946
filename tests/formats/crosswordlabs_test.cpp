/*
 * Tests the reader for Crossword Labs pages, which takes the squares from a JSON grid in a script
 * and the clues from two HTML lists. Each square gives the index of its across and down word, and
 * that index selects the list item with the matching id. Most pages here come from builders whose
 * defaults form a readable 2 by 2 puzzle, with one argument replaced per case. The shared step
 * from words to a puzzle is also tested directly, as are page sniffing and the search for an
 * embedded puzzle link.
 */
#include <gtest/gtest.h>

#include "formats/grid_pages.hpp"
#include "puzzle/read_problem.hpp"
#include "support/formats_support.hpp"
#include "support/ipuz_support.hpp"

namespace quillet {
namespace {

using testing::bytesOf;
using testing::roundTrip;
using testing::whyOf;
using namespace grid_pages;

// One square of a grid with its across and down word (index, start flag).
std::string square(const std::string& letter, int across, bool acrossStart, int down,
                   bool downStart, const std::string& more = {}) {
  // A word is written as its index and whether it starts at this square. The extra text goes into
  // the square's object after the down word, not into either word, so it must begin with a comma.
  auto word = [](int index, bool start) {
    return "{\"index\": " + std::to_string(index) +
           ", \"is_start_of_word\": " + (start ? "true" : "false") + "}";
  };
  return "{\"char\": \"" + letter + "\", \"across\": " + word(across, acrossStart) +
         ", \"down\": " + word(down, downStart) + more + "}";
}

// AB / CD: across 0 and 1 (rows), down 0 and 1 (columns).
const std::string grid2 = "[[" + square("A", 0, true, 0, true) + "," +
                          square("B", 0, false, 1, true) + "],[" + square("C", 1, true, 0, false) +
                          "," + square("D", 1, false, 1, false) + "]]";

// The ids count from 0 in each list separately, as the word indexes in the grid do. Item "clue-1"
// of the across list therefore belongs to the squares whose across index is 1.
std::string items(const std::vector<std::string>& clues) {
  std::string s;
  for (std::size_t i = 0; i < clues.size(); ++i) {
    s += "<li id=\"clue-" + std::to_string(i) + "\">" + clues[i] + "</li>";
  }
  return s;
}

// Replacing a single argument keeps the other parts consistent with grid2, which needs exactly two
// clues in each direction.
std::string labsPage(const std::string& grid = grid2,
                     const std::string& across = items({"Row one", "Row two"}),
                     const std::string& down = items({"Col one", "Col two"})) {
  return "<title>T</title><script>var grid = " + grid + ";</script><ol id=\"across\">" + across +
         "</ol><ol id=\"down\">" + down + "</ol>";
}

TEST(CrosswordLabsReader, ReadsAPage) {
  const auto bytes = testing::fixtureBytes("crosswordlabs/small.html");
  EXPECT_TRUE(looksLikeCrosswordLabs(bytes));
  const PuzFile p = roundTrip(crosswordLabsToPuz(bytes, ""));
  EXPECT_EQ(testing::gridRows(p), (std::vector<std::string>{"CAT", "O.O", "WET"}));
  // The clues come out by number, not list by list: 1 Across, 1 Down, 2 Down, 3 Across.
  EXPECT_EQ(testing::cluesOf(p),
            (std::vector<std::string>{"Pet cat", "Farm animal", "Small child", "Damp & wet"}));
  EXPECT_EQ(p.title(), "Pets & farms");
  EXPECT_FALSE(p.extras().labels.has_value());
  EXPECT_FALSE(p.extras().lang.has_value());
  // An empty language leaves the field unset, and a given one is stored as it is.
  EXPECT_EQ(PuzFile::parse(crosswordLabsToPuz(bytes, "fr")).extras().lang, "fr");
}

TEST(CrosswordLabsReader, Refusals) {
  // Only the across word of B is marked as running right to left, and that is enough to refuse the
  // page. The unknown member "x" on the first square has no part in it.
  const std::string rtl =
      "[[" + square("A", 0, true, 0, true, ", \"x\": 1") + "," +
      "{\"char\": \"B\", \"across\": {\"index\": 0, \"rtl\": 1}, \"down\": {\"index\": 1, "
      "\"is_start_of_word\": true}}],[" +
      square("C", 1, true, 0, false) + "," + square("D", 1, false, 1, false) + "]]";
  // A and B both claim to start across word 0, so the word has no single first square.
  const std::string twoStarts =
      "[[" + square("A", 0, true, 0, true) + "," + square("B", 0, true, 1, true) + "],[" +
      square("C", 1, true, 0, false) + "," + square("D", 1, false, 1, false) + "]]";
  // The order of the checks shows in the results: "[[1,]]" is not valid JSON, while "[[1]]" parses
  // and is refused for its size before its square is looked at. An index must be a number, not the
  // text "0". A clue counts as a picture when it has an image tag, names an image file in capitals
  // or small letters, or has no text left once the tags are gone. Clue ids must match the words
  // one to one, so an extra, a missing and a repeated id all fail.
  const struct {
    std::string page;
    Why why;
  } cases[] = {
      {"<p>no grid</p>", Why::noCrosswordOnPage},
      {labsPage("[[1,]]"), Why::puzzleFileUnreadable},
      {labsPage("[[1]]"), Why::gridSizeUnplayable},
      {labsPage("[[null, null], [null]]"), Why::rowsDontMatchWidth},
      {labsPage("[[null, 5], [null, null]]"), Why::gridHoldsUnreadableSquare},
      {labsPage("[[null, {\"char\": 1}], [null, null]]"), Why::gridHoldsUnreadableSquare},
      {labsPage("[[null, {\"char\": \"-\"}], [null, null]]"), Why::emptyAnswerSquare},
      {labsPage(rtl), Why::unreadableEntry},
      {labsPage("[[{\"char\": \"A\", \"down\": {\"index\": \"0\"}}, null], [null, null]]"),
       Why::unreadableEntry},
      {labsPage(twoStarts), Why::unreadableEntry},
      {labsPage(grid2, items({"Row one", "<img src=x>"})), Why::pictureClues},
      {labsPage(grid2, items({"Row one", "see clue.PNG here"})), Why::pictureClues},
      {labsPage(grid2, items({"Row one", "<b> </b>"})), Why::pictureClues},
      {labsPage(grid2, items({"Row one", "Row two", "Row three"})), Why::theCluesDontMatchGrid},
      {labsPage(grid2, items({"Row one"})), Why::theCluesDontMatchGrid},
      {labsPage(grid2, "<li id=\"clue-0\">a</li><li id=\"clue-0\">b</li>"),
       Why::theCluesDontMatchGrid},
      {labsPage(grid2, "", ""), Why::noClues},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whyOf([&] { crosswordLabsToPuz(bytesOf(c.page), ""); }), c.why) << c.page;
  }
  // rtl 0 and no rtl are read.
  EXPECT_NO_THROW(crosswordLabsToPuz(
      bytesOf(labsPage("[[" + square("A", 0, true, 0, true, ", \"rtl\": 0") + "," +
                       square("B", 0, false, 1, true) + "],[" + square("C", 1, true, 0, false) +
                       "," + square("D", 1, false, 1, false) + "]]")),
      ""));
}

TEST(CrosswordLabsReader, PrintedNumbersBecomeLabelsOnlyWhenComplete) {
  // Returns the labels that come out for the given clue lists over the same grid, with no value
  // when the usual numbering is kept.
  const auto labels = [](const std::string& across, const std::string& down) {
    return roundTrip(crosswordLabsToPuz(bytesOf(labsPage(grid2, across, down)), ""))
        .extras()
        .labels;
  };
  const std::string standardDown = items({"<strong>1</strong>c", "<strong>2.</strong> d"});
  // The usual numbering of this grid is 1, 2 and 3 at squares 0, 1 and 2. The printed 1 and 3
  // across and 1 and 2 down agree with it, with or without the full stop, so no labels are stored.
  EXPECT_FALSE(labels(items({"<strong>1.</strong>a", "<strong>3</strong>b"}), standardDown));
  // A printed 5 at square 2 departs from the usual 3. All three starting squares then get labels,
  // including those whose numbers agree.
  EXPECT_EQ(labels(items({"<strong>1.</strong>a", "<strong>5</strong>b"}), standardDown),
            (std::map<int, std::string>{{0, "1"}, {1, "2"}, {2, "5"}}));
  // One clue in each list has no printed number, so even the unusual 9 is dropped.
  EXPECT_FALSE(labels(items({"<strong>1.</strong>a", "b"}), items({"c", "<strong>9</strong>d"})));
  // The number is taken off the clue text.
  const PuzFile p = PuzFile::parse(
      crosswordLabsToPuz(bytesOf(labsPage(grid2, items({"<strong> 1. </strong> a", "b"}))), ""));
  EXPECT_EQ(p.clues()[0], "a");
}

TEST(CrosswordLabsReader, WordsToPuz) {
  // AB / C#: 1 Across AB, 1 Down AC; the run B alone and C alone are no slots.
  const std::vector<std::optional<std::string>> cells{"A", "B", "C", std::nullopt};
  // Squares count row by row, so both words start at square 0 and only the direction separates
  // them. The last two arguments are title and author.
  const PuzFile p =
      roundTrip(_wordsToPuz(2, 2, cells,
                            {{.across = true, .clue = "ab", .length = 2, .start = 0},
                             {.across = false, .clue = "ac", .length = 2, .start = 0}},
                            "es", "Title", "Author"));
  EXPECT_EQ(testing::cluesOf(p), (std::vector<std::string>{"ab", "ac"}));
  EXPECT_EQ(p.extras().lang, "es");
  EXPECT_EQ(p.author(), "Author");
  EXPECT_TRUE(p.extras().noAcross.empty());
  // Without its across word, the slot's first cell is in noAcross.
  const PuzFile q = roundTrip(_wordsToPuz(
      2, 2, cells, {{.across = false, .clue = "ac", .length = 2, .start = 0}}, "", "", ""));
  EXPECT_EQ(q.extras().noAcross, (std::set<int>{0}));
  EXPECT_EQ(testing::cluesOf(q), (std::vector<std::string>{"ac"}));

  // Each list breaks the match between words and slots in its own way: the same word twice, a
  // length of 3 in a run of 2, and a word on C, which stands alone in its row.
  const std::vector<std::vector<Word>> refused = {
      {{.across = true, .length = 2, .start = 0}, {.across = true, .length = 2, .start = 0}},
      {{.across = true, .length = 3, .start = 0}},
      {{.across = true, .length = 2, .start = 0}, {.across = true, .length = 1, .start = 2}},
  };
  for (const auto& words : refused) {
    EXPECT_EQ(whyOf([&] { _wordsToPuz(2, 2, cells, words, "", ""); }), Why::theCluesDontMatchGrid);
  }
}

TEST(CrosswordLabsReader, SniffingAndEmbeddedLinks) {
  // Sniffing needs more than the grid script, since a page without the clue lists is not
  // recognised.
  EXPECT_TRUE(looksLikeCrosswordLabs(bytesOf(labsPage())));
  EXPECT_FALSE(looksLikeCrosswordLabs(bytesOf("{" + labsPage())));
  EXPECT_FALSE(looksLikeCrosswordLabs(bytesOf("<script>var grid = [[1]];</script>")));
  EXPECT_FALSE(looksLikeCrosswordLabs(bytesOf("")));
  // A page whose first byte is "{" is not taken for a page, but reads when declared.
  EXPECT_NO_THROW(crosswordLabsToPuz(bytesOf("{" + labsPage()), ""));

  const std::string link = "https://crosswordlabs.com/embed/my-puzzle_2";
  // Either kind of quote works, and the puzzle name may hold hyphens, underscores and digits. No
  // link is found when the src lies too far into the tag or outside it, when the scheme is not
  // https, when the path goes on after the name, or when the name is 121 characters long.
  const struct {
    std::string page;
    std::optional<std::string> link;
  } cases[] = {
      {"<iframe width=\"5\" src=\"" + link + "\"></iframe>", link},
      {"<iframe src='" + link + "'>", link},
      {"<iframe " + std::string(400, 'x') + " src=\"" + link + "\">", std::nullopt},
      {"<iframe src=\"http://crosswordlabs.com/embed/x\">", std::nullopt},
      {"<iframe src=\"" + link + "/more\">", std::nullopt},
      {"<iframe>x</iframe> src=\"" + link + "\"", std::nullopt},
      {"<iframe src=\"https://crosswordlabs.com/embed/" + std::string(121, 'a') + "\">",
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(crosswordLabsEmbedLink(c.page), c.link) << c.page;
}

}  // namespace
}  // namespace quillet
