#pragma once

// What the people dialog decides apart from its widgets: how the puzzle on screen is
// shared, the hosted game's address caption, and how each player is named.

#include <string>
#include <vector>

namespace quillet {

class AppLocalizations;
class Settings;
struct Player;

namespace people {

// How the puzzle on screen is shared, which picks the dialog's first section.
enum class Sharing {
  solo,        // no session, or one that only serves TVs
  hostedGame,  // a game hosted here outside a party
  party,       // a party hosted here
  guest,       // a guest in somebody's game or party
};
// `hostOnline`/`hostLan`: the host session's modes (false without one).
Sharing sharingOf(bool hasSession, bool isHost, bool hostOnline, bool hostLan, bool hasController);

// "a:p or b:p", folded from the left; "" without addresses.
std::string addressList(const std::vector<std::string>& addresses, int port,
                        const AppLocalizations& m);

// A player's row: the avatar's letter and the title.
struct PlayerLine {
  std::string letter;
  std::string title;
};
PlayerLine playerLine(const Player& player, bool self, const Settings& settings,
                      const AppLocalizations& m);

}  // namespace people
}  // namespace quillet
