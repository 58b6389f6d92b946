/*
 * Describes one word of the grid in text, for someone who cannot see it. askFriendText reads the
 * clue's enumeration, drops it when it does not fit the word, and uses what is left both for the
 * lengths and for the gaps in the letter pattern, so the two agree. The localised message then
 * joins the parts, and the game is only read.
 */
#include "game/assist/ask_friend.hpp"

#include <numeric>

#include "game/model/game.hpp"
#include "game/model/xref.hpp"
#include "l10n/app_localizations.hpp"

namespace quillet::ask_friend {

namespace {

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\n\r\f\v") - first + 1);
}

}  // namespace

std::string enumerationText(const ClueEnumeration& enumeration) {
  std::string out;
  for (std::size_t i = 0; i < enumeration.lengths.size(); ++i) {
    if (i > 0 && i - 1 < enumeration.seps.size()) out += enumeration.seps[i - 1];
    out += std::to_string(enumeration.lengths[i]);
  }
  return out;
}

std::string askFriendText(const Game& game, const Word& word, const std::string& title,
                          const AppLocalizations& messages) {
  std::optional<ClueEnumeration> enumeration = game::enumerationOf(word.clue);
  if (enumeration) {
    const long long total =
        std::accumulate(enumeration->lengths.begin(), enumeration->lengths.end(), 0LL);
    // An enumeration that does not add up to the word's squares is dropped: "3,4" stays for 7
    // squares, but for 8 the lengths become plain "8".
    if (total != static_cast<long long>(word.cells.size())) enumeration.reset();
  }
  const std::string clue = game::withoutLengths(word.clue);
  const std::string lengths =
      enumeration ? enumerationText(*enumeration) : std::to_string(word.cells.size());

  std::string pattern;
  std::size_t part = 0;  // the enumeration part being written
  int written = 0;       // letters written so far
  int partEnd = enumeration ? enumeration->lengths.front() : 0;
  for (int cell : word.cells) {
    if (written > 0) {
      // With lengths 3 and 4 and a comma, the wide gap comes once 3 squares are written, and
      // partEnd moves on to 7: "C A T   ? ? ? ?". The test on part keeps the index inside lengths.
      if (enumeration && written == partEnd && part + 1 < enumeration->lengths.size()) {
        pattern += enumeration->seps[part] == "-" ? " - " : "   ";
        ++part;
        partEnd += enumeration->lengths[part];
      } else {
        pattern += ' ';
      }
    }
    const std::string& entry = game.fill()[static_cast<std::size_t>(cell)];
    pattern += entry.empty() ? "?" : entry;
    // Counts squares, not characters, to match the enumeration check above.
    ++written;
  }

  const std::string name = trimmed(title);
  if (name.empty()) return messages.askFriendMessageUntitled(clue, lengths, pattern);
  return messages.askFriendMessage(clue, lengths, pattern, name);
}

}  // namespace quillet::ask_friend
