#include "net/party_state/party_state.hpp"

#include <algorithm>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/names/name_filter.hpp"
#include "net/party_state/party_json.hpp"
#include "platform/crypto.hpp"
#include "platform/json.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puzzle_language.hpp"

namespace quillet {

using party_json::boolOr;
using party_json::intIn;
using puzzle_ref::isPuzzleKey;
using puzzle_ref::isShortId;

namespace {

std::string cleanedOr(const JsonValue& v, std::size_t limit) {
  return v.isString() ? puz::cleanText(v.str(), limit) : std::string();
}

bool matchesAll(std::string_view s, std::size_t lo, std::size_t hi, bool (*allowed)(char)) {
  return s.size() >= lo && s.size() <= hi && std::all_of(s.begin(), s.end(), allowed);
}

bool upperOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool lowerOrDash(char c) {
  return (c >= 'a' && c <= 'z') || c == '-';
}
bool lanChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' ||
         c == ':';
}
bool hexLower(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
bool trackChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// ^[a-z]{2}(-[A-Z]{2})?$
bool isLanguageTag(std::string_view s) {
  auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (s.size() != 2 && s.size() != 5) return false;
  if (!lower(s[0]) || !lower(s[1])) return false;
  return s.size() == 2 || (s[2] == '-' && upper(s[3]) && upper(s[4]));
}

template <typename T>
std::string written(const T& record) {
  std::string out;
  record.appendJson(out);
  return out;
}

// The records are written through one `Writer`, which stores each key with its comma and
// quotes in one step and copies strings a block at a time into room it keeps ahead: the
// state is mostly short keys and texts, for which a string's own appends cost more than
// the bytes.
using json_write::Writer;

void flag(Writer& w, bool value) {
  w.raw(value ? std::string_view("true") : std::string_view("false"));
}

void write(Writer& w, const PartyPlayer& p, bool privateForm) {
  w.raw(R"({"id":)");
  w.string(p.id);
  w.raw(R"(,"name":)");
  w.string(p.name);
  w.raw(R"(,"color":)");
  w.integer(p.color);
  w.raw(R"(,"rank":)");
  w.integer(p.rank);
  w.raw(R"(,"host":)");
  flag(w, p.host);
  w.raw(R"(,"connected":)");
  flag(w, p.connected);
  if (privateForm) {
    w.raw(R"(,"secretHash":)");
    w.string(p.secretHash);
    w.raw(R"(,"canServe":)");
    flag(w, p.canServe);
    if (p.lan) {
      w.raw(R"(,"lan":)");
      w.string(*p.lan);
    }
    if (p.port) {
      w.raw(R"(,"port":)");
      w.integer(*p.port);
    }
  }
  w.put('}');
}

void write(Writer& w, const Suggestion& s) {
  w.raw(R"({"id":)");
  w.string(s.id);
  w.raw(R"(,"key":)");
  w.string(s.key);
  w.raw(R"(,"title":)");
  w.string(s.title);
  w.raw(R"(,"author":)");
  w.string(s.author);
  w.raw(R"(,"w":)");
  w.integer(s.w);
  w.raw(R"(,"h":)");
  w.integer(s.h);
  w.raw(R"(,"by":)");
  w.string(s.by);
  w.raw(R"(,"from":)");
  w.string(s.from);
  w.put('}');
}

void write(Writer& w, const PartyFinish& f) {
  w.raw(R"({"key":)");
  w.string(f.key);
  w.raw(R"(,"title":)");
  w.string(f.title);
  w.raw(R"(,"seconds":)");
  w.integer(f.seconds);
  w.raw(R"(,"finishedAt":)");
  w.integer(f.finishedAt);
  w.put('}');
}

void write(Writer& w, const TvSettings& tv, bool privateForm) {
  w.raw(R"({"screens":[)");
  for (std::size_t i = 0; i < tv.screens.size(); ++i) {
    if (i > 0) w.put(',');
    w.string(tv.screens[i]);
  }
  w.raw(R"(],"view":)");
  w.string(tv.view);
  w.raw(R"(,"music":)");
  flag(w, tv.music);
  w.raw(R"(,"volume":)");
  w.integer(tv.volume);
  w.raw(R"(,"track":)");
  w.string(tv.track);
  w.raw(R"(,"answers":)");
  flag(w, tv.answers);
  if (!tv.lang.empty()) {
    w.raw(R"(,"lang":)");
    w.string(tv.lang);
  }
  if (privateForm && tv.roomCode) {
    w.raw(R"(,"tvRoom":{"code":)");
    w.string(*tv.roomCode);
    if (tv.roomResume) {
      w.raw(R"(,"resume":)");
      w.string(*tv.roomResume);
    }
    w.put('}');
  }
  w.put('}');
}

template <typename T>
void writeList(Writer& w, const std::vector<T>& items) {
  w.put('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) w.put(',');
    write(w, items[i]);
  }
  w.put(']');
}

}  // namespace

namespace party_json {

Json toNlohmann(const JsonValue& v) {
  if (v.isObject()) {
    Json out = Json::object();
    for (std::size_t i = 0; i < v.size(); ++i) {
      out[std::string(v.nameAt(i))] = toNlohmann(v.valueAt(i));
    }
    return out;
  }
  if (v.isArray()) {
    Json out = Json::array();
    for (std::size_t i = 0; i < v.size(); ++i) out.push_back(toNlohmann(v.at(i)));
    return out;
  }
  if (v.isString()) return std::string(v.str());
  if (v.isBool()) return v.isTrue();
  if (v.isInt()) return v.asInt();
  if (v.isNumber()) return v.asDouble();
  return nullptr;
}

}  // namespace party_json

std::string_view partyPhaseName(PartyPhase phase) {
  switch (phase) {
    case PartyPhase::lobby:
      return "lobby";
    case PartyPhase::puzzle:
      return "puzzle";
    case PartyPhase::finished:
      return "finished";
  }
  return "lobby";
}

// ---- PartyPlayer

std::optional<PartyPlayer> PartyPlayer::parse(const JsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const JsonValue id = value["id"];
  if (!id.isString() || !isShortId(id.str())) return std::nullopt;
  const auto rank = intIn(value["rank"], 0, 1048576);
  if (!rank) return std::nullopt;
  PartyPlayer p;
  p.id = id.str();
  p.rank = *rank;
  p.name = names::cleanName(value["name"]);
  p.color = static_cast<int>(intIn(value["color"], 0, 7).value_or(0));
  p.host = boolOr(value["host"], false);
  p.connected = boolOr(value["connected"], true);
  p.canServe = boolOr(value["canServe"], false);
  const JsonValue hash = value["secretHash"];
  if (hash.isString() && matchesAll(hash.str(), 64, 64, hexLower)) p.secretHash = hash.str();
  const JsonValue lan = value["lan"];
  if (lan.isString() && matchesAll(lan.str(), 3, 45, lanChar)) p.lan = std::string(lan.str());
  if (auto port = intIn(value["port"], 1, 65535)) p.port = static_cast<int>(*port);
  return p;
}

void PartyPlayer::appendJson(std::string& out, bool privateForm) const {
  Writer w(out);
  write(w, *this, privateForm);
}

std::string PartyPlayer::toJson(bool privateForm) const {
  std::string out;
  appendJson(out, privateForm);
  return out;
}

// ---- PartyPuzzle

PartyPuzzle PartyPuzzle::withLang(std::optional<std::string> newLang) const {
  PartyPuzzle copy = *this;
  copy.lang = std::move(newLang);
  return copy;
}

std::optional<PartyPuzzle> PartyPuzzle::parse(const JsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const JsonValue key = value["key"];
  if (!key.isString() || !isPuzzleKey(key.str())) return std::nullopt;
  PartyPuzzle p;
  p.key = key.str();
  p.ref = PuzzleRef::parse(value["ref"]);
  if (p.ref && p.ref->key != p.key) p.ref.reset();
  p.title = cleanedOr(value["title"], 200);
  p.author = cleanedOr(value["author"], 200);
  const JsonValue lang = value["lang"];
  if (lang.isString() && puzzle_language::isPuzzleLanguageChoice(lang.str())) {
    p.lang = std::string(lang.str());
  }
  return p;
}

void PartyPuzzle::appendJson(std::string& out) const {
  out.push_back('{');
  party_json::str(out, "key", key);
  party_json::str(out, "title", title);
  party_json::str(out, "author", author);
  if (ref) {
    party_json::key(out, "ref");
    ref->appendJson(out);
  }
  if (lang) party_json::str(out, "lang", *lang);
  out.push_back('}');
}

std::string PartyPuzzle::toJson() const {
  return written(*this);
}

// ---- Suggestion

std::optional<Suggestion> Suggestion::parse(const JsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const JsonValue id = value["id"];
  const JsonValue by = value["by"];
  const JsonValue key = value["key"];
  if (!id.isString() || !isShortId(id.str()) || !by.isString() || !isShortId(by.str()) ||
      !key.isString() || !isPuzzleKey(key.str())) {
    return std::nullopt;
  }
  Suggestion s;
  s.id = id.str();
  s.by = by.str();
  s.key = key.str();
  s.title = cleanedOr(value["title"], 200);
  s.author = cleanedOr(value["author"], 200);
  s.w = static_cast<int>(intIn(value["w"], 0, 255).value_or(0));
  s.h = static_cast<int>(intIn(value["h"], 0, 255).value_or(0));
  const JsonValue from = value["from"];
  s.from = from.isString() && from.str() == "player" ? "player" : "host";
  return s;
}

void Suggestion::appendJson(std::string& out) const {
  Writer w(out);
  write(w, *this);
}

std::string Suggestion::toJson() const {
  return written(*this);
}

// ---- PartyFinish

std::optional<PartyFinish> PartyFinish::parse(const JsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const JsonValue key = value["key"];
  if (!key.isString() || !isPuzzleKey(key.str())) return std::nullopt;
  const auto seconds = intIn(value["seconds"], 0, 31536000);
  const auto finishedAt = intIn(value["finishedAt"], 0, std::int64_t{1} << 52);
  if (!seconds || !finishedAt) return std::nullopt;
  PartyFinish f;
  f.key = key.str();
  f.seconds = *seconds;
  f.finishedAt = *finishedAt;
  f.title = cleanedOr(value["title"], 200);
  return f;
}

void PartyFinish::appendJson(std::string& out) const {
  Writer w(out);
  write(w, *this);
}

std::string PartyFinish::toJson() const {
  return written(*this);
}

// ---- TvSettings

TvSettings TvSettings::parse(const JsonValue& value) {
  TvSettings tv;
  if (!value.isObject()) return tv;
  const JsonValue screens = value["screens"];
  for (std::size_t i = 0; i < std::min<std::size_t>(screens.size(), 4); ++i) {
    const JsonValue s = screens.at(i);
    if (s.isString() && isShortId(s.str())) tv.screens.emplace_back(s.str());
  }
  const JsonValue view = value["view"];
  tv.view = view.isString() && view.str() == "party" ? "party" : "mirror";
  tv.music = boolOr(value["music"], true);
  tv.answers = boolOr(value["answers"], true);
  const JsonValue lang = value["lang"];
  if (lang.isString() && isLanguageTag(lang.str())) tv.lang = lang.str();
  tv.volume = static_cast<int>(intIn(value["volume"], 0, 100).value_or(70));
  const JsonValue track = value["track"];
  if (track.isString() && matchesAll(track.str(), 0, 80, trackChar)) tv.track = track.str();
  const JsonValue room = value["tvRoom"];
  if (room.isObject()) {
    const JsonValue code = room["code"];
    if (code.isString() && matchesAll(code.str(), 6, 8, upperOrDigit)) {
      tv.roomCode = std::string(code.str());
    }
    const JsonValue resume = room["resume"];
    if (resume.isString() && matchesAll(resume.str(), 24, 24, hexLower)) {
      tv.roomResume = std::string(resume.str());
    }
  }
  return tv;
}

void TvSettings::appendJson(std::string& out, bool privateForm) const {
  Writer w(out);
  write(w, *this, privateForm);
}

std::string TvSettings::toJson(bool privateForm) const {
  std::string out;
  appendJson(out, privateForm);
  return out;
}

// ---- PartyState

std::optional<PartyState> PartyState::parse(const JsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const JsonValue id = value["id"];
  const auto epoch = intIn(value["epoch"], 1, maxEpoch);
  const auto seq = intIn(value["seq"], 0, maxSeq);
  const JsonValue roster = value["roster"];
  if (!id.isString() || id.str().size() != 16 || !isShortId(id.str()) || !epoch || !seq ||
      !roster.isArray()) {
    return std::nullopt;
  }
  PartyState s;
  s.id = id.str();
  s.epoch = *epoch;
  s.seq = *seq;

  const JsonValue phase = value["phase"];
  if (phase.isString()) {
    if (phase.str() == "puzzle") s.phase = PartyPhase::puzzle;
    if (phase.str() == "finished") s.phase = PartyPhase::finished;
  }

  const std::size_t looked = std::min(roster.size(), maxRoster);
  s.roster.reserve(looked);
  bool hostSeen = false;
  for (std::size_t i = 0; i < looked; ++i) {
    std::optional<PartyPlayer> p = PartyPlayer::parse(roster.at(i));
    if (!p) continue;
    const bool repeated = std::any_of(s.roster.begin(), s.roster.end(),
                                      [&](const PartyPlayer& q) { return q.id == p->id; });
    if (repeated) continue;
    if (p->host) {
      if (hostSeen) p->host = false;
      hostSeen = true;
    }
    s.roster.push_back(std::move(*p));
  }

  const JsonValue code = value["code"];
  if (code.isString() && matchesAll(code.str(), 0, 8, upperOrDigit)) s.code = code.str();
  const JsonValue mode = value["mode"];
  s.mode = mode.isString() && mode.str() == "online" ? "online" : "wifi";
  const JsonValue rules = value["rules"];
  if (rules.isString() && matchesAll(rules.str(), 1, 24, lowerOrDash)) s.rules = rules.str();
  s.assists = boolOr(value["assists"], false);
  s.autocheck = boolOr(value["autocheck"], false);
  s.ask = boolOr(value["ask"], false);
  const JsonValue rulesObject = value["assistRules"];
  if (rulesObject.isObject()) {
    s.assistRules = AssistRules::fromJson(party_json::toNlohmann(rulesObject), s.autocheck);
  }
  s.puzzle = PartyPuzzle::parse(value["puzzle"]);

  const JsonValue suggest = value["suggest"];
  s.suggestions.reserve(std::min(suggest.size(), maxSuggestions));
  for (std::size_t i = 0; i < std::min(suggest.size(), maxSuggestions); ++i) {
    if (auto x = Suggestion::parse(suggest.at(i))) s.suggestions.push_back(std::move(*x));
  }
  s.tv = TvSettings::parse(value["tv"]);
  const JsonValue history = value["history"];
  s.history.reserve(std::min(history.size(), maxHistory));
  for (std::size_t i = 0; i < std::min(history.size(), maxHistory); ++i) {
    if (auto x = PartyFinish::parse(history.at(i))) s.history.push_back(std::move(*x));
  }
  const JsonValue removed = value["removed"];
  s.removed.reserve(std::min(removed.size(), maxRemoved));
  for (std::size_t i = 0; i < std::min(removed.size(), maxRemoved); ++i) {
    const JsonValue r = removed.at(i);
    // A text of at most 64 bytes has at most 64 UTF-16 units.
    if (r.isString() && (r.str().size() <= 64 || text::utf16Length(r.str()) <= 64)) {
      s.removed.emplace_back(r.str());
    }
  }
  s.team = party_state::cleanTeamName(value["team"]);
  return s;
}

std::optional<PartyState> PartyState::parseText(std::string_view text, std::size_t maxBytes) {
  std::optional<JsonDocument> doc = JsonDocument::parse(text, maxBytes);
  if (!doc) return std::nullopt;
  return parse(doc->root());
}

void PartyState::appendJson(std::string& out, bool privateForm) const {
  {
    Writer w(out);
    w.raw(R"({"id":)");
    w.string(id);
    w.raw(R"(,"epoch":)");
    w.integer(epoch);
    w.raw(R"(,"seq":)");
    w.integer(seq);
    w.raw(R"(,"team":)");
    w.string(team);
    w.raw(R"(,"code":)");
    w.string(code);
    w.raw(R"(,"mode":)");
    w.string(mode);
    w.raw(R"(,"phase":)");
    w.string(partyPhaseName(phase));
    w.raw(R"(,"rules":)");
    w.string(rules);
    w.raw(R"(,"assists":)");
    flag(w, assists);
    w.raw(R"(,"autocheck":)");
    flag(w, autocheck);
    if (ask) w.raw(R"(,"ask":true)");
    if (assistRules) {
      w.raw(R"(,"assistRules":)");
      w.raw(assistRules->toJson().dump());
    }
    w.raw(R"(,"roster":[)");
    for (std::size_t i = 0; i < roster.size(); ++i) {
      if (i > 0) w.put(',');
      write(w, roster[i], privateForm);
    }
    w.raw(R"(],"puzzle":)");
    if (!puzzle) w.raw("null");
  }
  // The puzzle writes itself, with its feed reference.
  if (puzzle) puzzle->appendJson(out);
  Writer w(out);
  w.raw(R"(,"suggest":)");
  writeList(w, suggestions);
  w.raw(R"(,"tv":)");
  write(w, tv, privateForm);
  w.raw(R"(,"history":)");
  writeList(w, history);
  if (privateForm) {
    w.raw(R"(,"removed":[)");
    for (std::size_t i = 0; i < removed.size(); ++i) {
      if (i > 0) w.put(',');
      w.string(removed[i]);
    }
    w.put(']');
  }
  w.put('}');
}

std::string PartyState::toJson(bool privateForm) const {
  std::string out;
  out.reserve(1024 + roster.size() * 256 + (suggestions.size() + history.size()) * 512 +
              removed.size() * 72);
  appendJson(out, privateForm);
  return out;
}

PartyState PartyState::copy() const {
  // Our own private form always reads back (its id, epoch, seq and roster are valid).
  std::optional<PartyState> again = parseText(toJson(true), std::size_t{1} << 24);
  return again ? std::move(*again) : *this;
}

const PartyPlayer* PartyState::host() const {
  for (const PartyPlayer& p : roster) {
    if (p.host) return &p;
  }
  return nullptr;
}

const PartyPlayer* PartyState::player(std::string_view playerId) const {
  for (const PartyPlayer& p : roster) {
    if (p.id == playerId) return &p;
  }
  return nullptr;
}

std::int64_t PartyState::nextRank() const {
  std::int64_t next = 0;
  for (const PartyPlayer& p : roster) next = std::max(next, p.rank + 1);
  return next;
}

// ---- Lines

std::vector<PartyPlayer> successionLine(
    const PartyState& state,
    const std::function<std::optional<bool>(const PartyPlayer&)>& canHost) {
  std::vector<PartyPlayer> line;
  for (const PartyPlayer& p : state.roster) {
    if (p.host || !p.connected) continue;
    if (canHost && canHost(p) == std::optional<bool>(false)) continue;
    line.push_back(p);
  }
  const bool wifi = state.mode == "wifi";
  std::stable_sort(line.begin(), line.end(), [wifi](const PartyPlayer& a, const PartyPlayer& b) {
    if (wifi && a.canServe != b.canServe) return a.canServe;
    return a.rank < b.rank;
  });
  return line;
}

std::vector<PartyPlayer> handoverLine(const PartyState& state,
                                      const std::set<std::string>& holders) {
  std::vector<PartyPlayer> line = successionLine(state);
  if (state.phase == PartyPhase::lobby || !state.puzzle || !state.puzzle->ref ||
      !state.puzzle->ref->unofficial) {
    return line;
  }
  std::stable_partition(line.begin(), line.end(),
                        [&](const PartyPlayer& p) { return holders.contains(p.id); });
  return line;
}

// ---- Names, ids and secrets

namespace party_state {

std::optional<std::string> teamNameProblem(std::string_view name) {
  const std::string_view trimmed = puz::trimText(name);
  if (text::utf16Length(trimmed) > 32) return L10n::current().partyTeamNameTooLong(32);
  if (names::isOffensiveName(trimmed)) return L10n::current().partyTeamNameRefused();
  return std::nullopt;
}

std::string cleanTeamName(const JsonValue& value) {
  if (!value.isString()) return {};
  std::string cleaned = puz::cleanText(value.str(), 32);
  if (cleaned.empty()) return cleaned;
  return names::safeTeamName(cleaned);
}

std::string randomId(std::size_t length) {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string id;
  while (id.size() < length) {
    for (std::uint8_t b : crypto::randomBytes(32)) {
      // 252 = 7 × 36: bytes at or above it would favour the first letters.
      if (b < 252 && id.size() < length) id.push_back(alphabet[b % 36]);
    }
  }
  return id;
}

std::string randomPartyId() {
  return randomId(16);
}

std::string newRejoinSecret() {
  return crypto::toHex(crypto::randomBytes(32));
}

std::string secretHash(std::string_view secret) {
  return crypto::toHex(crypto::sha256(secret));
}

}  // namespace party_state

}  // namespace quillet
