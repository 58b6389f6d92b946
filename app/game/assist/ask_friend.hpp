#pragma once

// Ask a friend: the text that shows one word of the grid to someone else (the clue,
// its lengths and the letters so far, "?" for the empty squares), and putting it on
// the clipboard.

#include <string>

#include "platform/async.hpp"

namespace quillet {

class AppLocalizations;
class Game;
struct ClueEnumeration;
struct Word;

namespace ask_friend {

// The message for `word` of `game`, from the puzzle titled `title` (may be empty).
std::string askFriendText(const Game& game, const Word& word, const std::string& title,
                          const AppLocalizations& messages);

// The lengths joined by their separators: 3, 4, 2 with "," and "-" give "3,4-2".
std::string enumerationText(const ClueEnumeration& enumeration);

// Puts `text` on the system clipboard as plain text; true once it is there.
Task<bool> shareAskFriend(std::string text);

}  // namespace ask_friend
}  // namespace quillet
