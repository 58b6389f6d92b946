/*
 * Checks the rules behind the check, reveal and lifesaver menus without any widgets. An
 * AssistState, made of a switch and a set of rules, decides which buttons and entries exist.
 * runAction and runLifesaver test that state again, change the Game where they may, and return an
 * Outcome: a message, a sound, or a next step such as a question or the key dialog. The caller
 * must carry out that next step, so the tests look at both the Outcome and the Game.
 */
#include "game/assist/assist_menu.hpp"

#include <gtest/gtest.h>

#include "game/model/game.hpp"
#include "l10n/app_localizations.hpp"
#include "platform/crypto.hpp"
#include "support/game_support.hpp"
#include "support/puz_builder.hpp"

using namespace quillet;
using quillet::testing::fillCells;
using quillet::testing::gridPuzzle;
namespace menu = quillet::assist_menu;
using Next = menu::Outcome::Next;

namespace {

// The dot is a block. The words are CAT and BEE across, CAB and TOE down.
const std::vector<std::string> kCat = {"CAT", "A.O", "BEE"};

const AppLocalizations& en() {
  static auto m = lookupAppLocalizations("en");
  return *m;
}

// Sets the actions alone; the lifesavers in the rules keep their default unless a test changes
// them.
menu::AssistState allowing(std::set<AssistAction> allowed, bool on = true) {
  menu::AssistState s;
  s.on = on;
  s.rules.allowed = std::move(allowed);
  return s;
}

// The answers are CAT, O.E and WED, scrambled with the key 1234. The clues follow the numbering:
// CAT across, COW and TEE down, WED across. Building the bytes and parsing them gives a Game whose
// answers are locked until the key is entered.
PuzFile scrambled() {
  auto raw = quillet::testing::scrambledPuz("CATO.EWED", 3, 3, 1234);
  raw.clues = {"Pet", "Bovine", "Golf peg", "Married"};
  return PuzFile::parse(quillet::testing::buildPuz(raw));
}

}  // namespace

