#pragma once

// The markers players put on clues, and one player's marker as it sits on a clue.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json_fwd.hpp"

namespace quillet {

class AppLocalizations;
class JsonValue;

// In this order: the picker shows them so and the drawing dispatches on it.
enum class ClueMarker { stuck, bookmark, question, notSure, niceOne, idea, onIt, gotIt };

namespace clue_marker {
// Every marker, in order.
const std::array<ClueMarker, 8>& all();
// The marker's external name ("stuck" … "gotIt"), as JSON and party messages carry it.
std::string_view name(ClueMarker marker);
// The marker whose name equals `value` exactly (case-sensitive), or nothing.
std::optional<ClueMarker> parse(std::string_view value);
// The same for a received JSON value: anything but a text (a number, a missing key)
// gives nothing.
std::optional<ClueMarker> parse(const JsonValue& value);
// The marker's label in `messages` ("Stuck", "Bookmark" …).
std::string label(ClueMarker marker, const AppLocalizations& messages);
}  // namespace clue_marker

// The initial shown with a player's marker: the first letter or number of `name`
// (Unicode categories L and N, by code point) in upper case; "?" when there is none.
std::string markerInitial(std::string_view name);

// One marker that one player has put on one clue (the clue is not part of it). Two
// marks are the same when their marker and player are: the initial takes no part.
class MarkerMark {
 public:
  MarkerMark(ClueMarker marker, std::string by, std::string initial)
      : marker_(marker), by_(std::move(by)), initial_(std::move(initial)) {}

  ClueMarker marker() const { return marker_; }
  // The id of the player who set it.
  const std::string& by() const { return by_; }
  // The one-character initial shown next to the glyph.
  const std::string& initial() const { return initial_; }

  bool operator==(const MarkerMark& other) const {
    return marker_ == other.marker_ && by_ == other.by_;
  }

  // {"w": the clue's label, "k": the marker's name, "by", "i": the initial}, in that order.
  Json toJson(std::string_view label) const;

 private:
  ClueMarker marker_;
  std::string by_;
  std::string initial_;
};

}  // namespace quillet

template <>
struct std::hash<quillet::MarkerMark> {
  std::size_t operator()(const quillet::MarkerMark& mark) const noexcept;
};
