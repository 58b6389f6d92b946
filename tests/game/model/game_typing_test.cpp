/*
 * Drives a Game with keystrokes and direct calls, then checks the letters, marks, cursor and
 * direction it ends with. Most typing and arrow rules are rows of one table: a row sets options on
 * a new Game, places the cursor, runs a string of keys and compares three results. The other tests
 * cover what a row cannot express, such as callbacks, peer edits, undo depth and clue lookup. Each
 * test builds its own Game, so only the constant grids and small helpers are shared. Cells are
 * numbered from 0 along the rows, and that is how starts, cursors and fill strings are to be read.
 */
#include <gtest/gtest.h>

#include <functional>

#include "game/model/game.hpp"
#include "support/game_support.hpp"

using namespace quillet;
using quillet::testing::gridPuzzle;

namespace {

// Without blocks, cell i has the i-th letter of the alphabet as its answer, so typing "abcd" from
// cell 0 is right and nearly anything else is wrong. Across words start at 0, 4, 8 and 12, down
// words at 0 to 3.
const std::vector<std::string> kSquare = {"ABCD", "EFGH", "IJKL", "MNOP"};
// Cell 4 is the block, so cells 3 and 5 belong to a down word only. Rows about squares that cannot
// turn across start on cell 3.
const std::vector<std::string> kCat = {"CAT", "A.O", "BEE"};
// One column with a block at cell 2: a down arrow from cell 1 can only go on by entering another
// word, at cell 3.
const std::vector<std::string> kColumn = {"A", "B", ".", "C", "D"};
const std::vector<std::string> kRow = {"ABCDEFGH"};

// Runs a key sequence: a lower-case letter types it; < backspace; > erase and advance;
// * clear square; # clear word; 4 6 8 2 arrows; ( ) word arrows left and right;
// { } previous and next clue; + - step along; P page down; / switch direction;
// E next empty; ~ undo; ! redo; ? pencil mode.
void press(Game& g, std::string_view keys) {
  // Letters to type must be lower case, because upper-case P and E are commands. The Game
  // upper-cases what is typed.
  for (char k : keys) {
    if (k >= 'a' && k <= 'z') {
      g.type(std::string(1, k));
      continue;
    }
    switch (k) {
      case '<':
        g.backspace();
        break;
      case '>':
        g.eraseAdvance();
        break;
      case '*':
        g.clearSquare();
        break;
      case '#':
        g.clearWord();
        break;
      case '4':
        g.move(0, -1);
        break;
      case '6':
        g.move(0, 1);
        break;
      case '8':
        g.move(-1, 0);
        break;
      case '2':
        g.move(1, 0);
        break;
      case '(':
        g.moveWord(0, -1);
        break;
      case ')':
        g.moveWord(0, 1);
        break;
      case '{':
        g.nextWord(true);
        break;
      case '}':
        g.nextWord();
        break;
      case '+':
        g.stepAlong();
        break;
      case '-':
        g.stepAlong(true);
        break;
      case 'P':
        // Five cells at most: from cell 0 of the eight-cell row the cursor reaches 5, from cell 5
        // it stops at 7.
        g.stepAlong(false, 5);
        break;
      case '/':
        g.toggleDirection();
        break;
      case 'E':
        g.nextEmpty();
        break;
      case '~':
        g.undo();
        break;
      case '!':
        g.redo();
        break;
      case '?':
        g.togglePencilMode();
        break;
      default:
        // FAIL() returns at once, which works only in a function returning void. The keys before
        // the unknown one have already been applied, and the caller carries on to its own checks.
        FAIL() << "unknown key " << k;
    }
  }
}

// Every cell: "-" empty, "." block, else its text.
std::string fillText(const Game& g) {
  std::string out;
  for (int i = 0; i < g.cellCount(); ++i) {
    // A cell's whole text is added, so an entry of several letters makes the string longer than
    // the cell count: with "ZZ" and "QQ" in it, a 16-cell grid gives 18 characters.
    out += g.isBlack(i)                                    ? "."
           : g.fill()[static_cast<std::size_t>(i)].empty() ? "-"
                                                           : g.fill()[static_cast<std::size_t>(i)];
  }
  return out;
}

// Puts the cursor on a cell with a known direction. Selecting the cell the cursor is already on
// counts as a second tap and may switch words, so that call is skipped; the direction is set last
// because selecting a cell can change it.
void place(Game& g, int cell, bool across) {
  if (g.cursor() != cell) g.selectCell(cell);
  g.setDirection(across);
}

// One row of the table. The fill string uses the format of fillText, and cursor and across are the
// state after the last key.
struct Scenario {
  const char* name;
  const std::vector<std::string>* grid;
  // Changes only the options the row is about; the others keep the values a new Game has.
  std::function<void(KeyBehavior&)> options;
  int start;
  bool startAcross;
  const char* keys;
  const char* fill;
  int cursor;
  bool across;
};

// For rows that test the behaviour of a new Game as it stands.
const auto defaults = [](KeyBehavior&) {};

// Two rows traced. "6x44a" puts X in cell 1, goes back to 0 and types A; the cursor then skips the
// filled cell 1 and lands on 2, or on 1 with nextCell. "aeim888/#" fills the first column down,
// climbs back to cell 0, turns across and clears that word: with spareCrossing A stays, since its
// down word is full, otherwise it goes. Rows that differ only in an option are meant to be read as
// pairs, so a changed default shows up in one of them.
const Scenario kScenarios[] = {
    {"type stays at word end", &kSquare, defaults, 0, true, "abcd", "ABCD------------", 3, true},
    {"next clue at word end", &kSquare, [](KeyBehavior& b) { b.wordEnd = WordEnd::nextClue; }, 0,
     true, "abcd", "ABCD------------", 4, true},
    {"wrap with next cell", &kSquare,
     [](KeyBehavior& b) {
       // After D in cell 3 the cursor returns to 0, so the fifth letter, E, replaces A and the
       // cursor ends on 1.
       b.wordEnd = WordEnd::wrap;
       b.typeAdvance = TypeAdvance::nextCell;
     },
     0, true, "abcde", "EBCD------------", 1, true},
    {"typing skips filled squares", &kSquare, defaults, 0, true, "6x44a", "AX--------------", 2,
     true},
    {"next cell does not skip", &kSquare,
     [](KeyBehavior& b) { b.typeAdvance = TypeAdvance::nextCell; }, 0, true, "6x44a",
     "AX--------------", 1, true},
    {"backspace clears then moves back", &kSquare, defaults, 0, true, "ab<<", "----------------", 0,
     true},
    {"backspace clear and back", &kSquare,
     [](KeyBehavior& b) { b.backspaceMode = BackspaceMode::clearAndBack; }, 0, true, "ab<<",
     "A---------------", 0, true},
    {"backspace back only", &kSquare,
     [](KeyBehavior& b) { b.backspaceMode = BackspaceMode::backOnly; }, 0, true, "ab<<",
     "AB--------------", 0, true},
    {"backspace crosses into the previous clue", &kSquare,
     [](KeyBehavior& b) { b.backspaceCrossWord = true; }, 0, true, "abcd}<", "ABC-------------", 3,
     true},
    {"backspace stays at a word start", &kSquare, defaults, 0, true, "abcd}<", "ABCD------------",
     4, true},
    {"erase and advance", &kSquare, defaults, 0, true, "ab44>", "-B--------------", 1, true},
    {"clear square keeps the cursor", &kSquare, defaults, 0, true, "ab4*", "A---------------", 1,
     true},
    {"clear word", &kSquare, defaults, 0, true, "abc#", "----------------", 3, true},
    {"clear word spares a full crossing", &kSquare, [](KeyBehavior& b) { b.spareCrossing = true; },
     0, false, "aeim888/#", "A---E---I---M---", 0, true},
    {"clear word without sparing", &kSquare, defaults, 0, false, "aeim888/#", "----E---I---M---", 0,
     true},
    {"turn only: perpendicular arrow turns", &kSquare, defaults, 0, true, "2", "----------------",
     0, false},
    {"turn only: second press moves", &kSquare, defaults, 0, true, "22", "----------------", 4,
     false},
    {"turn only: moves where it cannot turn", &kCat, defaults, 3, false, "6", "----.----", 5,
     false},
    {"turn then move: never moves on a turn press", &kCat,
     [](KeyBehavior& b) { b.perpendicularArrow = PerpendicularArrow::turnThenMove; }, 3, false, "6",
     "----.----", 3, false},
    {"move and turn", &kSquare,
     [](KeyBehavior& b) { b.perpendicularArrow = PerpendicularArrow::moveAndTurn; }, 0, true, "2",
     "----------------", 4, false},
    {"move keeping the direction", &kSquare,
     [](KeyBehavior& b) { b.perpendicularArrow = PerpendicularArrow::moveKeepDirection; }, 0, true,
     "2", "----------------", 4, true},
    {"arrows stop at blocks", &kCat, [](KeyBehavior& b) { b.arrowBlocks = ArrowBlocks::stop; }, 3,
     false, "6", "----.----", 3, false},
    {"arrows stay in the word", &kColumn,
     [](KeyBehavior& b) { b.arrowIntoOtherWord = IntoOtherWord::stay; }, 1, false, "2", "--.--", 1,
     false},
    {"arrows leave the word over a block", &kColumn, defaults, 1, false, "2", "--.--", 3, false},
    {"left and up arrows", &kSquare, defaults, 15, true, "48", "----------------", 14, false},
    {"page down moves five", &kRow, defaults, 0, true, "P", "--------", 5, true},
    {"page down stops at the edge", &kRow, defaults, 5, true, "P", "--------", 7, true},
    {"step back", &kRow, defaults, 5, true, "--", "--------", 3, true},
    {"undo restores the cursor", &kSquare, defaults, 0, true, "abc~", "AB--------------", 2, true},
    {"undo twice and redo", &kSquare, defaults, 0, true, "abc~~!", "AB--------------", 2, true},
    {"word arrow wraps to the top row", &kSquare, defaults, 12, true, ")", "----------------", 0,
     true},
    {"word arrow backwards", &kSquare, defaults, 5, true, "(", "----------------", 0, true},
    {"next clue wraps", &kSquare, defaults, 3, false, "}", "----------------", 0, true},
    {"next clue stops at the end", &kSquare, [](KeyBehavior& b) { b.clueWrap = ClueWrap::stop; }, 3,
     false, "}", "----------------", 3, false},
    {"next empty goes to the next open word", &kSquare, defaults, 0, true, "abcdE",
     "ABCD------------", 4, true},
    {"clue target first cell", &kSquare,
     [](KeyBehavior& b) { b.clueTarget = ClueTarget::firstCell; }, 0, true, "a{}",
     "A---------------", 0, true},
    {"clue target first empty", &kSquare, defaults, 0, true, "a{}", "A---------------", 1, true},
};

class TypingScenario : public ::testing::TestWithParam<Scenario> {};

}  // namespace

