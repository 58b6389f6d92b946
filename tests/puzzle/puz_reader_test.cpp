/*
 * Checks how the bytes of a .puz file become a PuzFile, and which damage is refused or tolerated.
 * Most cases start from small(), change a few fields, let buildPuz() make the bytes and look at
 * what parse() returns; some edit the bytes as well. A bad header or grid throws, whereas faults
 * in the strings or in the sections after them cost only what they touch.
 */
#include <gtest/gtest.h>

#include "puzzle/puz.hpp"
#include "puzzle/puz_writer.hpp"
#include "support/puz_builder.hpp"

using namespace quillet;
using quillet::testing::buildPuz;
using quillet::testing::bytesOf;
using quillet::testing::RawPuz;
using quillet::testing::RawSection;

namespace {

// A 3×3 grid with one block: words 1A CAT, 4A RE(?), and downs.
//   C A T
//   O . E
//   W E D
RawPuz small() {
  // The clues stand in file order, by starting cell and across before down: 1A, 1D, 2D, 3A. The
  // size is left to the defaults of RawPuz.
  RawPuz p;
  p.solution = "CATO.EWED";
  p.title = "Small";
  p.author = "Ann";
  p.copyright = "(c) Ann";
  p.clues = {"Pet", "Bovine", "Colour", "Married"};
  p.notes = "Notes";
  return p;
}

std::string latin1(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // Works only for characters up to U+00FF, which take two bytes in UTF-8. The low bits of
      // both are joined, and ++i steps over the second: é is C3 A9, and 3 << 6 | 0x29 gives E9.
      out.push_back(static_cast<char>(((c & 0x1F) << 6) | (utf8[++i] & 0x3F)));
    }
  }
  return out;
}

}  // namespace

TEST(PuzReader, ReadsAPlainPuzzle) {
  PuzFile p = PuzFile::parse(buildPuz(small()));
  EXPECT_EQ(p.width(), 3);
  EXPECT_EQ(p.height(), 3);
  EXPECT_EQ(p.solution(), "CATO.EWED");
  EXPECT_EQ(p.title(), "Small");
  EXPECT_EQ(p.author(), "Ann");
  EXPECT_EQ(p.copyright(), "(c) Ann");
  EXPECT_EQ(p.clues(), (std::vector<std::string_view>{"Pet", "Bovine", "Colour", "Married"}));
  EXPECT_EQ(p.notes(), "Notes");
  EXPECT_EQ(p.answers(), (std::vector<std::string>{"C", "A", "T", "O", "", "E", "W", "E", "D"}));
  EXPECT_EQ(p.circles(), std::vector<bool>(9, false));
  EXPECT_FALSE(p.scrambled());
  EXPECT_TRUE(p.extras().isEmpty());
  // Compares addresses: a file without extras refers to the one shared empty object.
  EXPECT_EQ(&p.extras(), &GridExtras::none());
  EXPECT_EQ(p.contentText(), "3\u00D73|CATO.EWED|Small|Ann");
  EXPECT_EQ(p.key(), puz::contentKey("3\u00D73|CATO.EWED|Small|Ann"));

  Numbering n = p.number();
  // Cell 1 has no number because the block lies below it and C stands to its left, so no word
  // starts there.
  EXPECT_EQ(n.numbers, (std::vector<int>{1, 0, 2, 0, 0, 0, 3, 0, 0}));
  EXPECT_EQ(n.across, (ClueMap{{1, "Pet"}, {3, "Married"}}));
  EXPECT_EQ(n.down, (ClueMap{{1, "Bovine"}, {2, "Colour"}}));
}

TEST(PuzReader, TextsInLatin1OrUtf8ReadTheSame) {
  RawPuz a = small();
  // The two puzzles differ only in the bytes of their texts, so the encoding has to be recognised
  // from those: E9 followed by a space is not valid UTF-8.
  a.title = latin1("  Café  crème ");
  a.clues[0] = latin1("Señor");
  RawPuz b = small();
  b.title = "  Café  crème ";
  b.clues[0] = "Señor";
  for (const RawPuz& raw : {a, b}) {
    PuzFile p = PuzFile::parse(buildPuz(raw));
    EXPECT_EQ(p.title(), "Café crème");
    EXPECT_EQ(p.clues()[0], "Señor");
    // The key hashes the decoded title trimmed, before cleaning.
    EXPECT_EQ(p.contentText(), "3\u00D73|CATO.EWED|Café  crème|Ann");
  }
  EXPECT_EQ(PuzFile::parse(buildPuz(a)).key(), PuzFile::parse(buildPuz(b)).key());
}

