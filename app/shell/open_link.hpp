#pragma once

// Opening web and mail addresses outside the program. Only http, https and mailto
// addresses are opened, through GIO's default handler for the address (never a shell).
// The page that asks shows `aboutOpenLinkFailed` when `launchLink` returns false.

#include <string>
#include <string_view>

namespace quillet {

// True for a well-formed absolute http or https address with a host, or a mailto
// address; false for every other scheme (file, javascript, custom handlers …), for
// relative addresses and for text with spaces or control characters.
bool linkAllowed(std::string_view address);

// Hands an allowed address to the desktop's default handler. False when the address
// is not allowed or the handler could not be started.
bool launchLink(const std::string& address);

}  // namespace quillet
