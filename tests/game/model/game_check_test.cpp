/*
 * Runs whole games against small puzzles to check how answers are judged. A test builds a puzzle,
 * fills it by typing, by a helper or by remote edits, and then looks at the marks, the help flag
 * and the completion callbacks. Puzzles differ in what they know: plain answers, a hash, a
 * scrambled solution or no answers, and that decides which callback a full grid triggers. A
 * counter object attached to the game records these calls, so tests can tell one report from two.
 * The clock test swaps the time source shared by games and puts it back.
 */
#include <gtest/gtest.h>

#include "game/model/game.hpp"
#include "platform/crypto.hpp"
#include "puzzle/locked.hpp"
#include "puzzle/puz.hpp"
#include "puzzle/puz_writer.hpp"
#include "support/game_support.hpp"
#include "support/puz_builder.hpp"

using namespace quillet;
using quillet::testing::fillCells;
using quillet::testing::gridPuzzle;

namespace {

// The dot is a block. Cells are numbered row by row with the block included, so it is cell 4 and
// the bottom right corner is cell 8.
const std::vector<std::string> kCat = {"CAT", "A.O", "BEE"};

// Counts the completion callbacks of a Game.
struct Told {
  // The callbacks capture this object's address, so it must not be copied or moved and has to live
  // as long as the game may call them.
  int solved = 0, wrong = 0, locked = 0, unchecked = 0;
  explicit Told(Game& g) {
    g.onSolved = [this] { ++solved; };
    g.onFilledWrong = [this] { ++wrong; };
    g.onFilledLocked = [this] { ++locked; };
    g.onFilledUnchecked = [this] { ++unchecked; };
  }
};

AssistRules rulesWith(CheckMode mode) {
  AssistRules r;
  r.checking = mode;
  return r;
}

}  // namespace

TEST(GameCheck, CheckWordMarksWrongAndVerifiesRight) {
  Game g(gridPuzzle(kCat));
  fillCells(g, "CXZ");
  g.selectCell(0);
  g.setDirection(true);
  // The word holds C, X, Z against C, A, T: two wrong cells are returned and marked, and cell 0
  // becomes verified.
  EXPECT_EQ(g.check(Scope::word), 2);
  EXPECT_EQ(g.marks()[1], Mark::wrong);
  EXPECT_EQ(g.marks()[2], Mark::wrong);
  EXPECT_TRUE(g.verified()[0]);
  EXPECT_TRUE(g.helped());
  EXPECT_TRUE(g.showsWrong(1));
  // Revealing the word changes only the wrong cells.
  g.reveal(Scope::word);
  EXPECT_EQ(g.marks()[0], Mark::none);
  EXPECT_EQ(g.marks()[1], Mark::revealed);
  EXPECT_EQ(g.fill()[2], "T");
  EXPECT_EQ(g.revealedCount(), 2);
}

TEST(GameCheck, HashedPuzzleCannotBeCheckedButIsSolvedByItsFill) {
  const std::string salt = "pepper";
  // The hash covers the letters row by row without the block, followed by the salt. The cells
  // themselves hold X, so the right answers can be recognised only through the hash.
  GridExtras x{.hash = std::vector<std::string>{salt, crypto::sha1Hex("CATAOBEE" + salt)}};
  PuzContent c{.width = 3, .height = 3};
  for (char ch : std::string("XXXX.XXXX")) {
    c.cells.push_back(ch == '.' ? std::nullopt : std::optional<std::string>("X"));
  }
  c.circles.assign(9, false);
  c.extras = x;
  Game g(PuzFile::parse(ipuz::writePuz(c)));
  Told told(g);
  AssistRules quiet;
  quiet.tellFullWrong = false;
  g.rules = quiet;
  // The dash leaves cell 3 empty, so the grid is not yet full and nothing is reported before the
  // next fill.
  fillCells(g, "CAT-.OBEE");
  EXPECT_FALSE(g.canCheck());
  EXPECT_EQ(g.check(Scope::word), 0);
  EXPECT_EQ(g.revealErrors(), 0);
  EXPECT_FALSE(g.revealFirstLetter());
  // Requests that cannot be answered do not count as help, unlike revealErrors on a checkable
  // puzzle without errors.
  EXPECT_FALSE(g.helped());
  fillCells(g, "---Z");
  EXPECT_EQ(told.wrong, 1);  // told even though tellFullWrong is off
  fillCells(g, "---A");
  EXPECT_EQ(told.solved, 1);
  EXPECT_TRUE(g.solved());
}

