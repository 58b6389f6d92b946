/*
 * Checks the opening of locked puzzles: undoing the letter scrambling of .puz files with a
 * four-digit key, and recognising a correct fill from salted hashes where an ipuz file gives no
 * answers. Raw puzzles are built and scrambled by the test support, parsed, unlocked with
 * unlockPuz and parsed again, so that the locked and the open puzzle can be compared. Unlocking
 * has to change the letters and nothing that the numbering, the checking or the puzzle's key
 * depends on.
 */
#include <gtest/gtest.h>

#include "platform/crypto.hpp"
#include "puzzle/locked.hpp"
#include "puzzle/puz.hpp"
#include "puzzle/puz_writer.hpp"
#include "support/ipuz_support.hpp"
#include "support/puz_builder.hpp"

using namespace quillet;
using quillet::testing::buildPuz;
using quillet::testing::RawPuz;
using quillet::testing::RawSection;
using quillet::testing::scramble;
using quillet::testing::scrambledPuz;

namespace {

// 3 × 3 with one block:  C A T / O . E / W E D; clues in .puz order.
RawPuz lockedSmall(int key) {
  // The centre block leaves four words, 1 across, 1 down, 2 down and 3 across, and the clues must
  // match them in number and order.
  RawPuz p = scrambledPuz("CATO.EWED", 3, 3, key);
  p.clues = {"Pet", "Bovine", "Colour", "Married"};
  return p;
}

std::vector<std::uint8_t> asBytes(std::string_view s) {
  return {s.begin(), s.end()};
}

}  // namespace

TEST(Locked, UnscramblingUndoesTheScrambling) {
  for (const std::string letters :
       {"A", "AB", "HELLO", "CATOEWED", "THEQUICKBROWNFOXJUMPSOVERTHELAZYDOG"}) {
    // Small keys are included because they are used as four digits, 7 as 0007. The texts range
    // from one letter, fewer than the key has digits, to 35.
    for (const int key : {0, 7, 42, 1000, 1234, 9999}) {
      EXPECT_EQ(locked::unscrambleLetters(scramble(letters, key), key), letters)
          << letters << " " << key;
    }
  }
}

TEST(Locked, OnlyTheRightKeyFits) {
  const PuzFile p = PuzFile::parse(buildPuz(lockedSmall(1234)));
  ASSERT_TRUE(p.scrambled());
  EXPECT_NE(p.solution(), "CATO.EWED");
  EXPECT_FALSE(p.checkable());
  EXPECT_TRUE(locked::keyFits(p, 1234));
  // Besides near misses this covers numbers that are not four-digit keys. 11234 must not pass as
  // 1234 by having its upper digit cut off.
  for (const int wrong : {1235, 4321, 0, -1, 10000, 11234})
    EXPECT_FALSE(locked::keyFits(p, wrong)) << wrong;
  EXPECT_FALSE(locked::unlockPuz(p, 4321));

  // A key below 1000 is used with its leading zeros.
  EXPECT_TRUE(locked::keyFits(PuzFile::parse(buildPuz(lockedSmall(42))), 42));
  // No key fits a puzzle that is not scrambled, nor one with other characters than A-Z.
  RawPuz plain = lockedSmall(1234);
  plain.scrambledTag = 0;
  EXPECT_FALSE(locked::keyFits(PuzFile::parse(buildPuz(plain)), 1234));
  RawPuz digit = lockedSmall(1234);
  digit.solution[0] = '7';
  EXPECT_FALSE(locked::keyFits(PuzFile::parse(buildPuz(digit)), 1234));
}

TEST(Locked, UnlockingKeepsTheKeyRebusAndTexts) {
  RawPuz raw = lockedSmall(2468);
  // GRBS has one byte for each of the nine cells, where 0 means no rebus. A value is one more than
  // its number in RTBL, so the 1 below refers to entry 0, DOT.
  std::string grbs(9, '\0');
  grbs[8] = 1;  // the D cell holds the rebus DOT
  raw.sections = {RawSection{"GRBS", grbs}, RawSection{"RTBL", " 0:DOT;"}};
  const PuzFile locked = PuzFile::parse(buildPuz(raw));
  const auto bytes = locked::unlockPuz(locked, 2468);
  ASSERT_TRUE(bytes);
  const PuzFile open = PuzFile::parse(*bytes);
  EXPECT_FALSE(open.scrambled());
  EXPECT_TRUE(open.checkable());
  EXPECT_EQ(open.solution(), "CATO.EWED");
  EXPECT_EQ(open.answers()[8], "DOT");
  EXPECT_EQ(open.answers()[0], "C");
  // The stored letters differ before and after unlocking, yet the key has to stay the same, as
  // both are the same puzzle.
  EXPECT_EQ(open.key(), locked.key());
  EXPECT_EQ(open.title(), "Locked");
  EXPECT_EQ(open.clues(), locked.clues());
}

