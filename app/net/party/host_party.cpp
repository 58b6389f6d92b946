/*
 * Runs the party on the host's side: it answers players' messages, keeps the suggestions, moves
 * the party between lobby, puzzle and finished, and handles TV links and leaving. Most changes are
 * made to `party` first and then announced through _partyChanged. Starting a puzzle is different:
 * play raises the sequence number itself and writes a message for each link, as the file, a
 * refusal or the public state depends on the receiver. gotFile_ collects the players who were sent
 * the current puzzle's file or reported having it, and feeds the order of possible next hosts.
 */
#include "net/party/host_party.hpp"

#include <chrono>
#include <regex>

#include "game/model/game.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/party/party_rules.hpp"
#include "net/party_state/party_json.hpp"
#include "platform/crypto.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"
#include "puzzle/answer_check.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puz_file.hpp"

namespace quillet {

namespace {

// Also used as a marker: play compares the text from _blockedFor with this one to decide whether
// to add the code "unofficial", so the two must agree to the letter.
const char* const unofficialForPlayer =
    "This puzzle is from an unofficial feed. Turn on Unofficial feeds to join it.";

// Width and height of a size text "WxH"; 0 and 0 for anything else.
std::pair<int, int> sizeOf(std::string_view size) {
  const std::size_t x = size.find('x');
  if (x == std::string_view::npos || x == 0 || x + 1 == size.size()) return {0, 0};
  int w = 0, h = 0;
  for (std::size_t i = 0; i < size.size(); ++i) {
    if (i == x) continue;
    const char c = size[i];
    // Only the first "x" is skipped, so a second one ends here as well: "15x15x2" gives 0 and 0.
    if (c < '0' || c > '9') return {0, 0};
    int& n = i < x ? w : h;
    // The cap keeps the next step within an int: 1000000 grows to at most 10000009 before it is
    // cut back. At the end each side is limited to 255, so "300x5" gives 255 and 5.
    n = std::min(n * 10 + (c - '0'), 1000000);
  }
  return {std::min(w, 255), std::min(h, 255)};
}

std::int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// ---- The catalogue and the welcome

std::vector<CatalogRow> HostParty::catalogue(const std::string& query) const {
  // Without a home page guests get an empty list, and suggestPuzzle finds no row and adds nothing.
  if (!homePage) return {};
  std::vector<CatalogRow> rows = homePage->rows(query);
  if (rows.size() > maxCatalogRows) rows.resize(maxCatalogRows);
  return rows;
}

namespace {
void appendRows(std::string& out, const std::vector<CatalogRow>& rows) {
  out.push_back('[');
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out.push_back(',');
    rows[i].appendJson(out);
  }
  out.push_back(']');
}
}  // namespace

void HostParty::_partyWelcome(std::string& out, bool spectator) const {
  HostSession::_partyWelcome(out, spectator);
  // Only players who arrive in the lobby get the rows with their welcome; in other phases a "find"
  // message still brings them.
  if (spectator || party.phase != PartyPhase::lobby) return;
  party_json::key(out, "catalog");
  appendRows(out, catalogue(""));
}

// ---- The handover line

void HostParty::_sendLine() {
  // Sends the relay the ordered link ids of the players who could take over as host. It applies
  // only to a party that runs through a connected relay.
  if (!global() || !_relayConnected()) return;
  std::string out = "{";
  party_json::str(out, "t", "line");
  party_json::key(out, "cids");
  out.push_back('[');
  bool first = true;
  for (const PartyPlayer& p : handoverLine(party, gotFile_)) {
    std::shared_ptr<Link> link = linkOf(p.id);
    std::optional<std::string> cid = link ? link->relayId() : std::nullopt;
    // The relay is given link ids, so a player without one is left out. `first` follows the
    // entries written, not those visited, or a skipped player would leave a stray comma.
    if (!cid) continue;
    if (!first) out.push_back(',');
    first = false;
    json_write::appendJsonString(out, *cid);
  }
  out += "]}";
  _relaySend(out);
}

// ---- Messages from players

void HostParty::_onPartyMessage(const std::shared_ptr<Link>& link, const std::string& sender,
                                const JsonValue& message) {
  const JsonValue t = message["t"];
  const std::string_view type = t.isString() ? t.str() : std::string_view();
  if (type == "find") {
    onFind(*link, message);
  } else if (type == "suggest") {
    const JsonValue key = message["key"];
    if (key.isString()) suggestPuzzle(std::string(key.str()), sender);
  } else if (type == "merge") {
    onMerge(sender, message);
  } else if (type == "have") {
    const JsonValue key = message["key"];
    // A "have" for an earlier puzzle is ignored, or a late one would count the player as holding
    // the new file. The insert succeeds only the first time, so a repeat does not send the line
    // again.
    if (party.puzzle && key.isString() && key.str() == party.puzzle->key &&
        gotFile_.insert(sender).second) {
      _sendLine();
    }
  } else if (type == "need") {
    onNeed(*link, sender, message);
  } else if (type == "unsuggest") {
    onUnsuggest(sender, message);
  }
}

void HostParty::onFind(Link& link, const JsonValue& message) {
  const JsonValue q = message["q"];
  // A query that is no text becomes the empty one, which asks for all rows. The cleaned query is
  // sent back, so the answer names the search it belongs to.
  const std::string query = q.isString() ? puz::cleanText(q.str(), maxQuery) : std::string();
  std::string out = "{";
  party_json::str(out, "t", "catalog");
  party_json::str(out, "q", query);
  party_json::key(out, "rows");
  appendRows(out, catalogue(query));
  out.push_back('}');
  link.send(out);
}

void HostParty::onMerge(const std::string& sender, const JsonValue& message) {
  Game* game = attached();
  const JsonValue fill = message["fill"];
  // Entry i stands for square i, so a list of any other length than the board is dropped whole.
  if (!game || !fill.isArray() || fill.size() != game->fill().size()) return;
  const std::string& solution = game->puz().solution();
  for (std::size_t i = 0; i < fill.size(); ++i) {
    const JsonValue entry = fill.at(i);
    // From here on a bad entry costs only its own square; the rest of the list is still merged.
    if (!entry.isString() || text::utf16Length(entry.str()) > maxMergeCell) continue;
    std::optional<std::string> text = answer_check::squareText(entry.str());
    if (!text || text->empty()) continue;
    // In a puz solution "." marks a black square, which takes no letter.
    if (i < solution.size() && solution[i] == '.') continue;
    // A merge fills gaps only: a letter already on the shared board stays, even where the player's
    // differs.
    if (!game->fill()[i].empty()) continue;
    CellEdit edit;
    edit.i = static_cast<int>(i);
    edit.v = *text;
    game->applyRemote(edit);
    std::string out = "{";
    party_json::str(out, "t", "edit");
    party_json::num(out, "i", edit.i);
    party_json::str(out, "v", edit.v);
    party_json::num(out, "m", 0);
    party_json::flag(out, "p", false);
    // Each square taken goes out as an edit of its own, credited to the player who sent the merge
    // and not to the host who applied it.
    party_json::str(out, "by", sender);
    out.push_back('}');
    _broadcast(out);
  }
}

void HostParty::onNeed(Link& link, const std::string& sender, const JsonValue& message) {
  const JsonValue key = message["key"];
  if (!party.puzzle || party.phase == PartyPhase::lobby || puzBytes.empty() || !key.isString() ||
      key.str() != party.puzzle->key) {
    return;
  }
  // Each player gets one answer per puzzle key. The mark is set only after the checks above, so a
  // request that came too early, say in the lobby, does not use it up.
  if (!sentOnRequest_.insert(sender + "/" + party.puzzle->key).second) return;
  std::string out = "{";
  party_json::str(out, "t", "puz");
  party_json::str(out, "key", party.puzzle->key);
  // On this path an unofficial-feed puzzle is sent over a direct link, but a link through the
  // relay gets the reason and its code in place of the file.
  if (party.puzzle->ref && party.puzzle->ref->unofficial && link.relayId()) {
    party_json::str(out, "blocked", unofficialForPlayer);
    party_json::str(out, "blockedCode", "unofficial");
  } else {
    party_json::str(out, "puz", crypto::toBase64(puzBytes));
    gotFile_.insert(sender);
  }
  out.push_back('}');
  link.send(out);
}

void HostParty::onUnsuggest(const std::string& sender, const JsonValue& message) {
  const JsonValue id = message["id"];
  if (!id.isString()) return;
  const PartyRule& rule = party_rules::ruleFor(party.rules);
  auto it = std::find_if(party.suggestions.begin(), party.suggestions.end(),
                         [&](const Suggestion& s) { return s.id == id.str(); });
  // The end test has to come first, since the rule is handed *it. The party's current rule decides
  // whether this sender may withdraw this suggestion.
  if (it == party.suggestions.end() || !rule.mayWithdraw(party, sender, *it)) return;
  party.suggestions.erase(it);
  _partyChanged();
}

// ---- Suggestions

void HostParty::suggestPuzzle(const std::string& key, const std::optional<std::string>& by) {
  const std::string who = by.value_or(myId());
  if (party.suggestions.size() >= PartyState::maxSuggestions) return;
  for (const Suggestion& s : party.suggestions) {
    // Only a repeat by the same player is a duplicate; two players suggesting one puzzle give two
    // entries.
    if (s.key == key && s.by == who) return;
  }
  std::optional<CatalogRow> row;
  // Title, author and size come from the host's own row, as a "suggest" message supplies just a
  // key. A key that is not found adds nothing.
  for (CatalogRow& r : catalogue("")) {
    if (r.key == key) {
      row = std::move(r);
      break;
    }
  }
  if (!row) return;
  Suggestion s;
  s.id = session::randomId(8);
  s.key = key;
  s.title = row->title;
  s.author = row->author;
  std::tie(s.w, s.h) = sizeOf(row->size);
  s.by = who;
  s.from = "host";
  // Newest first.
  party.suggestions.insert(party.suggestions.begin(), std::move(s));
  _partyChanged();
}

void HostParty::withdraw(const std::string& suggestionId) {
  // No rule is asked here, unlike in onUnsuggest, which is the path for players' messages.
  std::erase_if(party.suggestions, [&](const Suggestion& s) { return s.id == suggestionId; });
  _partyChanged();
}

void HostParty::clearSuggestions() {
  if (party.suggestions.empty()) return;
  party.suggestions.clear();
  _partyChanged();
}

// ---- Playing, finishing, the lobby

void HostParty::play(std::vector<std::uint8_t> bytes, const PuzFile& puz,
                     std::optional<PuzzleRef> ref) {
  // Comes first, while puzBytes and `party` still describe the puzzle being left.
  detach();
  puzBytes = std::move(bytes);
  title = puz.title();
  const std::string key = puz.key();
  // A reference to another key is dropped, or guests would fetch a file that adopt then refuses.
  startedRef = ref && ref->key == key ? ref : std::nullopt;
  // Having the previous file says nothing about the new one; the loop below fills the set again.
  gotFile_.clear();
  party.phase = PartyPhase::puzzle;
  party.puzzle = PartyPuzzle{key, puz.title(), puz.author(), startedRef, std::nullopt};
  std::erase_if(party.suggestions, [&](const Suggestion& s) { return s.key == key; });
  // Raised here because the state travels inside "play". Guests compare seq in onParty, and the
  // cap stops it at maxSeq.
  party.seq = std::min(party.seq + 1, PartyState::maxSeq);
  infoOpen_ = false;
  _syncRoster();
  // The two state texts and the encoded file are made once and shared by all links: the private
  // state for players, the public one for TV screens.
  std::string privateState;
  std::string publicState;
  party.appendBothJson(privateState, publicState);
  const std::string file = crypto::toBase64(puzBytes);
  // A copy, so the loop does not depend on the live table while it sends.
  const auto targets = links();
  for (const auto& [id, link] : targets) {
    const bool tv = tvIds_.contains(id);
    const bool sendsFile = _sendsFile(id, link.get(), tv);
    std::string out = "{";
    party_json::str(out, "t", "play");
    // A link gets the file, a blocked text or neither. With neither, a guest's onPlay accepts the
    // message only if the state's puzzle carries a reference.
    if (sendsFile) {
      party_json::str(out, "puz", file);
      if (!tv) gotFile_.insert(id);
    } else if (std::optional<std::string> blocked = _blockedFor(id, tv)) {
      party_json::str(out, "blocked", *blocked);
      if (*blocked == unofficialForPlayer) party_json::str(out, "blockedCode", "unofficial");
    }
    party_json::key(out, "state");
    out += tv ? publicState : privateState;
    if (tv && sendsFile) {
      party_json::str(out, "notes", puz.notes());
      party_json::flag(out, "infoOpen", false);
    }
    out.push_back('}');
    link->send(out);
  }
  // Has to follow the loop, as the line is worked out from the gotFile_ just filled.
  _sendLine();
  notifyListeners();
}

void HostParty::finishPuzzle(std::int64_t seconds) {
  // The phase changes right after this test, so a second call adds no second history entry.
  if (party.phase != PartyPhase::puzzle || !party.puzzle) return;
  party.phase = PartyPhase::finished;
  PartyFinish finish;
  finish.key = party.puzzle->key;
  finish.title = party.puzzle->title;
  // A time outside the range is moved to the nearer end, so -5 is stored as 0.
  finish.seconds = std::clamp<std::int64_t>(seconds, 0, 31536000);
  finish.finishedAt = nowMillis();
  party.history.push_back(std::move(finish));
  // One entry was added, so removing the oldest one is enough to return to the limit.
  if (party.history.size() > PartyState::maxHistory) party.history.erase(party.history.begin());
  _partyChanged();
}

void HostParty::backToLobby() {
  if (party.phase == PartyPhase::lobby) return;
  // The game is detached first, and the puzzle is cleared before the update goes out, so no state
  // shows a lobby with a puzzle. puzBytes stays, but onNeed sends nothing in the lobby.
  detach();
  party.phase = PartyPhase::lobby;
  party.puzzle.reset();
  _partyChanged();
  recallIfReady();
}

// ---- Team and language

std::optional<std::string> HostParty::setTeam(const std::string& name) {
  // A returned text means the name was refused and the party is unchanged.
  if (std::optional<std::string> problem = party_state::teamNameProblem(name)) return problem;
  party.team = puz::cleanText(name, 32);
  _partyChanged();
  return std::nullopt;
}

void HostParty::setPuzzleLanguage(const std::optional<std::string>& lang) {
  if (!party.puzzle || party.puzzle->lang == lang) return;
  party.puzzle = party.puzzle->withLang(lang);
  _partyChanged();
}

// ---- TV screens

void HostParty::releaseTv(const Link& link) {
  // Hands a claimed screen back to the relay by its link id instead of closing the link. Callers
  // still have to call _onLinkClosed themselves.
  const std::string cid = link.relayId().value_or("");
  std::string out = "{";
  party_json::str(out, "t", "release");
  party_json::str(out, "cid", cid);
  out.push_back('}');
  _relaySend(out);
  eraseRelayLink(cid);
}

void HostParty::removeTv(const std::string& tvId) {
  // This pointer keeps the link alive after it is erased from the relay links, for the
  // _onLinkClosed call at the end.
  std::shared_ptr<Link> link = linkOf(tvId);
  if (!link || !tvIds_.contains(tvId)) return;
  // Sent before the link is released or closed, while it can still carry a message.
  link->send(R"({"t":"tvremoved"})");
  if (link->relayId() && link->claimed()) {
    releaseTv(*link);
  } else {
    link->close();
    if (link->relayId()) eraseRelayLink(*link->relayId());
  }
  _onLinkClosed(link);
}

void HostParty::releaseClaimedTvs() {
  bool released = false;
  // Loops over a copy, because releaseTv erases from relayLinks_ and would upset an iteration over
  // it.
  for (const auto& [cid, link] : std::vector(relayLinks_)) {
    if (!link->claimed()) continue;
    releaseTv(*link);
    _onLinkClosed(link);
    released = true;
  }
  if (released) _partyChanged();
}

bool HostParty::hasClaimedTvs() const {
  return std::any_of(relayLinks_.begin(), relayLinks_.end(),
                     [](const auto& entry) { return entry.second->claimed(); });
}

// ---- Leaving

bool HostParty::othersHere() const {
  // Players who are in the roster but disconnected do not count, so a host left with only those
  // closes the party outright.
  return std::any_of(party.roster.begin(), party.roster.end(),
                     [&](const PartyPlayer& p) { return p.id != myId() && p.connected; });
}

std::optional<PartyPlayer> HostParty::nextHost() const {
  // In a global party this is the same order _sendLine works from, where having the file matters;
  // otherwise the succession line is used.
  const std::vector<PartyPlayer> line =
      global() ? handoverLine(party, gotFile_) : successionLine(party);
  if (line.empty()) return std::nullopt;
  return line.front();
}

void HostParty::leaveParty() {
  if (!othersHere()) {
    close();
    return;
  }
  if (global() && _relayConnected()) {
    // Here the relay passes the host role on, so neither close() nor _retire() runs and closed_ is
    // set by hand.
    closed_ = true;
    _relaySend(R"({"t":"handover"})");
    setEndText(L10n::current().netYouLeftParty());
    _closeRelayLater();
    return;
  }
  // Set first: retiring would end the session as moved.
  setEndText(L10n::current().netYouLeftParty());
  _retire();
}

}  // namespace quillet
