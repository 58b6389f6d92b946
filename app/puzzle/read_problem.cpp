/*
 * Turns the puzzle readers' refusal reasons into English messages and builds the exceptions that
 * carry them. A reason is an index into a fixed table, whose text may hold numbered placeholders
 * that are filled from the arguments. The read error hands the finished text to its base class as
 * the message and keeps the reason and raw arguments beside it, while the error for unsupported
 * kinds composes its own sentence.
 */
#include "puzzle/read_problem.hpp"

#include <array>

namespace quillet {

namespace {

// Position is the only link to `Why`: entry 0 is the text of tooLargeForCrossword, entry 3 that of
// notOpened. A line inserted or moved here shifts the text of the reasons around it, so a new text
// goes at the end, together with its enum value.
constexpr auto englishTexts = std::to_array<std::string_view>(
    {"too large to be a crossword",
     "archive is too large",
     "too large",
     "not a file QUILLET opens",
     "could not be read",
     "not a crossword file",
     "not a readable crossword",
     "no crossword files inside",
     "damaged archive",
     "uses old-style ZipCrypto encryption, which is easily broken; re-create it with AES-256",
     "unsupported compression",
     "encrypted archive",
     "not a readable .zip",
     "archive format not supported",
     "archive has too many files",
     "unsupported encryption strength",
     "damaged or altered archive",
     "not a crossword QUILLET can read",
     "couldn't be downloaded as a crossword",
     "File is too large to be a crossword",
     "Not a readable .ipuz file",
     "Not a crossword (only ipuz crosswords are supported)",
     "Grid size is out of range",
     "This puzzle has no answers to check against",
     "An answer square is empty",
     "Clue {0} {1} doesn't match the grid",
     "This puzzle's {0} clues don't say which squares they fill",
     "This puzzle has no clues",
     "The {0} grid doesn't match the puzzle size",
     "No crossword inside this .jpz",
     "Not a readable .jpz file",
     "Not a crossword",
     "This puzzle has no grid",
     "Not an Across Lite .puz file",
     "Too many clues for the grid",
     "File is cut short",
     "Unreadable answer grid",
     "That file is too large to be a crossword",
     "The grid's size isn't one QUILLET can play",
     "This .xd file has no grid",
     "The grid's rows aren't all the same length",
     "A rebus square's answer can't be read",
     "The grid has a square QUILLET can't read (\"{0}\")",
     "Clue {0} appears twice",
     "This line can't be read: \"{0}\"",
     "Clue {0} is missing",
     "Some clues don't match the grid",
     "No Exolve puzzle found",
     "This Exolve puzzle has clues without a direction, which QUILLET can't play yet.",
     "This Exolve puzzle has 3-D grids, which QUILLET can't play yet.",
     "This Exolve puzzle has jigsaw clues, which QUILLET can't play yet.",
     "This Exolve puzzle has relabeled clue lists, which QUILLET can't play yet.",
     "This Exolve puzzle has custom grid lines, which QUILLET can't play yet.",
     "This Exolve puzzle doesn't give its width and height",
     "The grid doesn't have as many rows as its height",
     "The grid has a mark before any square",
     "This Exolve grid numbers its squares its own way, which QUILLET can't play yet",
     "This Exolve puzzle doesn't include its answers, so QUILLET can't check it",
     "A grid row doesn't match the width",
     "This Exolve puzzle places clues by square, which QUILLET can't play yet",
     "This clue can't be read: \"{0}\"",
     "Clue {0} {1} isn't in the grid",
     "Clue {0} {1} is missing",
     "This crossword's answers aren't out yet (a prize puzzle, perhaps). Try again once they are.",
     "That file is too large",
     "Not a BrainsOnly puzzle",
     "This puzzle file is cut short",
     "This puzzle file isn't readable",
     "The grid's rows don't match its width",
     "The grid holds a square QUILLET can't read",
     "This puzzle file is missing clues",
     "The clues don't match the grid",
     "No crossword found on that page",
     "This crossword has no size",
     "This crossword has an entry QUILLET can't read",
     "An entry runs off the grid",
     "This crossword has answers QUILLET can't read",
     "Two answers cross on different letters",
     "This crossword's grid doesn't match its clues",
     "Not a readable crossword",
     "This crossword's grid is the wrong size",
     "This crossword has a square QUILLET can't read",
     "This crossword has a square without its answer",
     "This crossword is missing a clue",
     "Not a readable list of puzzles",
     "This puzzle has picture clues, which QUILLET can't show"});
// This compares the counts only; keeping the two orders alike is up to whoever edits them.
static_assert(englishTexts.size() == whyCount, "one English text per reason");

// Goes by the first character's spelling and knows lower-case vowels only: "acrostic" gets "an",
// "diagramless" gets "a", and an empty kind gets "a".
std::string startOf(std::string_view kind) {
  bool vowel =
      !kind.empty() && std::string_view("aeiou").find(kind.front()) != std::string_view::npos;
  return vowel ? "an" : "a";
}

}  // namespace

std::string_view english(Why why) {
  // `at` throws for a value outside the table instead of reading past it. The view points to a
  // string literal, so it stays valid for the whole run.
  return englishTexts.at(static_cast<std::size_t>(why));
}

std::string englishWith(Why why, const std::vector<std::string>& args) {
  std::string text(english(why));
  // Each argument gets its own pass over the outcome of the one before. "Clue {0} {1} is missing"
  // with "12" and "across" becomes "Clue 12 {1} is missing", then "Clue 12 across is missing". A
  // "{1}" inside argument 0 is therefore filled by the second pass.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string placeholder = "{" + std::to_string(i) + "}";
    std::string out;
    std::size_t from = 0;
    // The search moves through the old text while the new one grows in `out`, so an argument that
    // contains its own placeholder is not expanded again and cannot loop.
    for (std::size_t at; (at = text.find(placeholder, from)) != std::string::npos;) {
      out.append(text, from, at - from).append(args[i]);
      from = at + placeholder.size();
    }
    out.append(text, from);
    text = std::move(out);
  }
  return text;
}

// The base class is initialized before the members, so the message is built while `args` is still
// intact; only then is it moved into `args_`.
ReadProblem::ReadProblem(Why why, std::vector<std::string> args)
    : FormatError(englishWith(why, args)), why_(why), args_(std::move(args)) {}

// Here too the message reads `kind` before the member takes it over. "acrostic" gives "This is an
// acrostic puzzle. QUILLET can't play those yet."
UnsupportedPuzzle::UnsupportedPuzzle(std::string kind)
    : FormatError("This is " + startOf(kind) + " " + kind +
                  " puzzle. QUILLET can't play those yet."),
      kind_(std::move(kind)) {}

}  // namespace quillet
