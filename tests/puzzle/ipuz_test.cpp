/*
 * Turns ipuz documents into .puz bytes, parses those bytes again and checks what survived, so the
 * reader, the writing of the extras and the .puz parser are tested as one chain. Documents come
 * from a small valid puzzle that a test alters, from fixture files, or from raw text where the
 * JSON itself has to be odd. Refused input is told apart by exception: ReadProblem carries a
 * reason and arguments, UnsupportedPuzzle the kind that cannot be played. The entity decoder and
 * the sniffer that recognises ipuz data are also tested on their own. A last test compares whole
 * outputs with stored bytes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/json.hpp"
#include "platform/text.hpp"
#include "puzzle/ipuz.hpp"
#include "puzzle/puz.hpp"
#include "support/ipuz_support.hpp"

using namespace quillet;
using quillet::ipuz::htmlEntities;
using quillet::ipuz::ipuzToPuz;
using quillet::ipuz::looksLikeIpuz;
using quillet::testing::fixtureBytes;
using quillet::testing::ipuzBytes;
using quillet::testing::readIpuz;
using quillet::testing::readIpuzFixture;
using quillet::testing::smallIpuz;

namespace {

// Each char is converted modulo 256, so \xEF arrives as 0xEF even where char is signed. A plain
// literal passed here ends at its first zero byte.
std::vector<std::uint8_t> bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// The reason of the ReadProblem that reading `doc` raises.
std::optional<ReadProblem> problemOf(const std::vector<std::uint8_t>& doc) {
  // An empty result means the document was read, so callers assert on it before they look at the
  // reason. Exceptions of unrelated types are not caught and fail the calling test.
  try {
    ipuzToPuz(doc);
  } catch (const ReadProblem& p) {
    return p;
  }
  return std::nullopt;
}

}  // namespace

TEST(HtmlEntities, ReplacesKnownReferencesOnly) {
  struct Case {
    std::string in, out;
  };
  // Decoding is a single pass: &amp;amp; becomes &amp; and is not decoded again. Names and the x
  // of hexadecimal references are case-sensitive. Control characters such as 0 and 31 become a
  // space, and values above U+10FFFF are lowered to it. Length matters too: seven decimal digits
  // are decoded but eight are left as text, and six hexadecimal digits are decoded but seven are
  // not. For the surrogate pair, 0x10000 + 0x3D * 0x400 + 0x200 gives 0x1F600.
  const std::vector<Case> cases{
      {"&#X41;&#65;&#0;&foo;&amp;amp;", "&#X41;A &foo;&amp;"},
      {"&lt;b&gt; &quot;x&quot; &apos;a&nbsp;b", "<b> \"x\" 'a b"},
      {"&mdash;&ndash;&hellip;&rsquo;&lsquo;&rdquo;&ldquo;",
       "\u2014\u2013\u2026\u2019\u2018\u201D\u201C"},
      {"&#x1F600; &#233;&#31;", "\U0001F600 \u00E9 "},
      {"&#x110000;&#9999999;", "\U0010FFFF\U0010FFFF"},
      {"&#12345678; &#x1234567; &#x; &abcdefghi; & amp; &a; &AMP;",
       "&#12345678; &#x1234567; &#x; &abcdefghi; & amp; &a; &AMP;"},
      {"tail &amp", "tail &amp"},
      // Surrogates: a pair written as two references is one character; alone they
      // cannot be written as UTF-8 and become the replacement character.
      {"&#xD83D;&#xDE00;", "\U0001F600"},
      {"a&#xD800;b&#56320;c&#xD800;&#65;", "a\uFFFDb\uFFFDc\uFFFDA"},
  };
  for (const Case& c : cases) {
    const std::string out = htmlEntities(c.in);
    EXPECT_EQ(out, c.out) << c.in;
    EXPECT_TRUE(text::isValidUtf8(out)) << c.in;
  }
}

TEST(LooksLikeIpuz, NeedsTheDomainNearTheStart) {
  const std::string doc = R"({"kind":["http://ipuz.org/crossword#1"]})";
  const std::string padding(5000, ' ');
  struct Case {
    std::string in;
    bool expected;
  };
  // A byte order mark, white space and the ipuz( wrapper may come before the object, but a list
  // around the same document is not accepted. The 5,000 spaces push the domain beyond the stretch
  // that is searched. Input that ends inside the byte order mark, or holds nothing but white
  // space, has to give false as well.
  const std::vector<Case> cases{
      {doc, true},
      {"\xEF\xBB\xBF\r\n \t\nipuz(" + doc + ")", true},
      {"{" + padding + R"("kind":["http://ipuz.org/crossword#1"]})", false},
      {"[" + doc + "]", false},
      {"\xEF\xBB", false},
      {"", false},
      {"  \n", false},
      {R"({"kind":["crossword"]})", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(looksLikeIpuz(bytes(c.in)), c.expected) << c.in.substr(0, 40);
}

TEST(IpuzReader, ReadsJsonpWithByteOrderMarkAndLateDomain) {
  const std::string doc = smallIpuz().dump();
  const PuzFile a = PuzFile::parse(ipuzToPuz(bytes("\xEF\xBB\xBF\n\n  ipuz(" + doc + ")\n")));
  EXPECT_EQ(a.solution(), "CATOREWED");
  // The domain only after 4,096 bytes: not recognised by the sniffer, but readable.
  Json late = smallIpuz();
  // Erasing kind and adding it again moves it behind the long notes, because Json keeps members in
  // the order they were added; a plain assignment would leave it in its old place. The version
  // goes too, since in ipuz it is an address on the same domain.
  late.erase("kind");
  late.erase("version");
  late["notes"] = std::string(5000, 'x');
  late["kind"] = Json::array({"http://ipuz.org/crossword#1"});
  const auto lateBytes = ipuzBytes(late);
  EXPECT_FALSE(looksLikeIpuz(lateBytes));
  EXPECT_EQ(PuzFile::parse(ipuzToPuz(lateBytes)).solution(), "CATOREWED");
}

TEST(IpuzReader, AcceptsTwoMebibytesAndNoMore) {
  std::string doc = smallIpuz().dump();
  // Trailing spaces are valid JSON, so the padding changes nothing but the size. Exactly 2,097,152
  // bytes must still be read, and the one byte added afterwards is refused.
  doc.append(2 * 1024 * 1024 - doc.size(), ' ');
  EXPECT_NO_THROW(ipuzToPuz(bytes(doc)));
  doc.push_back(' ');
  const auto problem = problemOf(bytes(doc));
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->why(), Why::fileTooLarge);
}

TEST(IpuzReader, RefusesWhatItCannotRead) {
  struct Case {
    std::string name;
    // Alters a fresh copy of the valid document, so the reason found can only come from this one
    // change.
    std::function<void(Json&)> change;
    Why why;
    std::vector<std::string> args;
  };
  // The args are the values that go with the reason, such as the member at fault, the label and
  // list of a clue, or the name of a group. They are compared as well, because two cases may share
  // a reason and differ only there.
  const std::vector<Case> cases{
      {"no kind", [](Json& d) { d.erase("kind"); }, Why::ipuzNotCrossword, {}},
      {"not a crossword",
       [](Json& d) { d["kind"] = {"http://ipuz.org/crosswords#1"}; },
       Why::ipuzNotCrossword,
       {}},
      {"kind in capitals keeps its address",
       [](Json& d) { d["kind"] = {"HTTP://IPUZ.ORG/crossword#1"}; },
       Why::ipuzNotCrossword,
       {}},
      {"width 61", [](Json& d) { d["dimensions"]["width"] = 61; }, Why::gridSizeOutOfRange, {}},
      {"width 0", [](Json& d) { d["dimensions"]["width"] = "0"; }, Why::gridSizeOutOfRange, {}},
      {"width a fraction",
       [](Json& d) { d["dimensions"]["width"] = 3.0; },
       Why::gridSizeOutOfRange,
       {}},
      {"no dimensions", [](Json& d) { d.erase("dimensions"); }, Why::gridSizeOutOfRange, {}},
      {"short puzzle row",
       [](Json& d) {
         // Two cells in a row of a grid that is three wide.
         d["puzzle"][1] = {0, 0};
       },
       Why::gridDoesntMatchSize,
       {"puzzle"}},
      {"puzzle missing", [](Json& d) { d.erase("puzzle"); }, Why::gridDoesntMatchSize, {"puzzle"}},
      {"no answers", [](Json& d) { d.erase("solution"); }, Why::noAnswers, {}},
      {"null solution", [](Json& d) { d["solution"] = nullptr; }, Why::noAnswers, {}},
      {"checksum of one",
       [](Json& d) {
         d.erase("solution");
         // A checksum needs a hash besides its salt. With the solution gone it is the only
         // possible source of answers, so an unusable one is reported as noAnswers.
         d["checksum"] = {"salt"};
       },
       Why::noAnswers,
       {}},
      {"checksum of ten",
       [](Json& d) {
         d.erase("solution");
         d["checksum"] = Json::array();
         // Ten entries are more than the reader takes, although each one is short.
         for (int i = 0; i < 10; ++i) d["checksum"].push_back("x");
       },
       Why::noAnswers,
       {}},
      {"checksum entry too long",
       [](Json& d) {
         d.erase("solution");
         // The salt is fine here; the one entry of 129 characters is enough to make the checksum
         // unusable.
         d["checksum"] = {"salt", std::string(129, 'a')};
       },
       Why::noAnswers,
       {}},
      {"answers too few rows",
       [](Json& d) { d["solution"].erase(2); },
       Why::gridDoesntMatchSize,
       {"answers"}},
      {"answer without letters",
       [](Json& d) { d["solution"][1][1] = "-?"; },
       Why::emptyAnswerSquare,
       {}},
      {"answer list without letters",
       [](Json& d) {
         // A list offers several answers for one square, but here neither the empty text nor the
         // punctuation mark contains a letter.
         d["solution"][1][1] = {"", "!"};
       },
       Why::emptyAnswerSquare,
       {}},
      {"clue for no word",
       [](Json& d) {
         // Cell 1 does carry the number 2, but only a down word starts there: its left neighbour
         // is open, so it lies inside 1 across.
         d["clues"]["Across"].push_back({2, "Nothing"});
       },
       Why::clueDoesntMatchGrid,
       {"2", "Across"}},
      {"down clue by unknown label",
       [](Json& d) {
         d["clues"]["Down"].push_back(Json::array({"X", "Nothing"}));
       },
       Why::clueDoesntMatchGrid,
       {"X", "Down"}},
      {"group clue without cells",
       [](Json& d) {
         // The name of a group is what follows the colon, hence Theme in the arguments. A number
         // alone does not place a group clue; it needs its cells.
         d["clues"]["Diagonal:Theme"] = Json::array({Json{{"number", 1}, {"clue", "No cells"}}});
       },
       Why::groupCluesWithoutSquares,
       {"Theme"}},
      {"group clue off the grid",
       [](Json& d) {
         // Cells count from one, so column 0 lies off the grid. One bad cell is enough to refuse
         // the clue, even though {1, 1} is good.
         d["clues"]["Diagonal:Theme"] =
             Json::array({Json{{"clue", "x"}, {"cells", {{1, 1}, {0, 1}}}}});
       },
       Why::groupCluesWithoutSquares,
       {"Theme"}},
      {"group clue on a block",
       [](Json& d) {
         // The cell {2, 2} is the centre, which becomes a block. All clues are replaced because
         // the block also breaks up 4 across and 2 down, and the old clues for them would no
         // longer fit the grid.
         d["puzzle"][1][1] = "#";
         d["clues"] = {
             {"Diagonal:Theme", Json::array({Json{{"clue", "x"}, {"cells", {{1, 1}, {2, 2}}}}})}};
       },
       Why::groupCluesWithoutSquares,
       {"Theme"}},
      {"no clue lists",
       [](Json& d) {
         // A value that is no list yields no clues, and nothing else is left to read.
         d["clues"] = {{"Across", "not a list"}};
       },
       Why::noClues,
       {}},
      {"clues not an object", [](Json& d) { d["clues"] = Json::array(); }, Why::noClues, {}},
  };
  for (const Case& c : cases) {
    Json doc = smallIpuz();
    c.change(doc);
    const auto problem = problemOf(ipuzBytes(doc));
    // Without a problem there is nothing to dereference below, so the assertion ends the test
    // here; the name tells which case was read by mistake.
    ASSERT_TRUE(problem) << c.name;
    EXPECT_EQ(problem->why(), c.why) << c.name << ": " << problem->what();
    EXPECT_EQ(problem->args(), c.args) << c.name;
  }
  // The list and the bare string are valid JSON but not an object, which an ipuz document must be.
  // The other texts break the JSON grammar, for instance by a trailing comma, a leading zero, a
  // raw control character or text after the closing brace. No lenient reading is allowed, with or
  // without the ipuz( wrapper.
  for (const std::string text : {"",
                                 "{",
                                 "[1, 2]",
                                 "\"ipuz\"",
                                 "{\"a\": 1,}",
                                 "ipuz({)",
                                 "{\"a\": 01}",
                                 "{\"a\": 1.}",
                                 "{\"a\": -}",
                                 "{\"a\": [1,]}",
                                 "{\"a\" 1}",
                                 "{\"a\": \"\x01\"}",
                                 "{\"a\": tru}",
                                 "{\"a\": \"\\q\"}",
                                 "{\"a\": 1}}",
                                 "{\"a\": 1} x",
                                 "{'a': 1}",
                                 "{\"a\": \"\\u12\"}",
                                 "{\"a\": .5}",
                                 "{\"a\": +1}"}) {
    const auto problem = problemOf(bytes(text));
    ASSERT_TRUE(problem) << text;
    EXPECT_EQ(problem->why(), Why::notReadableIpuz) << text;
  }
}

TEST(IpuzReader, RefusesKindsItCannotPlay) {
  struct Case {
    std::vector<std::string> kinds;
    std::string kind;
  };
  // A kind is recognised as a full address, with or without a version, and also as a bare name.
  // One kind that cannot be played is enough to refuse the file: arrowword is reported although a
  // plain crossword stands before it.
  const std::vector<Case> cases{
      {{"http://ipuz.org/crossword/diagramless#1"}, "diagramless"},
      {{"https://ipuz.org/crossword#1", "http://ipuz.org/crossword/arrowword/special"},
       "arrowword"},
      {{"http://ipuz.org/acrostic#1"}, "acrostic"},
      {{"http://ipuz.org/sudoku#1"}, "sudoku"},
      {{"greaterthansudoku"}, "sudoku"},
      {{"http://ipuz.org/fill#1"}, "fill-in"},
      {{"block"}, "block"},
      {{"http://ipuz.org/answer#1"}, "question-and-answer"},
      {{"http://ipuz.org/wordsearch#1"}, "word search"},
      // The table's order decides, not the order of the kinds.
      {{"http://ipuz.org/acrostic#1", "http://ipuz.org/crossword/diagramless#1"}, "diagramless"},
  };
  for (const Case& c : cases) {
    Json doc = smallIpuz();
    doc["kind"] = c.kinds;
    try {
      ipuzToPuz(ipuzBytes(doc));
      ADD_FAILURE() << c.kind << " was read";
    } catch (const UnsupportedPuzzle& e) {
      EXPECT_EQ(e.kind(), c.kind);
    }
  }
  // A more specific crossword kind is no reason to refuse the file as long as it is played like an
  // ordinary one.
  Json cryptic = smallIpuz();
  cryptic["kind"] = {"http://ipuz.org/crossword/cryptic"};
  EXPECT_NO_THROW(ipuzToPuz(ipuzBytes(cryptic)));
}

TEST(IpuzReader, ReadsABarredCrypticWithNamedStyles) {
  const PuzFile p = readIpuzFixture("barred.ipuz");
  EXPECT_EQ(p.solution(), "CATAREBED");
  EXPECT_EQ(p.extras().barsRight, (std::set<int>{0}));
  EXPECT_TRUE(p.extras().barsBelow.empty());
  EXPECT_FALSE(p.extras().labels) << "grid numbers equal to the standard ones are not kept";
  // 1 down only (the bar ends 1 across), 2 across and down, 3 down, 4 and 5 across.
  EXPECT_EQ(p.clues(),
            (std::vector<std::string_view>{"Taxi", "Preposition (2)", "Exist", "Teddy & friend",
                                           "Exist (3)", "Sleep here (3)"}));
  // The rows are C|AT, ARE and BED. The bar makes cell 1 the start of an across word, so AT is 2
  // across, while C is left with only its down word, CAB.
  const Numbering numbering = p.number();
  EXPECT_EQ(numbering.numbers, (std::vector<int>{1, 2, 3, 4, 0, 0, 5, 0, 0}));
  EXPECT_EQ(numbering.across.at(2), "Preposition (2)");
  EXPECT_EQ(numbering.down.at(1), "Taxi");
  EXPECT_EQ(p.title(), "Bars & Cats");
  EXPECT_EQ(p.author(), "Ann");
  EXPECT_EQ(p.copyright(), "Ann, CC BY-SA 4.0");
  EXPECT_EQ(p.notes(), "Hello\nworld\n\nLicense: CC BY-SA 4.0");
}

TEST(IpuzReader, ReadsShapesShadingMarksAndLetters) {
  const PuzFile p = readIpuzFixture("shaped.ipuz");
  const GridExtras& x = p.extras();
  EXPECT_EQ(p.solution(), ".AS.MAOSARTE.OS.");
  // The solution writes voids and blocks alike as a dot, so the four corners can be told from
  // blocks only through this set.
  EXPECT_EQ(x.voids, (std::set<int>{0, 3, 12, 15}));
  EXPECT_EQ(x.shades, (std::map<int, std::uint32_t>{{2, 0xF8C8DC}, {4, 0xD8D8D8}, {6, 0xFF0000}}));
  EXPECT_EQ(p.circles()[1], true);
  // The check above looks at cell 1 alone; the count makes sure that no other cell got a circle.
  EXPECT_EQ(std::count(p.circles().begin(), p.circles().end(), true), 1);
  EXPECT_EQ(x.divided, (std::map<int, std::string>{{6, "/"}}));
  EXPECT_EQ(x.marks,
            (std::map<int, std::map<std::string, std::string>>{{7, {{"TL", "a"}, {"BR", "z"}}}}));
  EXPECT_EQ(x.given, (std::set<int>{5}));
  EXPECT_EQ(x.alternates, (std::map<int, std::vector<std::string>>{{10, {"7"}}}));
  // Cell 5 is row 1, column 1 of the 4 × 4 grid. The solution string holds the plain A there, and
  // the accented letter is kept separately and returned by answers().
  EXPECT_EQ(x.letters, (std::map<int, std::string>{{5, "\u00C3"}}));
  EXPECT_EQ(p.answers()[5], "\u00C3");
  EXPECT_EQ(x.lang, "pt-BR");
  EXPECT_EQ(x.accents, AccentRule::match);
  EXPECT_EQ(x.completion, "Well done!");
  EXPECT_EQ(p.copyright(), "\u00A9 2026 Test");
  EXPECT_FALSE(x.labels);
  EXPECT_EQ(p.clues(), (std::vector<std::string_view>{"Like", "Down one", "Down two", "Hands",
                                                      "Down three", "Down four", "Art", "Bones"}));
  // The accent rule "match" tells Ã from A.
  EXPECT_TRUE(p.accepts(5, "\u00C3"));
  EXPECT_FALSE(p.accepts(5, "A"));
}

TEST(IpuzReader, ReadsClueGroupsExplanationsAndClueCells) {
  const PuzFile p = readIpuzFixture("groups.ipuz");
  const GridExtras& x = p.extras();
  ASSERT_EQ(x.groups.size(), 1u);
  EXPECT_EQ(x.groups[0].name, "Corner to corner");
  EXPECT_EQ(x.groups[0].words, (std::vector<GroupWord>{{"D", {0, 4, 8}, "Diagonal word"}}));
  EXPECT_TRUE(x.standardWords);
  // The key is the name of the clue list, a space and the label of the clue, which keeps
  // explanations of standard words and of groups apart in one map.
  EXPECT_EQ(x.explanations,
            (std::map<std::string, std::string>{{"Across 1", "A cat is a pet"},
                                                {"Corner to corner D", "Reads CRD"}}));
  // Zero-based cells (column 0) lie off the grid, and a first cell that starts no across
  // word: both clues are placed by their numbers.
  EXPECT_EQ(p.clues(), (std::vector<std::string_view>{"Pet", "Farm animal", "Musical piece",
                                                      "Ted's friend", "Metal source", "Married"}));
}

TEST(IpuzReader, ReadsRowAndColumnNumbering) {
  const PuzFile p = readIpuzFixture("lines.ipuz");
  ASSERT_TRUE(p.lines());
  const LineNumbering& lines = *p.lines();
  EXPECT_EQ(lines.rowLabels, (std::vector<std::string>{"I", "II", "III"}));
  EXPECT_EQ(lines.columnLabels, (std::vector<std::string>{"1", "2", "3"}));
  // Row II and column 2 keep their labels but have no entry, as no word lies in them. The second
  // member of a ClueLine stays empty where the line has a single clue that needs no division among
  // several words.
  EXPECT_EQ(lines.rows, (std::map<int, ClueLine>{{0, {"Row one", std::nullopt}},
                                                 {2, {"Row three", std::nullopt}}}));
  EXPECT_EQ(lines.columns, (std::map<int, ClueLine>{{0, {"Column one", std::nullopt}},
                                                    {2, {"Column three", std::nullopt}}}));
  // 1 across (row I), 1 down (column 1), 2 down (column 3), 3 across (row III).
  EXPECT_EQ(p.clues(),
            (std::vector<std::string_view>{"Row one", "Column one", "Column three", "Row three"}));
}

TEST(IpuzReader, KeepsCustomLabelsAndDropsUncluedUnlabelledWords) {
  const PuzFile p = readIpuzFixture("labelled.ipuz");
  const GridExtras& x = p.extras();
  ASSERT_TRUE(x.labels);
  EXPECT_EQ(*x.labels, (std::map<int, std::string>{{0, "A"}, {1, "B"}, {2, "C"}, {3, "D"}}));
  // Cell 6 would start WED, but it has neither a label nor a clue in a grid that does label its
  // words. The word is therefore dropped instead of getting an empty clue as in an unlabelled
  // grid.
  EXPECT_EQ(x.noAcross, (std::set<int>{6}));
  EXPECT_TRUE(x.noDown.empty());
  EXPECT_EQ(p.clues(), (std::vector<std::string_view>{"Pet", "Farm animal", "Musical piece",
                                                      "Ted's friend", "Metal source"}));
  const Numbering numbering = p.number();
  EXPECT_EQ(numbering.names, (std::vector<std::string>{"A", "B", "C", "D", "", "", "", "", ""}));
  // The clue maps are keyed by standard number, not by label: the word labelled D starts at cell 3
  // and is found under 4.
  EXPECT_EQ(numbering.across, (ClueMap{{1, "Pet"}, {4, "Metal source"}}));
}

TEST(IpuzReader, KeepsOnlyHashesWhenTheFileHasNoSolution) {
  const PuzFile p = readIpuzFixture("hashed.ipuz");
  // Only the T of cell 2 is given away by the file. The other cells hold A as a filler, so this
  // string must not be taken for the answer.
  EXPECT_EQ(p.solution(), "AATA");
  EXPECT_EQ(p.extras().given, (std::set<int>{2}));
  EXPECT_EQ(p.extras().hash,
            (std::vector<std::string>{"salt", "546B63F934E3DAD8EC05358F7A9DB9C35DF8CDCF"}));
  // The filler letters say little about the puzzle, so the key is made from a text with the size,
  // the open cells as dashes and the checksum entries instead of a solution.
  EXPECT_EQ(p.key(),
            puz::contentKey(
                "ipuz-hash|2\u00D72|----|salt,546B63F934E3DAD8EC05358F7A9DB9C35DF8CDCF|Hidden|Bo"));
  EXPECT_FALSE(p.checkable());
}

TEST(IpuzReader, ReadsCellForms) {
  // No "block" member and the empty marker given as the number 0.
  Json doc = smallIpuz();
  doc["empty"] = 0;
  // A label may be a number, a string or the cell member of an object. An object with nothing but
  // a style is still an open cell, and "0" means empty just like the number 0.
  doc["puzzle"] = {
      {1, "2", {{"cell", 3}}}, {4, 0, "0"}, {{{"style", {{"shapebg", "circle"}}}}, "#", 0}};
  doc["solution"][2][1] = "#";
  doc["clues"] = {{"Across", {{1, "Pet"}, {4, "Metal source"}}},
                  {"Down", {{1, "Farm"}, {3, "Ted"}}}};
  PuzFile p = readIpuz(doc);
  EXPECT_EQ(p.solution(), "CATOREW.D");
  EXPECT_TRUE(p.circles()[6]);
  // Cell 6 gets no number: the block beside it leaves no across word, and its down word already
  // starts at cell 0.
  EXPECT_EQ(p.number().numbers, (std::vector<int>{1, 2, 3, 4, 0, 0, 0, 0, 0}));

  // Voids, a solution block under an open cell, alternatives and markers of other kinds.
  doc = smallIpuz();
  doc["block"] = "*";
  doc["empty"] = "_";
  doc["puzzle"] = {{nullptr, "_", "_"}, {{{"cell", nullptr}}, "_", "_"}, {"_", "_", "*"}};
  // The null cells of the grid stay voids even where the solution has a letter, as with the O of
  // cell 3. The open cell 6 becomes a block because the solution has the block marker there. In
  // the list RE is the answer and the others are alternatives, without re, which repeats RE in
  // lower case.
  doc["solution"] = {{nullptr, "A", "T"}, {"O", {"RE", "1", "re", "R"}, "E"}, {"*", "E", "#"}};
  doc["clues"] = {{"Across", {{1, "a"}, {3, "b"}}}, {"Down", {{1, "c"}, {2, "d"}}}};
  p = readIpuz(doc);
  EXPECT_EQ(p.solution(), ".AT.RE.E.");
  EXPECT_EQ(p.extras().voids, (std::set<int>{0, 3}));
  EXPECT_EQ(p.answers()[4], "RE");
  EXPECT_EQ(p.extras().alternates, (std::map<int, std::vector<std::string>>{{4, {"1", "R"}}}));
}

TEST(IpuzReader, ReadsStylesBarsAndColours) {
  Json doc = smallIpuz();
  doc["styles"] = {{"hl", {{"color", "gold"}, {"highlight", true}}}};
  // Colours come as a number, as six hexadecimal digits with or without #, or through a named
  // style. An unknown style name, the colour -1 and the divider "?" are dropped without making the
  // file unreadable.
  doc["puzzle"] = {{{{"cell", 1}, {"style", {{"color", 3}, {"barred", "B"}}}},
                    2,
                    {{"cell", 3}, {"style", {{"barred", "rt"}}}}},
                   {{{"cell", 4}, {"style", {{"color", "#ff0000"}, {"barred", "L"}}}},
                    {{"cell", 0}, {"style", "hl"}},
                    {{"cell", 0}, {"style", {{"color", "12ab3C"}, {"divided", "?"}}}}},
                   {5,
                    {{"cell", 0}, {"style", "missing"}},
                    {{"cell", 0}, {"style", {{"barred", "T"}, {"color", -1}}}}}};
  // The bar below cell 0 ends 1 down there: cell 3 starts 4 down.
  doc["clues"]["Down"] = {{2, "x"}, {3, "y"}, {4, "z"}};
  const PuzFile p = readIpuz(doc);
  const GridExtras& x = p.extras();
  EXPECT_EQ(x.shades, (std::map<int, std::uint32_t>{
                          {0, 0xF8C8DC}, {3, 0xFF0000}, {4, 0xD8D8D8}, {5, 0x12AB3C}}));
  // "rt" on the top-right cell names no neighbour; L on the first column neither.
  EXPECT_TRUE(x.barsRight.empty());
  // Bars are stored only on the right of a cell or below it, so a bar on top of cell 8 belongs to
  // the cell above: 8 - 3 = 5.
  EXPECT_EQ(x.barsBelow, (std::set<int>{0, 5}));
  EXPECT_TRUE(x.divided.empty());
}

TEST(IpuzReader, ReadsTextsLicenceLanguageAndCredit) {
  Json doc = smallIpuz();
  doc["title"] = "  <b>Sunday</b>  &ldquo;Special&rdquo; ";
  doc["author"] = "Ann";
  doc["intro"] = "Line one<BR >line two";
  doc["notes"] = 42;
  doc["copyright"] = "";
  // A prefix before the colon does not hide the member. Of several licence members the first in
  // the file counts, so this line has to come before the plain license.
  doc["xyz:license"] = "CC0-1.0";
  doc["license"] = "ignored, not the first";
  doc["Locale"] = "pt_BR";
  const PuzFile p = PuzFile::parse(ipuzToPuz(ipuzBytes(doc), "From   the feed"));
  EXPECT_EQ(p.title(), "Sunday \u201CSpecial\u201D");
  EXPECT_EQ(p.copyright(), "Ann, CC0 1.0");
  // Introduction, licence and the caller's credit become paragraphs in this order, each parted by
  // an empty line. The numeric notes leave no trace, and the run of spaces in the credit is
  // reduced to one.
  EXPECT_EQ(p.notes(), "Line one\nline two\n\nLicense: CC0 1.0\n\nFrom the feed");
  EXPECT_EQ(p.extras().lang, "pt-BR");

  struct Case {
    std::string member, value;
    std::optional<std::string> lang;
  };
  // Underscores become hyphens in a value that is accepted. The word english and the long
  // four-part value are not accepted and leave the language unset, which is not an error.
  const std::vector<Case> languages{{"language", "de-AT", "de-AT"},
                                    {"lang", "english", std::nullopt},
                                    {"x:locale", "fr_CA_variant1_abcde", std::nullopt},
                                    {"x:Locale", "pt_BR_xy", "pt-BR-xy"}};
  for (const Case& c : languages) {
    Json d = smallIpuz();
    d[c.member] = c.value;
    EXPECT_EQ(readIpuz(d).extras().lang, c.lang) << c.member << " " << c.value;
  }
  Json other = smallIpuz();
  other["license"] = "MIT";
  EXPECT_EQ(readIpuz(other).copyright(), "MIT");
  EXPECT_EQ(readIpuz(other).notes(), "License: MIT");
}

TEST(IpuzReader, RepeatedMembersKeepTheirPlaceAndTakeTheLastValue) {
  // Written as raw text because a Json object cannot hold the same member twice. The repetition is
  // tested at the top level with title and one level down with Down.
  const std::string doc =
      R"({"kind":["http://ipuz.org/crossword#1"],"title":"First","dimensions":{"width":1,"height":2},
    "puzzle":[[1],[0]],"solution":[["A"],["B"]],"title":"Last","clues":{"Down":[[1,"x"]],"Down":[[1,"y"]]}})";
  const PuzFile p = PuzFile::parse(ipuzToPuz(bytes(doc)));
  EXPECT_EQ(p.title(), "Last");
  EXPECT_EQ(p.clues(), (std::vector<std::string_view>{"y"}));
}

TEST(IpuzReader, ReadsLoneSurrogateEscapesAndMalformedBytes) {
  Json doc = smallIpuz();
  doc["title"] = "TITLE";
  std::string text = doc.dump();
  // The odd bytes are put in after dump(), so they reach the reader exactly as written here. The
  // search is for capitals and so finds the value, not the member name title. The escapes are a
  // lone surrogate and a valid pair, followed by a byte that cannot occur in UTF-8.
  text.replace(text.find("TITLE"), 5, "A\\ud800B\\ud83d\\ude00\xff");
  const PuzFile p = PuzFile::parse(ipuzToPuz(bytes(text)));
  // The replacement characters are then dropped by the text cleaning.
  EXPECT_EQ(p.title(), "AB\U0001F600");
}

TEST(IpuzReader, ReadsOddNumbersAndRefusesDeepNestingWithoutTrouble) {
  std::string doc = smallIpuz().dump();
  // Position 1 is just behind the opening brace, which makes this the first member. The numbers
  // are extreme but readable: one too small for a double, one above the signed 64-bit range, and a
  // negative zero. Twenty nested lists are still accepted.
  doc.insert(1, "\"y\": [-1e-400, 12345678901234567890, -0.0, " + std::string(20, '[') +
                    std::string(20, ']') + "], ");
  EXPECT_EQ(PuzFile::parse(ipuzToPuz(bytes(doc))).solution(), "CATOREWED");
  // Nesting no puzzle needs, and numbers beyond the range of a double, are refused.
  for (const std::string& odd :
       {std::string(200000, '[') + std::string(200000, ']'), std::string("[1e400]")}) {
    std::string text = smallIpuz().dump();
    text.insert(1, "\"x\": " + odd + ", ");
    const auto problem = problemOf(bytes(text));
    ASSERT_TRUE(problem) << odd.substr(0, 10);
    EXPECT_EQ(problem->why(), Why::notReadableIpuz);
  }
}

TEST(IpuzReader, CutsLongTextsToWhatThePuzzleKeeps) {
  Json doc = smallIpuz();
  std::string clue;
  // One round is 15 characters of input but only 6 once the tags and spare white space are
  // reduced, as in the expected text. Cutting the raw input at 500 would keep just 33 words, so
  // the limit has to apply after the reduction.
  for (int i = 0; i < 400; ++i) clue += "word<br><br>\n\n ";
  doc["clues"]["Across"][0][1] = clue;
  doc["clues"]["Across"][1] = {{"number", 4}, {"clue", "x"}, {"explanation", clue}};
  const PuzFile p = readIpuz(doc);
  std::string expected;
  for (int i = 0; i < 400; ++i) expected += "word\n\n";
  EXPECT_EQ(p.clues()[0], puz::cleanText(expected, 500));
  EXPECT_EQ(p.extras().explanations.at("Across 4"), puz::cleanText(expected, 1000, true));
}

TEST(IpuzReader, RefusesAPuzzleTooLargeToReadBack) {
  // 1,240 words of 1,000 characters each: more than the 1 MiB a .puz file may hold.
  Json doc = smallIpuz();
  Json grid = Json::array();
  Json answers = Json::array();
  for (int r = 0; r < 60; ++r) {
    Json row = Json::array();
    Json letters = Json::array();
    for (int c = 0; c < 60; ++c) {
      // Blocks in every third column leave across words of two cells, 20 to a row, and 40 columns
      // that are open from top to bottom.
      row.push_back(c % 3 == 2 ? "#" : "0");
      letters.push_back(c % 3 == 2 ? "#" : "A");
    }
    grid.push_back(row);
    answers.push_back(letters);
  }
  doc["dimensions"] = {{"width", 60}, {"height", 60}};
  doc["puzzle"] = grid;
  doc["solution"] = answers;
  Json across = Json::array();
  Json down = Json::array();
  const std::string text(1000, 'x');
  int number = 0;
  for (int r = 0; r < 60; ++r) {
    for (int c = 0; c < 60; ++c) {
      if (c % 3 == 2) continue;
      // An across word starts in each column after a block or the edge, and down words start only
      // in the top row. That makes 60 * 20 + 40 = 1,240 clues, and a cell that starts both kinds
      // takes one number for the two, as in standard numbering.
      const bool a = c % 3 == 0;
      const bool d = r == 0;
      if (!a && !d) continue;
      ++number;
      if (a) across.push_back(Json::array({number, text}));
      if (d) down.push_back(Json::array({number, text}));
    }
  }
  doc["clues"] = {{"Across", across}, {"Down", down}};
  // The document itself stays below the 2 MiB allowed for input, with about 1.3 million
  // characters, so the refusal comes from the size of the result.
  const auto problem = problemOf(ipuzBytes(doc));
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->why(), Why::fileTooLarge);
}

TEST(IpuzReader, WritesTheSameBytesAsBefore) {
  // The .puz bytes of varied puzzles, as the reader wrote them when they were stored in
  // ipuz/written: reworking the reader must not change a byte of what it writes.
  struct Case {
    std::string name;
    std::string credit;
  };
  // The credit becomes part of the notes and so of the bytes; a stored file matches only if it is
  // read with the credit listed beside it.
  const std::vector<Case> cases{
      {"barred", ""}, {"groups", ""}, {"hashed", ""}, {"labelled", ""},
      {"lines", ""},  {"shaped", ""}, {"daily", ""},  {"assorted", "From the test"},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> written =
        ipuzToPuz(fixtureBytes("ipuz/" + c.name + ".ipuz"), c.credit);
    EXPECT_EQ(written, fixtureBytes("ipuz/written/" + c.name + ".puz")) << c.name;
  }
}
