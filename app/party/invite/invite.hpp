#pragma once

// Invite links: the join link of an online party's code, the codes found in any text (a
// join code after "join/" or "join=", a TV screen's code in a TV-claim link), and the two
// notifiers in which a code that opened the program waits until the home page takes it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value_notifier.hpp"

namespace quillet::invite {

// The join link of `code` on the product's web site: "<site>/join/<code>".
std::string inviteLink(std::string_view code);

// The first "join/" or "join=" (any case) followed by exactly six code characters that no
// letter or digit follows; the six in upper case, or none.
std::optional<std::string> joinCodeIn(std::string_view text);

// The ten code characters after "tv/claim" with an optional "/" and then "/" or "#", or
// after "claim=" (any case), that no letter or digit follows; in upper case, or none.
std::optional<std::string> tvClaimCodeIn(std::string_view text);

// The join code and the TV-claim code of the last link that opened the program, until the
// home page takes them (it sets them back to none).
ValueNotifier<std::optional<std::string>>& pendingJoin();
ValueNotifier<std::optional<std::string>>& pendingClaim();

// The route the program was started with, from its command-line arguments: the first
// argument that holds a join or TV-claim code (a link handed over by the desktop or typed
// after the program's name), else "/".
std::string startRoute(const std::vector<std::string>& arguments);

// Called once at start with the route the program was started with ("/" without one):
// fills both notifiers from it, each possibly with none.
void listenForInvites(std::string_view startRoute = "/");

// A route pushed while the program runs: a TV-claim code fills `pendingClaim`, else a join
// code fills `pendingJoin`; true when a code was taken, false (nothing changed) otherwise.
bool didPushRoute(std::string_view route);

}  // namespace quillet::invite
