/*
 * Checks how a word's squares and its clue's enumeration become the pattern of letters and blanks.
 * The squares are read from the game, the breaks from the clue, and the two are merged into styled
 * runs of text; a spoken label is built from the same word. Most games here are a single row, so a
 * square's index in the word is also its cell number in the grid.
 */
#include "game/grid/answer_pattern.hpp"

#include <gtest/gtest.h>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "support/game_support.hpp"

using namespace quillet;
using quillet::testing::gridPuzzle;

namespace {

// A one-row puzzle whose only word is the `answer` with the clue `clue`.
std::unique_ptr<Game> oneWord(const std::string& answer, const std::string& clue) {
  return std::make_unique<Game>(gridPuzzle({answer}, {clue}));
}

// Types `fill` into the word: "_" leaves a square empty.
void fillWord(Game& game, std::string_view fill) {
  for (std::size_t k = 0; k < fill.size(); ++k) {
    if (fill[k] == '_') continue;
    game.selectCell(static_cast<int>(k));
    // The direction is set after each selection, so typing goes along the across word whatever the
    // selection did to it.
    game.setDirection(true);
    game.type(std::string(1, fill[k]));
  }
}

std::string joined(const std::vector<PatternRun>& runs) {
  std::string out;
  for (const PatternRun& run : runs) out += run.text;
  return out;
}

}  // namespace

