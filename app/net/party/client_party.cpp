/*
 * Applies the host's party messages to the guest's session and sends the guest's own party
 * requests. Ordinary messages are routed by type to a handler that checks what it needs before it
 * changes the session. The puzzle's file can come inside "play", inside "puz" or from the guest's
 * own fetch; the last two both end in adopt, which compares the file's key with the party's.
 * Handover messages take a separate path, because they can turn this guest into the host.
 */
#include "net/party/client_party.hpp"

#include <algorithm>
#include <limits>

#include "net/client/client_session.hpp"
#include "net/host/host_session.hpp"
#include "net/party/catalog_row.hpp"
#include "net/party_state/party_json.hpp"
#include "net/succession/party_session.hpp"
#include "platform/crypto.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puz_file.hpp"

namespace quillet {

namespace {

// What the guest shows for a puzzle the host will not send: its own text for an
// unofficial-feed puzzle, else the host's text, cleaned.
std::optional<std::string> blockedOf(const JsonValue& message) {
  const JsonValue blocked = message["blocked"];
  if (!blocked.isString()) return std::nullopt;
  return puzzle_ref::blockedText(message["blockedCode"].str(), puz::cleanText(blocked.str(), 200));
}

}  // namespace

void ClientParty::_onPartyMessage(const JsonValue& message) {
  const JsonValue t = message["t"];
  // A "t" that is no string becomes the empty type, which matches no branch, so the message is
  // dropped.
  const std::string_view type = t.isString() ? t.str() : std::string_view();
  if (type == "party") {
    onParty(message);
  } else if (type == "moved") {
    onMoved(message);
  } else if (type == "puz") {
    onPuz(message);
  } else if (type == "catalog") {
    // takeCatalog makes the same test but does not report it; without this one the listeners would
    // be told of a change that did not happen.
    if (!message["rows"].isArray()) return;
    takeCatalog(message["rows"]);
    session_.notifyListeners();
  } else if (type == "play") {
    onPlay(message);
  }
}

void ClientParty::_onHandover(const JsonValue& message) {
  const JsonValue t = message["t"];
  const std::string_view type = t.isString() ? t.str() : std::string_view();
  ClientSession& guest = session_;
  if (type == "newhost") {
    // The relay hands this guest's hello to the new host, which takes it back as the
    // player it was.
    guest.hostAway = true;
    // Parsed without exceptions: a stored hello that is not valid JSON gives a value that is no
    // object, and then nothing is sent.
    Json hello = Json::parse(guest._hello, nullptr, false);
    if (hello.is_object()) {
      Json rejoin = Json::object();
      rejoin["id"] = guest.myId();
      rejoin["secret"] = guest.rejoinSecret();
      hello["rejoin"] = std::move(rejoin);
      guest._send(hello.dump());
    }
    guest.notifyListeners();
  } else if (type == "promote") {
    // A repeated "promote" must not build a second host session for the same party.
    if (guest.promotedTo) return;
    std::unique_ptr<HostSession> host = _takeOver(guest, message);
    guest._pendingEdits.clear();
    // The move leaves `host` empty, so the next call has to go through guest.promotedTo.
    guest.setPromoted(std::move(host));
    guest.promotedTo->partyChanged();
    guest.notifyListeners();
  } else if (type == "welcome") {
    // Unlike onParty, this takes the state whatever its epoch and seq. A state that does not parse
    // leaves the held one in place.
    if (std::optional<PartyState> state = PartyState::parse(message["party"])) {
      guest.party = std::move(state);
    }
    const bool board = message["fill"].isArray() && message["marks"].isArray();
    // With a game attached the whole message goes to _onSync and nothing below runs; without one
    // the board is stored on the session.
    if (board && guest.attached()) {
      guest._onSync(message);
      return;
    }
    if (board) {
      guest._storeBoard(message);
      auto n = party_json::intIn(message["n"], 0, std::numeric_limits<std::int64_t>::max());
      // The epoch is that of the state taken above, so the party has to be read before the message
      // number is marked as seen.
      if (n) guest.editReplay().seen(guest.party ? guest.party->epoch : 0, *n);
    }
    if (message["players"].isArray()) guest._setPlayers(message["players"]);
    guest.hostAway = false;
    guest.notifyListeners();
  }
}

void ClientParty::onParty(const JsonValue& message) {
  std::optional<PartyState> state = PartyState::parse(message["state"]);
  if (!state) return;
  const std::optional<PartyState>& held = session_.party;
  // Epoch counts before seq. With epoch 2, seq 9 held, epoch 3, seq 1 is newer, while epoch 1, seq
  // 50 and a repeat of epoch 2, seq 9 are dropped. A state with another party id is taken whatever
  // its numbers.
  const bool newer = !held || held->id != state->id || state->epoch > held->epoch ||
                     (state->epoch == held->epoch && state->seq > held->seq);
  if (!newer) return;
  // Worked out before the move below: `held` refers to session_.party, so afterwards it would show
  // the new phase.
  const bool backToLobby =
      held && held->phase == PartyPhase::puzzle && state->phase == PartyPhase::lobby;
  session_.party = std::move(state);
  const PartyState& taken = *session_.party;
  session_.assistsOn = taken.assists;
  if (taken.assistRules) {
    session_.assistRules = *taken.assistRules;
  } else {
    // Without rules of its own the state offers only autocheck, which becomes checking of the grid
    // or none; the other rules keep their defaults.
    AssistRules rules;
    rules.checking = taken.autocheck ? CheckMode::grid : CheckMode::off;
    session_.assistRules = rules;
  }
  if (backToLobby) session_.detach();
  session_.notifyListeners();
}

void ClientParty::onMoved(const JsonValue& message) {
  const JsonValue address = message["address"];
  const std::string text = address.isString() ? std::string(address.str()) : std::string();
  const std::optional<std::int64_t> port = party_json::intIn(message["port"], 1, 65535);
  // Only a party moving within the local network is followed.
  if (!port || !HostSession::isLocalNetwork(text)) return;
  // Only noted here: no connection is opened and the listeners are not told.
  session_.movedTo = ClientSession::Address{text, static_cast<int>(*port)};
}

void ClientParty::onPuz(const JsonValue& message) {
  const std::optional<PartyState>& held = session_.party;
  const JsonValue key = message["key"];
  // The answer counts only for the puzzle the party is on now and only while the guest has no
  // file. One that arrives after the party moved on, or after the guest fetched the file itself,
  // changes nothing.
  if (!held || !held->puzzle || !key.isString() || key.str() != held->puzzle->key ||
      session_.hasPuzzle()) {
    return;
  }
  if (std::optional<std::string> blocked = blockedOf(message)) {
    session_.blocked = std::move(blocked);
    session_.notifyListeners();
    return;
  }
  const JsonValue puz = message["puz"];
  if (!puz.isString()) return;
  std::optional<std::vector<std::uint8_t>> bytes = crypto::fromBase64(puz.str());
  // The message's key only says what the bytes should be; adopt works out the key from the bytes
  // themselves.
  if (bytes) adopt(*bytes);
}

void ClientParty::onPlay(const JsonValue& message) {
  // All checks and the decoding come before detach, so a refused message leaves the running game
  // as it was.
  std::optional<PartyState> state = PartyState::parse(message["state"]);
  if (!state || !state->puzzle) return;
  std::optional<std::string> blocked = blockedOf(message);
  const JsonValue puz = message["puz"];
  // The guest needs one of three things: the file, a reference to fetch it by, or a text saying
  // why it gets none.
  if (!puz.isString() && !state->puzzle->ref && !blocked) return;
  std::vector<std::uint8_t> bytes;
  if (puz.isString()) {
    std::optional<std::vector<std::uint8_t>> decoded = crypto::fromBase64(puz.str());
    if (!decoded) return;
    bytes = std::move(*decoded);
  }
  session_.detach();
  session_.blocked = puz.isString() ? std::nullopt : std::move(blocked);
  // Empty when no file came, so the previous puzzle's file does not stay under the new party
  // state.
  session_.puzBytes = std::move(bytes);
  session_.initialFill.clear();
  session_.initialMarks.clear();
  session_.initialPencil.clear();
  // Nothing of the previous puzzle's board carries over to the new one.
  session_.initialVerified.clear();
  session_.initialMarkers = "[]";
  session_.initialElapsed = 0;
  session_.party = std::move(state);
  session_.notifyListeners();
}

void ClientParty::takeCatalog(const JsonValue& rows) {
  if (!rows.isArray()) return;
  std::vector<CatalogRow> catalog;
  // Rows that parse refuses still use up places within the limit.
  for (std::size_t n = 0; n < std::min(rows.size(), CatalogRow::maxRows); ++n) {
    if (std::optional<CatalogRow> row = CatalogRow::parse(rows.at(n))) {
      catalog.push_back(std::move(*row));
    }
  }
  // The list is built aside and replaces the old one whole. hasCatalog is set even for an empty
  // list, which tells "no rows" from "no answer yet".
  session_.catalog = std::move(catalog);
  session_.hasCatalog = true;
}

// ---- Getting the party puzzle

std::optional<PuzzleRef> ClientParty::puzzleToFetch() const {
  const std::optional<PartyState>& held = session_.party;
  if (session_.hasPuzzle() || !held || held->phase == PartyPhase::lobby || !held->puzzle) {
    return std::nullopt;
  }
  // Still none when the puzzle has no reference; the guest then depends on the host, through
  // askHost.
  return held->puzzle->ref;
}

bool ClientParty::adopt(std::span<const std::uint8_t> bytes) {
  const std::optional<PartyState>& held = session_.party;
  if (!held || !held->puzzle || session_.hasPuzzle()) return false;
  try {
    // An exception while reading the bytes counts as a mismatch, so the caller just gets false and
    // the session is unchanged.
    if (PuzFile::parse(bytes).key() != held->puzzle->key) return false;
  } catch (const std::exception&) {
    return false;
  }
  const std::string key = held->puzzle->key;
  session_.puzBytes.assign(bytes.begin(), bytes.end());
  session_.blocked.reset();
  // HostParty adds the sender of "have" to gotFile_, from which it works out the handover line.
  sendKeyed("have", "key", key);
  session_.notifyListeners();
  return true;
}

void ClientParty::askHost() {
  const std::optional<PartyState>& held = session_.party;
  if (!held || !held->puzzle || session_.hasPuzzle()) return;
  // HostParty answers a player once per puzzle key, so asking again for the same puzzle brings no
  // second file.
  sendKeyed("need", "key", held->puzzle->key);
}

// ---- Suggestions and searches

void ClientParty::suggest(const std::string& key) {
  sendKeyed("suggest", "key", key);
}

void ClientParty::withdraw(const std::string& suggestionId) {
  sendKeyed("unsuggest", "id", suggestionId);
}

void ClientParty::find(const std::string& text) {
  sendKeyed("find", "q", text);
}

// Builds a message of two text members: find("cats") sends {"t":"find","q":"cats"}.
void ClientParty::sendKeyed(std::string_view type, std::string_view key, std::string_view value) {
  std::string out = "{";
  party_json::str(out, "t", type);
  party_json::str(out, key, value);
  out.push_back('}');
  session_._send(out);
}

}  // namespace quillet
