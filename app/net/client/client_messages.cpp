// The joiner's reading of the host's welcome and messages, its board sync, the attached
// game's local changes sent to the host, and the edits queued while the host is away.

#include <algorithm>
#include <limits>
#include <set>

#include "game/model/clue_marker.hpp"
#include "game/model/game.hpp"
#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "net/party/client_party.hpp"
#include "net/party_state/party_json.hpp"
#include "net/party_state/puzzle_ref.hpp"
#include "net/wire/joiner_pipe.hpp"
#include "platform/crypto.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"
#include "puzzle/answer_check.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

namespace {

// The most players and markers read from a message.
constexpr std::size_t maxPlayers = 16;
constexpr std::size_t maxMarkers = 400;
// The longest cell text read from the host's board.
constexpr std::size_t maxCellText = 40;
// The longest solving time a welcome carries: a year.
constexpr std::int64_t maxElapsed = 31536000;

// A board cell's text: the square text of a text of at most 40 characters, else "".
std::string boardText(const JsonValue& value) {
  // A UTF-16 unit takes at most three bytes of UTF-8, so a text over 120 bytes must be longer than
  // 40 units and is dropped without being counted.
  if (!value.isString() || value.str().size() > 3 * maxCellText) return {};
  const std::string_view s = value.str();
  // Only texts of 41 to 120 bytes need counting: 20 characters of three bytes each make 60 bytes
  // but 20 units, and pass.
  if (s.size() > maxCellText && text::utf16Length(s) > maxCellText) return {};
  return answer_check::squareText(s).value_or("");
}

// A cell's mark as a number from 0 to 2. Whatever intIn gives nothing for reads as 0, so the casts
// to Mark below get no other value.
int markOf(const JsonValue& value) {
  return static_cast<int>(party_json::intIn(value, 0, 2).value_or(0));
}

// The integer entries of a list (at most `max` of them are looked at).
std::vector<int> indices(const JsonValue& list, std::size_t max) {
  std::vector<int> out;
  if (!list.isArray()) return out;
  // `max` limits the entries looked at, not those kept: with max 3, the list [5, "x", 7, 9] gives
  // 5 and 7.
  for (std::size_t n = 0; n < std::min(list.size(), max); ++n) {
    if (auto i = party_json::intIn(list.at(n), 0, std::numeric_limits<int>::max())) {
      out.push_back(static_cast<int>(*i));
    }
  }
  return out;
}

// The first markers of a list as JSON text.
std::string markersText(const JsonValue& list) {
  // A value that is not a list gives "[]". The text is kept until attach() parses it again for the
  // game.
  Json out = Json::array();
  if (list.isArray()) {
    for (std::size_t n = 0; n < std::min(list.size(), maxMarkers); ++n) {
      out.push_back(party_json::toNlohmann(list.at(n)));
    }
  }
  return out.dump();
}

}  // namespace

// ---- The welcome

