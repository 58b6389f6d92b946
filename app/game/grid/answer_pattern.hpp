#pragma once

// The answer pattern under a clue: the player's letters so far, one group per square
// with "_" for an empty one, split where the clue's enumeration breaks the answer
// ("S _ A _ E", "C A T   _ _"), and its spoken form.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/model/game.hpp"

namespace quillet {

class AppLocalizations;

// One square of a word as the pattern shows it.
struct AnswerSquare {
  std::string letters{};  // empty for an empty square; a rebus holds several letters
  Mark mark = Mark::none;
  bool pencil = false;
  bool operator==(const AnswerSquare&) const = default;
};

// Position in the word (from 0) → the separator after that square: "," or "-".
using AnswerBreaks = std::map<int, std::string>;

// The squares of `word`, in the word's order.
std::vector<AnswerSquare> answerSquares(const Game& game, const Word& word);

// The breaks of the enumeration at the end of `clueText` for a word of `length`
// squares; none when there is no enumeration or its lengths do not add up to `length`.
AnswerBreaks answerBreaks(std::string_view clueText, int length);

// The breaks the pattern shows for `word`: its enumeration's while the game shows word
// breaks, else none.
AnswerBreaks answerPatternBreaks(const Game& game, const Word& word);

// "Answer so far: S, blank, A, blank, E" in `messages`.
std::string answerPatternLabel(const Game& game, const Word& word,
                               const AppLocalizations& messages);

// The pattern as runs of styled text, left to right.
enum class PatternInk { base, outline, revealed, wrong, pencil };
struct PatternRun {
  std::string text{};
  PatternInk ink = PatternInk::base;
  int weight = 400;
  bool struck = false;  // struck through in the wrong-letter colour
  bool operator==(const PatternRun&) const = default;
};
std::vector<PatternRun> answerPatternRuns(const std::vector<AnswerSquare>& squares,
                                          const AnswerBreaks& breaks);

}  // namespace quillet
