#pragma once

// The eight colours players are drawn in everywhere (grid, clue lists, party screens,
// the settings' colour chooser). They do not follow the theme.

#include <array>
#include <cstdint>

#include "platform/color_scheme.hpp"

namespace quillet {

inline constexpr std::array<Argb, 8> kPlayerColors{0xFF1443FF, 0xFFDC3892, 0xFF15755D, 0xFFDA7D0B,
                                                   0xFF0087F5, 0xFF782BAB, 0xFF1EA96A, 0xFFDA0B16};

// The colour of colour number `n`: entry n modulo 8, taken non-negative.
inline Argb playerColor(std::int64_t n) {
  return kPlayerColors[static_cast<std::size_t>(((n % 8) + 8) % 8)];
}

}  // namespace quillet