bool ClientSession::_onWelcome(const JsonValue& welcome) {
  // Everything up to the decoding of the puzzle works on locals, so a welcome refused with false
  // leaves the session as it was. Three kinds pass: one with the puzzle, one whose puzzle is
  // withheld, and one of a party with no board yet.
  std::optional<PartyState> state = PartyState::parse(welcome["party"]);
  const JsonValue puz = welcome["puz"];
  const JsonValue blockedValue = welcome["blocked"];
  const bool hasPuz = welcome.has("puz");
  // Withheld means a party past its lobby that names a puzzle or a reason for blocking it, but
  // sends no "puz". A party without "puz" is otherwise taken to have no board. With no party at
  // all neither flag holds, and a missing "puz" then refuses the welcome below.
  const bool withheld = state && !hasPuz && state->phase != PartyPhase::lobby &&
                        ((state->puzzle && state->puzzle->ref) || blockedValue.isString());
  const bool boardAbsent = state && !hasPuz && !withheld;

  const JsonValue id = welcome["id"];
  if (!id.isString() || !session::isPlayerId(id.str()) || !welcome["players"].isArray()) {
    return false;
  }
  if (!boardAbsent && (!(puz.isString() || withheld) || !welcome["fill"].isArray())) return false;

  std::vector<std::uint8_t> bytes;
  if (!boardAbsent && !withheld) {
    // Decoded before any member changes, since bad base64 must still be able to refuse the
    // welcome.
    std::optional<std::vector<std::uint8_t>> decoded = crypto::fromBase64(puz.str());
    if (!decoded) return false;
    bytes = std::move(*decoded);
  }

  // The party has to be stored before editEpoch() is called below, which takes its epoch from it.
  party = std::move(state);
  ClientParty(*this).takeCatalog(welcome["catalog"]);

  setMyId(std::string(id.str()));
  // Clears what an earlier board left. When the welcome brings no board these stay empty, and
  // attach() then keeps the game's own cells because the sizes differ.
  initialFill.clear();
  initialMarks.clear();
  initialPencil.clear();
  initialVerified.clear();
  initialMarkers = "[]";
  initialElapsed = 0;
  puzBytes.clear();
  if (!boardAbsent) {
    if (withheld) {
      blocked = blockedValue.isString()
                    ? std::optional(puzzle_ref::blockedText(
                          welcome["blockedCode"].str(), puz::cleanText(blockedValue.str(), 200)))
                    : std::nullopt;
    } else {
      puzBytes = std::move(bytes);
    }
    // A withheld puzzle still comes with its fill, so the board is stored in both cases and waits
    // for a game to be attached.
    _storeBoard(welcome);
    initialElapsed =
        static_cast<int>(party_json::intIn(welcome["elapsed"], 0, maxElapsed).value_or(0));
  }
  _readAssists(welcome);
  _setPlayers(welcome["players"]);
  if (auto n = party_json::intIn(welcome["n"], 0, std::numeric_limits<std::int64_t>::max())) {
    editReplay_.seen(editEpoch(), *n);
  }
  return true;
}

// The puzzle's size is not known here, so nothing is compared with it. Marks may differ in number
// from the fill, and an index may lie past its end; _storeEdit() and attach() test for this before
// they use the lists.
void ClientSession::_storeBoard(const JsonValue& message) {
  const JsonValue fill = message["fill"];
  initialFill.clear();
  initialFill.reserve(fill.size());
  for (std::size_t n = 0; n < fill.size(); ++n) initialFill.push_back(boardText(fill.at(n)));
  const JsonValue marks = message["marks"];
  initialMarks.clear();
  for (std::size_t n = 0; n < marks.size(); ++n) initialMarks.push_back(markOf(marks.at(n)));
  initialPencil = indices(message["pencil"], fill.size());
  initialVerified = indices(message["verified"], fill.size());
  initialMarkers = markersText(message["markers"]);
}

// Gives back the edit as stored, so that _onMessage() can enter it in the replay record, or none
// when it is refused and the board stays unchanged.
std::optional<CellEdit> ClientSession::_storeEdit(const JsonValue& message) {
  // Until a game is attached, the host's edits go into the board it will load.
  auto i = party_json::intIn(message["i"], 0, static_cast<std::int64_t>(initialFill.size()) - 1);
  // With no board stored the upper limit is -1, so no index fits. The marks are written by the
  // same index as the fill, hence the test that both have the same length.
  if (!i || initialMarks.size() != initialFill.size() || !message["v"].isString()) {
    return std::nullopt;
  }
  CellEdit edit;
  edit.i = static_cast<int>(*i);
  edit.v = boardText(message["v"]);
  edit.mark = static_cast<Mark>(markOf(message["m"]));
  initialFill[static_cast<std::size_t>(*i)] = edit.v;
  initialMarks[static_cast<std::size_t>(*i)] = markOf(message["m"]);
  return edit;
}

