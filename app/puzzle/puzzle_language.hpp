#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {
class PuzFile;
}

// A puzzle's language: the user's (or party's) choice wins over the language the puzzle
// declares, which wins over a guess from its clues.
namespace quillet::puzzle_language {

// True for "unknown" and for a language tag of at most 16 characters with a language
// code; false for anything else (a stored or received choice is checked with this;
// a value that is not a text is no choice).
bool isPuzzleLanguageChoice(std::string_view value);

// The texts the guesser reads: the clues, the clue-group texts, then all answers
// joined into one text.
std::vector<std::string> puzzleTexts(const PuzFile& puzzle);

// en, fr, de, es, it, pt, nl, da, nb, sv, fi, pl or ru, or nothing when the texts give no
// clear answer.
std::optional<std::string> guessLanguage(const std::vector<std::string>& texts);

// The puzzle's language: a valid choice ("unknown" meaning none), else the declared
// language, else the guess.
std::optional<std::string> puzzleLanguage(const PuzFile& puzzle,
                                          const std::optional<std::string>& choice);

// The puzzle itself when its language is already the declared one, else a copy that
// carries it.
PuzFile inPuzzleLanguage(const PuzFile& puzzle, const std::optional<std::string>& choice);

}  // namespace quillet::puzzle_language
