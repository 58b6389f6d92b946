/*
 * Feeds small BrainsOnly text files to the reader and checks the resulting puzzle, or the exact
 * reason for a refusal. The builder puts together a 2 by 2 file from parts with working defaults,
 * so a case can spoil one part and leave the rest readable. Accepted files go through roundTrip
 * before their squares and clues are compared. The last test covers a separate parser, which picks
 * dated links out of a JSON list for one host, one scheme and one day.
 */
#include <gtest/gtest.h>

#include "formats/unofficial_formats.hpp"
#include "puzzle/read_problem.hpp"
#include "support/formats_support.hpp"
#include "support/ipuz_support.hpp"

namespace quillet {
namespace {

using namespace std::chrono;
using testing::bytesOf;
using testing::roundTrip;
using testing::whyOf;
using namespace unofficial_formats;

// A BrainsOnly file of the given size, grid rows and clue lines.
std::string brains(const std::string& rows, const std::string& clues,
                   const std::string& size = "2\n2", const std::string& counts = "2\n2") {
  // The order of the parts matters, since the reader goes by position: marker line, an ignored
  // line, title, author, width, height, number of across clues, number of down clues, rows, clues.
  // Both size and counts hold two lines, so "2\n4" means two columns and four rows.
  return "ARCHIVE\nx\nTitle\nAuthor\n" + size + "\n" + counts + "\n\n" + rows + "\n\n" + clues;
}

// Across clues come first, then a blank line, then down clues. On AB over CD, a and b belong to
// the rows, c and d to the columns.
const std::string fourClues = "a\nb\n\nc\nd\n";

TEST(BrainsOnlyReader, ReadsMarkersRebusAndFillerRows) {
  const auto bytes = testing::fixtureBytes("brainsonly/daily.txt");
  EXPECT_TRUE(looksLikeBrainsOnly(bytes));
  const PuzFile p = roundTrip(brainsOnlyToPuz(bytes));
  EXPECT_EQ(testing::gridRows(p), (std::vector<std::string>{"CAT", "O.O", "[WE]ET"}));
  EXPECT_TRUE(p.circles()[0]);
  EXPECT_EQ(p.extras().shades, (std::map<int, std::uint32_t>{{2, 0xD8D8D8}}));
  EXPECT_EQ(testing::cluesOf(p),
            (std::vector<std::string>{"Pet cat & more", "Farm animal", "Small child", "Damp"}));
  EXPECT_EQ(p.title(), "Pi Day Puzzle");
  EXPECT_EQ(p.author(), "A. Setter");

  // Markers before a letter, a rebus written with commas; a blank clue line is a clue.
  const PuzFile q = roundTrip(brainsOnlyToPuz(
      bytesOf("  ARCHIVE\n\n1\nT\nA\n5\n2\n3\n3\n%A^BC#D\nA,B,CD#EF\na\n\nc\nd\ne\nf\n")));
  // In the rows, "%" circles the letter after it (A, square 0) and "^" shades it (B, square 1).
  // Commas join letters into one square, so "A,B,CD#EF" gives five squares: ABC, D, a block, E and
  // F.
  EXPECT_EQ(testing::gridRows(q), (std::vector<std::string>{"ABC.D", "[ABC]D.EF"}));
  EXPECT_TRUE(q.circles()[0]);
  EXPECT_EQ(q.extras().shades, (std::map<int, std::uint32_t>{{1, 0xD8D8D8}}));
  // The file lists across a, blank, c and then down d, e, f, while the puzzle orders clues by
  // number, across before down. Across words start at squares 0, 5 and 8, down words at 0, 1 and
  // 4, which gives a, d, e, f, blank, c.
  EXPECT_EQ(testing::cluesOf(q), (std::vector<std::string>{"a", "d", "e", "f", "", "c"}));

  // CR LF and lone CR end lines too; any number of blank lines stands between the parts.
  const PuzFile r = roundTrip(brainsOnlyToPuz(
      bytesOf("ARCHIVE\r\n\r\n\r\n1\r\rT\nA\r\n5\n\n\n2\n3\n3\n" + std::string(10'000, '\n') +
              "%A^BC#D\r\nA,B,CD#EF\r\n\r\n\r\na\r\n\r\nc\r\n\n\nd\re\r\nf")));
  EXPECT_EQ(testing::gridRows(r), testing::gridRows(q));
  EXPECT_EQ(testing::cluesOf(r), testing::cluesOf(q));
}

TEST(BrainsOnlyReader, Refusals) {
  std::string huge = brains("AB\nCD", fourClues);
  // One byte more than 4 MiB. The padding follows a readable file, so the size alone causes the
  // refusal.
  huge.resize(4'194'305, ' ');
  // The first line must be exactly the marker word: a longer word or an empty line before it is
  // refused, though the test above shows that leading spaces are accepted. With counts of 1 and 2,
  // the clue lines are all there, but the grid has two across words, so the counts lose against
  // the grid.
  const struct {
    std::string text;
    Why why;
  } cases[] = {
      {huge, Why::unofficialFileTooLarge},
      {"", Why::notBrainsOnly},
      {"ARCHIVES\n" + brains("AB\nCD", fourClues).substr(8), Why::notBrainsOnly},
      {"\n" + brains("AB\nCD", fourClues), Why::notBrainsOnly},
      {"ARCHIVE\nx\nTitle\nAuthor\n2\n2\n", Why::puzzleFileCutShort},
      {"ARCHIVE\nx\nT\nA\n2\n3\n2\n2\nAB\nCD", Why::puzzleFileCutShort},
      {brains("AB\nCD", fourClues, "2\ntwo"), Why::puzzleFileUnreadable},
      {brains("AB\nCD", fourClues, "2\n61"), Why::gridSizeUnplayable},
      {brains("..\n..", fourClues), Why::gridHoldsUnreadableSquare},
      {brains("A B\nCD", fourClues), Why::gridHoldsUnreadableSquare},
      {brains("A,\nCD", fourClues), Why::gridHoldsUnreadableSquare},
      {brains("%#\nCD", fourClues), Why::gridHoldsUnreadableSquare},
      {brains("ABC\nCD", fourClues), Why::rowsDontMatchWidth},
      {brains("AB\nCD", "a\nb\n\nc"), Why::puzzleFileMissingClues},
      {brains("AB\nCD", fourClues, "2\n2", "1\n2"), Why::theCluesDontMatchGrid},
      {brains("AB\nCD", "a\nb\nc\n", "2\n2", "1\n2"), Why::theCluesDontMatchGrid},
      {brains("A,B,C,D,E,F,G,H,I,J,KB\nCD", fourClues), Why::gridHoldsUnreadableSquare},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whyOf([&] { brainsOnlyToPuz(bytesOf(c.text)); }), c.why) << c.text.substr(0, 80);
  }
  // More counted clue lines than the file holds: missing clues, before the count check.
  for (const char* counts : {"30\n2", "1000000000\n2", "2\n1000000000"}) {
    EXPECT_EQ(whyOf([&] { brainsOnlyToPuz(bytesOf(brains("AB\nCD", fourClues, "2\n2", counts))); }),
              Why::puzzleFileMissingClues)
        << counts;
  }
}

TEST(BrainsOnlyReader, FillerRowsAndSniffing) {
  // Two filler rows at the bottom of four are dropped; the clues follow the fourth line.
  const PuzFile p =
      roundTrip(brainsOnlyToPuz(bytesOf(brains("AB\nCD\n..\n...", fourClues, "2\n4"))));
  // The last filler row is three characters wide in a grid of two columns, so filler rows are not
  // held to the width.
  EXPECT_EQ(p.height(), 2);
  EXPECT_EQ(testing::cluesOf(p), (std::vector<std::string>{"a", "c", "d", "b"}));
  // Sniffing is looser than reading: "ARCHIVES" passes here but is refused by the reader. A little
  // leading white space is skipped, while ten spaces are too many.
  const struct {
    std::string text;
    bool sniffed;
  } cases[] = {{"ARCHIVE\n", true},
               {"   \tARCHIVES", true},
               {"ARCH", false},
               {std::string(10, ' ') + "ARCHIVE", false},
               {"", false}};
  for (const auto& c : cases) EXPECT_EQ(looksLikeBrainsOnly(bytesOf(c.text)), c.sniffed) << c.text;
}

TEST(MonthIndex, KeepsSameSiteLinksUpToTheDay) {
  const year_month_day today = 2024y / March / 5;
  std::string list = "[";
  list += R"({"date": "2024-03-05", "feedUrl": "https://ex.test/a/5.txt"},)";
  list += R"({"date": "2024-03-06", "feedUrl": "https://ex.test/a/6.txt"},)";
  list += R"({"date": "2024-03-01", "feedUrl": "https://ex.test/a/1.txt"},)";
  list += R"({"date": "2024-03-02", "feedUrl": "http://ex.test/a/2.txt"},)";
  list += R"({"date": "2024-03-03", "feedUrl": "https://other.test/3.txt"},)";
  list += R"({"date": "2024-3-04", "feedUrl": "https://ex.test/a/4.txt"},)";
  list += R"({"date": "2024-03-04", "feedUrl": 4}, 7, "x"])";
  // The given day itself still counts. Dropped without an error are the later day, the other
  // scheme, the other host, the month written with one digit, the link that is a number, and the
  // two entries that are not objects.
  EXPECT_EQ(parseMonthIndex(bytesOf(list), "ex.test", "https", today),
            (std::vector<DatedLink>{{2024y / March / 5, "https://ex.test/a/5.txt"},
                                    {2024y / March / 1, "https://ex.test/a/1.txt"}}));

  std::string seventy = "[";
  for (int i = 0; i < 70; ++i) {
    seventy += std::string(i ? "," : "") +
               (i < 62 ? R"({"date": "2024-01-01", "feedUrl": 1})"
                       : R"({"date": "2024-01-02", "feedUrl": "https://ex.test/x"})");
  }
  // The 62 entries in front have unusable links and the eight good ones behind them are not
  // returned, so the limit counts entries looked at rather than links kept.
  EXPECT_TRUE(parseMonthIndex(bytesOf(seventy + "]"), "ex.test", "https", today).empty());

  for (std::string bad : {"{\"a\": 1}", "[1,", ""}) {
    // A list that is not a JSON array at all is refused as a whole, unlike a bad entry inside an
    // array, which is skipped.
    EXPECT_EQ(whyOf([&] { parseMonthIndex(bytesOf(bad), "ex.test", "https", today); }),
              Why::notPuzzleList)
        << bad;
  }
}

}  // namespace
}  // namespace quillet