// Expected results for one checking mode. A stored wrong mark and a wrong letter being shown are
// separate: word and square modes show the letter while the cursor is there without marking the
// cell.
struct ModeCase {
  CheckMode mode;
  bool wrongMarkedOnTyping;
  bool verifiedOnTyping;
  bool showsWhileHere;    // the wrong letter shows while the cursor is on it
  bool showsAfterMoving;  // … and after the cursor left for another word
};

class CheckModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CheckModes, TypingUnderEachRule) {
  const ModeCase& m = GetParam();
  Game g(gridPuzzle(kCat));
  g.rules = rulesWith(m.mode);
  // Set explicitly so that the three letters land in cells 0, 1 and 2.
  g.behavior.typeAdvance = TypeAdvance::nextCell;
  g.type("c");
  g.type("x");  // wrong at cell 1
  g.type("t");  // completes 1A
  EXPECT_EQ(g.marks()[1] == Mark::wrong, m.wrongMarkedOnTyping);
  EXPECT_EQ(static_cast<bool>(g.verified()[0]), m.verifiedOnTyping);
  g.selectCell(1);
  EXPECT_EQ(g.showsWrong(1), m.showsWhileHere);
  // Leaves for cells 2, 5 and 8, a word that does not contain cell 1.
  g.selectCell(8);
  g.setDirection(false);
  EXPECT_EQ(g.showsWrong(1), m.showsAfterMoving);
  // Verifying letters while typing already counts as help, even when the player asks for nothing.
  EXPECT_EQ(g.helped(), m.mode == CheckMode::grid || m.verifiedOnTyping);
}

INSTANTIATE_TEST_SUITE_P(Game, CheckModes,
                         ::testing::Values(ModeCase{CheckMode::off, false, false, false, false},
                                           ModeCase{CheckMode::word, false, true, true, false},
                                           ModeCase{CheckMode::square, false, true, true, false},
                                           ModeCase{CheckMode::grid, true, true, true, true}));

TEST(GameCheck, RevealErrorsAndLifesavers) {
  Game g(gridPuzzle(kCat));
  EXPECT_EQ(g.revealErrors(), 0);
  EXPECT_TRUE(g.helped());  // asking counts as help
  fillCells(g, "CXT");
  g.selectCell(0);
  g.setDirection(true);
  EXPECT_FALSE(g.revealFirstLetter());  // the first letter is right
  g.selectCell(2);
  EXPECT_EQ(g.revealNextLetter(), 1);  // wraps from the last cell to the first open one
  // With cell 1 revealed the word is right throughout, so no letter is left to give.
  EXPECT_FALSE(g.revealNextLetter());
  g.setDirection(false);  // 2D: T O E, T right
  const auto r = g.revealRandomLetter();
  ASSERT_TRUE(r);
  // The choice is random between the two empty cells of the word, so either is accepted.
  EXPECT_TRUE(*r == 5 || *r == 8);
  EXPECT_EQ(g.marks()[static_cast<std::size_t>(*r)], Mark::revealed);
}

TEST(GameCheck, FullWrongIsToldOnceUntilEmptied) {
  Game g(gridPuzzle(kCat));
  Told told(g);
  fillCells(g, "CATA.OBEX");
  EXPECT_EQ(told.wrong, 1);
  // Changing a letter keeps the grid full, so there is no second report.
  g.selectCell(7);
  g.type("z");
  EXPECT_EQ(told.wrong, 1);
  // Emptying a cell ends the full state; filling it again, still wrongly, is reported anew.
  g.selectCell(7);
  g.clearSquare();
  g.type("q");
  EXPECT_EQ(told.wrong, 2);
  // With tellFullWrong off nothing is told.
  Game quiet(gridPuzzle(kCat));
  Told quietTold(quiet);
  AssistRules rules;
  rules.tellFullWrong = false;
  quiet.rules = rules;
  fillCells(quiet, "CATA.OBEX");
  EXPECT_EQ(quietTold.wrong, 0);
}