TEST(AnswerPattern, BreaksFollowTheEnumerationWhenItFits) {
  // A break is keyed by the square it follows, counted from 0: (3,4-2) breaks after 3 and after 7
  // squares, so at 2 and 6. A space counts like a comma. The parts must add up to the word's
  // length: (3,4) makes 7, so a word of 5 gets no breaks.
  const struct {
    std::string clue;
    int length;
    AnswerBreaks want;
  } cases[] = {
      {"Long one (3,4-2)", 9, {{2, ","}, {6, "-"}}},
      {"Pet (3,2)", 5, {{2, ","}}},
      {"Two parts (2-3)", 5, {{1, "-"}}},
      {"Spaced (1 4)", 5, {{0, ","}}},
      {"One part (4)", 4, {}},
      {"Too long (3,4)", 5, {}},
      {"Too short (1,1)", 5, {}},
      {"No enumeration", 5, {}},
      {"", 3, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(answerBreaks(c.clue, c.length), c.want) << c.clue;
}

TEST(AnswerPattern, TextAndLabelShowLettersBlanksAndBreaks) {
  // Squares are one space apart; a comma widens the gap to three spaces and a hyphen stands
  // between two. (2,2) doesn't fit five squares, so that row shows no break, and neither does the
  // row with word breaks turned off.
  const struct {
    std::string answer, clue, fill;
    bool wordBreaks;
    std::string text, label;
  } cases[] = {
      {"SPACE", "Room", "S_A_E", true, "S _ A _ E", "Answer so far: S, blank, A, blank, E"},
      {"SPACE", "Room (2,2)", "S_A_E", true, "S _ A _ E", "Answer so far: S, blank, A, blank, E"},
      {"CATSO", "Pet (3,2)", "CAT__", true, "C A T   _ _",
       "Answer so far: C, A, T, space, blank, blank"},
      {"ABCDE", "Joined (2-3)", "AB___", true, "A B - _ _ _",
       "Answer so far: A, B, hyphen, blank, blank, blank"},
      {"CATSO", "Pet (3,2)", "CAT__", false, "C A T _ _", "Answer so far: C, A, T, blank, blank"},
      {"ABCD", "Whole (4)", "____", true, "_ _ _ _", "Answer so far: blank, blank, blank, blank"},
  };
  const AppLocalizations& en = L10n::current();
  for (const auto& c : cases) {
    auto game = oneWord(c.answer, c.clue);
    game->showWordBreaks = c.wordBreaks;
    fillWord(*game, c.fill);
    const Word& word = *game->acrossWords().front();
    EXPECT_EQ(
        joined(answerPatternRuns(answerSquares(*game, word), answerPatternBreaks(*game, word))),
        c.text)
        << c.clue;
    EXPECT_EQ(answerPatternLabel(*game, word, en), c.label) << c.clue;
  }
}

TEST(AnswerPattern, LabelIsInTheGivenLanguage) {
  auto game = oneWord("CATSO", "Pet (3,2)");
  fillWord(*game, "C____");
  const auto fr = lookupAppLocalizations("fr");
  // Built from the French strings themselves, so the test pins the order (C, two blanks, the
  // space, two blanks) and not the wording.
  const std::string list = "C, " + fr->answerPatternBlank() + ", " + fr->answerPatternBlank() +
                           ", " + fr->answerPatternSpace() + ", " + fr->answerPatternBlank() +
                           ", " + fr->answerPatternBlank();
  EXPECT_EQ(answerPatternLabel(*game, *game->acrossWords().front(), *fr),
            fr->answerPatternSemantics(list));
}

TEST(AnswerPattern, SquaresCarryFillMarksAndPencil) {
  auto game = oneWord("HEARTS", "Rebus");
  auto at = [&](int cell) {
    game->selectCell(cell);
    game->setDirection(true);
  };
  at(2);
  game->type("X", false, true);  // pencilled and wrong
  at(3);
  game->type("Q");  // wrong, in ink
  // Runs while only squares 2 and 3 are filled, so they alone can be marked wrong. What is typed
  // afterwards stays unchecked.
  game->check(Scope::word);
  at(0);
  game->type("HEART");  // a rebus square
  at(1);
  game->reveal(Scope::square);  // E, revealed
  at(4);
  game->type("T", false, true);  // pencilled, right
  const Word& word = *game->acrossWords().front();
  const std::vector<AnswerSquare> squares = answerSquares(*game, word);
  // Square 5 was never filled and comes back as empty text with no mark.
  const std::vector<AnswerSquare> want = {
      {"HEART", Mark::none, false}, {"E", Mark::revealed, false}, {"X", Mark::wrong, true},
      {"Q", Mark::wrong, false},    {"T", Mark::none, true},      {"", Mark::none, false}};
  EXPECT_EQ(squares, want);

  const std::vector<PatternRun> runs = answerPatternRuns(squares, {});
  // Six squares and five separators make eleven runs. Weight follows the pencil flag and ink
  // follows the mark first: the pencilled wrong X is light but in the wrong ink, and the pencilled
  // T with no mark gets the pencil ink. The last flag is set for the wrong letters only.
  const std::vector<PatternRun> wantRuns = {
      {"HEART", PatternInk::base, 700, false}, {" ", PatternInk::base, 400, false},
      {"E", PatternInk::revealed, 700, false}, {" ", PatternInk::base, 400, false},
      {"X", PatternInk::wrong, 400, true},     {" ", PatternInk::base, 400, false},
      {"Q", PatternInk::wrong, 700, true},     {" ", PatternInk::base, 400, false},
      {"T", PatternInk::pencil, 400, false},   {" ", PatternInk::base, 400, false},
      {"_", PatternInk::outline, 400, false},
  };
  EXPECT_EQ(runs, wantRuns);
}

TEST(AnswerPattern, RevealedWinsOverWrongAndHyphensAreMuted) {
  // A is both revealed and pencilled: the revealed ink wins, but the light weight of pencil stays.
  const std::vector<AnswerSquare> squares = {{"A", Mark::revealed, true}, {"B", Mark::none, false}};
  // A hyphen after square 0 takes the place of the plain separator, as a single run with its own
  // spaces.
  const std::vector<PatternRun> runs = answerPatternRuns(squares, {{0, "-"}});
  const std::vector<PatternRun> want = {{"A", PatternInk::revealed, 400, false},
                                        {" - ", PatternInk::outline, 400, false},
                                        {"B", PatternInk::base, 700, false}};
  EXPECT_EQ(runs, want);
  // No squares give no runs, not a stray separator.
  EXPECT_TRUE(answerPatternRuns({}, {}).empty());
}
