/*
 * Joins a Game to the party's messages in both directions. attach() hooks the game's edit, marker,
 * unlock and change callbacks to the virtual senders of the derived session, while received edits
 * and markers pass the checks in _readEdit() and applyMarkerAs() before they touch the game. The
 * player table and the end text are kept beside it, and once endText_ is set the cursor is no
 * longer announced. Listeners hear through two signals, which dispose() silences for good.
 */
#include "net/session/session.hpp"

#include <algorithm>

#include "game/model/clue_marker.hpp"
#include "game/model/game.hpp"
#include "net/party_state/party_json.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"

namespace quillet {

namespace {
// The most markers a received list puts on the board.
constexpr std::size_t maxMarkers = 400;
}  // namespace

Session::~Session() {
  gameChanged_.disconnect();
}

std::vector<Player> Session::others() const {
  std::vector<Player> out;
  for (const Player& p : players_) {
    if (p.id != myId_) out.push_back(p);
  }
  return out;
}

std::string Session::hostName() const {
  for (const Player& p : players_) {
    if (p.host) return p.name;
  }
  return players_.empty() ? std::string() : players_.front().name;
}

// Null for an unknown id. The pointer goes into players_, so it must not be kept across
// setPlayers() or a change in the table's size.
Player* Session::player(std::string_view id) {
  auto it =
      std::find_if(players_.begin(), players_.end(), [&](const Player& p) { return p.id == id; });
  return it == players_.end() ? nullptr : &*it;
}

void Session::setPlayers(std::vector<Player> players, std::string myId) {
  players_ = std::move(players);
  myId_ = std::move(myId);
  notifyListeners();
}

// Leaves telling the listeners to the caller, who learns from the result whether this was the
// first cause.
bool Session::setEndText(std::string text) {
  if (endText_) return false;
  endText_ = std::move(text);
  return true;
}

void Session::notifyListeners() {
  if (!disposed_) changed_.emit();
}

void Session::notifyCursorsMoved() {
  if (!disposed_) cursorsMoved_.emit();
}

void Session::dispose() {
  // Set first, so that nothing called during the rest of the teardown can emit.
  disposed_ = true;
  gameChanged_.disconnect();
  if (game_) game_->onEdit = nullptr;
  changed_.clear();
  cursorsMoved_.clear();
}

void Session::attach(Game& game) {
  // Assigning a new connection does not cut the old one, so the earlier game's slot would go on
  // calling this session.
  gameChanged_.disconnect();
  game_ = &game;
  game.myId = myId_;
  game.onEdit = [this](const CellEdit& edit) { _sendEdit(edit); };
  game.onMarker = [this](const std::string& word, ClueMarker marker, bool on, const std::string& by,
                         const std::string& initial) {
    _sendMarker(word, marker, on, by, initial);
  };
  game.onUnlocked = [this](int key) { _onUnlocked(key); };
  gameChanged_ = game.signal_changed().connect([this] { _onGameChanged(); });
  _onGameChanged();
}

void Session::detach() {
  if (!game_) return;
  gameChanged_.disconnect();
  game_->onEdit = nullptr;
  game_ = nullptr;
  // Below -1, the least cursor that _cursor() accepts, so the next attach() announces the position
  // even if it is unchanged.
  sentCursor_ = -2;
}

void Session::_onGameChanged() {
  if (!game_ || endText_) return;
  const int cursor = game_->cursor();
  const bool across = game_->across();
  // A change signal with the same cursor and direction sends nothing. The pair is stored before
  // sending, so a nested signal ends here as well.
  if (cursor == sentCursor_ && across == sentAcross_) return;
  sentCursor_ = cursor;
  sentAcross_ = across;
  if (Player* me = player(myId_)) {
    me->cursor = cursor;
    me->across = across;
  }
  _sendPresence(cursor, across);
}

std::optional<int> Session::_cursor(const JsonValue& value) const {
  const int last = game_ ? game_->cellCount() - 1 : -1;
  auto n = party_json::intIn(value, -1, last);
  if (!n) return std::nullopt;
  return static_cast<int>(*n);
}

std::optional<CellEdit> Session::_applyEdit(const JsonValue& message,
                                            const std::optional<std::string>& by) {
  std::optional<CellEdit> edit = _readEdit(message, by);
  if (edit) game_->applyRemote(*edit);
  return edit;
}

std::optional<CellEdit> Session::_readEdit(const JsonValue& message,
                                           const std::optional<std::string>& by) const {
  if (!game_) return std::nullopt;
  auto i = party_json::intIn(message["i"], 0, game_->cellCount() - 1);
  const JsonValue v = message["v"];
  std::optional<std::string> value = v.isString() ? game::cellValue(v.str()) : std::nullopt;
  auto m = party_json::intIn(message["m"], 0, 2);
  // The order matters: isBlack() gets the index only after the range check has passed.
  if (!i || !value || !m || game_->isBlack(static_cast<int>(*i))) return std::nullopt;
  CellEdit edit;
  edit.i = static_cast<int>(*i);
  edit.v = std::move(*value);
  edit.mark = static_cast<Mark>(*m);
  // A writer who is not in the table doesn't void the edit; it goes on without a writer.
  if (by &&
      std::any_of(players_.begin(), players_.end(), [&](const Player& p) { return p.id == *by; })) {
    edit.by = *by;
  }
  edit.p = party_json::boolOr(message["p"], false);
  edit.ok = party_json::boolOr(message["ok"], false);
  return edit;
}

std::optional<Session::AppliedMarker> Session::_applyMarker(const JsonValue& message,
                                                            const std::optional<std::string>& by) {
  return applyMarkerAs(message, by, message["on"].isTrue());
}

std::optional<Session::AppliedMarker> Session::applyMarkerAs(const JsonValue& message,
                                                             const std::optional<std::string>& by,
                                                             bool on) {
  if (!game_) return std::nullopt;
  std::optional<ClueMarker> marker = clue_marker::parse(message["k"]);
  const JsonValue word = message["w"];
  const JsonValue byValue = message["by"];
  // The caller's `by` wins, and the message's own claim is read only when the caller gives none.
  std::optional<std::string> who = by;
  if (!who && byValue.isString()) who = std::string(byValue.str());
  if (!marker || !word.isString() || word.str().size() > 40 || !who || who->size() > 64) {
    return std::nullopt;
  }
  const JsonValue i = message["i"];
  AppliedMarker applied{*who, i.isString() && !i.str().empty() ? markerInitial(i.str()) : "?",
                        *marker, on, std::string(word.str())};
  if (!game_->applyMarker(applied.word, applied.marker, applied.on, applied.by, applied.initial)) {
    return std::nullopt;
  }
  return applied;
}

void Session::_adoptMarkers(const JsonValue& list) {
  if (!game_ || !list.isArray()) return;
  // A copy, because taking marks off changes the game's markers while the loop runs.
  const Game::Markers existing = game_->markers();
  for (const auto& [word, marks] : existing) {
    for (const MarkerMark& m : marks) {
      game_->applyMarker(word, m.marker(), false, m.by(), m.initial());
    }
  }
  for (std::size_t n = 0; n < std::min(list.size(), maxMarkers); ++n) {
    const JsonValue entry = list.at(n);
    // Entries count as on without an "on" field, and each must name its player in "by". One that
    // fails still uses up a place of the 400.
    if (entry.isObject()) applyMarkerAs(entry, std::nullopt, true);
  }
}

void Session::_readAssists(const JsonValue& message) {
  assistsOn = party_json::boolOr(message["assists"], false);
  const bool autocheck = party_json::boolOr(message["autocheck"], false);
  JsonValue rules = message["rules"];
  // Falls back only when "rules" is missing, not when it is present but unusable.
  if (!message.has("rules")) rules = message["assistRules"];
  assistRules = AssistRules::read(rules.tape(), autocheck);
}

}  // namespace quillet