TEST(PuzReader, StringsAreCleanedToTheirLimits) {
  RawPuz raw = small();
  raw.title = std::string(200, 'T');
  raw.clues[0] = std::string(600, 'c');
  raw.notes = "line one\r\n\r\n\r\n\r\nline\ttwo";
  PuzFile p = PuzFile::parse(buildPuz(raw));
  // Overlong texts are cut without an error. In the notes the four line ends shrink to two, which
  // leaves one blank line, and the tab becomes a space.
  EXPECT_EQ(p.title(), std::string(120, 'T'));
  EXPECT_EQ(p.clues()[0], std::string(500, 'c'));
  EXPECT_EQ(p.notes(), "line one\n\nline two");
}

TEST(PuzReader, ReadsRebusSquaresFromTheTable) {
  RawPuz raw = small();
  // Each byte is a table key plus one, because 0 means that the cell has no rebus.
  std::string grid(9, '\0');
  grid[0] = 1;  // key 0 → HEART
  grid[2] = 2;  // key 1 → XY
  grid[3] = 4;  // key 3 is missing: stays the solution letter
  raw.sections = {{"GRBS", grid}, {"RTBL", " 0:heart; 1:x-y;2:;300:ABC;:DEF;zz:GHI"}};
  PuzFile p = PuzFile::parse(buildPuz(raw));
  EXPECT_EQ(p.answers()[0], "HEART");
  EXPECT_EQ(p.answers()[2], "XY");
  EXPECT_EQ(p.answers()[3], "O");
  EXPECT_EQ(p.answers()[1], "A");
  // Hexadecimal and signed keys, later entries win, words are cut to 10 characters.
  raw.sections = {{"GRBS", grid}, {"RTBL", "0x0:ONE;+1:TWO; 1 :abcdefghijklmn;"}};
  p = PuzFile::parse(buildPuz(raw));
  EXPECT_EQ(p.answers()[0], "ONE");
  // "+1" and " 1 " are the same key, so TWO is replaced.
  EXPECT_EQ(p.answers()[2], "ABCDEFGHIJ");
}

TEST(PuzReader, ReadsCirclesAndIgnoresOtherFlagsAndTags) {
  RawPuz raw = small();
  std::string flags(9, '\0');
  // Bit 0x80 marks a circle. 0xC0 contains it and counts, 0x40 alone does not.
  flags[0] = static_cast<char>(0x80);
  flags[5] = static_cast<char>(0xC0);
  flags[6] = 0x40;  // another flag only
  raw.sections = {{"LTIM", "42,0"}, {"GEXT", flags}, {"RUSR", std::string(3, '\0')}};
  PuzFile p = PuzFile::parse(buildPuz(raw));
  std::vector<bool> expected(9, false);
  expected[0] = expected[5] = true;
  EXPECT_EQ(p.circles(), expected);
}

TEST(PuzReader, SectionsOfTheWrongLengthAreIgnoredAndTheLaterOneWins) {
  RawPuz raw = small();
  std::string first(9, '\0'), second(9, '\0');
  first[0] = static_cast<char>(0x80);
  second[1] = static_cast<char>(0x80);
  // The middle section has 8 bytes for 9 cells and is skipped, though all its flags are set. The
  // third replaces the first instead of adding to it, so cell 0 loses its circle.
  raw.sections = {{"GEXT", first}, {"GEXT", std::string(8, '\x80')}, {"GEXT", second}};
  PuzFile p = PuzFile::parse(buildPuz(raw));
  EXPECT_FALSE(p.circles()[0]);
  EXPECT_TRUE(p.circles()[1]);
}

TEST(PuzReader, KeepsTheScrambledFlagAndChecksum) {
  RawPuz raw = small();
  raw.scrambledTag = 0x0004;
  raw.scrambledChecksum = 0xBEEF;
  PuzFile p = PuzFile::parse(buildPuz(raw));
  EXPECT_TRUE(p.scrambled());
  EXPECT_EQ(p.scrambledChecksum(), 0xBEEF);
  EXPECT_FALSE(p.checkable());
  // Another value in the same field does not count as scrambled.
  raw.scrambledTag = 0x0002;
  EXPECT_FALSE(PuzFile::parse(buildPuz(raw)).scrambled());
}

