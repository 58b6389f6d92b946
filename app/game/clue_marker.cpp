/*
 * Converts clue markers to their names and back through one table indexed by the enum's value.
 */
#include "game/clue_marker.hpp"

#include <array>

namespace quillet::clue_marker {

namespace {
// The order must match the enum's: `idea` has the value 5 and reads entry 5.
constexpr std::array<std::string_view, 8> kNames = {"stuck",   "bookmark", "question", "notSure",
                                                    "niceOne", "idea",     "onIt",     "gotIt"};
}

std::string_view name(ClueMarker marker) {
  return kNames[static_cast<std::size_t>(marker)];
}

std::optional<ClueMarker> parse(std::string_view value) {
  for (std::size_t k = 0; k < kNames.size(); ++k) {
    if (kNames[k] == value) return static_cast<ClueMarker>(k);
  }
  return std::nullopt;
}

}  // namespace quillet::clue_marker