// Options go in before the first key, since they decide how each key acts. The three results are
// checked with EXPECT, so one failing row reports all its differences.
TEST_P(TypingScenario, FillCursorAndDirection) {
  const Scenario& s = GetParam();
  Game g(gridPuzzle(*s.grid));
  s.options(g.behavior);
  place(g, s.start, s.startAcross);
  press(g, s.keys);
  EXPECT_EQ(fillText(g), s.fill);
  EXPECT_EQ(g.cursor(), s.cursor);
  EXPECT_EQ(g.across(), s.across);
}

// GoogleTest wants test names of letters, digits and underscores, unique within the suite. "turn
// only: second press moves" becomes "turn_only__second_press_moves", so two rows whose names
// differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Game, TypingScenario, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             // The cast matters because std::isalnum is undefined for a negative
                             // char.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(GameTyping, EntriesAreUpperCasedComposedAndCapped) {
  Game g(gridPuzzle(kSquare));
  // An e followed by a combining acute accent, two code points, must end up as the single code
  // point of the capital letter.
  g.type("e\u0301");
  EXPECT_EQ(g.fill()[0], "\u00C9");
  place(g, 4, true);
  g.type("abcdefghij");
  EXPECT_EQ(g.fill()[4], "ABCDEFGHIJ");
  // Typing moved the cursor on, so it has to return to cell 4 before the append.
  place(g, 4, true);
  // The second argument appends to the cell instead of replacing its text. The cell already holds
  // ten letters, the limit, so the eleventh is refused.
  g.type("k", true);
  EXPECT_EQ(g.fill()[4], "ABCDEFGHIJ");
  EXPECT_EQ(g.cursor(), 4);  // appending does not advance
}