TEST(PuzReader, RefusesDiagramlessPuzzlesBeforeLookingAtTheSize) {
  RawPuz raw = small();
  raw.puzzleType = 0x0401;
  // A width of 0 is an error of its own, so getting "diagramless" shows that the type is tested
  // first.
  raw.width = 0;
  try {
    PuzFile::parse(buildPuz(raw));
    FAIL() << "diagramless accepted";
  } catch (const UnsupportedPuzzle& e) {
    EXPECT_EQ(e.kind(), "diagramless");
    EXPECT_STREQ(e.what(), "This is a diagramless puzzle. QUILLET can't play those yet.");
  }
  EXPECT_STREQ(UnsupportedPuzzle("acrostic").what(),
               "This is an acrostic puzzle. QUILLET can't play those yet.");
}

TEST(PuzReader, DamagedFilesGiveTheirProblem) {
  // Returns the reason for which parse() refused the bytes, or nothing if it accepted them. Any
  // other exception passes through and fails the test.
  auto problem = [](std::vector<std::uint8_t> bytes) -> std::optional<Why> {
    try {
      PuzFile::parse(bytes);
      return std::nullopt;
    } catch (const ReadProblem& e) {
      EXPECT_TRUE(e.args().empty());
      return e.why();
    }
  };
  const std::vector<std::uint8_t> good = buildPuz(small());
  auto with = [&](auto change) {
    RawPuz raw = small();
    change(raw);
    return buildPuz(raw);
  };
  std::vector<std::uint8_t> huge = good;
  // The added bytes are zeros behind an intact puzzle, so only the size can be the reason: 1 MiB
  // is accepted, one byte more is not.
  huge.resize((1u << 20) + 1);
  std::vector<std::uint8_t> exactlyMax = good;
  exactlyMax.resize(1u << 20);
  RawPuz big;
  big.width = big.height = 15;
  big.solution = std::string(225, 'A');
  // The header takes 52 bytes and the two grids 225 each, 502 together, so 500 bytes end inside
  // the second grid.
  std::vector<std::uint8_t> big500 = buildPuz(big);
  big500.resize(500);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<Why> expected;
  };
  // With 51 bytes even the 52-byte header is incomplete. 19 clues are more than an across and a
  // down for each of the 9 cells, and 17 bytes after the header are one short of two grids of 9.
  const Case cases[] = {
      {"over 1 MiB", huge, Why::fileTooLarge},
      {"exactly 1 MiB", exactlyMax, std::nullopt},
      {"51 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 51), Why::notAcrossLite},
      {"empty", {}, Why::notAcrossLite},
      {"wrong magic", with([](RawPuz& r) { r.magic = "ACROSS&DOWM"; }), Why::notAcrossLite},
      {"width 0", with([](RawPuz& r) { r.width = 0; }), Why::gridSizeOutOfRange},
      {"height 61", with([](RawPuz& r) { r.height = 61; }), Why::gridSizeOutOfRange},
      {"too many clues", with([](RawPuz& r) { r.clueCount = 19; }), Why::tooManyClues},
      {"15x15 of 500 bytes", big500, Why::fileCutShort},
      {"grids cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 52 + 17),
       Why::fileCutShort},
      {"control byte in grid", with([](RawPuz& r) { r.solution[4] = '\t'; }),
       Why::unreadableAnswerGrid},
      {"byte 127 in grid", with([](RawPuz& r) { r.solution[4] = 127; }), Why::unreadableAnswerGrid},
  };
  for (const auto& c : cases) EXPECT_EQ(problem(c.bytes), c.expected) << c.name;
}

TEST(PuzReader, ToleratesWhatItDoesNotNeed) {
  // Bad checksums, no 0 after the magic, a last clue running to the end of the data.
  std::vector<std::uint8_t> bytes = buildPuz(small());
  bytes[0] ^= 0xFF;
  bytes[0x0E] ^= 0xFF;
  // Two checksum bytes and the 11 letters of the magic come before this one.
  bytes[13] = 'X';
  PuzFile p = PuzFile::parse(bytes);
  EXPECT_EQ(p.title(), "Small");

  std::vector<std::uint8_t> cut = buildPuz(small());
  const std::string tail = std::string("Married") + '\0' + "Notes" + '\0';
  // The tail is 14 bytes long, and the 7 given back are the letters of the clue.
  cut.resize(cut.size() - tail.size() + 7);  // "Married" without its 0 byte, no notes
  p = PuzFile::parse(cut);
  EXPECT_EQ(p.clues().back(), "Married");
  EXPECT_EQ(p.notes(), "");

  RawPuz few = small();
  few.clueCount = 6;  // two clue strings missing
  p = PuzFile::parse(buildPuz(few));
  // The count in the header decides how many entries there are; a string that is not there becomes
  // an empty clue.
  EXPECT_EQ(p.clues().size(), 6u);
  EXPECT_EQ(p.clues()[3], "Married");
  EXPECT_EQ(p.clues()[4], "Notes");  // the notes string is read as a clue
  EXPECT_EQ(p.clues()[5], "");
  EXPECT_EQ(p.notes(), "");
}