// Replaces the whole roster. Entries that do not parse are skipped but count towards the limit,
// and a repeated id overwrites the earlier entry in its place: A, B, A2 (with A's id) gives A2, B.
// Listeners are not told here; that is left to the caller.
void ClientSession::_setPlayers(const JsonValue& list) {
  std::vector<Player> roster;
  for (std::size_t n = 0; n < std::min(list.size(), maxPlayers); ++n) {
    std::optional<Player> p = Player::parse(list.at(n));
    if (!p) continue;
    auto same = std::find_if(roster.begin(), roster.end(),
                             [&](const Player& other) { return other.id == p->id; });
    if (same != roster.end()) {
      *same = std::move(*p);
    } else {
      roster.push_back(std::move(*p));
    }
  }
  editPlayers() = std::move(roster);
}

// ---- Messages after the admission

void ClientSession::_onMessage(const JsonValue& message) {
  // Reached only once the welcome has been accepted. A missing or unknown type matches no branch
  // and is ignored.
  const JsonValue t = message["t"];
  const std::string_view type = t.isString() ? t.str() : std::string_view();
  if (type == "newhost" || type == "promote" || type == "welcome") {
    if (onTakeover) {
      onTakeover(message);
    } else {
      ClientParty(*this)._onHandover(message);
    }
  } else if (type == "edit") {
    const JsonValue by = message["by"];
    std::optional<CellEdit> edit =
        attached() ? _applyEdit(message,
                                by.isString() ? std::optional(std::string(by.str())) : std::nullopt)
                   : _storeEdit(message);
    // A numbered edit is recorded under its number, together with whether it is this player's own
    // edit coming back. One without a usable number only settles its cell. An edit that was
    // refused leaves the record alone.
    auto n = party_json::intIn(message["n"], 1, std::numeric_limits<std::int64_t>::max());
    if (edit && n) {
      editReplay_.applied(editEpoch(), *n, *edit, by.isString() && by.str() == myId());
    } else if (edit) {
      editReplay_.answered(edit->i);
    }
  } else if (type == "marker") {
    _applyMarker(message);
  } else if (type == "presence") {
    const JsonValue id = message["id"];
    // The own cursor coming back, an unknown player and an unusable cursor all end here without a
    // notification.
    Player* mover = id.isString() && id.str() != myId() ? player(id.str()) : nullptr;
    std::optional<int> cursor = _cursor(message["cursor"]);
    if (!mover || !cursor) return;
    mover->cursor = *cursor;
    mover->across = party_json::boolOr(message["across"], true);
    notifyCursorsMoved();
  } else if (type == "players") {
    if (!message["players"].isArray()) return;
    _setPlayers(message["players"]);
    notifyListeners();
  } else if (type == "settings") {
    _readAssists(message);
    notifyListeners();
  } else if (type == "away" || type == "back") {
    // "back" does not send the waiting edits itself; _onSync() does that once the host's board has
    // been taken over.
    hostAway = type == "away";
    notifyListeners();
  } else if (type == "sync") {
    _onSync(message);
  } else if (type == "unlock") {
    auto key = party_json::intIn(message["key"], 0, 9999);
    if (!key || !attached()) return;
    // While the flag is set, _onUnlocked() returns before sending; otherwise a key that came from
    // the host would be sent back to it.
    _remoteUnlock = true;
    attached()->unlock(static_cast<int>(*key));
    _remoteUnlock = false;
  } else if (type == "party" || type == "catalog" || type == "play" || type == "moved" ||
             type == "puz") {
    ClientParty(*this)._onPartyMessage(message);
  } else if (type == "end") {
    // With this set, onPipeEnded() does not take the closing pipe for a lost host.
    hostEnded = true;
    setEndText(session::reasonText(message, L10n::current().netHostEndedGameNoName(), 160));
    notifyListeners();
  }
}