TEST(GameTyping, SameLetterRecordsNoStepButAdvances) {
  Game g(gridPuzzle(kSquare));
  g.type("a");
  EXPECT_EQ(g.undoDepth(), 1u);
  // Back on cell 0, which already holds A. Typing A again changes nothing, so the depth stays at
  // 1, yet the cursor moves on as usual.
  place(g, 0, true);
  g.type("a");
  EXPECT_EQ(g.undoDepth(), 1u);
  EXPECT_EQ(g.cursor(), 1);
}

TEST(GameTyping, RevealedAndGivenCellsRefuseEdits) {
  // A given cell starts out filled with its answer, here B in cell 1.
  GridExtras x{.given = {1}};
  Game g(gridPuzzle(kSquare, {}, x));
  EXPECT_EQ(g.fill()[1], "B");
  g.reveal(Scope::square);  // cell 0
  ASSERT_EQ(g.marks()[0], Mark::revealed);
  place(g, 0, true);
  g.type("x", true);
  EXPECT_EQ(g.fill()[0], "A");
  EXPECT_EQ(g.cursor(), 0);  // appending to a revealed cell stays
  g.type("x");
  EXPECT_EQ(g.fill()[0], "A");
  EXPECT_EQ(g.cursor(), 2);  // typing onto it moves on, past the given cell
  // Clearing the grid spares both kinds of fixed cell: A was revealed and B was given.
  g.clearGrid();
  EXPECT_EQ(fillText(g).substr(0, 4), "AB--");
}