TEST(PuzReader, StopsQuietlyAtADamagedSectionTail) {
  RawPuz raw = small();
  std::string flags(9, '\0');
  flags[0] = static_cast<char>(0x80);
  std::string grid(9, '\0');
  grid[0] = 1;
  // A section whose length runs past the end: reading stops, earlier sections count.
  raw.sections = {{"GEXT", flags}, {"GRBS", grid, 200}};
  PuzFile p = PuzFile::parse(buildPuz(raw));
  EXPECT_TRUE(p.circles()[0]);
  EXPECT_EQ(p.answers()[0], "C");
  // Fewer than 8 bytes left: no section at all.
  std::vector<std::uint8_t> bytes = buildPuz(small());
  for (char c : std::string("GEXT\x09")) bytes.push_back(static_cast<std::uint8_t>(c));
  EXPECT_NO_THROW(PuzFile::parse(bytes));
  // The last terminator may be missing.
  raw.sections = {{"GEXT", flags, std::nullopt, false}};
  EXPECT_TRUE(PuzFile::parse(buildPuz(raw)).circles()[0]);
}

TEST(PuzReader, ReadsAtMost32Sections) {
  RawPuz raw = small();
  // Sections with unknown tags count towards the limit too. These 32 make QLXT the 33rd, which is
  // not read; with one removed it is the 32nd and is.
  for (int i = 0; i < 32; ++i) raw.sections.push_back({"JUNK", "x"});
  raw.sections.push_back({"QLXT", R"({"v":1,"lang":"fr"})"});
  EXPECT_FALSE(PuzFile::parse(buildPuz(raw)).extras().lang.has_value());
  raw.sections.erase(raw.sections.begin());
  EXPECT_EQ(PuzFile::parse(buildPuz(raw)).extras().lang, "fr");
}

TEST(PuzReader, JoinsTheOwnSectionPiecesInFileOrder) {
  RawPuz raw = small();
  const std::string json = R"({"v":1,"barR":[0],"lang":"de"})";
  // The pieces are joined before the JSON is read, so the cut may fall anywhere, here inside the
  // name "barR", and another section may lie between them.
  raw.sections = {{"QLXT", json.substr(0, 10)}, {"LTIM", "1,0"}, {"QLXT", json.substr(10)}};
  PuzFile p = PuzFile::parse(buildPuz(raw));
  EXPECT_EQ(p.extras().lang, "de");
  EXPECT_EQ(p.extras().barsRight, std::set<int>{0});
  raw.sections = {{"QLXT", json.substr(10)}, {"QLXT", json.substr(0, 10)}};
  // Joined in this order the text is not JSON. The extras stay empty and the puzzle still loads.
  p = PuzFile::parse(buildPuz(raw));
  EXPECT_TRUE(p.extras().isEmpty());
}

TEST(PuzReader, ExtrasLettersAndKeyOverrideTheGrid) {
  RawPuz raw = small();
  std::string grid(9, '\0');
  grid[0] = 1;
  raw.sections = {{"GRBS", grid},
                  {"RTBL", " 0:CAR;"},
                  {"QLXT", R"({"v":1,"uni":[[0,"ÇA"],[4,"É"]],"key":"0123456789abcdef"})"}};
  // Cell 0 has three candidates: C in the grid, CAR in the rebus table and ÇA in the extras.
  PuzFile p = PuzFile::parse(buildPuz(raw));
  EXPECT_EQ(p.answers()[0], "ÇA");  // the extras letters win over the rebus
  EXPECT_EQ(p.answers()[4], "");    // a block never takes letters
  EXPECT_EQ(p.key(), "0123456789abcdef");
}

TEST(PuzReader, LowerCaseSolutionLettersGiveUpperCaseAnswers) {
  RawPuz raw = small();
  // The digit and the # are answers like any letter, not blocks. Only the answers are put in upper
  // case; solution() keeps the text as written.
  raw.solution = "cat0.e#ed";
  PuzFile p = PuzFile::parse(buildPuz(raw));
  EXPECT_EQ(p.answers()[0], "C");
  EXPECT_EQ(p.answers()[3], "0");
  EXPECT_EQ(p.answers()[6], "#");
  EXPECT_EQ(p.solution(), "cat0.e#ed");
}
