#pragma once

// What the join dialog decides apart from its widgets: the game-code and 4-digit fields'
// filters, reading a typed "address:port", looking a host name up to one IPv4 address, and
// the texts of a row of the network list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async.hpp"

namespace quillet {

class AppLocalizations;
struct GameAnnouncement;

namespace join_input {

// The code field after an edit: the join code of a link or invite text in it (pasted or
// dropped there whole), else its ASCII letters and digits, upper-cased, at most 6.
std::string filterCode(std::string_view text);
// The code prompt's field after an edit: its ASCII digits, at most 4.
std::string filterDigits(std::string_view text);

// A host and port as typed into the address field.
struct HostPort {
  std::string host;
  int port = 0;
  bool operator==(const HostPort&) const = default;
};
// "host:port" with optional white space around either part: the host is letters, digits,
// dots and hyphens; the port 1 to 5 digits from 1 to 65535. None otherwise (a bracketed
// IPv6 address, a missing or zero port, a port above 65535).
std::optional<HostPort> parseAddress(std::string_view text);

// The first IPv4 address (dotted text) among `addresses`, none when there is none.
std::optional<std::string> firstIpv4(const std::vector<std::string>& addresses);

// Looks `host` up with GIO's asynchronous resolver and gives its first IPv4 address (a
// dotted address is given back as it is). Fails with std::runtime_error when the look-up
// fails or yields no IPv4 address.
Task<std::string> resolveIpv4(std::string host);

// A row of the network list as it reads.
struct GameRow {
  std::string letter;    // the avatar's letter: the host's first character upper-cased, or "?"
  std::string title;     // the game's title, or "Untitled puzzle"
  std::string line;      // host name (or its initials) and player count
  bool locked = false;   // the lock icon: the game needs a code
  bool askCode = false;  // joining asks for the code first (not for the older form)
  int color = 0;         // the avatar's palette index
};
GameRow gameRow(const GameAnnouncement& game, bool hideNames, const AppLocalizations& m);

}  // namespace join_input
}  // namespace quillet
