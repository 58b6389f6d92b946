/*
 * Free functions that turn session flags, addresses and settings into the values and text of the
 * people dialog; they keep no state between calls.
 */
#include "party/screens/people/people_view.hpp"

#include "game/solver/streamer.hpp"
#include "l10n/app_localizations.hpp"
#include "net/session/session_messages.hpp"
#include "platform/text.hpp"
#include "settings/settings.hpp"

namespace quillet::people {

// The order of the tests matters: a guest is settled before the controller is looked at, so
// hasController counts only for a host, and it wins over the online and LAN modes.
Sharing sharingOf(bool hasSession, bool isHost, bool hostOnline, bool hostLan, bool hasController) {
  if (!hasSession) return Sharing::solo;
  if (!isHost) return Sharing::guest;
  if (hasController) return Sharing::party;
  if (!hostOnline && !hostLan) return Sharing::solo;
  return Sharing::hostedGame;
}

std::string addressList(const std::vector<std::string>& addresses, int port,
                        const AppLocalizations& m) {
  std::string out;
  for (const std::string& a : addresses) {
    const std::string one = a + ":" + std::to_string(port);
    // The text so far goes back in as the first argument, so three addresses nest as or(or(a, b),
    // c).
    out = out.empty() ? one : m.peopleAddressOr(out, one);
  }
  return out;
}

PlayerLine playerLine(const Player& player, bool self, const Settings& settings,
                      const AppLocalizations& m) {
  PlayerLine line;
  const bool hidden = settings.streamerMode || !settings.showOtherNames;
  if (!self && settings.streamerMode) {
    const std::string initials = streamer::initials(player.name);
    std::size_t pos = 0;
    // Moves pos past the first code point, so the cut below keeps a multi-byte letter whole.
    text::nextCodePoint(initials, pos);
    line.letter = initials.substr(0, pos);
  } else if (player.name.empty()) {
    line.letter = "?";
  } else {
    std::size_t pos = 0;
    text::nextCodePoint(player.name, pos);
    line.letter = text::toUpper(player.name.substr(0, pos));
  }
  if (self) {
    line.title = m.partyPlayerYou(player.name);
  } else {
    line.title = hidden ? streamer::initials(player.name) : player.name;
  }
  return line;
}

}  // namespace quillet::people
