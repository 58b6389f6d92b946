// HostSession: messages of admitted links, broadcasts, the host's own changes, closing and
// retiring.

#include <glib.h>

#include <limits>

#include "game/model/clue_marker.hpp"
#include "game/model/game.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/host/host_session.hpp"
#include "net/names/name_filter.hpp"
#include "net/party_state/party_json.hpp"
#include "net/wire/joiner_pipe.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"

namespace quillet {

namespace {

// An edit as the host sends it; `n` numbers the broadcasts of this host's generation.
std::string editMessage(const CellEdit& edit, const std::string& by, std::int64_t n = 0) {
  // A square goes out as one flat object. The last two fields are written only when they say
  // something: "ok" for a checked letter, and "n" for a numbered broadcast, so a message made with
  // the default 0, as in _sendSquare, has no "n" at all.
  std::string out = "{";
  party_json::str(out, "t", "edit");
  party_json::num(out, "i", edit.i);
  party_json::str(out, "v", edit.v);
  party_json::num(out, "m", static_cast<int>(edit.mark));
  party_json::flag(out, "p", edit.p);
  party_json::str(out, "by", by);
  if (edit.ok) party_json::flag(out, "ok", true);
  if (n) party_json::num(out, "n", n);
  out.push_back('}');
  return out;
}

// Serves both a guest's marker, once _applyMarker has accepted it, and the host's own through
// _sendMarker, so that receivers meet one form.
std::string markerMessage(const std::string& word, ClueMarker marker, bool on,
                          const std::string& by, const std::string& initial) {
  std::string out = "{";
  party_json::str(out, "t", "marker");
  party_json::str(out, "w", word);
  party_json::str(out, "k", clue_marker::name(marker));
  party_json::flag(out, "on", on);
  party_json::str(out, "by", by);
  party_json::str(out, "i", initial);
  out.push_back('}');
  return out;
}

std::string presenceMessage(const std::string& id, int cursor, bool across) {
  std::string out = "{";
  party_json::str(out, "t", "presence");
  party_json::str(out, "id", id);
  party_json::num(out, "cursor", cursor);
  party_json::flag(out, "across", across);
  out.push_back('}');
  return out;
}

// Whether a player's edit undoes what the party keeps: a given square; a revealed one; with
// correct letters protected, a verified one, whose letter, mark and check stay (its pencil
// flag may change); or a letter that is not the answer with the revealed mark. An edit that
// leaves a revealed square exactly as it stands (one that came twice) undoes nothing.
bool breaksRules(const Game& game, const CellEdit& edit, bool protectCorrect) {
  // Precondition: edit.i is a cell of this game, because it indexes the fill, mark and check
  // arrays directly.
  const auto i = static_cast<std::size_t>(edit.i);
  if (game.isGiven(edit.i)) return true;
  const std::string& fill = game.fill()[i];
  const Mark mark = game.marks()[i];
  // False for an empty letter and for a puzzle that cannot be checked, so on such a puzzle the
  // next line refuses every edit that carries the revealed mark.
  const bool answer = game.canCheck() && !edit.v.empty() && game.puz().accepts(edit.i, edit.v);
  if (edit.mark == Mark::revealed && !answer) return true;
  const bool same = edit.v == fill && edit.mark == mark;
  if (mark == Mark::revealed) {
    // Only an exact repeat passes: same letter and mark, no pencil flag, and the same check. For a
    // verified square that means "ok" must be set and the letter must be the answer; without "ok"
    // the repeat is refused.
    return !same || edit.p || (edit.ok && answer) != game.verified()[i];
  }
  // With a verified "A" on the square, "A" with the same mark and "ok" passes even when its pencil
  // flag differs, while "B", an empty letter, or "A" without "ok" is refused.
  if (protectCorrect && game.verified()[i] && !fill.empty()) return !same || !edit.ok;
  return false;
}

}  // namespace

// Handles a message by what the link is so far. A link without a player id can only get in through
// _onHello, a TV may only switch the music, and a player's message is sorted by its "t", with
// unknown types left to _onPartyMessage.
void HostSession::_onLinkMessage(const std::shared_ptr<Link>& link, std::string_view data) {
  // Checked before decoding, so that an overlong message costs its sender the link without being
  // parsed.
  if (data.size() > session::hostMessageLimit) {
    dropConnection(*link);
    return;
  }
  std::optional<JsonDocument> doc = wire::decode(WireMessage{false, std::string(data)});
  if (!link->playerId) {
    if (!doc) return;
    // While this link's request to join is waiting for an answer, whatever else it sends is
    // ignored, so a second hello cannot open a second request.
    const bool waiting = std::any_of(asking_.begin(), asking_.end(),
                                     [&](const JoinRequest& r) { return r.link == link; });
    if (waiting) return;
    const JsonValue t = doc->root()["t"];
    // A relay link that has not been admitted may send something else first and is merely ignored.
    // A direct link has no such grace: its first readable message goes to _onHello whatever its
    // type.
    if (link->relayId() && (!t.isString() || t.str() != "hello")) return;
    // Taken before _onHello and asked first afterwards: if the session ended during the call,
    // asking_ must not be read again.
    const Lifetime::Token alive = lifetime_.token();
    link->playerId = _onHello(link, doc->root());
    if (!alive || link->playerId) return;
    const bool nowWaiting = std::any_of(asking_.begin(), asking_.end(),
                                        [&](const JoinRequest& r) { return r.link == link; });
    // Neither admitted nor waiting for an answer, so there is nothing left for this link to do
    // here.
    if (!nowWaiting) dropConnection(*link);
    return;
  }
  if (!doc) return;
  const JsonValue message = doc->root();
  const std::string sender = *link->playerId;
  const JsonValue t = message["t"];
  // Everything from a TV ends in this block, so a TV can never write a letter, move a cursor or
  // unlock the puzzle, even if it sends a well-formed message for it.
  if (tvIds_.contains(sender)) {
    const JsonValue music = message["music"];
    if (t.isString() && t.str() == "tvmusic" && music.isBool()) {
      TvChange change;
      change.music = music.isTrue();
      setTv(change);
    }
    return;
  }
  const std::string_view type = t.isString() ? t.str() : std::string_view();
  if (type == "edit") {
    // An epoch together with "n" or "after" marks an edit brought back from before a change of
    // host, which must pass the ledger first. Any other edit is live: it is applied at once and
    // broadcast only if it was accepted.
    if (message["e"].isNumber() && (message.has("n") || message.has("after"))) {
      _onReplayedEdit(*link, sender, message);
    } else if (std::optional<CellEdit> edit = _applyPlayerEdit(*link, message, sender)) {
      _broadcastEdit(*edit, sender);
    }
  } else if (type == "marker") {
    if (auto applied = _applyMarker(message, sender)) {
      // Built from what _applyMarker returned, not from the guest's message, so the others receive
      // the marker as the host took it.
      _broadcast(
          markerMessage(applied->word, applied->marker, applied->on, sender, applied->initial));
    }
  } else if (type == "presence") {
    Player* mover = player(sender);
    std::optional<int> cursor = _cursor(message["cursor"]);
    // An unreadable cursor is dropped without an answer and the player's old position stays.
    if (!mover || !cursor) return;
    const JsonValue across = message["across"];
    mover->cursor = *cursor;
    // A missing or malformed direction counts as across.
    mover->across = across.isBool() ? across.isTrue() : true;
    // The sender is left out, since it knows its own cursor. Edits are different: _broadcastEdit
    // sends them back to their writer too.
    _broadcast(presenceMessage(sender, mover->cursor, mover->across), sender);
    notifyCursorsMoved();
  } else if (type == "unlock") {
    // A key that is not a number from 0 to 9999, or one that comes while no puzzle is attached, is
    // ignored.
    auto key = party_json::intIn(message["key"], 0, 9999);
    if (key && attached()) attached()->unlock(static_cast<int>(*key));
  } else {
    _onPartyMessage(link, sender, message);
  }
}

// Direct links get one send each, while all relay guests share a single "all" envelope. With three
// direct and four relay guests that makes four sends, not seven. The message must be a finished
// JSON text, because it travels inside the envelope as a string.
void HostSession::_broadcast(std::string_view message, const std::optional<std::string>& except) {
  lastSent_ = Clock::now();
  bool relayTargets = false;
  std::optional<std::string> exceptCid;
  // A copy: a send that fails may end its link before the walk is over.
  const std::vector<std::pair<std::string, std::shared_ptr<Link>>> targets = links_;
  for (const auto& [id, link] : targets) {
    const std::optional<std::string> cid = link->relayId();
    if (cid) {
      if (except && id == *except) {
        // The envelope names the one to leave out by connection id, not by player id, so it is
        // noted here for later.
        exceptCid = cid;
      } else {
        relayTargets = true;
      }
      continue;
    }
    if (except && id == *except) continue;
    link->send(message);
  }
  // When the excluded player is the only relay guest, relayTargets stays false and no envelope is
  // sent.
  if (relayTargets && _relayConnected()) {
    std::string envelope = "{";
    party_json::str(envelope, "t", "all");
    party_json::str(envelope, "data", message);
    if (exceptCid) party_json::str(envelope, "except", *exceptCid);
    envelope.push_back('}');
    _relaySend(envelope);
  }
}

// Sends the whole list each time, so a rename or any other change of a player needs no message of
// its own.
void HostSession::_broadcastPlayers(const std::optional<std::string>& except) {
  std::string out = R"({"t":"players","players":[)";
  for (std::size_t i = 0; i < players().size(); ++i) {
    if (i) out.push_back(',');
    players()[i].appendJson(out);
  }
  out += "]}";
  _broadcast(out, except);
}

// The ledger numbers the edit as it goes out, with its cell and writer, so call this once per
// accepted edit. Nobody is excepted: the writer also learns the number its edit was given.
void HostSession::_broadcastEdit(const CellEdit& edit, const std::string& by) {
  _broadcast(editMessage(edit, by, edits_.number(edit.i, by)));
}

// Takes an edit that a guest brings back after a change of host. With a valid "n" it is one the
// old host had numbered and sent out; otherwise "after" must tell the last number its writer had
// heard. If both are there, "n" decides. The ledger then says whether it still counts on this
// board.
void HostSession::_onReplayedEdit(Link& link, const std::string& sender, const JsonValue& message) {
  Game* game = attached();
  if (!game) return;
  // The cell is checked against this board before the ledger sees it. An edit with a cell or epoch
  // out of range is dropped without an answer.
  const auto i = party_json::intIn(message["i"], 0, game->cellCount() - 1);
  const auto epoch = party_json::intIn(message["e"], 0, PartyState::maxEpoch);
  if (!i || !epoch) return;
  const int cell = static_cast<int>(*i);
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  if (auto n = party_json::intIn(message["n"], 1, most)) {
    // An edit the old host had sent out: once, in order, and not over a newer change.
    // Its writer counts when still in the party, here or on its way back; an unknown one is
    // nobody's own.
    const JsonValue by = message["by"];
    const bool known = by.isString() && (player(by.str()) || party.player(by.str()));
    switch (edits_.takeNumbered(*epoch, *n, cell, known ? std::string(by.str()) : "")) {
      case EditLedger::Take::skip:
        return;
      case EditLedger::Take::apply: {
        // An edit whose writer is no longer known is credited to the guest who brought it back, so
        // that the letter still has an owner in the party.
        const std::string writer = known ? std::string(by.str()) : sender;
        if (std::optional<CellEdit> edit = _applyPlayerEdit(link, message, writer)) {
          _broadcast(editMessage(*edit, writer, edits_.numberReplay()));
        }
        return;
      }
      // Here the brought-back letter is not applied. The host's own held letter for this cell goes
      // on the board instead and is sent to everybody under the host's id.
      case EditLedger::Take::ownBack:
        if (std::optional<CellEdit> own = edits_.held(cell)) {
          own->by = myId();
          game->applyRemote(*own);
          _broadcast(editMessage(*own, myId(), edits_.numberReplay()));
        }
        return;
    }
    return;
  }
  // Unlike "n", which starts at 1, this may be 0, for a writer that had heard no numbered edit.
  auto after = party_json::intIn(message["after"], 0, most);
  if (!after) return;
  if (edits_.takeTagged(party.epoch, *epoch, *after, cell, sender)) {
    if (std::optional<CellEdit> edit = _applyPlayerEdit(link, message, sender)) {
      _broadcastEdit(*edit, sender);
    }
    return;
  }
  // The cell changed after the writer last heard: it gets the cell as it is.
  _sendSquare(link, cell);
}

// Has three outcomes. An unreadable edit gives nothing, one against the rules gives nothing but
// sends the square back over the link, and an accepted one is put on the board and returned.
// Broadcasting is left to the caller, because live and replayed edits are numbered differently.
std::optional<CellEdit> HostSession::_applyPlayerEdit(Link& link, const JsonValue& message,
                                                      const std::string& writer) {
  std::optional<CellEdit> edit = _readEdit(message, writer);
  if (!edit) return std::nullopt;
  Game& game = *attached();
  // The protection of correct letters counts only while assists are on, whatever the rules say.
  if (breaksRules(game, *edit, assistsOn && assistRules.protectCorrect)) {
    // The writer's board went its own way: it gets the square back as everybody has it.
    _sendSquare(link, edit->i);
    return std::nullopt;
  }
  game.applyRemote(*edit);
  return edit;
}

// Sends one square to one link as an ordinary edit without a number, since nothing on the board
// has changed and the ledger has nothing to count.
void HostSession::_sendSquare(Link& link, int cell) {
  const Game* game = attached();
  if (!game) return;
  const auto i = static_cast<std::size_t>(cell);
  CellEdit current;
  current.i = cell;
  current.v = game->fill()[i];
  current.mark = game->marks()[i];
  current.p = game->pencil()[i];
  current.ok = game->verified()[i];
  const std::optional<std::string>& by = game->filledBy()[i];
  // A square with no known writer, or whose writer is not among the players now, is sent under the
  // host's id, so the receiver always gets an id it can place.
  link.send(editMessage(current, by && player(*by) ? *by : myId()));
}

// ---- The host's own changes

void HostSession::_sendEdit(const CellEdit& edit) {
  _broadcastEdit(edit, myId());
}

void HostSession::_sendMarker(const std::string& word, ClueMarker marker, bool on,
                              const std::string& by, const std::string& initial) {
  _broadcast(markerMessage(word, marker, on, by, initial));
}

void HostSession::_sendPresence(int cursor, bool across) {
  _broadcast(presenceMessage(myId(), cursor, across));
  notifyListeners();
}

void HostSession::_onUnlocked(int key) {
  // Replaced before the broadcast, so that puzBytes is already up to date when the guests hear of
  // the unlock.
  if (Game* game = attached(); game && game->newPuzBytes) puzBytes = *game->newPuzBytes;
  std::string out = "{";
  party_json::str(out, "t", "unlock");
  party_json::num(out, "key", key);
  out.push_back('}');
  _broadcast(out);
}

// The base class goes first, because _syncBoard reads the board through attached() and does
// nothing without one.
void HostSession::attach(Game& game) {
  Session::attach(game);
  // Only fills a gap: a puzzle description the party already has is kept.
  if (party.phase == PartyPhase::puzzle && !party.puzzle) {
    PartyPuzzle puzzle;
    puzzle.key = game.puz().key();
    puzzle.title = game.puz().title();
    puzzle.author = game.puz().author();
    // The reference is used only if it belongs to this very puzzle; one left from another start
    // has a different key.
    if (startedRef && startedRef->key == puzzle.key) puzzle.ref = startedRef;
    party.puzzle = std::move(puzzle);
  }
  recallIfReady();
  // The players' screens may have opened the puzzle before this one, each on whatever it
  // held of it: the host's board is the party's, so everybody takes it now.
  if (party.phase != PartyPhase::lobby && !links().empty()) _syncBoard();
}

// Sends board, edit number and players in a single message. They have to belong together: "n" is
// the ledger's number at the moment the board was written, so nothing may be numbered between the
// two.
void HostSession::_syncBoard() {
  Game* game = attached();
  if (!game) return;
  std::string sync = "{";
  party_json::str(sync, "t", "sync");
  appendBoard(sync, *game);
  party_json::num(sync, "n", edits_.current());
  party_json::key(sync, "players");
  sync.push_back('[');
  for (std::size_t i = 0; i < players().size(); ++i) {
    if (i) sync.push_back(',');
    players()[i].appendJson(sync);
  }
  sync += "]}";
  _broadcast(sync);
}

// The settings are kept twice and must change together: assistsOn and assistRules are what edits
// are judged by here, while the copy in the party state is what takeUpSaved restores from.
void HostSession::setAssists(bool assists, const AssistRules& rules) {
  assistsOn = assists;
  assistRules = rules;
  party.assists = assists;
  // Derived from the rules: true only for checking the whole grid. Any other mode gives false here
  // and is told apart only by "rules".
  party.autocheck = rules.checking == CheckMode::grid;
  party.assistRules = rules;
  std::string out = "{";
  party_json::str(out, "t", "settings");
  party_json::flag(out, "assists", assists);
  party_json::flag(out, "autocheck", party.autocheck);
  party_json::key(out, "rules");
  out += rules.toJson().dump();
  out.push_back('}');
  _broadcast(out);
  notifyListeners();
}

void HostSession::setTheme(const AppScheme& scheme) {
  if (scheme == theme) return;
  theme = scheme;
  // Cuts the opening brace off the theme's object and puts the type in front, so {"a":1} would
  // become {"t":"theme","a":1}. This needs _themeJson to return an object with at least one field.
  std::string out = R"({"t":"theme",)" + _themeJson().substr(1);
  _broadcast(out);
}

void HostSession::showIntroOnTv(bool open, const Intro& intro) {
  std::string fields;
  if (open) {
    std::string object = "{";
    for (auto [name, value] :
         {std::pair{"date", &intro.date}, std::pair{"feed", &intro.feed},
          std::pair{"lang", &intro.lang}, std::pair{"country", &intro.country}}) {
      if (*value) party_json::str(object, name, **value);
    }
    const bool unchecked = attached() && attached()->puz().extras().unchecked;
    // Written even when false, so the object is never empty and the comma put before its fields
    // below is always followed by one.
    party_json::flag(object, "unchecked", unchecked);
    object.push_back('}');
    intro_ = object;
  } else {
    intro_.reset();
  }
  std::string out = "{";
  party_json::str(out, "t", "showIntro");
  party_json::flag(out, "open", open);
  // Takes off both braces to splice the fields into this message: {"unchecked":false} adds
  // ,"unchecked":false. When closing, intro_ is already reset and only "open" is sent.
  if (intro_) out += "," + intro_->substr(1, intro_->size() - 2);
  out.push_back('}');
  _broadcast(out);
}

void HostSession::showInfoOnTv(bool open) {
  infoOpen_ = open;
  std::string out = "{";
  party_json::str(out, "t", "showInfo");
  party_json::flag(out, "open", open);
  out.push_back('}');
  _broadcast(out);
}

void HostSession::renameSelf(const std::string& name, int color) {
  if (Player* me = player(myId())) {
    me->name = names::cleanName(std::string_view(name));
    // Kept within the eight colours: 9 becomes 7 and -1 becomes 0.
    me->color = std::clamp(color, 0, 7);
  }
  _broadcastPlayers();
  notifyListeners();
}

// Changes only the fields that are set, then sends the TVs the complete settings, so a TV need not
// know what changed. An unknown view is ignored and the volume is held to 0 to 100. "skip" is a
// one-time command: it is passed on but not stored.
void HostSession::setTv(const TvChange& change) {
  TvSettings& tv = party.tv;
  if (change.view && (*change.view == "mirror" || *change.view == "party")) tv.view = *change.view;
  if (change.answers) tv.answers = *change.answers;
  if (change.music) tv.music = *change.music;
  if (change.volume) tv.volume = std::clamp(*change.volume, 0, 100);
  std::string out = "{";
  party_json::str(out, "t", "tv");
  party_json::str(out, "view", tv.view);
  party_json::flag(out, "music", tv.music);
  party_json::num(out, "volume", tv.volume);
  party_json::flag(out, "answers", tv.answers);
  if (change.skip) party_json::flag(out, "skip", true);
  out.push_back('}');
  // A copy of the ids, since a send that fails may end its link and change the set during the
  // walk.
  for (const std::string& id : std::set<std::string>(tvIds_)) {
    if (std::shared_ptr<Link> link = linkOf(id)) link->send(out);
  }
  _partyChanged();
}

// ---- Closing

void HostSession::closeDirectLinks(
    const std::vector<std::pair<std::string, std::shared_ptr<Link>>>& admitted) {
  // Relay links are passed over because they share one wire, which close() ends separately and
  // _retire leaves alone.
  for (const auto& [id, link] : admitted) {
    if (!link->relayId()) link->close();
  }
  // Joiners still keying or saying hello go too.
  for (const std::shared_ptr<DirectLink>& link : std::vector(held_)) link->close();
}

// Carries the code and the name beside a finished English sentence, so a receiver can word the
// message itself or show the sentence as it is.
std::string HostSession::endMessage() const {
  const std::string name = hostName();
  std::string out = "{";
  party_json::str(out, "t", "end");
  party_json::str(out, "code", "hostEnded");
  party_json::str(out, "name", name);
  party_json::str(out, "reason", name + " ended the game.");
  out.push_back('}');
  return out;
}

// Ends the party for everybody. The order matters: the end message goes out over the relay and
// each direct link first, and only then are links and server shut, or the guests would see nothing
// but a lost connection.
void HostSession::close() {
  stopLocal();
  const std::string end = endMessage();
  if (_relayConnected()) {
    std::string envelope = "{";
    party_json::str(envelope, "t", "end");
    party_json::str(envelope, "data", end);
    envelope.push_back('}');
    _relaySend(envelope);
  }
  // The list is emptied before the sends and closings, so whatever they set off finds no admitted
  // links here any more.
  const auto targets = std::exchange(links_, {});
  for (const auto& [id, link] : targets) {
    if (!link->relayId()) link->send(end);
  }
  discovery_->stopAnnouncing();
  closeDirectLinks(targets);
  if (server_) server_->disconnect();
  _closeRelayLater();
  setEndText(L10n::current().netHostingStopped());
}

// Steps down while the party goes on at another host, so unlike close() it sends no end message
// and does not touch the relay wire.
void HostSession::_retire() {
  stopLocal();
  discovery_->stopAnnouncing();
  closeDirectLinks(links_);
  if (server_) server_->disconnect();
  setEndText(L10n::current().netPartyMoved());
}

}  // namespace quillet