TEST(GameTyping, PencilFlagsAndAutoInk) {
  Game g(gridPuzzle(kSquare));
  g.behavior.pencilAfterComplete = PencilAfter::autoInk;
  // Pencil mode is on only while a, b and c are typed, so just those three cells carry the flag.
  press(g, "?abc?");
  EXPECT_EQ(g.pencil(),
            std::vector<bool>({true, true, true, false, false, false, false, false, false, false,
                               false, false, false, false, false, false}));
  // This letter is typed in ink and fills the last cell of 1A, at which autoInk turns the three
  // pencilled letters to ink as well.
  press(g, "d");
  EXPECT_EQ(std::count(g.pencil().begin(), g.pencil().end(), true), 0);
  // Toggling a word: all pencil becomes ink, mixed becomes all pencil.
  g.toggleUnsure(0);
  // The cursor still rests on cell 3, so this acts on 1A. One pencilled cell out of four is a
  // mixed word, hence four flags afterwards and none after the next toggle.
  g.toggleUnsureWord();
  EXPECT_EQ(std::count(g.pencil().begin(), g.pencil().end(), true), 4);
  g.toggleUnsureWord();
  EXPECT_EQ(std::count(g.pencil().begin(), g.pencil().end(), true), 0);
  // An emptied cell is never pencil.
  g.toggleUnsure(0);
  place(g, 0, true);
  g.clearSquare();
  EXPECT_FALSE(g.pencil()[0]);
}

TEST(GameTyping, ProtectionKeepsVerifiedLetters) {
  Game g(gridPuzzle(kSquare));
  g.behavior.lockChecked = true;
  press(g, "ab");
  // Both letters are right, so the check verifies them, and with lockChecked on that makes them
  // protected from typing and from clearGrid.
  g.check(Scope::word);
  ASSERT_TRUE(g.verified()[0]);
  EXPECT_TRUE(g.isProtected(0));
  place(g, 0, true);
  g.type("z");
  EXPECT_EQ(g.fill()[0], "A");
  g.clearGrid();
  EXPECT_EQ(fillText(g).substr(0, 4), "AB--");
  // Switched off first, so that the protection seen below comes from the protectCorrect rule and
  // not from the lock.
  g.behavior.lockChecked = false;
  AssistRules rules;
  rules.protectCorrect = true;
  g.rules = rules;
  EXPECT_TRUE(g.isProtected(1));
}