void ClientSession::_onSync(const JsonValue& message) {
  Game* game = attached();
  if (!game) {
    // The host's board as it stands, for the screen that opens the puzzle later (a board
    // that a "play" emptied stays empty otherwise, and that screen would keep its own).
    if (!message["fill"].isArray() || !message["marks"].isArray()) return;
    _storeBoard(message);
    if (auto n = party_json::intIn(message["n"], 0, std::numeric_limits<std::int64_t>::max())) {
      editReplay_.seen(editEpoch(), *n);
    }
    return;
  }
  const JsonValue fill = message["fill"];
  const JsonValue marks = message["marks"];
  const auto cells = static_cast<std::size_t>(game->cellCount());
  // A board that does not fit the game drops the whole message: players, markers, hostAway and the
  // waiting edits all stay as they are.
  if (!fill.isArray() || fill.size() != cells || !marks.isArray() || marks.size() != cells) return;
  const std::vector<int> pencilList = indices(message["pencil"], cells);
  const std::set<int> pencil(pencilList.begin(), pencilList.end());
  // A missing list differs from an empty one: an empty list clears every check, while a missing
  // one leaves the decision to each cell's letter.
  std::optional<std::set<int>> verified;
  if (message["verified"].isArray()) {
    const std::vector<int> list = indices(message["verified"], cells);
    verified.emplace(list.begin(), list.end());
  }
  std::vector<CellEdit> changes;
  for (int i = 0; i < game->cellCount(); ++i) {
    if (game->isBlack(i)) continue;
    const auto n = static_cast<std::size_t>(i);
    CellEdit edit;
    edit.i = i;
    edit.v = boardText(fill.at(n));
    edit.mark = static_cast<Mark>(markOf(marks.at(n)));
    edit.p = pencil.contains(i) && !edit.v.empty();
    // Without a list, a cell stays verified only if its letter is unchanged: a verified A stays so
    // when the host also has A, and loses it when the host has B.
    edit.ok = verified ? verified->contains(i) : game->verified()[n] && game->fill()[n] == edit.v;
    if (edit.v != game->fill()[n] || edit.mark != game->marks()[n] || edit.p != game->pencil()[n] ||
        edit.ok != game->verified()[n]) {
      changes.push_back(std::move(edit));
    }
  }
  if (!changes.empty()) game->applyRemote(std::span<const CellEdit>(changes));
  if (message["players"].isArray()) _setPlayers(message["players"]);
  if (message["markers"].isArray()) _adoptMarkers(message["markers"]);
  if (auto n = party_json::intIn(message["n"], 0, std::numeric_limits<std::int64_t>::max())) {
    editReplay_.seen(editEpoch(), *n);
  }
  // The order matters. _replayPending() does nothing while hostAway is set, and it lays the own
  // edits over the host's board, which must therefore be in the game already.
  hostAway = false;
  _replayPending();
  notifyListeners();
}

// ---- Sending

void ClientSession::_send(const std::string& message) {
  if (endText()) return;
  try {
    _pipe->add(message);
  } catch (const std::exception&) {
    // A failing send is dropped; the pipe's end tells the rest.
  }
}

void ClientSession::_sendEdit(const CellEdit& edit) {
  // Recorded even while the host is away, because _replayPending() empties the queue and sends
  // from this record instead.
  editReplay_.sent(editEpoch(), edit);
  if (hostAway) {
    _queueEdit(edit);
    return;
  }
  _send(edit_replay::plainMessage(edit));
}

std::int64_t ClientSession::editEpoch() const {
  return party ? party->epoch : 0;
}

void ClientSession::_queueEdit(const CellEdit& edit) {
  // One edit per cell, the latest last: what is replayed is what the player typed last.
  auto same = std::find_if(_pendingEdits.begin(), _pendingEdits.end(),
                           [&](const CellEdit& queued) { return queued.i == edit.i; });
  // A newer edit of a queued cell moves to the end and needs no extra room: with cells 3 and 7
  // queued, another edit of 3 leaves 7, 3. When the queue is full, only edits of cells not yet in
  // it are turned away.
  if (same != _pendingEdits.end()) {
    _pendingEdits.erase(same);
  } else if (_pendingEdits.size() >= maxPendingEdits) {
    return;
  }
  _pendingEdits.push_back(edit);
}

