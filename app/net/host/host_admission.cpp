// HostSession: what happens to a hello, waiting joiners, welcomes, removing players and
// links that end.

#include <glib.h>

#include <algorithm>
#include <cstdio>

#include "about/web_site.hpp"
#include "game/model/game.hpp"
#include "l10n/l10n.hpp"
#include "l10n/locale.hpp"
#include "net/host/host_session.hpp"
#include "net/names/name_filter.hpp"
#include "net/party_state/party_json.hpp"
#include "net/wire/joiner_pipe.hpp"
#include "net/wire/party_timing.hpp"
#include "platform/crypto.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "puzzle/puz_file.hpp"

namespace quillet {

namespace {

// The most bytes accepted for a rejoin secret or for the secret hash that _addPlayer remembers; a
// longer text is treated as absent, not cut.
constexpr std::size_t maxSecret = 128;
// Wrong codes older than this no longer count against their address.
constexpr std::chrono::seconds badCodeWindow{60};

const char* const newerNeeded = "This puzzle needs a newer QUILLET. Get the latest version at ";
const char* const unofficialForTv =
    "This puzzle is from an unofficial feed. Only a TV the host claimed with Add a TV can show it.";
// _welcome compares the blocking reason with this text to decide whether to add blockedCode, so
// _blockedFor has to return it unaltered.
const char* const unofficialForPlayer =
    "This puzzle is from an unofficial feed. Turn on Unofficial feeds to join it.";

bool isLowerHex(std::string_view text, std::size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::optional<std::string> textUpTo(const JsonValue& value, std::size_t max) {
  if (!value.isString() || value.str().size() > max) return std::nullopt;
  return std::string(value.str());
}

}  // namespace

// The caller shares ownership, so it can still close a link after eraseLink has dropped the entry.
std::shared_ptr<HostSession::Link> HostSession::linkOf(const std::string& id) const {
  for (const auto& [key, link] : links_) {
    if (key == id) return link;
  }
  return nullptr;
}

void HostSession::eraseLink(const std::string& id) {
  std::erase_if(links_, [&](const auto& entry) { return entry.first == id; });
}

// Tells the relay that a joiner it announced is in.
void HostSession::admitOnRelay(const Link& link) {
  std::optional<std::string> cid = link.relayId();
  if (!cid || !_relayConnected()) return;
  std::string admit = "{";
  party_json::str(admit, "t", "admit");
  party_json::str(admit, "cid", *cid);
  admit.push_back('}');
  _relaySend(admit);
}

// ---- Before admission

std::optional<std::string> HostSession::_onHello(const std::shared_ptr<Link>& link,
                                                 const JsonValue& hello) {
  // The result is the id given to the link. An empty result means that the hello was ignored or
  // refused, or that the joiner now waits for the host's answer. The order of the tests decides
  // which refusal a joiner sees when several apply.
  const JsonValue t = hello["t"];
  if (!t.isString() || t.str() != "hello") return std::nullopt;
  // A version that cannot be read counts as 0, which over the relay is below both minimums, 2 for
  // a spectator and 4 for a player.
  const std::int64_t v = party_json::intIn(hello["v"], 0, 65536).value_or(0);
  const bool spectator = hello["spectator"].isTrue();
  const bool relay = link->relayId().has_value();
  if (relay) {
    if (v < (spectator ? 2 : 4)) {
      link->send(session::versionRefusal("joinerOutOfDate"));
      return std::nullopt;
    }
    if (v > session::protocolVersion) {
      link->send(session::versionRefusal("hostOutOfDate"));
      return std::nullopt;
    }
  }
  if (_playingUnchecked() && !hello["nochk"].isTrue() && !spectator) {
    link->send(session::versionRefusal("joinerOutOfDate"));
    return std::nullopt;
  }
  if (removed_.contains(link->address)) {
    link->send(session::refused("removed"));
    return std::nullopt;
  }
  // This comes before the code is looked at, so even the right code is refused until enough of the
  // address's failures have aged out.
  if (_recentBadCodes(link->address).size() >= maxBadCodes) {
    link->send(session::refused("tooManyWrongCodes"));
    return std::nullopt;
  }
  if (relay && !global_ && !spectator) {
    link->send(session::refused(lan_ ? "wifiOnly" : "notOpen"));
    return std::nullopt;
  }
  std::optional<PartyPlayer> rejoining;
  if (relay) {
    if (std::optional<std::string> room = _roomCodeKnown()) {
      const JsonValue given = hello["code"];
      std::string upper(given.isString() ? given.str() : "");
      // Only the joiner's code is raised to capitals, so "ab12" matches a room code "AB12". The
      // cast is needed because toupper is undefined for negative char values.
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // A claimed TV may come in without the code; a player needs it even when rejoining.
      if (!(spectator && link->claimed()) && (!given.isString() || upper != *room)) {
        recordBadCode(link->address);
        link->send(session::refused("wrongCode"));
        return std::nullopt;
      }
    } else {
      // Without a room code nobody's code can be checked: only claimed TVs and players
      // who prove their place with a rejoin secret get in.
      rejoining = spectator ? std::nullopt : _rejoining(hello);
      if (spectator ? !link->claimed() : !rejoining) {
        link->send(session::refused("wrongCode"));
        return std::nullopt;
      }
    }
  } else if (requireCode && !link->keyedWithCode()) {
    link->send(session::refused("wrongCode"));
    return std::nullopt;
  }
  if (spectator) return _addSpectator(link);
  // The place may already have been looked up above, in the case where no room code is known.
  if (!rejoining) rejoining = _rejoining(hello);
  // The host is asked only about players who neither prove a roster place nor show a secret that
  // was let in earlier. The link then stays unadmitted until answer deals with it.
  if (!rejoining && party.ask && !_letInBefore(hello)) {
    _ask(link, hello);
    return std::nullopt;
  }
  return _addPlayer(link, hello, rejoining);
}

std::optional<std::string> HostSession::_addPlayer(const std::shared_ptr<Link>& link,
                                                   const JsonValue& hello,
                                                   const std::optional<PartyPlayer>& rejoining) {
  // Tested before anything is changed, so a refusal leaves nothing to undo.
  if (players().size() >= maxPlayers) {
    link->send(session::refused("full"));
    return std::nullopt;
  }
  const std::string id = rejoining ? rejoining->id.str() : session::randomId(8);
  if (auto hash = textUpTo(hello["secretHash"], maxSecret)) {
    // letIn_ spares a returning player the question to the host. letInBy_ records whose hash it
    // was, so that removePlayer can revoke it.
    letIn_.insert(*hash);
    letInBy_[id] = *hash;
  }
  if (rejoining) {
    if (std::shared_ptr<Link> old = linkOf(id)) {
      eraseLink(id);
      // Without a player id the old link's end makes _onLinkClosed return early; otherwise it
      // would remove the player who is just coming back.
      old->playerId.reset();
      old->close();
    }
  }
  const std::string name = names::cleanName(hello["name"]);
  int color = 0;
  if (rejoining) {
    color = rejoining->color;
  } else {
    color = static_cast<int>(party_json::intIn(hello["color"], 0, 7).value_or(0));
  }
  // An entry still in the list is overwritten in place, so the player keeps its position.
  if (Player* existing = player(id)) {
    *existing = Player{id, name, color, false, -1, true};
  } else {
    editPlayers().push_back(Player{id, name, color, false, -1, true});
  }
  // The link has to be listed before _welcome runs, which finds it by id to decide whether the
  // puzzle file is sent.
  links_.emplace_back(id, link);
  link->playerId = id;
  // The sets follow the present hello, so a player who rejoins with a program lacking an ability
  // loses the mark left from before. _welcome reads both sets.
  for (auto [set, key] : {std::pair{&fetchers_, "fetch"}, std::pair{&noCheck_, "nochk"}}) {
    if (hello[key].isTrue()) {
      set->insert(id);
    } else {
      set->erase(id);
    }
  }
  admitOnRelay(*link);
  if (rejoining) {
    for (PartyPlayer& p : party.roster) {
      if (p.id != id) continue;
      p.connected = true;
      p.name = name;
      // Over the relay the entry keeps the LAN address it had.
      if (!link->relayId()) p.lan = link->address;
    }
  } else {
    _rosterJoin(id, hello, *link);
  }
  // Raised before the welcome is built from the party, then again in _partyChanged: from 7, the
  // welcome is made at 8 and the broadcast at 9. At maxSeq the number stays put.
  party.seq = std::min(party.seq + 1, PartyState::maxSeq);
  link->send(_welcome(id));
  if (moved_) link->send(*moved_);
  _broadcastPlayers(id);
  _partyChanged();
  notifyListeners();
  return id;
}

std::optional<std::string> HostSession::_addSpectator(const std::shared_ptr<Link>& link) {
  if (tvIds_.size() >= maxScreens) {
    link->send(session::refused("tooManyScreens"));
    return std::nullopt;
  }
  const std::string id = "tv" + session::randomId(6);
  // Membership here is what marks a link as a TV: _partyChanged sends it the public state, and
  // _onLinkClosed skips the player steps for it.
  tvIds_.insert(id);
  links_.emplace_back(id, link);
  link->playerId = id;
  party.tv.screens.push_back(id);
  admitOnRelay(*link);
  std::string message = _welcome(id, true);
  // _welcome returns a finished object, so its closing brace is taken off to append the TV's own
  // fields and put back at the end.
  message.pop_back();
  party_json::flag(message, "spectator", true);
  // Quotes inside JSON strings are escaped, so this finds only a real key. It relies on the writer
  // putting no space before the colon.
  const bool withFile = message.find(R"("puz":)") != std::string::npos;
  std::string notes;
  // A TV that gets neither the file nor a puzzle without a reference receives empty notes.
  if (withFile || !party.puzzle || !party.puzzle->ref) {
    notes = attached() ? attached()->puz().notes() : _notesOf(puzBytes);
  }
  party_json::str(message, "notes", notes);
  party_json::flag(message, "infoOpen", infoOpen_);
  party_json::key(message, "intro");
  message += intro_ ? *intro_ : "null";
  party_json::key(message, "theme");
  message += _themeJson();
  message.push_back('}');
  link->send(message);
  if (moved_) link->send(*moved_);
  _partyChanged();
  return id;
}

std::string HostSession::_welcome(const std::string& id, bool spectator) {
  Game* game = attached();
  // In the lobby the welcome carries no file, board or clock, even if a game is attached.
  const bool inPlay = game && party.phase != PartyPhase::lobby;
  std::shared_ptr<Link> link = linkOf(id);
  const bool file = _sendsFile(id, link.get(), spectator);
  // A reason is looked up only when the file is withheld. It can still be empty: a relay player
  // listed in fetchers_ gets neither file nor reason, unless the unchecked test blocks it.
  const std::optional<std::string> blocked = file ? std::nullopt : _blockedFor(id, spectator);
  if (inPlay && file && !spectator) gotFile_.insert(id);
  std::string out = "{";
  party_json::str(out, "t", "welcome");
  party_json::str(out, "id", id);
  if (inPlay) {
    if (file) party_json::str(out, "puz", crypto::toBase64(puzBytes));
    if (blocked) {
      party_json::str(out, "blocked", *blocked);
      if (*blocked == unofficialForPlayer) party_json::str(out, "blockedCode", "unofficial");
    }
    appendBoard(out, *game);
    party_json::num(out, "elapsed", game->elapsedSeconds());
    party_json::num(out, "n", edits_.current());
  }
  party_json::key(out, "players");
  out.push_back('[');
  for (std::size_t i = 0; i < players().size(); ++i) {
    if (i) out.push_back(',');
    players()[i].appendJson(out);
  }
  out.push_back(']');
  party_json::flag(out, "assists", assistsOn);
  party_json::flag(out, "autocheck", autocheck());
  party_json::key(out, "rules");
  out += assistRules.toJson().dump();
  _partyWelcome(out, spectator);
  out.push_back('}');
  return out;
}

void HostSession::appendBoard(std::string& out, Game& game) {
  party_json::key(out, "fill");
  out.push_back('[');
  for (std::size_t i = 0; i < game.fill().size(); ++i) {
    if (i) out.push_back(',');
    json_write::appendJsonString(out, game.fill()[i]);
  }
  out.push_back(']');
  party_json::key(out, "marks");
  out.push_back('[');
  for (std::size_t i = 0; i < game.marks().size(); ++i) {
    if (i) out.push_back(',');
    out += std::to_string(static_cast<int>(game.marks()[i]));
  }
  out.push_back(']');
  // Unlike fill and marks, these flags go out as the indices that are set: false, true, false,
  // true becomes [1,3].
  for (auto [name, flags] :
       {std::pair{"pencil", &game.pencil()}, std::pair{"verified", &game.verified()}}) {
    party_json::key(out, name);
    out.push_back('[');
    bool first = true;
    for (std::size_t i = 0; i < flags->size(); ++i) {
      if (!(*flags)[i]) continue;
      if (!first) out.push_back(',');
      first = false;
      out += std::to_string(i);
    }
    out.push_back(']');
  }
  party_json::key(out, "markers");
  out += game.markersJson().dump();
}

bool HostSession::_sendsFile(const std::string& id, const Link* link, bool spectator) {
  // This test precedes the others because it holds for direct links too: a player whose program
  // did not announce nochk gets no file of an unchecked puzzle.
  if (!spectator && _playingUnchecked() && !noCheck_.contains(id)) return false;
  // A puzzle without a reference goes out as a file, and so does any puzzle over a direct link.
  // The two lines after these decide for the relay: a player gets the file if it is not in
  // fetchers_ and the puzzle is not unofficial, a TV if the puzzle is not unofficial or the TV is
  // claimed.
  if (!party.puzzle || !party.puzzle->ref) return true;
  if (!link || !link->relayId()) return true;
  if (!spectator) return !fetchers_.contains(id) && !party.puzzle->ref->unofficial;
  return !party.puzzle->ref->unofficial || link->claimed();
}

// Meant to be called only once _sendsFile has said no. It does not look at the link, so for an
// unofficial puzzle it would give a TV on a direct link a reason although that TV gets the file.
std::optional<std::string> HostSession::_blockedFor(const std::string& id, bool spectator) {
  if (!spectator && _playingUnchecked() && !noCheck_.contains(id)) {
    return std::string(newerNeeded) + site::domain() + " to play it.";
  }
  if (party.puzzle && party.puzzle->ref && party.puzzle->ref->unofficial) {
    if (spectator) return std::string(unofficialForTv);
    if (!fetchers_.contains(id)) return std::string(unofficialForPlayer);
  }
  return std::nullopt;
}

bool HostSession::_playingUnchecked() {
  if (party.phase == PartyPhase::lobby || puzBytes.empty()) return false;
  // Parsing is repeated only when the puzzle's bytes differ from those remembered, so nobody has
  // to reset the cache when the puzzle changes. Bytes that cannot be parsed count as a checked
  // puzzle.
  if (!playsUnchecked_ || playsUnchecked_->first != puzBytes) {
    bool unchecked = false;
    try {
      unchecked = PuzFile::parse(puzBytes).extras().unchecked;
    } catch (const std::exception&) {
      unchecked = false;
    }
    playsUnchecked_.emplace(puzBytes, unchecked);
  }
  return playsUnchecked_->second;
}

std::string HostSession::_themeJson() const {
  std::string out = "{";
  party_json::str(out, "id", theme.id());
  party_json::key(out, "colors");
  out.push_back('[');
  bool first = true;
  for (Argb colour : theme.gradient()) {
    if (!first) out.push_back(',');
    first = false;
    char hex[16];
    // The mask keeps the low 24 bits: 0xFF3366CC is written as "#3366cc". With its quotes and the
    // final zero that takes 10 of the 16 bytes.
    std::snprintf(hex, sizeof hex, "\"#%06x\"", static_cast<unsigned>(colour) & 0xFFFFFFu);
    out += hex;
  }
  out += "]}";
  return out;
}

std::string HostSession::_notesOf(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return "";
  try {
    return PuzFile::parse(bytes).notes();
  } catch (const std::exception&) {
    return "";
  }
}

// ---- Join requests

void HostSession::_ask(const std::shared_ptr<Link>& link, const JsonValue& hello) {
  if (asking_.size() >= maxWaiting) {
    // The hello's handler drops the connection.
    link->send(session::refused("tooManyWaiting"));
    return;
  }
  JoinRequest request;
  request.link = link;
  // The hello is kept as text: the request outlives the message's document.
  std::string text = "{";
  for (std::size_t i = 0; i < hello.size(); ++i) {
    const std::string_view key = hello.nameAt(i);
    party_json::key(text, key);
    text += party_json::toNlohmann(hello.valueAt(i)).dump();
  }
  text.push_back('}');
  request.hello = std::move(text);
  request.name = names::cleanName(hello["name"]);
  struct Timer {
    HostSession* host;
    Lifetime::Token alive;
    std::weak_ptr<Link> link;
  };
  // GLib owns this block and frees it through the last argument, whether the timer runs out or is
  // removed. The weak pointer keeps the timer from holding the link alive, and the token tells the
  // callback whether the host still exists.
  auto* timer = new Timer{this, lifetime_.token(), link};
  request.timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(askWait().count()),
      [](gpointer data) -> gboolean {
        auto* t = static_cast<Timer*>(data);
        std::shared_ptr<Link> waiting = t->link.lock();
        if (!t->alive || !waiting) return G_SOURCE_REMOVE;
        for (JoinRequest& r : t->host->asking_) {
          if (r.link != waiting) continue;
          // With the id cleared, answer does not try to remove the source that is now running.
          r.timer = 0;  // the source ends with this call
          const JoinRequest due = r;
          t->host->answer(due, false, "noAnswer");
          // answer has erased the entry from asking_, so the loop must not go on with its
          // iterators.
          break;
        }
        return G_SOURCE_REMOVE;
      },
      timer, [](gpointer data) { delete static_cast<Timer*>(data); });
  asking_.push_back(std::move(request));
  link->send(R"({"t":"waiting"})");
  notifyListeners();
}

void HostSession::answer(const JoinRequest& request, bool allow, std::string_view refusal) {
  // `request` may be an entry of `asking_` itself: only its link is read, before the
  // entry goes.
  const std::shared_ptr<Link> asked = request.link;
  auto it = std::find_if(asking_.begin(), asking_.end(),
                         [&](const JoinRequest& r) { return r.link == asked; });
  // Whoever comes first, the host's answer or the timer, takes the entry; a later call for the
  // same link finds none and changes nothing.
  if (it == asking_.end()) return;
  JoinRequest taken = std::move(*it);
  asking_.erase(it);
  if (taken.timer) g_source_remove(taken.timer);
  const std::shared_ptr<Link> link = taken.link;
  if (allow && !endText()) {
    std::optional<JsonDocument> hello = JsonDocument::parse(taken.hello, taken.hello.size());
    // A joiner who was asked about comes in as a new player with a fresh id. The party may have
    // filled up during the wait; then _addPlayer sends the refusal and the connection is dropped.
    link->playerId = _addPlayer(link, hello ? hello->root() : JsonValue(), std::nullopt);
    if (!link->playerId) dropConnection(*link);
  } else {
    link->send(session::refused(refusal));
    dropConnection(*link);
  }
  notifyListeners();
}

void HostSession::_dropAsking(const Link& link) {
  auto it = std::find_if(asking_.begin(), asking_.end(),
                         [&](const JoinRequest& r) { return r.link.get() == &link; });
  if (it == asking_.end()) return;
  // The timer has to go with the entry, or it would stay pending for a request that no longer
  // exists.
  if (it->timer) g_source_remove(it->timer);
  asking_.erase(it);
  notifyListeners();
}

bool HostSession::_letInBefore(const JsonValue& hello) const {
  const JsonValue rejoin = hello["rejoin"];
  if (!rejoin.isObject()) return false;
  std::optional<std::string> secret = textUpTo(rejoin["secret"], maxSecret);
  // Weaker than _rejoining: the secret alone is enough, with no roster entry needed. It saves the
  // question to the host but gives back no former id or colour.
  return secret && letIn_.contains(party_state::secretHash(*secret));
}

// Works on a copy and leaves the stored list as it is. With failures 70 and 20 seconds ago, only
// the later one is returned.
std::vector<HostSession::Clock::time_point> HostSession::_recentBadCodes(
    const std::string& address) const {
  auto it = badCodes_.find(address);
  if (it == badCodes_.end()) return {};
  std::vector<Clock::time_point> recent = it->second;
  const Clock::time_point cutoff = Clock::now() - badCodeWindow;
  std::erase_if(recent, [&](Clock::time_point t) { return t < cutoff; });
  return recent;
}

void HostSession::recordBadCode(const std::string& address) {
  std::vector<Clock::time_point> recent = _recentBadCodes(address);
  recent.push_back(Clock::now());
  // Storing the filtered list drops the expired times, so an address's list does not keep growing
  // with old failures.
  badCodes_[address] = std::move(recent);
}

// ---- Removing and losing players

void HostSession::removePlayer(const std::string& id) {
  std::shared_ptr<Link> link = linkOf(id);
  if (!link || id == myId()) return;
  std::string end = "{";
  party_json::str(end, "t", "end");
  party_json::str(end, "code", "removedEnd");
  party_json::str(end, "reason", session::removedText());
  end.push_back('}');
  link->send(end);
  // The block is by address: _onHello refuses later hellos from it, whatever name or secret they
  // carry.
  removed_.insert(link->address);
  // The link's own end must not run the leaving steps again.
  link->playerId.reset();
  link->close();
  std::erase_if(editPlayers(), [&](const Player& p) { return p.id == id; });
  eraseLink(id);
  // A removed player's secret no longer lets it back in.
  if (auto hash = letInBy_.find(id); hash != letInBy_.end()) {
    letIn_.erase(hash->second);
    letInBy_.erase(hash);
  }
  _broadcastPlayers();
  // Dropping the roster entry also ends rejoining by id, since _rejoining looks the id up there.
  _rosterLeave(id);
  _partyChanged();
  notifyListeners();
}

void HostSession::_onLinkClosed(const std::shared_ptr<Link>& link) {
  // This comes before the id test because a waiting link has no player id yet.
  _dropAsking(*link);
  if (!link->playerId) return;
  const std::string id = *link->playerId;
  if (tvIds_.erase(id)) {
    eraseLink(id);
    std::erase(party.tv.screens, id);
    // Once the session is closed no party state is sent. The other branch needs no notification of
    // its own, as _partyChanged ends with one.
    if (closed_) {
      notifyListeners();
    } else {
      _partyChanged();
    }
    return;
  }
  if (!player(id)) return;
  std::erase_if(editPlayers(), [&](const Player& p) { return p.id == id; });
  // letIn_ is left alone here, unlike in removePlayer, so a player who merely lost the connection
  // can return without the host being asked again.
  eraseLink(id);
  _broadcastPlayers();
  _rosterLeave(id);
  if (!closed_) _partyChanged();
  notifyListeners();
}

// ---- The party layer's roster and state

std::optional<PartyPlayer> HostSession::_rejoining(const JsonValue& hello) const {
  const JsonValue rejoin = hello["rejoin"];
  if (!rejoin.isObject()) return std::nullopt;
  const JsonValue id = rejoin["id"];
  std::optional<std::string> secret = textUpTo(rejoin["secret"], maxSecret);
  // The host's own id is excluded, so no joiner can take over the host's place.
  if (!id.isString() || !secret || id.str() == myId()) return std::nullopt;
  const PartyPlayer* entry = party.player(id.str());
  // An empty stored hash marks an entry that cannot be reclaimed; without this test it would be
  // compared like any other.
  if (!entry || entry->secretHash.empty() ||
      entry->secretHash != party_state::secretHash(*secret)) {
    return std::nullopt;
  }
  return *entry;
}

void HostSession::_rosterJoin(const std::string& id, const JsonValue& hello, const Link& link) {
  PartyPlayer entry;
  entry.id = id;
  // The const_cast is there only to call player, which is not const; the entry is just read.
  if (const Player* p = const_cast<HostSession*>(this)->player(id)) {
    entry.name = p->name;
    entry.color = p->color;
  }
  entry.rank = party.nextRank();
  const JsonValue hash = hello["secretHash"];
  // Anything but 64 lowercase hex digits is stored as empty, which _rejoining refuses. The player
  // still joins but cannot reclaim this entry.
  entry.secretHash = hash.isString() && isLowerHex(hash.str(), 64) ? std::string(hash.str()) : "";
  entry.connected = true;
  entry.canServe = hello["canServe"].isTrue();
  if (!link.relayId()) entry.lan = link.address;
  party.roster.push_back(std::move(entry));
}

void HostSession::_rosterLeave(const std::string& id) {
  std::erase_if(party.roster, [&](const PartyPlayer& p) { return p.id == id; });
  // Suggestions go with their author, so none is left pointing to an id missing from the roster.
  std::erase_if(party.suggestions, [&](const Suggestion& s) { return s.by == id; });
}

void HostSession::_partyChanged() {
  party.seq = std::min(party.seq + 1, PartyState::maxSeq);
  const Locale locale = L10n::currentLocale();
  // Language "pt" with country "BR" gives "pt-BR"; without a country it is just "pt".
  party.tv.lang =
      locale.languageCode + (locale.countryCode.empty() ? "" : "-" + locale.countryCode);
  party.assists = assistsOn;
  party.autocheck = autocheck();
  party.assistRules = assistRules;
  // Has to run before the texts are built, so that they carry the current names and colours.
  _syncRoster();
  _sendLine();
  // Both texts are built once and shared by all links: players get the private one, TVs the public
  // one.
  std::string privateText = R"({"t":"party","state":)";
  std::string publicText = privateText;
  party.appendBothJson(privateText, publicText);
  privateText += '}';
  publicText += '}';
  // The loop runs over a copy, so it does not depend on links_ staying unchanged during the sends,
  // and each link is kept alive until its turn.
  const std::vector<std::pair<std::string, std::shared_ptr<Link>>> targets = links_;
  for (const auto& [id, link] : targets) link->send(tvIds_.contains(id) ? publicText : privateText);
  notifyListeners();
}

void HostSession::_syncRoster() {
  for (PartyPlayer& entry : party.roster) {
    // An entry without a matching player keeps the name and colour it last had.
    if (const Player* p = player(entry.id)) {
      entry.name = p->name;
      entry.color = p->color;
    }
  }
}

void HostSession::_partyWelcome(std::string& out, bool spectator) const {
  party_json::key(out, "party");
  party.appendJson(out, !spectator);
}

void HostSession::_onPartyMessage(const std::shared_ptr<Link>&, const std::string&,
                                  const JsonValue&) {
  // The party layer's messages (suggestions, plays, the catalogue) are its own.
}

}  // namespace quillet
