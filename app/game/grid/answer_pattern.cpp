/*
 * Turns a word's squares into the data for a visible pattern and into a spoken sentence. Both
 * start from answerSquares, which copies the player's entries, and from the breaks, which are
 * keyed by the square before the gap. The two forms are built apart, so a new kind of separator
 * has to be handled in both answerPatternLabel and answerPatternRuns.
 */
#include "game/grid/answer_pattern.hpp"

#include "l10n/app_localizations.hpp"

namespace quillet {

std::vector<AnswerSquare> answerSquares(const Game& game, const Word& word) {
  std::vector<AnswerSquare> out;
  out.reserve(word.cells.size());
  for (int cell : word.cells) {
    // The cell number indexes all three lists, so it must be valid for each of them.
    const auto i = static_cast<std::size_t>(cell);
    out.push_back({game.fill()[i], game.marks()[i], game.pencil()[i]});
  }
  return out;
}

AnswerBreaks answerBreaks(std::string_view clueText, int length) {
  const std::optional<ClueEnumeration> parsed = game::enumerationOf(clueText);
  if (!parsed) return {};
  // Wide enough that adding up large lengths does not overflow; once the total equals `length`,
  // the running sum below fits an int.
  long long total = 0;
  for (int part : parsed->lengths) total += part;
  if (total != length) return {};
  AnswerBreaks out;
  int sum = 0;
  for (std::size_t i = 0; i < parsed->seps.size() && i < parsed->lengths.size(); ++i) {
    sum += parsed->lengths[i];
    // Lengths 3 and 4 with "," for a word of 7 squares give {2: ","}: the break follows the third
    // square, counted from 0.
    out[sum - 1] = parsed->seps[i];
  }
  return out;
}

AnswerBreaks answerPatternBreaks(const Game& game, const Word& word) {
  if (!game.showWordBreaks) return {};
  return answerBreaks(word.clue, static_cast<int>(word.cells.size()));
}

std::string answerPatternLabel(const Game& game, const Word& word,
                               const AppLocalizations& messages) {
  const std::vector<AnswerSquare> squares = answerSquares(game, word);
  const AnswerBreaks breaks = answerPatternBreaks(game, word);
  std::string list;
  auto add = [&list](const std::string& part) {
    if (!list.empty()) list += ", ";
    list += part;
  };
  for (std::size_t k = 0; k < squares.size(); ++k) {
    add(squares[k].letters.empty() ? messages.answerPatternBlank() : squares[k].letters);
    const auto found = breaks.find(static_cast<int>(k));
    if (found == breaks.end()) continue;
    // Separators other than these two are not spoken.
    if (found->second == "-") add(messages.answerPatternHyphen());
    if (found->second == ",") add(messages.answerPatternSpace());
  }
  return messages.answerPatternSemantics(list);
}

std::vector<PatternRun> answerPatternRuns(const std::vector<AnswerSquare>& squares,
                                          const AnswerBreaks& breaks) {
  std::vector<PatternRun> runs;
  for (std::size_t k = 0; k < squares.size(); ++k) {
    if (k > 0) {
      // The gap before square k belongs to the break after square k - 1. With a break at 2, the
      // wide gap or hyphen is put in front of square 3.
      const auto found = breaks.find(static_cast<int>(k) - 1);
      const std::string_view sep = found == breaks.end() ? "" : std::string_view(found->second);
      if (sep == "-") {
        runs.push_back({" - ", PatternInk::outline, 400, false});
      } else {
        runs.push_back({sep == "," ? "   " : " ", PatternInk::base, 400, false});
      }
    }
    const AnswerSquare& square = squares[k];
    if (square.letters.empty()) {
      runs.push_back({"_", PatternInk::outline, 400, false});
      continue;
    }
    // The order decides when several apply: revealed goes before wrong, and wrong before pencil.
    // The weight below looks at pencil alone, so a wrong pencilled letter has the wrong ink, is
    // struck through and stays light.
    PatternInk ink = PatternInk::base;
    if (square.mark == Mark::revealed) {
      ink = PatternInk::revealed;
    } else if (square.mark == Mark::wrong) {
      ink = PatternInk::wrong;
    } else if (square.pencil) {
      ink = PatternInk::pencil;
    }
    runs.push_back({square.letters, ink, square.pencil ? 400 : 700, square.mark == Mark::wrong});
  }
  return runs;
}

}  // namespace quillet
