/*
 * Checks how crossword data is dug out of web pages and turned into a puzzle. The cases follow the
 * path that data takes: a data address is found in the HTML, the fetched bytes are recognised, a
 * script's string literal is decoded to XML, and the XML is converted and checked after a round
 * trip. Address functions get the page's own address too, because links are resolved and judged
 * against it, and they answer nullopt where no link qualifies. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include "formats/grid_pages.hpp"
#include "puzzle/read_problem.hpp"
#include "support/formats_support.hpp"
#include "support/ipuz_support.hpp"

namespace quillet {
namespace {

using grid_pages::_jsString;
using grid_pages::crosswordCompilerDataLink;
using grid_pages::crosswordCompilerToPuz;
using grid_pages::looksLikeCrosswordCompiler;
using grid_pages::puzzlePageTwin;
using testing::bytesOf;
using testing::cluesOf;
using testing::roundTrip;

// Turns an expected refusal into a value that can be compared. If nothing is thrown, the failure
// is recorded first and tooLarge is returned merely because a value is needed. An exception of
// another type passes through and fails the test.
Why whyOf(auto read) {
  try {
    read();
  } catch (const ReadProblem& e) {
    return e.why();
  }
  ADD_FAILURE() << "read";
  return Why::tooLarge;
}

TEST(CompilerPages, ScriptStrings) {
  // The second argument is the index of the opening quote: in x = " it is 4. The raw literal
  // leaves the escapes to the decoder. The unknown escape \q yields its letter, and the tail after
  // the closing quote is ignored.
  EXPECT_EQ(_jsString(R"(x = "a\"b\\c\u00e9\n\t\r\q" tail)", 4), "a\"b\\c\u00e9\n\t\rq");
  // A string ends at the same kind of quote that opened it, so double quotes inside single ones
  // are plain text.
  EXPECT_EQ(_jsString(R"('it\'s "so"')", 0), "it's \"so\"");
  // A surrogate pair written as two escapes is one character; a lone half is U+FFFD.
  EXPECT_EQ(_jsString(R"("\uD83D\uDE00 \uD83D!")", 0), "\U0001F600 \uFFFD!");
  // Escapes and the closing quote at every place of the eight-byte steps over long runs,
  // with a half surrogate waiting before a run.
  for (std::size_t k = 0; k < 20; ++k) {
    // The two runs total 19 characters, so k moves the first escape while the second stays put.
    // With k = 3 the backslashes stand at offsets 4 and 22.
    const std::string a(k, 'a'), b(19 - k, 'b');
    // The closing quote stands at offset 24 + k, so twenty rounds carry it through each remainder
    // of eight. The b run after it must not leak into the result.
    EXPECT_EQ(_jsString("'" + a + "\\n" + b + "\\'" + a + "'" + b, 0), a + "\n" + b + "'" + a) << k;
    // The half surrogate has to be written out as U+FFFD before the b run is copied. At k = 19
    // that run is empty and the closing quote must trigger it instead.
    EXPECT_EQ(_jsString("\"" + a + "\\uD83D" + b + "\"", 0), a + "\uFFFD" + b) << k;
  }
  // The refused literals are one left open, one that stops after three hex digits, one closed
  // properly but with g as a hex digit, and two that end on a backslash with nothing to escape.
  for (const char* bad : {R"("open)", R"("\u00e)", R"("\u00eg")", R"("ends in \)", "\"\\"}) {
    EXPECT_EQ(whyOf([&] { _jsString(bad, 0); }), Why::puzzleFileUnreadable) << bad;
  }
}

TEST(CompilerPages, DataFiles) {
  const auto xml = testing::fixtureBytes("crossword_compiler/arrows.xml");
  const auto script = testing::fixtureBytes("crossword_compiler/arrows.js");
  // The same document comes bare and wrapped in a script string. Once unwrapped they must be
  // equal, so what follows need not care which form arrived.
  EXPECT_EQ(grid_pages::_ccXml(script), grid_pages::_ccXml(xml));
  // Arrow words take the feed's language.
  const PuzFile p = roundTrip(crosswordCompilerToPuz(script, "de"));
  EXPECT_EQ(p.title(), "Pfeile & W\u00f6rter");
  EXPECT_EQ(cluesOf(p).size(), 4u);
  EXPECT_EQ(p.extras().lang, "de");
  // A plain crossword goes to the JPZ reader, without the language.
  const auto jpz = testing::fixtureBytes("jpz/small.jpz");
  const PuzFile plain = roundTrip(crosswordCompilerToPuz(jpz, "de"));
  EXPECT_EQ(plain.title(), "Small & tidy");
  EXPECT_FALSE(plain.extras().lang.has_value());
  // The script string is not closed.
  EXPECT_EQ(whyOf([] { crosswordCompilerToPuz(bytesOf("var CrosswordPuzzleData = \"<x"), ""); }),
            Why::puzzleFileUnreadable);
  // The size is 4 × 1024 × 1024 + 1, one byte over the limit. The reason must name the size, not
  // the fact that blanks hold no crossword.
  EXPECT_EQ(whyOf([] { crosswordCompilerToPuz(bytesOf(std::string(4'194'305, ' ')), ""); }),
            Why::unofficialFileTooLarge);
}

TEST(CompilerPages, Recognition) {
  // Long enough to push a mark out of the opening stretch that is searched. The same texts without
  // it are recognised.
  const std::string pad(4096, ' ');
  // XML may start with a byte order mark and blanks and may name either root element. A script
  // must open with the variable's declaration and hold the crossword-compiler mark. An HTML page
  // is declined even if it mentions that mark.
  const struct {
    std::string text;
    bool looks;
  } cases[] = {
      {"<?xml version=\"1.0\"?><rectangular-puzzle/>", true},
      {"\xEF\xBB\xBF  <crossword-compiler>", true},
      {"<!DOCTYPE html><rectangular-puzzle/>", false},
      {"<HTML><body>crossword-compiler</body>", false},
      {"<?xml version=\"1.0\"?><puzzle/>", false},
      {"<?xml version=\"1.0\"?>" + pad + "<rectangular-puzzle/>", false},
      {"var CrosswordPuzzleData = \"<crossword-compiler>\";", true},
      {"  var\tCrosswordPuzzleData='<crossword-compiler>'", true},
      {"var CrosswordPuzzleData = \"<rectangular-puzzle>\";", false},
      {"x = 1; var CrosswordPuzzleData = \"<crossword-compiler>\";", false},
      {"var CrosswordPuzzleData = \"" + pad + "<crossword-compiler>\";", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(looksLikeCrosswordCompiler(bytesOf(c.text)), c.looks) << c.text.substr(0, 60);
  }
  EXPECT_TRUE(looksLikeCrosswordCompiler(testing::fixtureBytes("crossword_compiler/arrows.js")));
  EXPECT_FALSE(looksLikeCrosswordCompiler(bytesOf(std::string(4'194'305, ' ') + "<x>")));
}

TEST(CompilerPages, DataLinks) {
  // The last path segment is dropped when a relative link is resolved, so p.js lands under
  // /daily/, while /x/one.xml starts at the root of the host.
  const std::string page = "https://puzzles.example.com/daily/today.html";
  // A link must stay on the page's host and use a web scheme. Entities are decoded and the
  // fragment is cut, so ?a=1&amp;b=2#top becomes ?a=1&b=2. Reach is counted in UTF-16 units: 198
  // blanks and an emoji make 200 and pass, 199 and an emoji make 201 and fail. The source must
  // follow the id, which is why d.js is taken and c.js is not.
  const struct {
    std::string html;
    std::optional<std::string> link;
  } cases[] = {
      // The data script wins over an XMLFILE assignment anywhere in the page.
      {"<script>var XMLFILE = \"/x/one.xml\";</script><p>"
       "<script type=\"text/javascript\" id=\"ccpuz-puzzle-data-12\" "
       "src=\"data/p12.js?a=1&amp;b=2#top\"></script>",
       "https://puzzles.example.com/daily/data/p12.js?a=1&b=2"},
      {"<SCRIPT ID='ccpuz-puzzle-data-x' SRC='//puzzles.example.com/p.js'>",
       "https://puzzles.example.com/p.js"},
      {"<script>var XMLFILE = '/x/one.xml';</script>", "https://puzzles.example.com/x/one.xml"},
      {"<script>var XMLFILE = '/x/one.json';</script>", std::nullopt},
      {"<script id=\"ccpuz-puzzle-data-1\" src=\"https://other.example.org/p.js\">", std::nullopt},
      {"<script id=\"ccpuz-puzzle-data-1\" src=\"ftp://puzzles.example.com/p.js\">", std::nullopt},
      {"<script id=\"ccpuz-puzzle-data-1\" src=\"mailto:me@puzzles.example.com\">", std::nullopt},
      // The source more than 200 characters after the id is not this tag's.
      {"<script id=\"ccpuz-puzzle-data-1\"" + std::string(201, ' ') + "src=\"p.js\">",
       std::nullopt},
      {"<script id=\"ccpuz-puzzle-data-1\">x</script><img src=\"p.png\">", std::nullopt},
      {"<scripts id=\"ccpuz-puzzle-data-1\" src=\"p.js\">", std::nullopt},
      // The id within 200 characters of the tag name, a four-byte character counting two.
      {"<script" + std::string(200, ' ') + "id=\"ccpuz-puzzle-data-1\" src=\"p.js\">",
       "https://puzzles.example.com/daily/p.js"},
      {"<script" + std::string(201, ' ') + "id=\"ccpuz-puzzle-data-1\" src=\"p.js\">",
       std::nullopt},
      {"<script" + std::string(198, ' ') + "\U0001F600id=\"ccpuz-puzzle-data-1\" src=\"p.js\">",
       "https://puzzles.example.com/daily/p.js"},
      {"<script" + std::string(199, ' ') + "\U0001F600id=\"ccpuz-puzzle-data-1\" src=\"p.js\">",
       std::nullopt},
      {"<script id=\"ccpuz-puzzle-data-1\"" + std::string(200, ' ') + "src=\"p.js\">",
       "https://puzzles.example.com/daily/p.js"},
      {"<script id=\"ccpuz-puzzle-data-1\" x>src=\"p.js\">", std::nullopt},
      // An id without a source in its reach gives way to a later id of the same tag.
      {"<script id=\"ccpuz-puzzle-data-1\"" + std::string(150, ' ') + "id=\"ccpuz-puzzle-data-2\"" +
           std::string(150, ' ') + "src=\"p2.js\">",
       "https://puzzles.example.com/daily/p2.js"},
      {"<script xid=\"ccpuz-puzzle-data-1\" src=\"p.js\">", std::nullopt},
      {"<script id=\"ccpuz-puzzle-data-" + std::string(81, 'x') + "\" src=\"p.js\">", std::nullopt},
      // Tags whose reach overlaps: the first tag with a match in its own reach wins.
      {"<script id=\"ccpuz-puzzle-data-1\"><script id=\"ccpuz-puzzle-data-2\" src=\"b.js\">",
       "https://puzzles.example.com/daily/b.js"},
      {"<script <script id=\"ccpuz-puzzle-data-1\" src=\"a.js\">",
       "https://puzzles.example.com/daily/a.js"},
      {"<script id=\"ccpuz-puzzle-data-1\" src=\"\"><script src=\"c.js\" "
       "id=\"ccpuz-puzzle-data-3\" src=\"d.js\">",
       "https://puzzles.example.com/daily/d.js"},
      {"<p>no puzzle</p>", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crosswordCompilerDataLink(c.html, page), c.link) << c.html;
  }
}

// A twin is another address on the same host whose path carries the page's number, here 31337,
// whole or followed by a hyphen. 313370 and 31337x do not count, and a page without a number has
// no twin. The first link that qualifies wins. A link to the page itself with a query added is
// passed over, while a query on another path is kept.
TEST(CompilerPages, Twins) {
  const std::string page = "https://www.example.com/games/crossword/31337";
  const struct {
    std::string address;
    std::string html;
    std::optional<std::string> twin;
  } cases[] = {
      {page, "<a href=\"/games/crossword/31337-cryptic\">",
       "https://www.example.com/games/crossword/31337-cryptic"},
      {page,
       "<a href='31337?print=1'><a href=\"#top\"><a href=\"mailto:x@www.example.com\">"
       "<a href=\"ftp://www.example.com/31337\"><a href=\"https://elsewhere.example/31337\">"
       "<a href = \"/print/31337/\"><a href=\"/other/31337-b\">",
       "https://www.example.com/print/31337/"},
      {page, "<a href=\"/a/313370\"><a href=\"/a/31337x\">", std::nullopt},
      {page + "/", "<a href=\"/b/31337\">", "https://www.example.com/b/31337"},
      {"https://www.example.com/games/ab", "<a href=\"/x/ab\"><a href=\"/x/ab-c\">", std::nullopt},
      {page, "<a href=\"/x/31337?a=1&amp;b=2\">", "https://www.example.com/x/31337?a=1&b=2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(puzzlePageTwin(c.html, c.address), c.twin) << c.html;
  }
}

}  // namespace
}  // namespace quillet