// The history holds 300 steps, and undo passes over steps whose cell no longer contains what they
// wrote.
TEST(GameUndo, ThreeHundredStepsWithRemoteEditsBetween) {
  Game g(gridPuzzle(kSquare));
  int edits = 0;
  g.onEdit = [&](const CellEdit&) { ++edits; };
  for (int k = 0; k < 301; ++k) {
    place(g, k % 16, true);
    // Letters one on from the answers: the grid never becomes solved.
    g.type(std::string(1, static_cast<char>('A' + (k + 1) % 26)));
    if (k == 100) g.applyRemote(CellEdit{.i = 5, .v = "ZZ", .by = "peer"});
  }
  EXPECT_EQ(g.undoDepth(), 300u);
  // The peer's edit does not come through onEdit. This is checked before the undo loop, because
  // undo hands out edits too.
  EXPECT_EQ(edits, 301);
  // A peer overwrites cell 7 after its last local edit: undo leaves it alone.
  g.applyRemote(CellEdit{.i = 7, .v = "QQ", .by = "peer"});
  // A copy, since the undo loop below changes the fill it is later compared with.
  const std::vector<std::string> before = g.fill();
  int undone = 0;
  while (g.undo()) ++undone;
  // Of 300 steps, the 19 on cell 7 are overtaken by QQ. Undoing step 101 brings ZZ back to cell 5,
  // which overtakes the six earlier steps there (5, 21, 37, 53, 69 and 85). That leaves 275.
  EXPECT_LT(undone, 300);
  EXPECT_GT(undone, 250);
  // The first step fell off the history: cell 0 keeps its letter.
  EXPECT_EQ(fillText(g), "B----ZZ-QQ--------");
  EXPECT_EQ(g.filledBy()[5], std::optional<std::string>("peer"));
  int redone = 0;
  while (g.redo()) ++redone;
  EXPECT_EQ(redone, undone);
  EXPECT_EQ(g.fill(), before);
  EXPECT_FALSE(g.redo());
}

TEST(GameUndo, OvertakenStepIsDroppedAndThePreviousUndone) {
  Game g(gridPuzzle(kSquare));
  press(g, "ab");
  g.applyRemote(CellEdit{.i = 1, .v = "X", .by = "peer"});
  EXPECT_TRUE(g.undo());  // the step of b no longer holds; a is undone instead
  EXPECT_EQ(fillText(g), "-X--------------");
  // The overtaken step was dropped, not kept for later, so the history is now empty.
  EXPECT_FALSE(g.undo());
}

TEST(GameUndo, UndoClearsVerifiedAndFixesDirection) {
  Game g(gridPuzzle(kCat));
  AssistRules rules;
  // With this mode a letter is judged as it is typed; no check() call is needed.
  rules.checking = CheckMode::grid;
  g.rules = rules;
  g.type("c");
  EXPECT_TRUE(g.verified()[0]);
  g.type("x");
  EXPECT_EQ(g.marks()[1], Mark::wrong);
  place(g, 1, true);
  g.type("a");
  EXPECT_EQ(g.marks()[1], Mark::none);  // a right letter over a wrong one clears the mark
  // Three undos take back a, x and c in turn. The first restores the wrong X, which must not
  // inherit the verified flag of the A it replaces.
  g.undo();
  EXPECT_EQ(g.fill()[1], "X");
  EXPECT_FALSE(g.verified()[1]);
  g.undo();
  g.undo();
  EXPECT_FALSE(g.verified()[0]);
  EXPECT_EQ(g.cursor(), 0);
  EXPECT_TRUE(g.across());
}

