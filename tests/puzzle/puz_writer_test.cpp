/*
 * Checks the bytes that writePuz makes from a PuzContent, and that PuzFile::parse reads the same
 * puzzle back from them. The tests build their input with content(), change single fields, then
 * look at the result in one of three ways: at fixed byte offsets, through the extra sections split
 * up by sections() and tags(), or through the parsed PuzFile. Other tests cover functions with
 * related rules: puzWithLanguage edits finished bytes, gridShape numbers a grid that has no file
 * yet, and two helpers turn text into answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <cstring>

#include "puzzle/puz.hpp"
#include "puzzle/puz_writer.hpp"
#include "support/puz_builder.hpp"

using namespace quillet;
using quillet::ipuz::writePuz;
using quillet::testing::buildPuz;
using quillet::testing::RawPuz;

namespace {

using Cells = std::vector<std::optional<std::string>>;

// The cell list is passed on without a check against width × height, which lets the refusal test
// hand over grids with too few cells. Circles get one flag per cell here; a test that needs a
// wrong count shortens them itself.
PuzContent content(int width, int height, Cells cells) {
  PuzContent c{.width = width, .height = height, .cells = std::move(cells)};
  c.circles.assign(static_cast<std::size_t>(width * height), false);
  return c;
}

// The sections of written bytes, as (tag, data), checking each one's length, checksum
// and terminator on the way.
std::vector<std::pair<std::string, std::string>> sections(const std::vector<std::uint8_t>& b) {
  // The two header bytes are the width and the height. A 3 × 3 grid gives n = 9, so the strings
  // begin at 52 + 2 × 9 = 70, behind the header and two grids of one byte per cell.
  const std::size_t n = static_cast<std::size_t>(b[0x2C] * b[0x2D]);
  std::size_t pos = 52 + 2 * n;
  const std::size_t strings = static_cast<std::size_t>(b[0x2E] | (b[0x2F] << 8)) + 4;
  for (std::size_t s = 0; s < strings; ++s) {
    while (b.at(pos) != 0) ++pos;
    ++pos;
  }
  std::vector<std::pair<std::string, std::string>> out;
  // What is left after the strings is a chain of sections: 4 bytes of tag, 2 of length, 2 of
  // checksum, the data, then a 0 byte. A wrong length moves the start of the next tag, so it also
  // shows in the tag lists that the tests compare.
  while (pos < b.size()) {
    const std::string tag(b.begin() + static_cast<long>(pos),
                          b.begin() + static_cast<long>(pos) + 4);
    const std::size_t length = b[pos + 4] | (b[pos + 5] << 8);
    const std::uint16_t sum = static_cast<std::uint16_t>(b[pos + 6] | (b[pos + 7] << 8));
    const std::string data(b.begin() + static_cast<long>(pos) + 8,
                           b.begin() + static_cast<long>(pos + 8 + length));
    EXPECT_EQ(sum, quillet::testing::puzChecksum(data)) << tag;
    EXPECT_EQ(b.at(pos + 8 + length), 0) << tag;
    out.emplace_back(tag, data);
    pos += 8 + length + 1;
  }
  return out;
}

std::vector<std::string> tags(const std::vector<std::uint8_t>& b) {
  std::vector<std::string> out;
  for (const auto& [tag, data] : sections(b)) out.push_back(tag);
  return out;
}

}  // namespace

TEST(PuzWriter, WritesTheSameBytesAsTheFormatPrescribes) {
  // Independently built bytes of the same puzzle: header, checksums, grids and strings.
  RawPuz raw;
  // The centre block leaves four words, CAT and WED across and COW and TED down, and so four
  // clues. The empty second clue must still take up its terminator, or the clues after it would
  // move up by one.
  raw.solution = "CATO.EWED";
  raw.title = "Caf\xE9";  // Latin-1
  raw.author = "Ann";
  raw.clues = {"Pet", "", "Colour", "Married"};
  raw.notes = "n";
  PuzContent c = content(3, 3, {"C", "A", "T", "O", std::nullopt, "E", "W", "E", "D"});
  c.title = "Café";
  c.author = "Ann";
  c.clues = raw.clues;
  c.notes = "n";
  EXPECT_EQ(writePuz(c), buildPuz(raw));

  // No texts at all: four 0 bytes and a text checksum of 0 (masked as "IC" bytes 3, 7).
  PuzContent bare = content(1, 1, {"A"});
  auto bytes = writePuz(bare);
  ASSERT_EQ(bytes.size(), 52u + 2 + 4);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 4, bytes.end()),
            std::vector<std::uint8_t>(4, 0));
  // Bytes 0x10 to 0x17 hold checksum bytes XORed with the letters ICHEATED. A text checksum of 0
  // lets the fourth and the eighth letter show through unchanged.
  EXPECT_EQ(bytes[0x13], 'E');
  EXPECT_EQ(bytes[0x17], 'D');
  EXPECT_EQ(std::string(bytes.begin() + 0x18, bytes.begin() + 0x1C), std::string("1.3\0", 4));
  EXPECT_EQ(bytes[52], 'A');
  EXPECT_EQ(bytes[53], '-');
}

TEST(PuzWriter, ChoosesLatin1OrUtf8ForAllStrings) {
  PuzContent c = content(1, 1, {"A"});
  c.title = "é";
  c.clues = {};
  auto latin = writePuz(c);
  EXPECT_EQ(latin[54], 0xE9);
  EXPECT_EQ(latin[55], 0);

  // The euro sign has no Latin-1 byte. One such character in the notes is enough to move the title
  // to UTF-8 as well, from E9 to C3 A9.
  c.notes = "5 €";
  auto utf8 = writePuz(c);
  EXPECT_EQ(utf8[54], 0xC3);  // the title too is UTF-8 now
  EXPECT_EQ(utf8[55], 0xA9);
  EXPECT_EQ(std::string(utf8.begin() + 0x18, utf8.begin() + 0x1B), "1.3");
  for (const auto& bytes : {latin, utf8}) EXPECT_EQ(PuzFile::parse(bytes).title(), "é");
  EXPECT_EQ(PuzFile::parse(utf8).notes(), "5 €");
}

TEST(PuzWriter, Latin1TextThatReadsAsUtf8IsWrittenAsUtf8) {
  // "Ã©" in Latin-1 is the bytes C3 A9, which the reader would take for UTF-8 "é".
  PuzContent c = content(1, 1, {"A"});
  c.title = "Ã© and ©";
  c.clues = {};
  EXPECT_EQ(PuzFile::parse(writePuz(c)).title(), "Ã© and ©");
}

TEST(PuzWriter, WritesRebusSquaresInFirstOccurrenceOrder) {
  PuzContent c = content(3, 1, {"AB", "CD", "AB"});
  // Each rebus square keeps its first letter in the solution grid, here A, C, A. GRBS holds one
  // byte per cell, the number of the RTBL entry plus one: AB is entry 0 and gives 1, CD is entry 1
  // and gives 2, and the repeated AB uses entry 0 again.
  auto bytes = writePuz(c);
  EXPECT_EQ(std::string(bytes.begin() + 52, bytes.begin() + 55), "ACA");
  auto s = sections(bytes);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0], (std::pair<std::string, std::string>{"GRBS", "\x01\x02\x01"}));
  EXPECT_EQ(s[1], (std::pair<std::string, std::string>{"RTBL", " 0:AB; 1:CD;"}));
  PuzFile p = PuzFile::parse(bytes);
  EXPECT_EQ(p.answers(), (std::vector<std::string>{"AB", "CD", "AB"}));

  // AB and CDE: a table of 13 characters.
  s = sections(writePuz(content(2, 1, {"AB", "CDE"})));
  EXPECT_EQ(s[1].second, " 0:AB; 1:CDE;");
}

// The solution grid and the rebus table get an ASCII form of the answer, and the real one goes
// into the letters map of the extras. É becomes the single letter E and needs no rebus. ÆR becomes
// AER, so A goes into the grid and AER into the table. The plain B beside it must not appear in
// the map.
TEST(PuzWriter, KeepsAnswersOutsideAsciiInTheExtras) {
  struct Case {
    const char* cell;
    char solutionByte;
    const char* rebus;  // "" when none
  };
  const Case cases[] = {{"É", 'E', ""}, {"ÆR", 'A', "AER"}, {"ÑANDÚ", 'N', "NANDU"}};
  for (const auto& k : cases) {
    PuzContent c = content(2, 1, {k.cell, "B"});
    auto bytes = writePuz(c);
    EXPECT_EQ(bytes[52], k.solutionByte) << k.cell;
    PuzFile p = PuzFile::parse(bytes);
    EXPECT_EQ(p.answers()[0], k.cell);
    EXPECT_EQ(p.extras().letters, (std::map<int, std::string>{{0, k.cell}}));
    EXPECT_FALSE(p.extras().key.has_value()) << k.cell;
    auto t = tags(bytes);
    EXPECT_EQ(t.back(), "QLXT");
    if (*k.rebus) {
      EXPECT_EQ(sections(bytes)[1].second, std::string(" 0:") + k.rebus + ";");
    } else {
      EXPECT_EQ(t.size(), 1u);
    }
  }
}

TEST(PuzWriter, UnprintableLettersGetAKeyOfTheirOwn) {
  PuzContent a = content(2, 1, {"Ж", "Я"});
  a.title = " T ";
  auto bytes = writePuz(a);
  // Letters without an ASCII form become X, so different puzzles of the same size can share one
  // solution grid. The key made from the real letters tells them apart.
  EXPECT_EQ(bytes[52], 'X');
  EXPECT_EQ(bytes[53], 'X');
  PuzFile p = PuzFile::parse(bytes);
  // The key covers the size, the letters in cell order and the title without its outer spaces.
  // Swapping the two cells, as b does, gives another key although both solution grids read XX.
  EXPECT_EQ(p.key(), puz::contentKey("letters|2\u00D71|Ж|Я|T|"));
  EXPECT_EQ(p.answers(), (std::vector<std::string>{"Ж", "Я"}));

  PuzContent b = content(2, 1, {"Я", "Ж"});
  b.title = " T ";
  EXPECT_NE(PuzFile::parse(writePuz(b)).key(), p.key());

  // Answers outside ASCII are stored in their normal form, which is what reads back.
  EXPECT_EQ(PuzFile::parse(writePuz(content(2, 1, {"é-t", "ж"}))).answers(),
            (std::vector<std::string>{"ÉT", "Ж"}));

  // A key the caller gives is kept; letters the caller gives are replaced.
  a.extras = GridExtras{.key = "00000000000000aa", .letters = {{1, "Q"}}};
  p = PuzFile::parse(writePuz(a));
  EXPECT_EQ(p.key(), "00000000000000aa");
  EXPECT_EQ(p.extras().letters, (std::map<int, std::string>{{0, "Ж"}, {1, "Я"}}));
}

TEST(PuzWriter, WritesOnlyTheSectionsThatHoldSomething) {
  PuzContent c = content(2, 1, {"A", "B"});
  EXPECT_TRUE(tags(writePuz(c)).empty());
  c.extras = GridExtras{};
  EXPECT_TRUE(tags(writePuz(c)).empty());
  c.circles[1] = true;
  c.extras = GridExtras{.lang = "fr"};
  c.cells[0] = "AA";
  auto bytes = writePuz(c);
  EXPECT_EQ(tags(bytes), (std::vector<std::string>{"GRBS", "RTBL", "GEXT", "QLXT"}));
  // GEXT has one byte per cell, with 0x80 for a circle. The length is given because the first byte
  // is 0 and would end a plain literal.
  EXPECT_EQ(sections(bytes)[2].second, std::string("\0\x80", 2));
  PuzFile p = PuzFile::parse(bytes);
  EXPECT_EQ(p.circles(), (std::vector<bool>{false, true}));
  EXPECT_EQ(p.extras().lang, "fr");
}

TEST(PuzWriter, SplitsLargeExtrasIntoSeveralSections) {
  PuzContent c = content(1, 1, {"A"});
  // A section's length field has 16 bits, so 65535 bytes is the most that one can hold. The 70000
  // letters and the JSON around them need a second section, and the reader has to put the two
  // together again.
  c.extras = GridExtras{.completion = std::string(70000, 'z')};
  auto bytes = writePuz(c);
  auto s = sections(bytes);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].second.size(), 65535u);
  EXPECT_EQ(s[0].second.substr(0, 7), "{\"v\":1,");
  // The completion is cut to 2000 characters when read back; everything else holds.
  EXPECT_EQ(PuzFile::parse(bytes).extras().completion, std::string(2000, 'z'));
}

TEST(PuzWriter, RefusesInputThatWouldCorruptTheFile) {
  struct Case {
    const char* name;
    PuzContent input;
  };
  auto withCell = [](std::string cell) { return content(2, 1, {cell, "B"}); };
  PuzContent manyRebus = content(60, 5, {});
  for (int i = 0; i < 300; ++i) manyRebus.cells.push_back("R" + std::to_string(i));
  PuzContent tooManyClues = content(1, 1, {"A"});
  // Three clues for one cell is more than two per cell. By contrast, tooLarge below has exactly
  // two for each of its 3600 cells and is stopped by its size: 7200 clues of 501 bytes make about
  // 3.6 million.
  tooManyClues.clues = {"a", "b", "c"};
  PuzContent zeroInClue = content(1, 1, {"A"});
  // A 0 byte ends a string in the file, so it would split this clue in two and shift the strings
  // after it. The length of 3 keeps it in the std::string.
  zeroInClue.clues = {std::string("a\0b", 3)};
  PuzContent tooLarge = content(60, 60, Cells(3600, "A"));
  tooLarge.clues.assign(7200, std::string(500, 'c'));
  PuzContent shortCircles = content(2, 1, {"A", "B"});
  shortCircles.circles.pop_back();
  // Several of these texts clash with the format itself: a dot marks a block in the solution grid,
  // and colon and semicolon separate the parts of the rebus table.
  const Case cases[] = {
      {"empty open cell", withCell("")},
      {"cell starting with a dot", withCell(".A")},
      {"lone dot", withCell(".")},
      {"control byte", withCell("A\tB")},
      {"semicolon in rebus", withCell("A;B")},
      {"colon in rebus", withCell("A:B")},
      {"ascii longer than 10", withCell("ABCDEFGHIJK")},
      {"256 rebus texts", manyRebus},
      {"cells too short", content(2, 1, {"A"})},
      {"circles too short", shortCircles},
      {"width 0", content(0, 1, {})},
      {"height 61", content(1, 61, Cells(61, "A"))},
      {"too many clues", tooManyClues},
      {"0 byte in a clue", zeroInClue},
      {"no letters outside ASCII", withCell("—")},
  };
  for (const auto& k : cases) EXPECT_THROW(writePuz(k.input), PuzWriteError) << k.name;
  try {
    writePuz(tooLarge);
    ADD_FAILURE() << "a file over 1 MiB was written";
  } catch (const ReadProblem& e) {
    EXPECT_EQ(e.why(), Why::fileTooLarge);
  }
  // 255 different rebus texts still fit; a single ";" or ":" cell is a plain letter.
  manyRebus.cells.resize(300);
  // This leaves R0 to R254, exactly 255 entries. A GRBS byte holds the entry plus one, and 0 means
  // no rebus, so entry 254 takes the last value that fits. The colon cells are single letters and
  // stay out of the table, where a colon would be read as a separator.
  for (int i = 255; i < 300; ++i) manyRebus.cells[static_cast<std::size_t>(i)] = ":";
  PuzFile p = PuzFile::parse(writePuz(manyRebus));
  EXPECT_EQ(p.answers()[254], "R254");
  EXPECT_EQ(p.answers()[299], ":");
}

TEST(PuzWriter, RoundTripsEveryExtrasFeature) {
  // 4×3 grid, block at 5 and void at 6.
  Cells cells = {"A", "B", "C", "D", "E", std::nullopt, std::nullopt, "H", "I", "J", "K", "L"};
  // The void at 6 is nullopt just like the block at 5; only the extras tell the two apart.
  PuzContent c = content(4, 3, cells);
  c.clues = {"one", "two", "three"};
  LineNumbering lines =
      LineNumbering::styled({{1, ClueLine{"Col", std::nullopt}}}, 3,
                            {{0, ClueLine{"A. B.", std::vector<std::string>{"A.", "B."}}}}, 4,
                            LineLabels::letters, LineLabels::roman);
  GridExtras x{
      .voids = {6},
      .shades = {{0, 0xFF0000}, {1, 0x00ff00}, {2, 0xFF0000}},
      .barsRight = {0},
      .barsBelow = {1},
      .labels = std::map<int, std::string>{{0, "1a"}, {7, "Z"}},
      .marks = {{3, {{"TL", "x"}, {"C", "7"}}}},
      .divided = {{4, "/"}},
      .given = {8},
      .alternates = {{9, {"Q", "ÉT"}}},
      .groups = {ClueGroup{"Theme",
                           {GroupWord{"T1", {0, 4, 8}, "diagonal"}, GroupWord{"", {11}, ""}}}},
      .standardWords = false,
      .completion = "Well done!\n\nReally.",
      .explanations = {{"Across 1", "because"}, {"Theme T1", "why"}},
      .key = "0123456789abcdef",
      .hash = std::vector<std::string>{"salt", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      .noAcross = {7},
      .noDown = {3},
      .letters = {},
      .lang = "pt-BR",
      .accents = AccentRule::match,
      .lines = lines,
      .unchecked = true,
  };
  c.extras = x;
  PuzFile p = PuzFile::parse(writePuz(c));
  // One comparison of the whole struct covers each field set above. The letters map is left empty
  // because the cells are plain ASCII; otherwise the writer would fill it and the two sides would
  // differ.
  EXPECT_EQ(p.extras(), x);
  EXPECT_EQ(p.key(), "0123456789abcdef");
  EXPECT_FALSE(p.checkable());

  // An empty but present label map survives too, and so does `std` true.
  c.extras = GridExtras{.labels = std::map<int, std::string>{}};
  p = PuzFile::parse(writePuz(c));
  ASSERT_TRUE(p.extras().labels.has_value());
  EXPECT_TRUE(p.extras().labels->empty());
  // A map that is present but empty differs from no map, so it has to count as content. If it did
  // not, the extras would be left out of the file and the difference lost.
  EXPECT_FALSE(p.extras().isEmpty());
}

TEST(PuzWriter, GridShapeNumbersABareGrid) {
  Numbering n = ipuz::gridShape(3, 3, std::vector<bool>(9, false), {}, {});
  EXPECT_EQ(n.numbers, (std::vector<int>{1, 2, 3, 4, 0, 0, 5, 0, 0}));
  EXPECT_EQ(n.across, (ClueMap{{1, ""}, {4, ""}, {5, ""}}));
  EXPECT_EQ(n.down, (ClueMap{{1, ""}, {2, ""}, {3, ""}}));
  EXPECT_EQ(n.names[3], "4");

  // A bar right of cell 0 splits the top row; blocks are respected.
  std::vector<bool> blocks(9, false);
  blocks[4] = true;
  // Cell 0 now stands alone before the bar and starts only a down word. Cell 1 starts 2 across but
  // nothing down, as the block is below it. Cell 3 has the block to its right and gets no number,
  // so 4 falls on cell 6.
  n = ipuz::gridShape(3, 3, blocks, {0}, {});
  EXPECT_EQ(n.numbers, (std::vector<int>{1, 2, 3, 0, 0, 0, 4, 0, 0}));
  EXPECT_EQ(n.across, (ClueMap{{2, ""}, {4, ""}}));
  EXPECT_EQ(n.down, (ClueMap{{1, ""}, {3, ""}}));
  EXPECT_THROW(ipuz::gridShape(61, 1, {}, {}, {}), ReadProblem);
}

// The shape of a bare grid is what the reader numbers once the grid is written blank.
TEST(PuzWriter, GridShapeMatchesTheReadersNumberingOfTheBlankGrid) {
  // The fixed seed gives the same 300 grids on each run, and the round in the message leads back
  // to a failing one. Bars are drawn without regard to blocks or edges, so some lie where they
  // cannot split anything.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const int width = 1 + static_cast<int>(random() % 13);
    const int height = 1 + static_cast<int>(random() % 13);
    const auto n = static_cast<std::size_t>(width * height);
    std::vector<bool> blocks(n);
    std::set<int> barsRight, barsBelow;
    for (std::size_t i = 0; i < n; ++i) {
      blocks[i] = random() % 5 == 0;
      if (random() % 7 == 0) barsRight.insert(static_cast<int>(i));
      if (random() % 7 == 0) barsBelow.insert(static_cast<int>(i));
    }
    PuzContent blank{.width = width, .height = height};
    blank.cells.resize(n);
    blank.circles.assign(n, false);
    for (std::size_t i = 0; i < n; ++i) {
      if (!blocks[i]) blank.cells[i] = "A";
    }
    if (std::all_of(blocks.begin(), blocks.end(), [](bool b) { return b; })) continue;
    blank.extras = GridExtras{.barsRight = barsRight, .barsBelow = barsBelow};
    const Numbering read = PuzFile::parse(writePuz(blank)).number();
    const Numbering shape = ipuz::gridShape(width, height, blocks, barsRight, barsBelow);
    EXPECT_EQ(shape.numbers, read.numbers) << round;
    EXPECT_EQ(shape.across, read.across) << round;
    EXPECT_EQ(shape.down, read.down) << round;
    EXPECT_EQ(shape.names, read.names) << round;
  }
}

TEST(PuzWriter, PuzWithLanguageRewritesOnlyTheOwnSection) {
  PuzContent c = content(2, 1, {"AB", "C"});
  c.circles[1] = true;
  c.extras = GridExtras{.barsRight = {0}, .lang = "en"};
  const auto original = writePuz(c);

  EXPECT_EQ(ipuz::puzWithLanguage(original, "en"), original);
  const std::vector<std::uint8_t> junk = {1, 2, 3};
  EXPECT_EQ(ipuz::puzWithLanguage(junk, "fr"), junk);

  auto french = ipuz::puzWithLanguage(original, "fr");
  EXPECT_EQ(std::vector<std::uint8_t>(french.begin(), french.begin() + 52),
            std::vector<std::uint8_t>(original.begin(), original.begin() + 52));
  EXPECT_EQ(tags(french), (std::vector<std::string>{"GRBS", "RTBL", "GEXT", "QLXT"}));
  PuzFile p = PuzFile::parse(french);
  EXPECT_EQ(p.extras().lang, "fr");
  EXPECT_EQ(p.extras().barsRight, std::set<int>{0});
  EXPECT_EQ(p.answers()[0], "AB");

  // Removing the only thing the extras held removes the section.
  c.extras = GridExtras{.lang = "en"};
  auto none = ipuz::puzWithLanguage(writePuz(c), std::nullopt);
  EXPECT_EQ(tags(none), (std::vector<std::string>{"GRBS", "RTBL", "GEXT"}));
  // A damaged tail is dropped.
  auto damaged = writePuz(c);
  // The cut goes through the last section, QLXT. A new one is built in its place, and tags()
  // checks that the chain is whole again.
  damaged.resize(damaged.size() - 3);
  EXPECT_EQ(tags(ipuz::puzWithLanguage(damaged, "de")),
            (std::vector<std::string>{"GRBS", "RTBL", "GEXT", "QLXT"}));
}

TEST(PuzWriter, PuzWithLanguageKeepsWhatTheReaderReads) {
  // Circles in a last section without its terminating byte: the reader takes them, so a
  // change of language keeps them, and the own section behind them stays readable.
  RawPuz raw;
  raw.width = 3;
  raw.height = 1;
  raw.solution = "ABC";
  raw.clues = {"Across"};
  raw.sections.push_back(
      {.tag = "GEXT", .data = std::string("\x80\x00\x80", 3), .terminator = false});
  const auto original = buildPuz(raw);
  ASSERT_EQ(PuzFile::parse(original).circles(), (std::vector<bool>{true, false, true}));

  const auto french = ipuz::puzWithLanguage(original, "fr");
  // sections() steps over a terminator after each section, so finding QLXT here shows that the
  // byte missing behind GEXT has been supplied. Without it the next tag would begin one byte
  // early.
  EXPECT_EQ(tags(french), (std::vector<std::string>{"GEXT", "QLXT"}));
  const PuzFile p = PuzFile::parse(french);
  EXPECT_EQ(p.circles(), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(p.extras().lang, "fr");
  EXPECT_EQ(p.clues(), (std::vector<std::string_view>{"Across"}));
  // And back: the own section goes, the circles stay.
  const auto none = ipuz::puzWithLanguage(french, std::nullopt);
  EXPECT_EQ(tags(none), (std::vector<std::string>{"GEXT"}));
  EXPECT_EQ(PuzFile::parse(none).circles(), (std::vector<bool>{true, false, true}));
}

TEST(PuzWriter, AnswerHelpers) {
  // Letters are replaced first and cut to ten afterwards: "Æsir œuvre" spells AESIROEUVRE, eleven
  // letters, and loses its last E. Cyrillic text has no ASCII form and gives an empty string.
  const std::pair<const char*, const char*> ascii[] = {{"Straße", "STRASSE"},
                                                       {"garçon-x", "GARCONX"},
                                                       {"abcdefghijklmn", "ABCDEFGHIJ"},
                                                       {"Æsir œuvre", "AESIROEUVR"},
                                                       {"Жук", ""},
                                                       {"Ýø", "YO"}};
  for (auto [in, out] : ascii) EXPECT_EQ(ipuz::asciiAnswer(in), out) << in;
  // This form keeps accents and other alphabets. An e followed by a combining accent becomes the
  // one character É, so both spellings give the same answer.
  const std::pair<const char*, const char*> letters[] = {{"e\u0301", "É"},
                                                         {"a-b c", "ABC"},
                                                         {"straße", "STRASSE"},
                                                         {"жук", "ЖУК"},
                                                         {"abcdefghijklmn", "ABCDEFGHIJ"},
                                                         {"", ""}};
  for (auto [in, out] : letters) EXPECT_EQ(ipuz::answerLetters(in), out) << in;
}
