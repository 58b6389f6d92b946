#pragma once

// The markers players put on clues, and one marker as it sits on a word.

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

enum class ClueMarker { stuck, bookmark, question, notSure, niceOne, idea, onIt, gotIt };

namespace clue_marker {
std::string_view name(ClueMarker marker);
// The marker whose name equals `value` exactly, or nothing.
std::optional<ClueMarker> parse(std::string_view value);
}  // namespace clue_marker

struct MarkerMark {
  ClueMarker marker = ClueMarker::stuck;
  std::string by{};  // the player who set it
  std::string i{};   // the initial shown with it

  bool operator==(const MarkerMark&) const = default;
};

}  // namespace quillet