// Each kind of puzzle is solved by its right fill and told once.
struct KindCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores, as GoogleTest requires.
  const char* name;
  // A function rather than a finished puzzle, so that parsing happens inside the test and not
  // while the suite is being registered.
  std::function<PuzFile()> make;
  // One character for each cell, in cell order: a dot is a block and 1 stands for the rebus entry
  // ONE.
  std::string fill;
};

class Completion : public ::testing::TestWithParam<KindCase> {};

TEST_P(Completion, RightFillSolvesOnce) {
  Game g(GetParam().make());
  Told told(g);
  g.startTimer();
  std::vector<CellEdit> edits;
  const std::string& f = GetParam().fill;
  for (int c = 0; c < static_cast<int>(f.size()); ++c) {
    if (f[static_cast<std::size_t>(c)] == '.') continue;
    edits.push_back(CellEdit{.i = c,
                             .v = f[static_cast<std::size_t>(c)] == '1'
                                      ? "ONE"
                                      : std::string(1, f[static_cast<std::size_t>(c)])});
  }
  // All but the last cell by a peer, the last one typed here.
  g.applyRemote(std::span<const CellEdit>(edits).first(edits.size() - 1));
  EXPECT_EQ(told.solved, 0);
  // Taken from the last edit rather than the last character, as a fill might end in a block.
  g.selectCell(edits.back().i);
  g.type(edits.back().v);
  EXPECT_EQ(told.solved, 1);
  EXPECT_TRUE(g.solved());
  EXPECT_FALSE(g.timerRunning());
  g.startTimer();
  EXPECT_FALSE(g.timerRunning());  // a solved Game does not start its clock
  EXPECT_EQ(told.wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Game, Completion,
    ::testing::Values(
        KindCase{"standard", [] { return gridPuzzle(kCat); }, "CATA.OBEE"},
        KindCase{
            "barred",
            [] {
              return gridPuzzle({"ABC", "DEF"}, {}, GridExtras{.barsRight = {0}, .barsBelow = {1}});
            },
            "ABCDEF"},
        KindCase{"lines",
                 [] {
                   return gridPuzzle({"AB.CD", "EFGHI"}, {},
                                     GridExtras{.lines = LineNumbering::styled({}, 2, {}, 5)});
                 },
                 "AB.CDEFGHI"},
        KindCase{"groups",
                 [] {
                   // Standard words are turned off, so the single group word over cells 0 to 2 is
                   // what the puzzle has to offer.
                   return gridPuzzle(
                       {"ABC"}, {},
                       GridExtras{.groups = {ClueGroup{"G", {GroupWord{"1", {0, 1, 2}, "x"}}}},
                                  .standardWords = false});
                 },
                 "ABC"},
        KindCase{"rebus",
                 [] {
                   PuzContent c{
                       .width = 2, .height = 1, .cells = {"ONE", "X"}, .circles = {false, false}};
                   return PuzFile::parse(ipuz::writePuz(c));
                 },
                 "1X"}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST(GameCheck, ScrambledPuzzleIsToldFullThenSolvedByUnlocking) {
  quillet::testing::RawPuz raw = quillet::testing::scrambledPuz("CATO.EWED", 3, 3, 1234);
  raw.clues = {"Pet", "Bovine", "Golf peg", "Married"};
  Game g(PuzFile::parse(quillet::testing::buildPuz(raw)));
  Told told(g);
  std::vector<int> keys;
  g.onUnlocked = [&](int key) { keys.push_back(key); };
  fillCells(g, "CATO.EWED");
  // While the solution is scrambled, a full grid is reported as locked, neither right nor wrong.
  EXPECT_EQ(told.locked, 1);
  EXPECT_FALSE(g.canCheck());
  EXPECT_FALSE(g.unlock(4321));
  EXPECT_FALSE(g.newPuzBytes);
  // The right key reports itself, produces new file bytes and judges the fill already in place, so
  // the game is solved without another keystroke.
  EXPECT_TRUE(g.unlock(1234));
  EXPECT_EQ(keys, std::vector<int>{1234});
  EXPECT_TRUE(g.newPuzBytes);
  EXPECT_EQ(told.solved, 1);
  EXPECT_FALSE(g.unlock(1234));  // no longer scrambled
}

TEST(GameCheck, AddAnswersOnlyForTheSamePuzzle) {
  // Both the game and the offered files carry a key, which takes part in deciding whether they are
  // the same puzzle.
  auto withoutAnswers = [](const std::vector<std::string>& rows) {
    return gridPuzzle(rows, {}, GridExtras{.key = "00000000000000aa", .unchecked = true});
  };
  Game g(withoutAnswers(kCat));
  Told told(g);
  fillCells(g, "CATA.OBEE");
  EXPECT_EQ(told.unchecked, 1);
  EXPECT_FALSE(g.canCheck());
  const std::vector<std::uint8_t> garbage{1, 2, 3};
  EXPECT_FALSE(g.addAnswers(garbage));
  auto bytesOf = [](const std::vector<std::string>& rows, GridExtras x) {
    PuzContent c{.width = static_cast<int>(rows[0].size()),
                 .height = static_cast<int>(rows.size())};
    for (const auto& row : rows) {
      for (char ch : row)
        c.cells.push_back(ch == '.' ? std::nullopt
                                    : std::optional<std::string>(std::string(1, ch)));
    }
    c.circles.assign(c.cells.size(), false);
    c.extras = x;
    return ipuz::writePuz(c);
  };
  // The refused files fail in different ways: a wider grid here, then a letter where the block
  // should be, then another key. The accepted one matches in size, blocks and key.
  EXPECT_FALSE(
      g.addAnswers(bytesOf({"CATX", "A.OX", "BEEX"}, GridExtras{.key = "00000000000000aa"})));
  EXPECT_FALSE(g.addAnswers(bytesOf({"CAT", "AXO", "BEE"}, GridExtras{.key = "00000000000000aa"})));
  EXPECT_FALSE(g.addAnswers(bytesOf(kCat, GridExtras{.key = "00000000000000bb"})));
  EXPECT_TRUE(g.addAnswers(bytesOf(kCat, GridExtras{.key = "00000000000000aa"})));
  EXPECT_TRUE(g.canCheck());
  // The grid was already full, so adding the answers is enough to solve it.
  EXPECT_EQ(told.solved, 1);
}

TEST(GameClock, ElapsedSecondsFollowTheClock) {
  auto now = Game::Clock::now();
  // The time source is shared by games and refers to a local variable here, so it must be restored
  // before that variable goes away. The inner scope ends the game first.
  Game::clock() = [&] { return now; };
  {
    Game g(gridPuzzle(kCat));
    g.startTimer();
    now += std::chrono::milliseconds(2500);
    // Partial seconds are cut off: 2.5 seconds count as 2.
    EXPECT_EQ(g.elapsedSeconds(), 2);
    g.setElapsedSeconds(100);
    now += std::chrono::milliseconds(1200);
    EXPECT_EQ(g.elapsedSeconds(), 101);
    g.stopTimer();
    now += std::chrono::seconds(50);
    // The 50 seconds after the stop are not counted.
    EXPECT_EQ(g.elapsedSeconds(), 101);
    g.dispose();
  }
  Game::clock() = [] { return Game::Clock::now(); };
}

TEST(GameCheck, SetLanguageChangesHowLettersCompare) {
  Game g(gridPuzzle({"AB"}));
  Told told(g);
  g.applyRemote(CellEdit{.i = 0, .v = "\u00C1"});
  g.applyRemote(CellEdit{.i = 1, .v = "B"});
  EXPECT_EQ(told.solved, 1);  // accents fold without a language
  Game strict(gridPuzzle({"AB"}));
  Told strictTold(strict);
  // Set before the letters arrive, so they are compared under Polish, where the accented letter
  // does not pass for a plain A and the full grid is wrong.
  strict.setLanguage("pl");
  strict.applyRemote(CellEdit{.i = 0, .v = "\u00C1"});
  strict.applyRemote(CellEdit{.i = 1, .v = "B"});
  EXPECT_EQ(strictTold.solved, 0);
  EXPECT_EQ(strictTold.wrong, 1);
}
