// Game: edits handed to and taken from a party, clue markers, and notification.

#include <algorithm>

#include "game/model/game.hpp"
#include "platform/json.hpp"
#include "platform/text.hpp"
#include "puzzle/answer_check.hpp"

namespace quillet {

namespace game {
// Exchanges cell edits and clue markers with a party and decides when listeners are told. Local
// edits leave through sendLocal; incoming ones enter through applyRemote, which writes the arrays
// directly, so they are neither recorded for undo nor sent back. Markers follow the same split:
// toggleMarker and clearMarker report outwards, while applyMarker only stores. Cell text is
// refused here when it is longer than 40 UTF-16 units.
std::optional<std::string> cellValue(std::string_view value) {
  if (text::utf16Length(value) > 40) return std::nullopt;
  return answer_check::squareText(value);
}
}  // namespace game

// Sends the cell's whole state rather than a difference, so it must run after the arrays have been
// written.
void Game::sendLocal(int cell) {
  if (!onEdit) return;
  const auto i = static_cast<std::size_t>(cell);
  onEdit(CellEdit{cell, fill_[i], marks_[i], std::nullopt, static_cast<bool>(pencil_[i]),
                  static_cast<bool>(verified_[i])});
}

void Game::applyOne(const CellEdit& edit) {
  // The session checks indices; a stray one must still not reach past the grid.
  if (edit.i < 0 || edit.i >= cellCount() || isGiven(edit.i)) return;
  const auto i = static_cast<std::size_t>(edit.i);
  // An unchanged value keeps its known author, even if the edit names someone else.
  if (edit.v != fill_[i]) filledBy_[i] = edit.v.empty() ? std::nullopt : edit.by;
  fill_[i] = edit.v;
  marks_[i] = edit.mark;
  pencil_[i] = !edit.v.empty() && edit.p;
  // The sender's flag alone is not enough: the letter must also be correct here before it can
  // count as verified.
  verified_[i] = edit.ok && !edit.v.empty() && isCorrect(edit.i);
}

void Game::applyRemote(const CellEdit& edit) {
  applyRemote(std::span<const CellEdit>(&edit, 1));
}

// The batch and the single check at the end make a group of edits count as one change.
void Game::applyRemote(std::span<const CellEdit> edits) {
  Batch b(*this);
  for (const CellEdit& edit : edits) applyOne(edit);
  checkDone();
  notifyListeners();
}

// Removes the same person's equal marker before adding, so repeating a call leaves one entry, not
// two. A word that is already answered gets no new marker.
void Game::setMarker(const std::string& label, ClueMarker marker, bool on, const std::string& by,
                     const std::string& initial) {
  auto entry = std::find_if(markers_.begin(), markers_.end(),
                            [&](const auto& e) { return e.first == label; });
  std::vector<MarkerMark> list =
      entry == markers_.end() ? std::vector<MarkerMark>() : entry->second;
  std::erase_if(list, [&](const MarkerMark& m) { return m.marker() == marker && m.by() == by; });
  if (on && !answered(wordLabeled(label))) list.emplace_back(marker, by, initial);
  if (list.empty()) {
    // A label whose last marker goes is removed, so no empty lists stay behind.
    if (entry != markers_.end()) markers_.erase(entry);
  } else if (entry != markers_.end()) {
    entry->second = std::move(list);
  } else {
    markers_.emplace_back(label, std::move(list));
  }
  notifyListeners();
}

// Returns false for a label this puzzle does not have. It does not call onMarker, which would echo
// the marker back to the party.
bool Game::applyMarker(const std::string& label, ClueMarker marker, bool on, const std::string& by,
                       const std::string& initial) {
  Batch b(*this);
  if (!wordLabeled(label)) return false;
  setMarker(label, marker, on, by, initial);
  return true;
}

void Game::toggleMarker(const Word& word, ClueMarker marker, const std::string& initial) {
  Batch b(*this);
  const bool on = !myMarkers(word).contains(marker);
  const std::string me = myId;
  setMarker(word.label(), marker, on, me, initial);
  if (onMarker) onMarker(word.label(), marker, on, me, initial);
}

void Game::clearMarker(const Word& word, ClueMarker marker, const std::string& by) {
  Batch b(*this);
  auto entry = std::find_if(markers_.begin(), markers_.end(),
                            [&](const auto& e) { return e.first == word.label(); });
  if (entry == markers_.end()) return;
  auto mark = std::find_if(entry->second.begin(), entry->second.end(), [&](const MarkerMark& m) {
    return m.marker() == marker && m.by() == by;
  });
  if (mark == entry->second.end()) return;
  // Copied first because setMarker deletes the mark these values may refer to, and they are still
  // needed for onMarker.
  const std::string initial = mark->initial();
  const std::string who = by;
  setMarker(word.label(), marker, false, who, initial);
  if (onMarker) onMarker(word.label(), marker, false, who, initial);
}

std::set<ClueMarker> Game::myMarkers(const Word& word) const {
  std::set<ClueMarker> mine;
  for (const auto& [label, list] : markers_) {
    if (label != word.label()) continue;
    for (const MarkerMark& m : list) {
      if (m.by() == myId) mine.insert(m.marker());
    }
  }
  return mine;
}

Json Game::markersJson() const {
  Json list = Json::array();
  for (const auto& [label, marks] : markers_) {
    for (const MarkerMark& m : marks) list.push_back(m.toJson(label));
  }
  return list;
}

// Inside a batch the request is only noted. Otherwise markers of answered words are removed first,
// so that the change goes out with them already gone.
void Game::notifyListeners() {
  if (batchDepth_ > 0) {
    notifyPending_ = true;
    return;
  }
  if (!markers_.empty()) {
    std::erase_if(markers_, [&](const auto& e) { return answered(wordLabeled(e.first)); });
  }
  emitChanged();
}

}  // namespace quillet
