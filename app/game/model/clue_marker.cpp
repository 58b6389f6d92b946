/*
 * Ties clue markers to their stored names and translated labels, and gives a player's mark its
 * initial, JSON form and hash. Names and markers are matched by position in one table, so name and
 * parse undo each other; the JSON overload of parse checks the type and then hands on the text.
 */
#include "game/model/clue_marker.hpp"

#include <unicode/uchar.h>

#include <functional>

#include "l10n/app_localizations.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"

namespace quillet {

namespace clue_marker {

namespace {
// Must keep the order of the enumeration, since name and parse cast between index and marker.
constexpr std::array<std::string_view, 8> kNames = {"stuck",   "bookmark", "question", "notSure",
                                                    "niceOne", "idea",     "onIt",     "gotIt"};
}

const std::array<ClueMarker, 8>& all() {
  static constexpr std::array<ClueMarker, 8> markers = {
      ClueMarker::stuck,   ClueMarker::bookmark, ClueMarker::question, ClueMarker::notSure,
      ClueMarker::niceOne, ClueMarker::idea,     ClueMarker::onIt,     ClueMarker::gotIt};
  return markers;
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

std::optional<ClueMarker> parse(const JsonValue& value) {
  if (!value.isString()) return std::nullopt;
  return parse(value.str());
}

std::string label(ClueMarker marker, const AppLocalizations& messages) {
  // Without a default case, compilers can warn when a new marker has no label here. A value
  // outside the enumeration gets an empty text.
  switch (marker) {
    case ClueMarker::stuck:
      return messages.solverMarkerStuck();
    case ClueMarker::bookmark:
      return messages.solverMarkerBookmark();
    case ClueMarker::question:
      return messages.solverMarkerQuestion();
    case ClueMarker::notSure:
      return messages.solverMarkerNotSure();
    case ClueMarker::niceOne:
      return messages.solverMarkerNiceOne();
    case ClueMarker::idea:
      return messages.solverMarkerIdea();
    case ClueMarker::onIt:
      return messages.solverMarkerOnIt();
    case ClueMarker::gotIt:
      return messages.solverMarkerGotIt();
  }
  return {};
}

}  // namespace clue_marker

std::string markerInitial(std::string_view name) {
  // The loop has no step of its own because nextCodePoint moves `pos` on. For "- 7up" it passes
  // the dash and the space and returns "7".
  for (std::size_t pos = 0; pos < name.size();) {
    const char32_t c = text::nextCodePoint(name, pos);
    if (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) {
      std::string one;
      text::appendUtf8(one, c);
      return text::toUpper(one);
    }
  }
  return "?";
}

Json MarkerMark::toJson(std::string_view label) const {
  Json out = Json::object();
  out["w"] = std::string(label);
  out["k"] = std::string(clue_marker::name(marker_));
  out["by"] = by_;
  out["i"] = initial_;
  return out;
}

}  // namespace quillet

std::size_t std::hash<quillet::MarkerMark>::operator()(
    const quillet::MarkerMark& mark) const noexcept {
  // Leaves out the initial, as operator== does: marks that compare equal must hash equal, or
  // unordered containers would miss them. The marker is mixed in, so one player's different
  // markers get different hashes.
  const std::size_t h = std::hash<std::string>{}(mark.by());
  return h ^
         (static_cast<std::size_t>(mark.marker()) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}