void ClientSession::_replayPending() {
  Game* game = attached();
  // Both attach() and _onSync() call this, so whichever of the game and the host's return comes
  // last starts the replay.
  if (!game || hostAway) return;
  // The own edits the host never echoed (the queued ones among them) are shown again over
  // the host's board; they go out with the other edits the host may lack, each with what
  // its writer had seen, so that the host can tell which of them came too late.
  _pendingEdits.clear();
  for (const CellEdit& edit : editReplay_.unechoed()) {
    // The record may hold cells that this game's board does not have; those are not shown.
    if (edit.i < 0 || edit.i >= game->cellCount()) continue;
    game->applyRemote(edit);
  }
  for (const std::string& message : editReplay_.replay(editEpoch())) _send(message);
}

void ClientSession::_sendMarker(const std::string& word, ClueMarker marker, bool on,
                                const std::string& by, const std::string& initial) {
  // Only the player's own markers go out, so one applied for somebody else is not sent on. A
  // marker set while the host is away is not queued.
  if (hostAway || by != myId()) return;
  std::string out = "{";
  party_json::str(out, "t", "marker");
  party_json::str(out, "w", word);
  party_json::str(out, "k", clue_marker::name(marker));
  party_json::flag(out, "on", on);
  party_json::str(out, "i", initial);
  out.push_back('}');
  _send(out);
}

void ClientSession::_onUnlocked(int key) {
  // Done before the flag is tested, so the session's copy of the puzzle is renewed whichever side
  // unlocked it.
  if (Game* game = attached(); game && game->newPuzBytes) puzBytes = *game->newPuzBytes;
  if (_remoteUnlock) return;
  std::string out = "{";
  party_json::str(out, "t", "unlock");
  party_json::num(out, "key", key);
  out.push_back('}');
  _send(out);
}

void ClientSession::_sendPresence(int cursor, bool across) {
  std::string out = "{";
  party_json::str(out, "t", "presence");
  party_json::num(out, "cursor", cursor);
  party_json::flag(out, "across", across);
  out.push_back('}');
  _send(out);
}

// ---- The game

void ClientSession::attach(Game& game) {
  const auto cells = static_cast<std::size_t>(game.cellCount());
  // The stored board is used only if fill and marks both match the game's cell count; otherwise
  // the game keeps its own cells and solved state.
  if (initialFill.size() == cells && initialMarks.size() == cells) {
    std::vector<std::string> fill(cells);
    std::vector<Mark> marks(cells);
    std::vector<bool> pencil(cells, false), verified(cells, false);
    for (std::size_t n = 0; n < cells; ++n) {
      if (!game.isBlack(static_cast<int>(n))) fill[n] = initialFill[n];
      marks[n] = static_cast<Mark>(initialMarks[n]);
    }
    for (int i : initialPencil) {
      // Indices come from the host unchecked against the puzzle, so the range is tested before the
      // cell is read. An empty cell gets no pencil flag.
      if (i >= 0 && static_cast<std::size_t>(i) < cells && !fill[i].empty()) pencil[i] = true;
    }
    if (game.canCheck()) {
      // A check mark is kept only where the puzzle accepts the letter, since _storeEdit() may have
      // changed the cell after the list was stored.
      for (int i : initialVerified) {
        if (i >= 0 && static_cast<std::size_t>(i) < cells && !fill[i].empty() &&
            game.puz().accepts(i, fill[i])) {
          verified[i] = true;
        }
      }
    }
    game.restoreCells(std::move(fill), std::move(marks), std::move(pencil), std::move(verified));
    game.setSolved(false);
  }
  game.setElapsedSeconds(initialElapsed);
  // Comes before _replayPending(), which returns at once when no game is attached.
  Session::attach(game);
  if (std::optional<JsonDocument> markers =
          JsonDocument::parse(initialMarkers, initialMarkers.size() + 1)) {
    _adoptMarkers(markers->root());
  }
  game.touch();
  _replayPending();
}

}  // namespace quillet