TEST(Locked, UnlockingKeepsWhatTheNumberingAndCheckingDependOn) {
  // A labelled grid whose second across word is no word (noAcross), with an accent rule
  // and a language: after unlocking it must number, label and check as before.
  RawPuz raw = scrambledPuz("CATOREWED", 3, 3, 5555);
  // Five clues for a grid that would normally have six words: ORE, the across word from cell 3, is
  // taken out by noAcross below. If unlocking lost that, the clues would no longer match the
  // words.
  raw.clues = {"Pet", "Farm animal", "Musical piece", "Ted's friend", "Married"};
  GridExtras extras;
  extras.labels = std::map<int, std::string>{{0, "a"}, {1, "b"}, {2, "c"}, {6, "e"}};
  extras.noAcross = {3};
  extras.accents = AccentRule::match;
  extras.lang = "de";
  for (const auto& chunk : extras.encode())
    raw.sections.push_back(RawSection{"QLXT", std::string(chunk.begin(), chunk.end())});
  const PuzFile locked = PuzFile::parse(buildPuz(raw));
  ASSERT_EQ(locked.extras().noAcross, (std::set<int>{3}));

  const auto bytes = locked::unlockPuz(locked, 5555);
  ASSERT_TRUE(bytes);
  const PuzFile open = PuzFile::parse(*bytes);
  const Numbering before = locked.number();
  const Numbering after = open.number();
  EXPECT_EQ(after.numbers, before.numbers);
  EXPECT_EQ(after.across, before.across);
  EXPECT_EQ(after.down, before.down);
  EXPECT_EQ(after.names, before.names);
  // Cell 3 starts no word any more, so cell 6 takes the number 4 instead of the usual 5.
  EXPECT_EQ(after.across.at(4), "Married");
  EXPECT_EQ(open.extras().accents, AccentRule::match);
  EXPECT_EQ(open.extras().lang, "de");
  EXPECT_EQ(open.key(), locked.key());

  // Line numbering stays as well.
  GridExtras lined;
  lined.lines = LineNumbering::styled({{0, ClueLine{"Column", std::nullopt}}}, 3,
                                      {{0, ClueLine{"Row", std::nullopt}}}, 3);
  RawPuz rawLined = scrambledPuz("CATOREWED", 3, 3, 5555);
  for (const auto& chunk : lined.encode())
    rawLined.sections.push_back(RawSection{"QLXT", std::string(chunk.begin(), chunk.end())});
  const PuzFile lockedLined = PuzFile::parse(buildPuz(rawLined));
  const PuzFile openLined = PuzFile::parse(*locked::unlockPuz(lockedLined, 5555));
  EXPECT_EQ(openLined.lines(), lockedLined.lines());
}

TEST(Locked, ChecksumIsTheRegionChecksum) {
  EXPECT_EQ(locked::puzChecksum({}), 0);
  // The sum starts at 0, so a single byte yields its own value. The longer text is compared with
  // the separate implementation in the test support.
  EXPECT_EQ(locked::puzChecksum(asBytes("\x7F")), 0x7F);
  const auto text = asBytes("CATOEWED and more text");
  EXPECT_EQ(locked::puzChecksum(text), quillet::testing::puzChecksum("CATOEWED and more text"));
}

TEST(Locked, FillMatchesSaltedHashes) {
  const std::string solution = "CA.TS.";
  const std::vector<std::string> fill{"c", "a", "", "t", "s", ""};
  const std::string letters = crypto::sha1Hex("CATSsalt");
  const std::string withBlocks = crypto::sha1Hex("CA#TS#salt");
  struct Case {
    std::vector<std::string> hash;
    bool matches;
  };
  // The fill is put in upper case and joined without its blocks, giving CATS, or with # for each
  // block, giving CA#TS#; the salt is appended to either. A match with one of the entries after
  // the salt is enough, as the second case shows.
  const std::vector<Case> cases{
      {{"salt", letters}, true},
      {{"salt", "0000", withBlocks}, true},
      {{"salt", crypto::sha1Hex("CATS")}, false},
      {{"salt", "DEADBEEF"}, false},
      {{"salt"}, false},
      {{}, false},
      // The salt itself is never compared.
      {{letters, "x"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(locked::fillMatchesHash(fill, solution, c.hash), c.matches);
  std::string upper = letters;
  // The cast to unsigned char is needed because toupper is undefined for negative values.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(locked::fillMatchesHash(fill, solution, {"salt", upper}));
  EXPECT_FALSE(locked::fillMatchesHash({"c", "a", "", "t", "x", ""}, solution, {"salt", letters}));
}

TEST(Locked, HashedIpuzIsSolvedByItsFill) {
  // The fixture's hash is that of CATS with the salt "salt".
  const PuzFile p = quillet::testing::readIpuzFixture("hashed.ipuz");
  // The solution passed in is AATA, filler included, so the match cannot come from comparing the
  // fill with its letters.
  EXPECT_TRUE(locked::fillMatchesHash({"C", "A", "T", "S"}, p.solution(), *p.extras().hash));
  EXPECT_FALSE(locked::fillMatchesHash({"C", "A", "T", "Z"}, p.solution(), *p.extras().hash));
}
