#pragma once

// Screen codes, which a TV shows while it waits to join a party, and the random tags that
// match a TV's reports to the request that caused them.

#include <string>
#include <string_view>

namespace quillet {

// Ten characters from A-H, J, K, M, N, P-Z and 2-9.
bool isScreenCode(std::string_view text);

// Twelve characters from A-Z, a-z and 0-9, each drawn from the secure random source
// without bias.
std::string newCastTag();

}  // namespace quillet
