/*
 * Turns small JPZ documents into puzzles and checks the parsed result, or the reason given when
 * the reader refuses. jpzOf, grid2 and list put a document together as text; readJpz sends it
 * through jpzXmlToPuz and roundTrip, so what is compared is a PuzFile read back from the written
 * bytes. Refusals are tested on jpzXmlToPuz directly, by catching the exception and comparing its
 * Why or kind. The closing test runs three XML readers over padded copies of their fixtures to pin
 * the limit on markup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "formats/arrow_words.hpp"
#include "formats/intl_formats.hpp"
#include "formats/jpz.hpp"
#include "puzzle/read_problem.hpp"
#include "support/formats_support.hpp"
#include "support/ipuz_support.hpp"

namespace quillet {
namespace {

using jpz::jpzXmlToPuz;
using jpz::looksLikeJpzXml;
using testing::bytesOf;
using testing::gridRows;
using testing::roundTrip;

// A JPZ document of a crossword element's content.
std::string jpzOf(const std::string& crossword, const std::string& around = {}) {
  // Both arguments go in unescaped, so a caller writes complete elements and its own entities. The
  // text in around becomes a sibling of the crossword element, ahead of it.
  return "<?xml version=\"1.0\"?><crossword-compiler><rectangular-puzzle>" + around +
         "<crossword>" + crossword + "</crossword></rectangular-puzzle></crossword-compiler>";
}

// A 2 × 2 grid of letters with its four words.
const std::string grid2 =
    "<grid width=\"2\" height=\"2\"><cell x=\"1\" y=\"1\" solution=\"A\"/><cell x=\"2\" y=\"1\" "
    "solution=\"B\"/><cell x=\"1\" y=\"2\" solution=\"C\"/><cell x=\"2\" y=\"2\" "
    "solution=\"D\"/></grid>"
    "<word id=\"a1\" x=\"1-2\" y=\"1\"/><word id=\"a3\" x=\"1-2\" y=\"2\"/>"
    "<word id=\"d1\" x=\"1\" y=\"1-2\"/><word id=\"d2\" x=\"2\" y=\"1-2\"/>";

// The title matters as much as the clues: the reader looks at the headings to choose between
// standard words and groups. Clues refer to words by id, so a list used with grid2 names a1, a3,
// d1 or d2.
std::string list(const std::string& title, const std::string& clues) {
  return "<clues><title>" + title + "</title>" + clues + "</clues>";
}

// A refusal passes through here as an exception, which is why this helper serves the tests that
// expect a readable puzzle.
PuzFile readJpz(const std::string& text) {
  return roundTrip(jpzXmlToPuz(bytesOf(text)));
}

TEST(JpzReader, ReadsTheSmallFixture) {
  const auto bytes = testing::fixtureBytes("jpz/small.jpz");
  EXPECT_TRUE(looksLikeJpzXml(bytes));
  const PuzFile p = roundTrip(jpzXmlToPuz(bytes, "From the test feed"));
  EXPECT_EQ(gridRows(p), (std::vector<std::string>{"CAT", "O.O", "WET"}));
  EXPECT_EQ(p.title(), "Small & tidy");
  EXPECT_EQ(p.author(), "Jay Pee Zed");
  EXPECT_EQ(p.copyright(), "2026 Quillet tests");
  // The reader's second argument ends the notes, after the document's own two texts, with a blank
  // line between the parts.
  EXPECT_EQ(p.notes(), "Read the instructions.\n\nA description.\n\nFrom the test feed");
  // Clues come in number order, across before down at the same number: 1 across CAT, 1 down COW, 2
  // down TOT, 3 across WET.
  EXPECT_EQ(testing::cluesOf(p), (std::vector<std::string>{"Pet (3)", "Farm animal <i>perhaps</i>",
                                                           "Small child & more", "Damp (3)"}));
  EXPECT_EQ(p.circles()[0], true);
  const GridExtras& x = p.extras();
  EXPECT_TRUE(x.standardWords);
  // Cells are counted from 0 along the rows, so in this 3 × 3 grid 1 is the A of CAT and 6 is the
  // W of WET.
  EXPECT_EQ(x.given, (std::set<int>{1, 6}));
  EXPECT_EQ(x.shades, (std::map<int, std::uint32_t>{{2, 0xFFCC00}}));
  EXPECT_EQ(x.marks.at(2).at("TR"), "x");
  EXPECT_FALSE(x.labels.has_value());  // the labels are the standard numbers
  // An explanation is filed under its direction and label, not under the clue's place in the list.
  EXPECT_EQ(x.explanations, (std::map<std::string, std::string>{{"Across 3", "Damp, that is"}}));
  EXPECT_EQ(x.completion, "Well done!");
}

TEST(JpzReader, Recognition) {
  EXPECT_TRUE(looksLikeJpzXml(bytesOf("\xEF\xBB\xBF<rectangular-puzzle/>")));
  EXPECT_TRUE(looksLikeJpzXml(bytesOf("  \n<crossword-compiler>")));
  // A byte-order mark or white space may each stand before the tag, as the two cases above show,
  // but a mark followed by a space is not recognised.
  EXPECT_FALSE(looksLikeJpzXml(bytesOf("\xEF\xBB\xBF <rectangular-puzzle/>")));
  EXPECT_FALSE(looksLikeJpzXml(bytesOf("<html>crossword</html>")));
  // The right tag is present, but 4096 spaces put it too far into the text to count.
  EXPECT_FALSE(looksLikeJpzXml(bytesOf(std::string(4096, ' ') + "<rectangular-puzzle>")));
  // A byte-order mark before the XML is read normally.
  EXPECT_EQ(readJpz("\xEF\xBB\xBF" + jpzOf(grid2 + list("Across", "<clue word=\"a1\">x</clue>")))
                .clues()[0],
            "x");
}

TEST(JpzReader, GridRules) {
  // Unnamed places are blocks; a left bar in the first column adds nothing; a bar next
  // to a block goes; a bar inside the grid stays and splits the words.
  const std::string grid =
      "<grid width=\"3\" height=\"2\">"
      "<cell x=\"1\" y=\"1\" solution=\"A\" left-bar=\"true\"/>"
      "<cell x=\"2\" y=\"1\" solution=\"B\" right-bar=\"true\"/>"
      "<cell x=\"3\" y=\"1\" solution=\"C\"/>"
      "<cell x=\"1\" y=\"2\" solution=\"D\" right-bar=\"true\"/>"
      "<cell x=\"2\" y=\"2\" solution=\"E\" bottom-bar=\"true\"/></grid>"
      "<word id=\"w\" x=\"1-2\" y=\"1\"/>";
  const PuzFile p =
      readJpz(jpzOf(grid + list("Across", "<clue word=\"w\" number=\"1\">ab</clue>")));
  EXPECT_EQ(gridRows(p), (std::vector<std::string>{"ABC", "DE."}));
  // With three cells to a row, B is cell 1 and D is cell 3. The left bar of A lies on the grid's
  // edge and leaves no trace, and the bar after B makes 1 across the two cells that word w names.
  EXPECT_EQ(p.extras().barsRight, (std::set<int>{1, 3}));
  // The bottom bar was set on E, which is in the last row, so it lies on the edge of the grid and
  // separates nothing.
  EXPECT_TRUE(p.extras().barsBelow.empty());
  // The bar after B ends 1 across there.
  EXPECT_EQ(p.clues()[0], "ab");
}

TEST(JpzReader, StandardWordsOrGroups) {
  // In grid2 the cell A starts 1 across and 1 down, B starts 2 down and C starts 3 across. These
  // two lists therefore cover the four standard words, which gives the order A1, D1, D2, A3 below.
  const std::string a =
      "<clue word=\"a1\" number=\"1\">A1</clue><clue word=\"a3\" number=\"3\">A3</clue>";
  const std::string d =
      "<clue word=\"d1\" number=\"1\">D1</clue><clue word=\"d2\" number=\"2\">D2</clue>";
  // Headings across and down in any case.
  EXPECT_EQ(testing::cluesOf(readJpz(jpzOf(grid2 + list("ACROSS", a) + list("down", d)))),
            (std::vector<std::string>{"A1", "D1", "D2", "A3"}));
  // Other headings: standard when the first list runs across and the second down.
  EXPECT_TRUE(readJpz(jpzOf(grid2 + list("One", a) + list("Two", d))).extras().standardWords);
  // The same clues with the down list first: under headings that name no direction the order of
  // the lists decides, so this one falls back to groups.
  const PuzFile swapped = readJpz(jpzOf(grid2 + list("One", d) + list("Two", a)));
  EXPECT_FALSE(swapped.extras().standardWords);
  ASSERT_EQ(swapped.extras().groups.size(), 2u);
  EXPECT_EQ(swapped.extras().groups[0].name, "One");
  // Word d2 is column 2, rows 1 to 2. At two cells to a row that gives 0 * 2 + 1 = 1 and 1 * 2 + 1
  // = 3.
  EXPECT_EQ(swapped.extras().groups[0].words[1].cells, (std::vector<int>{1, 3}));
  // In a group puzzle the words sit in the groups and the standard clue list stays empty.
  EXPECT_TRUE(swapped.clues().empty());
  // Three lists with other headings give groups.
  EXPECT_FALSE(
      readJpz(jpzOf(grid2 + list("One", a) + list("Two", d) + list("", d))).extras().standardWords);
  // A number that disagrees takes the word's first cell's; a start without a clue is empty.
  const PuzFile p =
      readJpz(jpzOf(grid2 + list("Across", "<clue word=\"a3\" number=\"9\">x</clue>")));
  // The four slots are 1 across, 1 down, 2 down and 3 across. The clue lands in the last one
  // because word a3 starts at cell C, number 3, whatever its own number 9 says.
  EXPECT_EQ(testing::cluesOf(p), (std::vector<std::string>{"", "", "", "x"}));
  // A word whose first cell starts no word that way makes groups.
  const std::string odd = grid2 + "<word id=\"z\" x=\"2\" y=\"1-2\"/>";
  // Word z starts at B, which has A to its left and so begins no across word. Being listed under
  // Across, it can't be matched to a standard word.
  EXPECT_FALSE(
      readJpz(jpzOf(odd + list("Across", "<clue word=\"z\">x</clue>"))).extras().standardWords);
  // The format is appended unless the text already ends with it.
  EXPECT_EQ(readJpz(jpzOf(grid2 + list("Across", "<clue word=\"a1\" format=\"2\">x (2)</clue>")))
                .clues()[0],
            "x (2)");
  // The text ends with a bracket, but not with the same format, so the 2 is still appended.
  EXPECT_EQ(readJpz(jpzOf(grid2 + list("Across", "<clue word=\"a1\" format=\"2\">x (1,1)</clue>")))
                .clues()[0],
            "x (1,1) (2)");
}

TEST(JpzReader, Labels) {
  std::string labelled = grid2;
  // 12 is the length of solution="A" with its quotes. The replacement repeats that attribute and
  // adds a number after it.
  labelled.replace(labelled.find("solution=\"A\""), 12, "solution=\"A\" number=\"Q\"");
  const std::string clues = list("Across", "<clue word=\"a1\" citation=\"why\">x</clue>");
  const PuzFile p = readJpz(jpzOf(labelled + clues));
  ASSERT_TRUE(p.extras().labels.has_value());
  EXPECT_EQ(p.extras().labels->at(0), "Q");
  // The key uses the printed label Q where the standard number would have been 1.
  EXPECT_EQ(p.extras().explanations, (std::map<std::string, std::string>{{"Across Q", "why"}}));
  // Labels equal to the numbers are kept for a group puzzle only.
  std::string numbered = grid2;
  numbered.replace(numbered.find("solution=\"A\""), 12, "solution=\"A\" number=\"1\"");
  numbered.replace(numbered.find("solution=\"B\""), 12, "solution=\"B\" number=\"2\"");
  numbered.replace(numbered.find("solution=\"C\""), 12, "solution=\"C\" number=\"3\"");
  // The labels 1, 2, 3 are what the standard numbering gives A, B and C, so storing them would add
  // nothing.
  EXPECT_FALSE(readJpz(jpzOf(numbered + clues)).extras().labels.has_value());
  // The heading Odd names no direction and there is a single list, so the puzzle becomes groups
  // although its one word runs across.
  const PuzFile groups = readJpz(jpzOf(numbered + list("Odd", "<clue word=\"a1\">x</clue>")));
  EXPECT_TRUE(groups.extras().labels.has_value());
}

TEST(JpzReader, Refusals) {
  const std::string clues = list("Across", "<clue word=\"a1\">x</clue>");
  // The rows go from documents that fail as XML or hold no crossword to grids with a bad size, no
  // letters or no usable clue. A missing grid is reported as a size out of range, and an entity
  // declaration is refused even though nothing uses the entity.
  const struct {
    std::string text;
    Why why;
  } cases[] = {
      {"<!DOCTYPE x [<!ENTITY e \"boom\">]><rectangular-puzzle/>", Why::notReadableJpz},
      {"<rectangular-puzzle><crossword>", Why::notReadableJpz},
      {"<other/>", Why::notReadableJpz},
      {"<rectangular-puzzle><unknown/></rectangular-puzzle>", Why::notACrossword},
      {jpzOf("<grid width=\"61\" height=\"2\"/>"), Why::gridSizeOutOfRange},
      {jpzOf("<grid width=\"x\" height=\"2\"/>"), Why::gridSizeOutOfRange},
      {jpzOf("<word/>"), Why::gridSizeOutOfRange},
      {jpzOf("<grid width=\"2\" height=\"2\"><cell x=\"1\" y=\"1\" solution=\"-\"/></grid>"),
       Why::noAnswers},
      {jpzOf("<grid width=\"2\" height=\"2\"><cell x=\"3\" y=\"1\" solution=\"A\"/></grid>"),
       Why::noGrid},
      {jpzOf(grid2 + list("Across", "<clue word=\"nope\">x</clue>")), Why::noClues},
  };
  for (const auto& c : cases) {
    // Reaching ADD_FAILURE means the text was accepted. An exception of another type is not caught
    // here and ends the test before the later rows run.
    try {
      jpzXmlToPuz(bytesOf(c.text));
      ADD_FAILURE() << c.text;
    } catch (const ReadProblem& e) {
      EXPECT_EQ(e.why(), c.why) << c.text;
    }
  }
  // Kinds are told by element name without its namespace prefix, or by a diagramless flag on the
  // grid; letter case does not matter for the flag or for the Diagramless element. With fillin and
  // sudoku both present, fill-in is what gets reported. One clue cell in the grid is enough for an
  // arrowword.
  const struct {
    std::string text;
    std::string kind;
  } kinds[] = {
      {"<rectangular-puzzle><x:acrostic xmlns:x=\"u\"/></rectangular-puzzle>", "acrostic"},
      {"<rectangular-puzzle><coded/></rectangular-puzzle>", "codeword"},
      {"<rectangular-puzzle><fillin/><sudoku/></rectangular-puzzle>", "fill-in"},
      {jpzOf("<grid width=\"2\" height=\"2\" is-diagramless=\"TRUE\"/>"), "diagramless"},
      {jpzOf("<Diagramless/>" + grid2 + clues), "diagramless"},
      {jpzOf("<grid width=\"2\" height=\"2\"><cell x=\"1\" y=\"1\" "
             "type=\"clue\"><clue>x</clue></cell></grid>"),
       "arrowword"},
  };
  for (const auto& k : kinds) {
    try {
      jpzXmlToPuz(bytesOf(k.text));
      ADD_FAILURE() << k.text;
    } catch (const UnsupportedPuzzle& e) {
      EXPECT_EQ(e.kind(), k.kind) << k.text;
    }
  }
  // diagramless="false" is no diagramless puzzle.
  EXPECT_NO_THROW(
      jpzXmlToPuz(bytesOf(jpzOf("<grid width=\"2\" height=\"2\" diagramless=\"False\">" +
                                grid2.substr(grid2.find("<cell")) + clues))));
}

TEST(JpzReader, SizeLimit) {
  std::string doc = jpzOf(grid2 + list("Across", "<clue word=\"a1\">x</clue>"));
  // The 7 stands for the four characters that open the comment and the three that close it, so the
  // document comes to exactly 2,097,152 bytes, the largest size accepted.
  doc += "<!--" + std::string(2'097'152 - doc.size() - 7, 'x') + "-->";
  ASSERT_EQ(doc.size(), 2'097'152u);
  EXPECT_NO_THROW(jpzXmlToPuz(bytesOf(doc)));
  // A trailing space is harmless in XML, so the refusal can come from the size alone.
  doc.push_back(' ');
  try {
    jpzXmlToPuz(bytesOf(doc));
    ADD_FAILURE();
  } catch (const ReadProblem& e) {
    EXPECT_EQ(e.why(), Why::fileTooLarge);
  }
}

// The XML readers refuse a document with more tags or attributes than any grid needs
// before they parse it: up to 150,000 "<" and "=" each it reads as before.
TEST(XmlReaders, RefuseMoreMarkupThanAnyGridNeeds) {
  const struct {
    const char* fixture;
    std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)> read;
    Why why;
  } readers[] = {
      {"jpz/small.jpz", [](auto b) { return jpzXmlToPuz(b); }, Why::notReadableJpz},
      {"crossword_compiler/arrows.xml",
       [](auto b) { return arrow_words::crosswordCompilerArrowsToPuz(b); }, Why::notReadableJpz},
      {"coquetel/small.xml", [](auto b) { return intl_formats::coquetelToPuz(b, "pt"); },
       Why::puzzleFileUnreadable},
  };
  for (const auto& r : readers) {
    const auto bytes = testing::fixtureBytes(r.fixture);
    const std::string xml(bytes.begin(), bytes.end());
    // The unpadded fixture's output is the reference: padding up to the limit must not change a
    // byte of it.
    const auto expected = r.read(bytes);
    for (const char mark : {'<', '='}) {
      const auto count = std::count(xml.begin(), xml.end(), mark);
      // Comments make no nodes: "<!---->" adds a "<", text in a comment an "=".
      const std::string filler = mark == '<' ? "<!---->" : "=";
      // Brings the number of marks in the fixture to exactly total. With 40 marks already there
      // and a total of 150,000, the loop adds 149,960 fillers. They go in before the last "<" so
      // that they stay ahead of the final tag. For "=" one comment holds them together, which adds
      // a single "<".
      const auto padded = [&](std::ptrdiff_t total) {
        std::string comments = mark == '<' ? "" : "<!--";
        for (auto k = count; k < total; ++k) comments += filler;
        if (mark == '=') comments += "-->";
        const std::size_t at = xml.rfind('<');
        return xml.substr(0, at) + comments + xml.substr(at);
      };
      EXPECT_EQ(r.read(bytesOf(padded(150'000))), expected) << r.fixture << " " << mark;
      // One mark more is refused. The "<" padding takes about 1,050,000 bytes, well below the JPZ
      // size limit tested above, so for that reader the count is what refuses it.
      EXPECT_EQ(testing::whyOf([&] { r.read(bytesOf(padded(150'001))); }), r.why)
          << r.fixture << " " << mark;
    }
  }
}

}  // namespace
}  // namespace quillet