TEST(GameTyping, SoundsAndSolvedGameIgnoresEdits) {
  Game g(gridPuzzle({"AB"}));
  std::vector<std::string> sounds;
  // The sound name arrives as a string_view, so it is stored as a string of its own.
  g.onSound = [&](std::string_view s) { sounds.emplace_back(s); };
  int solvedCalls = 0;
  g.onSolved = [&] { ++solvedCalls; };
  g.type("a");
  g.type("b");
  // The second letter gives its tick and then the word-end sound, as it fills the last cell.
  EXPECT_EQ(sounds, (std::vector<std::string>{"tick", "tick", "wordEnd"}));
  EXPECT_TRUE(g.solved());
  EXPECT_EQ(solvedCalls, 1);
  // Emptied so that the later check covers only calls made after solving. Those edits must be
  // silent as well as without effect, while pencil mode, which changes no cell, can still be
  // switched.
  sounds.clear();
  g.backspace();
  g.type("z");
  EXPECT_FALSE(g.undo());
  EXPECT_EQ(g.fill()[1], "B");
  EXPECT_TRUE(sounds.empty());
  g.togglePencilMode();
  EXPECT_TRUE(g.pencilMode());
}

TEST(GameNavigation, ShuffleSoundOncePerOperation) {
  Game g(gridPuzzle(kSquare));
  int shuffles = 0;
  g.onSound = [&](std::string_view s) { shuffles += s == "shuffle"; };
  g.stepAlong(false, 3);  // stays in 1A
  EXPECT_EQ(shuffles, 0);
  // By default an arrow across the current direction only turns: the cursor stays on cell 3, but
  // the current word changes, and that is what sounds.
  g.move(1, 0);  // turns to 4D
  EXPECT_EQ(shuffles, 1);
  g.nextWord();
  EXPECT_EQ(shuffles, 2);
  int notes = 0;
  // Connected only now, so that just the word move is counted: it changes cell and word but must
  // notify once.
  g.signal_changed().connect([&] { ++notes; });
  g.moveWord(0, 1);
  EXPECT_EQ(notes, 1);
}

TEST(GameNavigation, ClueNumberPrompt) {
  Game g(gridPuzzle(kCat));
  EXPECT_EQ(g.clueNumbered("1a", "A", "D")->label(), "1A");
  EXPECT_EQ(g.clueNumbered(" 1 down", "A", "D")->label(), "1D");
  // A bare number takes the current direction first, so "1" now means 1D; "3" falls back to
  // across.
  place(g, 3, false);
  EXPECT_EQ(g.clueNumbered("1", "A", "D")->label(), "1D");
  EXPECT_EQ(g.clueNumbered("3", "A", "D")->label(), "3A");  // no 3 Down
  EXPECT_EQ(g.clueNumbered("99", "A", "D"), nullptr);
  EXPECT_EQ(g.clueNumbered("x", "A", "D"), nullptr);
  // Localised labels: "V" and "S" (vodorovně, svisle).
  EXPECT_EQ(g.clueNumbered("1s", "V", "S")->label(), "1D");
  EXPECT_EQ(g.clueNumbered("1v", "V", "S")->label(), "1A");
}

TEST(GameNavigation, RandomClueAvoidsTheCurrentWord) {
  Game g(gridPuzzle(kCat));
  for (int k = 0; k < 20; ++k) {
    const Word* before = g.currentWord();
    // Four words and one excluded: twenty draws make it likely that a pick of the current word
    // would show.
    ASSERT_TRUE(g.randomClue());
    EXPECT_NE(g.currentWord(), before);
  }
  for (const Word* w : g.allWords()) {
    g.selectWord(w);
    for (int c : w->cells) {
      // Filled through applyRemote, which can reach a cell without moving the cursor there.
      // Crossing words share cells, so those already filled are skipped. Q is wrong everywhere, so
      // the grid is full but not solved, and randomClue still finds nothing to pick.
      if (g.fill()[static_cast<std::size_t>(c)].empty()) g.applyRemote(CellEdit{.i = c, .v = "Q"});
    }
  }
  EXPECT_FALSE(g.randomClue());
}