TEST(AssistMenu, ButtonsFollowTheSwitchTheRulesAndTheMenuChoice) {
  using A = AssistAction;
  // `oneMenu` is the solver's choice between one combined button and two separate ones. An empty
  // Buttons means that none is shown.
  struct Case {
    const char* name;
    menu::AssistState state;
    bool oneMenu;
    menu::Buttons buttons;
  };
  const Case cases[] = {
      {"off", allowing(AssistRules::allActions(), false), true, {}},
      {"off, two menus", allowing(AssistRules::allActions(), false), false, {}},
      {"all, one menu", allowing(AssistRules::allActions()), true, {.combined = true}},
      {"all, two menus",
       allowing(AssistRules::allActions()),
       false,
       {.check = true, .reveal = true}},
      {"checks only, two menus", allowing({A::checkWord}), false, {.check = true}},
      {"reveals only, two menus", allowing({A::revealErrors}), false, {.reveal = true}},
      {"nothing allowed, one menu", allowing({}), true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(menu::buttons(c.state, c.oneMenu), c.buttons) << c.name;
}

TEST(AssistMenu, EntriesKeepTheMenuOrderOfTheirKind) {
  using A = AssistAction;
  // The second argument of allowed picks the kind: false lists the checks, true the reveals.
  const auto all = allowing(AssistRules::allActions());
  EXPECT_EQ(menu::allowed(all, false),
            (std::vector<A>{A::checkSquare, A::checkWord, A::checkPuzzle}));
  // Reveal errors comes before reveal puzzle, unlike the enumeration.
  EXPECT_EQ(menu::allowed(all, true),
            (std::vector<A>{A::revealSquare, A::revealWord, A::revealErrors, A::revealPuzzle}));
  // Both kinds are permitted here, but the check must not turn up in the reveal menu.
  EXPECT_EQ(menu::allowed(allowing({A::revealPuzzle, A::checkPuzzle}), true),
            std::vector<A>{A::revealPuzzle});
  EXPECT_TRUE(menu::allowed(allowing(AssistRules::allActions(), false), false).empty());
  EXPECT_EQ(menu::label(A::revealErrors, en()), "Reveal errors");
}

TEST(AssistMenu, LifesaversFollowTheSwitchAndTheRules) {
  menu::AssistState s = allowing({});
  // The rules name ask a friend first, yet the menu puts first letter before it: the order comes
  // from the menu, not from the rules.
  s.rules.lifesavers = {Lifesaver::askFriend, Lifesaver::firstLetter};
  EXPECT_EQ(menu::lifesavers(s),
            (std::vector<Lifesaver>{Lifesaver::firstLetter, Lifesaver::askFriend}));
  s.on = false;
  EXPECT_TRUE(menu::lifesavers(s).empty());
}

TEST(AssistMenu, ChecksReportTheWrongLettersWithTheirSound) {
  Game g(gridPuzzle(kCat));
  // After the state, the three flags of runAction say whether the player is a guest, whether
  // revealing the whole puzzle has been confirmed, and whether sound effects are on.
  const auto all = allowing(AssistRules::allActions());
  // Nothing filled: everything checked is right, with the success sound.
  auto out = menu::runAction(g, AssistAction::checkPuzzle, all, false, false, true, en());
  EXPECT_EQ(out.message, "Everything checked is correct.");
  EXPECT_EQ(out.sound, Sfx::checkSuccess);
  // X and Z stand where A and T belong, so checking CAT marks two letters and leaves the C alone.
  fillCells(g, "CXZ");
  g.selectCell(0);
  g.setDirection(true);
  out = menu::runAction(g, AssistAction::checkWord, all, false, false, true, en());
  EXPECT_EQ(out.message, "2 wrong letters marked.");
  EXPECT_EQ(out.sound, Sfx::checkMiss);
  EXPECT_EQ(g.marks()[1], Mark::wrong);
  // No sound with sound effects off.
  out = menu::runAction(g, AssistAction::checkSquare, all, false, false, false, en());
  // The selected square holds the right C, so the wrong letters beside it do not count in a check
  // of one square.
  EXPECT_EQ(out.message, "Everything checked is correct.");
  EXPECT_FALSE(out.sound);
}

TEST(AssistMenu, RevealsAskBeforeTheWholePuzzleAndFixErrors) {
  Game g(gridPuzzle(kCat));
  const auto all = allowing(AssistRules::allActions());
  // The dash leaves square 1 empty, and X is wrong where T belongs. That gives one error to fix
  // and one gap that must not be taken for an error.
  fillCells(g, "C-X");
  auto out = menu::runAction(g, AssistAction::revealErrors, all, false, false, true, en());
  EXPECT_EQ(out.message, "1 wrong letter put right.");
  EXPECT_EQ(g.fill()[1], "");  // empty squares stay empty
  out = menu::runAction(g, AssistAction::revealErrors, all, false, false, true, en());
  EXPECT_EQ(out.message, "No wrong letters to fix.");

  // Without the confirmed flag the call changes nothing and hands the question back to the caller,
  // which has to call again with the flag set once the player agrees.
  out = menu::runAction(g, AssistAction::revealPuzzle, all, false, false, true, en());
  EXPECT_EQ(out.next, Next::confirmRevealPuzzle);
  EXPECT_FALSE(g.solved());
  int solved = 0;
  // Set before the confirmed call, so the count shows that filling many squares at once still
  // reports the solve a single time.
  g.onSolved = [&] { ++solved; };
  out = menu::runAction(g, AssistAction::revealPuzzle, all, false, true, true, en());
  EXPECT_EQ(out.next, Next::done);
  // No message comes with a full reveal, since onSolved has already announced the result.
  EXPECT_FALSE(out.message);
  EXPECT_TRUE(g.solved());
  EXPECT_EQ(solved, 1);
}

TEST(AssistMenu, ActionsNotAllowedDoNothing) {
  Game g(gridPuzzle(kCat));
  fillCells(g, "X");
  for (const auto& state :
       {allowing({AssistAction::checkWord}), allowing(AssistRules::allActions(), false)}) {
    // The reveal counts as confirmed here, so the rules and the switch are all that can stop it.
    const auto out = menu::runAction(g, AssistAction::revealPuzzle, state, false, true, true, en());
    EXPECT_EQ(out.next, Next::done);
    EXPECT_FALSE(out.message);
    EXPECT_FALSE(out.sound);
  }
  // The wrong X is neither replaced nor marked, which shows that the refusal came before any
  // change to the grid.
  EXPECT_EQ(g.fill()[0], "X");
  EXPECT_EQ(g.marks()[0], Mark::none);
}

TEST(AssistMenu, PuzzlesThatCannotBeCheckedAnswerWithTheKeyOrAMessage) {
  const auto all = allowing(AssistRules::allActions());
  // While locked, the game cannot tell right from wrong, so a check has to end in a way to get the
  // key or in a reason.
  Game locked(scrambled());
  // The solo player and the host get the key dialog; a guest is told the host has it.
  EXPECT_EQ(menu::runAction(locked, AssistAction::checkWord, all, false, false, true, en()).next,
            Next::enterKey);
  EXPECT_EQ(menu::runAction(locked, AssistAction::checkWord, all, true, false, true, en()).message,
            "This puzzle's answers are locked. The host can enter the key to check.");
  // A lifesaver never opens the key dialog.
  EXPECT_EQ(menu::runLifesaver(locked, Lifesaver::firstLetter, all, en()).message,
            "This puzzle's answers are locked, so nothing can be revealed yet.");

  // Flagged as having no answers to check against. There is no key to ask for in this case, so the
  // outcome is a message and not the key dialog.
  Game unchecked(gridPuzzle(kCat, {}, GridExtras{.key = "00000000000000aa", .unchecked = true}));
  const auto noAnswers =
      menu::runAction(unchecked, AssistAction::revealWord, all, false, false, true, en());
  EXPECT_EQ(noAnswers.next, Next::done);
  // rfind with position 0 tests how the message starts, leaving its ending free to change. A
  // missing message becomes an empty string and fails the comparison.
  EXPECT_EQ(noAnswers.message.value_or("").rfind("This puzzle came without its answers", 0), 0u);

  // The digest covers the letters row by row without the block, CATAOBEE, followed by an S. It can
  // confirm a full grid but says nothing about one square, so checks and reveals are both refused.
  Game hashed(gridPuzzle(
      kCat, {}, GridExtras{.hash = std::vector<std::string>{"s", crypto::sha1Hex("CATAOBEES")}}));
  EXPECT_EQ(menu::runAction(hashed, AssistAction::checkSquare, all, false, false, true, en())
                .message.value_or("")
                .rfind("This puzzle only carries a fingerprint", 0),
            0u);
  EXPECT_EQ(menu::runLifesaver(hashed, Lifesaver::nextLetter, all, en()).message,
            "This puzzle can't reveal letters: it only checks a full grid.");
}

TEST(AssistMenu, LifesaversRevealOneSquareOrSayWhyNot) {
  Game g(gridPuzzle(kCat));
  const auto all = allowing(AssistRules::allActions());
  // Lifesavers work on the current word, here CAT across, so square and direction are set first.
  g.selectCell(0);
  g.setDirection(true);
  EXPECT_EQ(menu::runLifesaver(g, Lifesaver::firstLetter, all, en()).message, std::nullopt);
  EXPECT_EQ(g.fill()[0], "C");
  EXPECT_EQ(g.marks()[0], Mark::revealed);
  // Asking again for a letter that is already right changes nothing and explains why.
  EXPECT_EQ(menu::runLifesaver(g, Lifesaver::firstLetter, all, en()).message,
            "This word's first letter is already right.");
  // With C in place, A and T are the two letters left. One call takes each of them, whichever the
  // random one picks, so the word is full afterwards.
  EXPECT_EQ(menu::runLifesaver(g, Lifesaver::nextLetter, all, en()).message, std::nullopt);
  EXPECT_EQ(menu::runLifesaver(g, Lifesaver::randomLetter, all, en()).message, std::nullopt);
  EXPECT_TRUE(g.wordFilled(*g.currentWord()));
  for (Lifesaver l : {Lifesaver::nextLetter, Lifesaver::randomLetter}) {
    EXPECT_EQ(menu::runLifesaver(g, l, all, en()).message, "This word is already complete.");
  }
  // Asking a friend works on a full word too. Here it returns a next step and leaves making the
  // text to the caller.
  EXPECT_EQ(menu::runLifesaver(g, Lifesaver::askFriend, all, en()).next, Next::askFriend);

  // Lifesavers the rules leave out do nothing.
  Game other(gridPuzzle(kCat));
  // A copy, so narrowing its rules leaves `all` as it was.
  menu::AssistState some = all;
  some.rules.lifesavers = {Lifesaver::askFriend};
  const auto out = menu::runLifesaver(other, Lifesaver::firstLetter, some, en());
  EXPECT_EQ(out.next, Next::done);
  EXPECT_FALSE(out.message);
  EXPECT_EQ(other.fill()[0], "");
}
