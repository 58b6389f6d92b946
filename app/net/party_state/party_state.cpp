/*
 * Reads the party records from JSON and writes them back, in a private form and in a public one
 * that leaves out the secret hashes, the players' network details, the TV room and the removed
 * ids. Each record's reader refuses the record when a required member is wrong and gives other
 * faulty members a fallback; PartyState::parse runs these readers over one document with one
 * shared text pool. The writers all go through a Writer that puts bytes directly into the output
 * string. The remaining functions look up players, order those who could take over as host, and
 * make names, ids and hashes.
 */
#include "net/party_state/party_state.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/names/name_filter.hpp"
#include "net/party_state/party_json.hpp"
#include "net/party_state/party_writer.hpp"
#include "platform/crypto.hpp"
#include "platform/json.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puzzle_language.hpp"

namespace quillet {

using party_json::boolOr;
using party_json::intIn;
using puzzle_ref::isLowerHex;
using puzzle_ref::isPuzzleKey;
using puzzle_ref::isShortId;

namespace {

using party_json::membersOf;
using party_json::sameBytes;
using Value = JsonTapeValue;

// A value that is no string reads as an empty text (`str`), which cleans to nothing.
[[gnu::always_inline]] inline SharedText cleanedOr(const Value& v, std::size_t limit,
                                                   SharedText::Pool& pool) {
  // With a limit of 24, a text of 10 bytes asks the pool for min(30, 100) = 30 bytes and one of
  // 500 bytes for min(1500, 100) = 100, so a long input can't claim more than its cleaned form
  // needs.
  const std::string_view text = v.str();
  // What cleaning can write: an ill-formed byte becomes three, and at most `limit` + 1
  // characters of four bytes are written.
  const std::size_t most = std::min(3 * text.size(), 4 * (limit + 1));
  return pool.write(most, [&](std::string& out) { return puz::appendCleanText(out, text, limit); });
}

// Room for the texts of a record: most are short.
constexpr std::size_t recordTexts = 256;

// The character classes are function objects, so that each test is inlined where it is used.
template <typename Allowed>
bool matchesAll(std::string_view s, std::size_t lo, std::size_t hi, Allowed allowed) {
  // Both bounds are inclusive and count bytes. With `lo` at 0 an empty text passes, since all_of
  // holds for an empty range.
  return s.size() >= lo && s.size() <= hi && std::all_of(s.begin(), s.end(), allowed);
}

constexpr auto upperOrDigit = [](char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
};
constexpr auto lowerOrDash = [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; };
constexpr auto lanChar = [](char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' ||
         c == ':';
};
constexpr auto trackChar = [](char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
};

// ^[a-z]{2}(-[A-Z]{2})?$
bool isLanguageTag(std::string_view s) {
  auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (s.size() != 2 && s.size() != 5) return false;
  if (!lower(s[0]) || !lower(s[1])) return false;
  return s.size() == 2 || (s[2] == '-' && upper(s[3]) && upper(s[4]));
}

// For records with a single form. Those with a private form build their string in their own
// toJson, where the flag has to be passed on.
template <typename T>
std::string written(const T& record) {
  std::string out;
  record.appendJson(out);
  return out;
}

using party_json::Writer;

// A player's members up to its private ones, without the closing brace.
void writeOpen(Writer& w, const PartyPlayer& p) {
  w.lit(R"({"id":)");
  w.text(p.id);
  w.lit(R"(,"name":)");
  w.text(p.name);
  w.lit(R"(,"color":)");
  w.integer(p.color);
  w.lit(R"(,"rank":)");
  w.integer(p.rank);
  w.lit(R"(,"host":)");
  w.flag(p.host);
  w.lit(R"(,"connected":)");
  w.flag(p.connected);
}

// Starts with a comma, so it must directly follow writeOpen, while the object is still open. An
// absent lan or port is left out instead of being written as null.
void writePrivate(Writer& w, const PartyPlayer& p) {
  w.lit(R"(,"secretHash":)");
  w.text(p.secretHash);
  w.lit(R"(,"canServe":)");
  w.flag(p.canServe);
  if (p.lan) {
    w.lit(R"(,"lan":)");
    w.text(*p.lan);
  }
  if (p.port) {
    w.lit(R"(,"port":)");
    w.integer(*p.port);
  }
}

void write(Writer& w, const PartyPlayer& p, bool privateForm) {
  writeOpen(w, p);
  if (privateForm) writePrivate(w, p);
  w.put('}');
}

void write(Writer& w, const Suggestion& s) {
  w.lit(R"({"id":)");
  w.text(s.id);
  w.lit(R"(,"key":)");
  w.text(s.key);
  w.lit(R"(,"title":)");
  w.text(s.title);
  w.lit(R"(,"author":)");
  w.text(s.author);
  w.lit(R"(,"w":)");
  w.integer(s.w);
  w.lit(R"(,"h":)");
  w.integer(s.h);
  w.lit(R"(,"by":)");
  w.text(s.by);
  w.lit(R"(,"from":)");
  w.text(s.from);
  w.put('}');
}

void write(Writer& w, const PartyFinish& f) {
  w.lit(R"({"key":)");
  w.text(f.key);
  w.lit(R"(,"title":)");
  w.text(f.title);
  w.lit(R"(,"seconds":)");
  w.integer(f.seconds);
  w.lit(R"(,"finishedAt":)");
  w.integer(f.finishedAt);
  w.put('}');
}

void write(Writer& w, const PartyPuzzle& p) {
  w.lit(R"({"key":)");
  w.text(p.key);
  w.lit(R"(,"title":)");
  w.text(p.title);
  w.lit(R"(,"author":)");
  w.text(p.author);
  if (p.ref) {
    w.lit(R"(,"ref":)");
    party_json::write(w, *p.ref);
  }
  if (p.lang) {
    w.lit(R"(,"lang":)");
    w.text(*p.lang);
  }
  w.put('}');
}

// Without a room code nothing is written, and the state's writer, which compares the size before
// and after, then notes no private part. The resume token is written only inside the room, after
// its code.
void writePrivate(Writer& w, const TvSettings& tv) {
  if (!tv.roomCode) return;
  w.lit(R"(,"tvRoom":{"code":)");
  w.text(*tv.roomCode);
  if (tv.roomResume) {
    w.lit(R"(,"resume":)");
    w.text(*tv.roomResume);
  }
  w.put('}');
}

// The TV settings up to their private member, without the closing brace.
void writeOpen(Writer& w, const TvSettings& tv) {
  w.lit(R"({"screens":[)");
  for (std::size_t i = 0; i < tv.screens.size(); ++i) {
    if (i > 0) w.put(',');
    w.text(tv.screens[i]);
  }
  w.lit(R"(],"view":)");
  w.text(tv.view);
  w.lit(R"(,"music":)");
  w.flag(tv.music);
  w.lit(R"(,"volume":)");
  w.integer(tv.volume);
  w.lit(R"(,"track":)");
  w.text(tv.track);
  w.lit(R"(,"answers":)");
  w.flag(tv.answers);
  if (!tv.lang.empty()) {
    w.lit(R"(,"lang":)");
    w.text(tv.lang);
  }
}

void write(Writer& w, const TvSettings& tv, bool privateForm) {
  writeOpen(w, tv);
  if (privateForm) writePrivate(w, tv);
  w.put('}');
}

// The rules as AssistRules::toJson writes them.
void write(Writer& w, const AssistRules& rules) {
  w.lit(R"({"checking":)");
  w.text(check_mode::name(rules.checking));
  w.lit(R"(,"tellFullWrong":)");
  w.flag(rules.tellFullWrong);
  w.lit(R"(,"markCorrect":)");
  w.flag(rules.markCorrect);
  w.lit(R"(,"allowed":[)");
  bool first = true;
  for (AssistAction action : rules.allowed) {
    // std::exchange hands back the old value and leaves `first` false, so only the first item goes
    // without a comma. The sequence is walked without an index, hence the flag.
    if (!std::exchange(first, false)) w.put(',');
    w.text(assistActionName(action));
  }
  w.lit(R"(],"protectCorrect":)");
  w.flag(rules.protectCorrect);
  w.lit(R"(,"showRevealed":)");
  w.flag(rules.showRevealed);
  w.lit(R"(,"lifesavers":[)");
  first = true;
  for (Lifesaver lifesaver : rules.lifesavers) {
    if (!std::exchange(first, false)) w.put(',');
    w.text(lifesaverName(lifesaver));
  }
  w.lit("]}");
}

// The call to write picks the overload by the item's type, so a record used here needs a write
// that takes just the Writer and the record.
template <typename T>
void writeList(Writer& w, const std::vector<T>& items) {
  w.put('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) w.put(',');
    write(w, items[i]);
  }
  w.put(']');
}

// The private form of a state, noting where each private part lies in `w`'s string
// (from, to) when `privateParts` is given: the public form is the same bytes without them.
void write(Writer& w, const PartyState& s, bool privateForm,
           std::vector<std::pair<std::size_t, std::size_t>>* privateParts) {
  // Notes a range only if something was written since `from`. The offsets count from the start of
  // the whole string, including any text that stood there before this state; appendBothJson relies
  // on that.
  const auto mark = [&](std::size_t from) {
    if (privateParts && w.size() > from) privateParts->emplace_back(from, w.size());
  };
  w.lit(R"({"id":)");
  w.text(s.id);
  w.lit(R"(,"epoch":)");
  w.integer(s.epoch);
  w.lit(R"(,"seq":)");
  w.integer(s.seq);
  w.lit(R"(,"team":)");
  w.text(s.team);
  w.lit(R"(,"code":)");
  w.text(s.code);
  w.lit(R"(,"mode":)");
  w.text(s.mode);
  w.lit(R"(,"phase":)");
  w.text(partyPhaseName(s.phase));
  w.lit(R"(,"rules":)");
  w.text(s.rules);
  w.lit(R"(,"assists":)");
  w.flag(s.assists);
  w.lit(R"(,"autocheck":)");
  w.flag(s.autocheck);
  // Written only when true, since a missing `ask` reads back as false.
  if (s.ask) w.lit(R"(,"ask":true)");
  if (s.assistRules) {
    w.lit(R"(,"assistRules":)");
    write(w, *s.assistRules);
  }
  w.lit(R"(,"roster":[)");
  for (std::size_t i = 0; i < s.roster.size(); ++i) {
    if (i > 0) w.put(',');
    // The player is written in its two halves here, not through write, because the offsets around
    // the private half are needed.
    writeOpen(w, s.roster[i]);
    if (privateForm) {
      const std::size_t from = w.size();
      writePrivate(w, s.roster[i]);
      mark(from);
    }
    w.put('}');
  }
  w.lit(R"(],"puzzle":)");
  if (s.puzzle) {
    write(w, *s.puzzle);
  } else {
    w.lit("null");
  }
  w.lit(R"(,"suggest":)");
  writeList(w, s.suggestions);
  w.lit(R"(,"tv":)");
  writeOpen(w, s.tv);
  if (privateForm) {
    const std::size_t from = w.size();
    writePrivate(w, s.tv);
    mark(from);
  }
  w.put('}');
  w.lit(R"(,"history":)");
  writeList(w, s.history);
  if (privateForm) {
    // The leading comma belongs to the private part, so cutting the range out leaves valid JSON
    // with no stray comma.
    const std::size_t from = w.size();
    w.lit(R"(,"removed":[)");
    // Mostly plain ids: checked all at once, and each copied as it is when none holds
    // anything to escape.
    const std::string_view joined = s.removed.joined();
    const bool plain = json_write::firstStop(joined, false) == joined.size();
    for (std::size_t i = 0; i < s.removed.size(); ++i) {
      if (i > 0) w.put(',');
      if (plain) {
        w.plainText(s.removed[i]);
      } else {
        w.text(s.removed[i]);
      }
    }
    w.put(']');
    mark(from);
  }
  w.put('}');
}

// An upper bound of the private form's length when no text needs an escape: what is
// reserved before writing, so that the string grows once at most.
std::size_t plainLength(const PartyState& s) {
  // The fixed numbers cover what isn't measured: member names, punctuation, numbers and flags, and
  // the short state id. A member added to the writers has to be allowed for here too, or the
  // string may have to grow again halfway.
  std::size_t n = 1024 + s.team.size() + s.code.size() + s.mode.size() + s.rules.size();
  for (const PartyPlayer& p : s.roster) {
    n += 192 + p.id.size() + p.name.size() + p.secretHash.size() + (p.lan ? p.lan->size() : 0);
  }
  if (s.puzzle) {
    n += 128 + s.puzzle->key.size() + s.puzzle->title.size() + s.puzzle->author.size() +
         (s.puzzle->lang ? s.puzzle->lang->size() : 0);
    if (const auto& r = s.puzzle->ref) {
      n += 64 + r->feed.size() + r->item.size() + r->key.size() + r->name.size();
    }
  }
  for (const Suggestion& x : s.suggestions) {
    n += 96 + x.id.size() + x.key.size() + x.title.size() + x.author.size() + x.by.size() +
         x.from.size();
  }
  for (const std::string& x : s.tv.screens) n += 3 + x.size();
  n += s.tv.view.size() + s.tv.track.size() + s.tv.lang.size() +
       (s.tv.roomCode ? s.tv.roomCode->size() : 0) +
       (s.tv.roomResume ? s.tv.roomResume->size() : 0);
  for (const PartyFinish& f : s.history) n += 96 + f.key.size() + f.title.size();
  for (std::size_t i = 0; i < s.removed.size(); ++i) n += 3 + s.removed[i].size();
  return n;
}

}  // namespace

namespace party_json {

bool Writer::valid(std::string_view text) {
  return text::isValidUtf8(text);
}

void Writer::escaped(std::string_view text) {
  if (!valid(text)) {
    // Malformed UTF-8, which only the program's own texts can hold: written with its
    // faults replaced, the general way.
    std::string mended;
    json_write::appendJsonString(mended, text);
    raw(mended);
    return;
  }
  // writeEscaped gets a pointer and no end, so the room for the longest possible escaped form must
  // be there before it starts. It returns the position after the last byte written.
  reserve(json_write::escapedRoom(text.size()));
  p_ = json_write::writeEscaped(p_, text);
}

void Writer::grow(std::size_t count) {
  // The written length must be taken before the resize, which can move the buffer; `p_` and
  // `room_` are then set anew from it. The new size is the largest of what is needed, what is
  // already allocated and twice what is used: with 100 bytes used, 10 wanted and a capacity of 120
  // it is 200. Doubling keeps repeated small writes from resizing each time.
  const std::size_t used = size();
  out_.resize(std::max({used + count, out_.capacity(), 2 * used}));
  p_ = out_.data() + used;
  room_ = out_.data() + out_.size();
}

// Goes down the value recursively. A repeated member name is assigned again, so its last value
// wins, as in membersOf.
Json toNlohmann(const JsonTapeValue& v) {
  if (v.isObject()) {
    Json out = Json::object();
    v.forEachMember([&](std::string_view name, const JsonTapeValue& value) {
      out[std::string(name)] = toNlohmann(value);
    });
    return out;
  }
  if (v.isArray()) {
    Json out = Json::array();
    v.forEachElement(v.size(), [&](const JsonTapeValue& e) { out.push_back(toNlohmann(e)); });
    return out;
  }
  if (v.isString()) return std::string(v.str());
  if (v.isBool()) return v.isTrue();
  // Integers are tested before numbers in general, so that 7 stays an integer and doesn't become
  // 7.0. A value of no listed kind ends as null.
  if (v.isInt()) return v.asInt();
  if (v.isNumber()) return v.asDouble();
  return nullptr;
}

Json toNlohmann(const JsonValue& v) {
  return toNlohmann(v.tape());
}

}  // namespace party_json

std::string_view partyPhaseName(PartyPhase phase) {
  // These names are what PartyState::parse compares with, so the two must change together. The
  // switch has no default, which lets a compiler warn about a phase without a name; the return
  // after it covers a value outside the enumeration.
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
  return parse(value.tape());
}

std::optional<PartyPlayer> PartyPlayer::parse(const Value& value) {
  SharedText::Pool pool(recordTexts);
  // The record is built inside the optional and read in place, then dropped if it is refused. A
  // record parsed on its own has its own pool, whereas PartyState::parse calls read with the
  // shared one.
  std::optional<PartyPlayer> p(std::in_place);
  if (!read(value, pool, *p)) p.reset();
  return p;
}

// Only the id and the rank are required. Both are checked before the first assignment, so a
// refused entry leaves `p` as it was.
bool PartyPlayer::read(const Value& value, SharedText::Pool& pool, PartyPlayer& p) {
  static constexpr std::array<std::string_view, 10> members{
      "id", "name", "color", "rank", "host", "connected", "secretHash", "canServe", "lan", "port"};
  if (!value.isObject()) return false;
  const auto [id, name, color, rank, host, connected, hash, canServe, lan, port] =
      membersOf(value, members);
  // Where an empty text is refused anyway, a value that is no string needs no test of
  // its own: it reads as an empty text.
  if (!isShortId(id.str())) return false;
  const auto rankIn = intIn(rank, 0, 1048576);
  if (!rankIn) return false;
  p.id = id.str();
  p.rank = *rankIn;
  // Most names are clean and pass the filter; the rest are read the general way.
  p.name = cleanedOr(name, 24, pool);
  if (p.name.empty() || names::isOffensiveName(p.name)) {
    // A name that is no string has come out empty above and becomes "Player"; a string that
    // cleaned to nothing or was found offensive is given to cleanName instead.
    p.name = name.isString() ? names::cleanName(name.str()) : std::string("Player");
  }
  // Out of range is not clamped: a color of 9 becomes 0, the same as a missing one.
  p.color = static_cast<int>(intIn(color, 0, 7).value_or(0));
  p.host = boolOr(host, false);
  // A missing `connected` counts as true, unlike the two flags around it, which need an explicit
  // true.
  p.connected = boolOr(connected, true);
  p.canServe = boolOr(canServe, false);
  // 64 lowercase hex digits are the 32 bytes of a SHA-256. Any other text is passed over and the
  // player is still kept.
  if (hash.str().size() == 64 && isLowerHex(hash.str())) {
    // Hex digits, which JSON writes as they are.
    const auto hashText = hash.str();
    p.secretHash = pool.write(64, [&](std::string& out) {
      out.append(hashText);
      return true;
    });
  }
  // The length and the characters are tested, not the structure: "::1" just reaches the minimum of
  // 3. A text that fails, or a port outside 1 to 65535, leaves its field empty without costing the
  // player its place.
  if (matchesAll(lan.str(), 3, 45, lanChar)) p.lan = std::string(lan.str());
  if (auto portIn = intIn(port, 1, 65535)) p.port = static_cast<int>(*portIn);
  return true;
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
  // Changes a copy and leaves this puzzle as it is; passing none removes the language.
  PartyPuzzle copy = *this;
  copy.lang = std::move(newLang);
  return copy;
}

std::optional<PartyPuzzle> PartyPuzzle::parse(const JsonValue& value) {
  return parse(value.tape());
}

std::optional<PartyPuzzle> PartyPuzzle::parse(const Value& value) {
  SharedText::Pool pool(recordTexts);
  return read(value, pool);
}

std::optional<PartyPuzzle> PartyPuzzle::read(const Value& value, SharedText::Pool& pool) {
  static constexpr std::array<std::string_view, 5> members{"key", "title", "author", "ref", "lang"};
  if (!value.isObject()) return std::nullopt;
  const auto [key, title, author, ref, lang] = membersOf(value, members);
  // The key is the only member a puzzle can't do without.
  if (!isPuzzleKey(key.str())) return std::nullopt;
  PartyPuzzle p;
  p.key = key.str();
  p.ref = PuzzleRef::parse(ref);
  // A reference must name the same puzzle as the key beside it. One with another key is dropped,
  // and the puzzle stays without a reference.
  if (p.ref && p.ref->key != p.key) p.ref.reset();
  p.title = cleanedOr(title, 200, pool);
  p.author = cleanedOr(author, 200, pool);
  if (lang.isString() && puzzle_language::isPuzzleLanguageChoice(lang.str())) {
    p.lang = std::string(lang.str());
  }
  return p;
}

void PartyPuzzle::appendJson(std::string& out) const {
  Writer w(out);
  write(w, *this);
}

std::string PartyPuzzle::toJson() const {
  return written(*this);
}

// ---- Suggestion

std::optional<Suggestion> Suggestion::parse(const JsonValue& value) {
  return parse(value.tape());
}

std::optional<Suggestion> Suggestion::parse(const Value& value) {
  SharedText::Pool pool(recordTexts);
  std::optional<Suggestion> s(std::in_place);
  if (!read(value, pool, *s)) s.reset();
  return s;
}

// The id, the suggesting player's id and the puzzle key are all required, and they are checked
// before `s` is touched. The other members have fallbacks.
bool Suggestion::read(const Value& value, SharedText::Pool& pool, Suggestion& s) {
  static constexpr std::array<std::string_view, 8> members{"id", "key", "title", "author",
                                                           "w",  "h",   "by",    "from"};
  if (!value.isObject()) return false;
  const auto [id, key, title, author, w, h, by, from] = membersOf(value, members);
  if (!isShortId(id.str()) || !isShortId(by.str()) || !isPuzzleKey(key.str())) {
    return false;
  }
  s.id = id.str();
  s.by = by.str();
  s.key = key.str();
  s.title = cleanedOr(title, 200, pool);
  s.author = cleanedOr(author, 200, pool);
  // A size outside 0 to 255 reads as 0 and doesn't cost the suggestion its place: 300 gives 0, not
  // 255.
  s.w = static_cast<int>(intIn(w, 0, 255).value_or(0));
  s.h = static_cast<int>(intIn(h, 0, 255).value_or(0));
  // Two values are possible after reading: any text other than "player", and a missing member,
  // counts as "host".
  s.from = from.str() == "player" ? "player" : "host";
  return true;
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
  return parse(value.tape());
}

std::optional<PartyFinish> PartyFinish::parse(const Value& value) {
  SharedText::Pool pool(recordTexts);
  std::optional<PartyFinish> f(std::in_place);
  if (!read(value, pool, *f)) f.reset();
  return f;
}

bool PartyFinish::read(const Value& value, SharedText::Pool& pool, PartyFinish& f) {
  static constexpr std::array<std::string_view, 4> members{"key", "title", "seconds", "finishedAt"};
  if (!value.isObject()) return false;
  const auto [key, title, seconds, finishedAt] = membersOf(value, members);
  if (!isPuzzleKey(key.str())) return false;
  // The upper bound is 365 days in seconds, 365 × 86400 = 31536000. Both times are required: a
  // finish with either one missing or out of range is refused, not set to 0.
  const auto secondsIn = intIn(seconds, 0, 31536000);
  const auto finishedAtIn = intIn(finishedAt, 0, std::int64_t{1} << 52);
  if (!secondsIn || !finishedAtIn) return false;
  f.key = key.str();
  f.seconds = *secondsIn;
  f.finishedAt = *finishedAtIn;
  f.title = cleanedOr(title, 200, pool);
  return true;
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
  return parse(value.tape());
}

// Can't fail: a value that is no object gives the default settings, and each faulty member falls
// back on its own without affecting the rest.
TvSettings TvSettings::parse(const Value& value) {
  static constexpr std::array<std::string_view, 8> members{"screens", "view",    "music", "volume",
                                                           "track",   "answers", "lang",  "tvRoom"};
  static constexpr std::array<std::string_view, 2> roomMembers{"code", "resume"};
  TvSettings tv;
  if (!value.isObject()) return tv;
  const auto [screens, view, music, volume, track, answers, lang, room] = membersOf(value, members);
  // The limit of four counts the entries visited, not those kept, so an entry that is no valid id
  // still uses up one of the places.
  screens.forEachElement(4, [&](const Value& s) {
    if (isShortId(s.str())) tv.screens.emplace_back(s.str());
  });
  tv.view = view.str() == "party" ? "party" : "mirror";
  tv.music = boolOr(music, true);
  tv.answers = boolOr(answers, true);
  if (isLanguageTag(lang.str())) tv.lang = lang.str();
  // A volume of 150 is not cut to 100 but replaced by 70, the same as a missing one.
  tv.volume = static_cast<int>(intIn(volume, 0, 100).value_or(70));
  // With a lower bound of 0, a missing or empty track passes and sets an empty text.
  if (matchesAll(track.str(), 0, 80, trackChar)) tv.track = track.str();
  if (room.isObject()) {
    const auto [code, resume] = membersOf(room, roomMembers);
    // A resume token belongs to its room: without the room's code it is dropped, as the
    // writer, which writes the room only with its code, would drop it.
    if (matchesAll(code.str(), 6, 8, upperOrDigit)) {
      tv.roomCode = std::string(code.str());
      // A resume token of the wrong form is dropped alone; the room code already stored stays.
      if (resume.str().size() == 24 && isLowerHex(resume.str())) {
        tv.roomResume = std::string(resume.str());
      }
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
  return parse(value.tape());
}

// Gives none only for a value that is no object or for a faulty id, epoch, seq or roster; whatever
// else is wrong is replaced, dropped or left at its default. The limits on the lists bound the
// work done for a large input.
std::optional<PartyState> PartyState::parse(const Value& value) {
  static constexpr std::array<std::string_view, 18> members{
      "id",     "epoch",  "seq",     "team",      "code",    "mode",
      "phase",  "rules",  "assists", "autocheck", "ask",     "assistRules",
      "roster", "puzzle", "suggest", "tv",        "history", "removed"};
  if (!value.isObject()) return std::nullopt;
  const auto [id, epochValue, seqValue, team, code, mode, phase, rules, assists, autocheck, ask,
              rulesObject, roster, puzzle, suggest, tv, history, removed] =
      membersOf(value, members);
  const auto epoch = intIn(epochValue, 1, maxEpoch);
  const auto seq = intIn(seqValue, 0, maxSeq);
  // The length is fixed at 16 on top of isShortId, which matches what randomPartyId makes. The
  // roster has to be an array but may be empty.
  if (id.str().size() != 16 || !isShortId(id.str()) || !epoch || !seq || !roster.isArray()) {
    return std::nullopt;
  }
  // The texts of all records in one buffer: room for their usual lengths.
  SharedText::Pool pool(std::min(roster.size(), maxRoster) * 96 +
                        (std::min(suggest.size(), maxSuggestions) + 1) * 128 +
                        std::min(history.size(), maxHistory) * 64);
  PartyState s;
  s.id = id.str();
  s.epoch = *epoch;
  s.seq = *seq;

  // An unknown phase changes nothing, so the phase a new PartyState starts with remains.
  if (phase.isString()) {
    if (phase.str() == "puzzle") s.phase = PartyPhase::puzzle;
    if (phase.str() == "finished") s.phase = PartyPhase::finished;
  }

  s.roster.reserve(std::min(roster.size(), maxRoster));
  bool hostSeen = false;
  // Each record is read where it is kept, and dropped again when it does not read.
  roster.forEachElement(maxRoster, [&](const Value& entry) {
    // The reserve above covers each entry that is visited, so adding players doesn't move the ones
    // already read.
    PartyPlayer& p = s.roster.emplace_back();
    // The player being read is already the last element, so the comparison stops one before the
    // end; otherwise it would find itself. Of several entries with one id the first is kept, and
    // ids are therefore unique in a state read here.
    const bool kept = PartyPlayer::read(entry, pool, p) &&
                      std::none_of(s.roster.begin(), s.roster.end() - 1,
                                   [&](const PartyPlayer& q) { return sameBytes(q.id, p.id); });
    if (!kept) {
      s.roster.pop_back();
      return;
    }
    // Keeps at most one host: if two entries claim it, the first stays host and the second becomes
    // an ordinary player. A roster in which nobody claims it is accepted, so host() can return
    // null.
    if (p.host) {
      if (hostSeen) p.host = false;
      hostSeen = true;
    }
  });

  // An empty code passes, as the lower bound is 0.
  if (matchesAll(code.str(), 0, 8, upperOrDigit)) s.code = code.str();
  s.mode = mode.str() == "online" ? "online" : "wifi";
  // A well-formed id is kept even if no rule has it, and is written back unchanged;
  // party_rules::ruleFor then answers with host-decides.
  if (matchesAll(rules.str(), 1, 24, lowerOrDash)) s.rules = rules.str();
  s.assists = boolOr(assists, false);
  s.autocheck = boolOr(autocheck, false);
  s.ask = boolOr(ask, false);
  if (rulesObject.isObject()) {
    // Needs `autocheck`, which is why that flag is read first. When the member is no object, the
    // optional stays empty and the writer leaves the member out.
    s.assistRules = AssistRules::read(rulesObject, s.autocheck);
  }
  // The puzzle isn't tied to the phase here: an unreadable one gives none and the state is still
  // returned. Its texts take the one extra share of 128 bytes in the pool's size.
  s.puzzle = PartyPuzzle::read(puzzle, pool);

  s.suggestions.reserve(std::min(suggest.size(), maxSuggestions));
  suggest.forEachElement(maxSuggestions, [&](const Value& entry) {
    if (!Suggestion::read(entry, pool, s.suggestions.emplace_back())) s.suggestions.pop_back();
  });
  s.tv = TvSettings::parse(tv);
  s.history.reserve(std::min(history.size(), maxHistory));
  history.forEachElement(maxHistory, [&](const Value& entry) {
    if (!PartyFinish::read(entry, pool, s.history.emplace_back())) s.history.pop_back();
  });
  // Room for the usual entries, ids of at most 64 bytes; longer ones make it grow.
  s.removed.reserve(std::min(removed.size(), maxRemoved),
                    std::min(removed.size(), maxRemoved) * 64);
  // The limit is 64 UTF-16 units, and they are counted only for texts of more than 64 bytes. For
  // example, 50 characters of two bytes each make 100 bytes but 50 units, and are kept.
  removed.forEachElement(maxRemoved, [&](const Value& r) {
    // A text of at most 64 bytes has at most 64 UTF-16 units.
    if (r.isString() && (r.str().size() <= 64 || text::utf16Length(r.str()) <= 64)) {
      s.removed.push_back(r.str());
    }
  });
  s.team = party_state::cleanTeamName(team);
  return s;
}

std::optional<PartyState> PartyState::parseText(std::string_view text, std::size_t maxBytes) {
  std::optional<JsonDocument> doc = JsonDocument::parseTapeOnly(text, maxBytes);
  if (!doc) return std::nullopt;
  return parse(doc->tapeRoot());
}

// The text is handed on as modifiable, so a caller must not count on its contents afterwards. Use
// parseText where the text is still needed.
std::optional<PartyState> PartyState::parseTextInPlace(std::string& text, std::size_t maxBytes) {
  std::optional<JsonDocument> doc = JsonDocument::parseTapeOnlyInPlace(text, maxBytes);
  if (!doc) return std::nullopt;
  return parse(doc->tapeRoot());
}

void PartyState::appendJson(std::string& out, bool privateForm) const {
  Writer w(out);
  // The bound is that of the private form and is used for both, since the public form is the same
  // text with parts missing.
  w.reserve(plainLength(*this));
  write(w, *this, privateForm, nullptr);
}

std::string PartyState::toJson(bool privateForm) const {
  std::string out;
  appendJson(out, privateForm);
  return out;
}

// Builds the state's text once and derives the public form from it. The two strings must be
// different objects: a view of the first is read while the second grows.
void PartyState::appendBothJson(std::string& privateOut, std::string& publicOut) const {
  std::vector<std::pair<std::size_t, std::size_t>> privateParts;
  // At most one part for each player, one for the TV room and one for the removed ids.
  privateParts.reserve(roster.size() + 2);
  const std::size_t start = privateOut.size();
  {
    // The Writer has to end with this block, before the size of `privateOut` is read: while it is
    // at work the string can be longer than the text written, because grow resizes ahead.
    Writer w(privateOut);
    w.reserve(plainLength(*this));
    write(w, *this, true, &privateParts);
  }
  // The public form is the private one without its private parts, appended run by run
  // into room reserved for them all (a resize would first fill it with zeros).
  std::size_t length = privateOut.size() - start;
  for (const auto& [from, to] : privateParts) length -= to - from;
  publicOut.reserve(publicOut.size() + length);
  const std::string_view written = privateOut;
  // The parts were noted while writing forwards, so they are in order and don't overlap, which
  // this loop needs. With a text of 1000 bytes and parts 200 to 300 and 900 to 980, the runs
  // copied are 0 to 200, 300 to 900 and 980 to 1000: 820 bytes, the length reserved. The last run
  // is appended after the loop.
  std::size_t from = start;
  for (const auto& [skip, to] : privateParts) {
    publicOut.append(written.substr(from, skip - from));
    from = to;
  }
  publicOut.append(written.substr(from));
}

// Copies by writing the private form and reading it again, so the secret hashes and the TV room
// come along. The reader's rules apply on the way: a volume of 150 would arrive as 70.
PartyState PartyState::copy() const {
  // Our own private form always reads back (its id, epoch, seq and roster are valid). The
  // writer leaves room past the text, so that it is mostly read where it lies.
  std::string text = toJson(true);
  std::optional<PartyState> again = parseTextInPlace(text, std::size_t{1} << 24);
  // Falls back to an ordinary copy when the text gives no state, so the caller gets one either
  // way.
  return again ? std::move(*again) : *this;
}

// The pointer leads into the roster and lasts only until the roster changes; null when no player
// has the flag.
const PartyPlayer* PartyState::host() const {
  for (const PartyPlayer& p : roster) {
    if (p.host) return &p;
  }
  return nullptr;
}

// Returns null for an unknown id, which callers such as the party rules treat as not taking part.
// The pointer is bound to the roster as in host().
const PartyPlayer* PartyState::player(std::string_view playerId) const {
  for (const PartyPlayer& p : roster) {
    if (p.id == playerId) return &p;
  }
  return nullptr;
}

// One above the highest rank present, so gaps aren't filled: ranks 0, 3 and 1 give 4, and an empty
// roster gives 0.
std::int64_t PartyState::nextRank() const {
  std::int64_t next = 0;
  for (const PartyPlayer& p : roster) next = std::max(next, p.rank + 1);
  return next;
}

// ---- Lines

std::vector<PartyPlayer> successionLine(
    const PartyState& state,
    const std::function<std::optional<bool>(const PartyPlayer&)>& canHost) {
  // Holds copies of the players, so the line stays usable when the state changes.
  std::vector<PartyPlayer> line;
  for (const PartyPlayer& p : state.roster) {
    if (p.host || !p.connected) continue;
    // Three answers are possible, and only a definite false excludes a player; one about whom
    // nothing is known stays in line. Without a function nobody is excluded here.
    if (canHost && canHost(p) == std::optional<bool>(false)) continue;
    line.push_back(p);
  }
  const bool wifi = state.mode == "wifi";
  // On wifi, players who can serve come before those who can't, and rank decides within each
  // group. Take A with rank 1 who can't serve, and B with rank 3 and C with rank 2 who can: wifi
  // gives C, B, A, online gives A, C, B. Equal ranks keep their roster order, as the sort is
  // stable.
  std::stable_sort(line.begin(), line.end(), [wifi](const PartyPlayer& a, const PartyPlayer& b) {
    if (wifi && a.canServe != b.canServe) return a.canServe;
    return a.rank < b.rank;
  });
  return line;
}

std::vector<PartyPlayer> handoverLine(const PartyState& state,
                                      const std::set<std::string>& holders) {
  std::vector<PartyPlayer> line = successionLine(state);
  // Who holds the file matters only for an unofficial puzzle outside the lobby. Otherwise, also
  // when the puzzle has no reference, the succession order stands.
  if (state.phase == PartyPhase::lobby || !state.puzzle || !state.puzzle->ref ||
      !state.puzzle->ref->unofficial) {
    return line;
  }
  // Moves the holders to the front and keeps the order within both groups: a line A, B, C with
  // holders B and C becomes B, C, A. The others stay as later choices, so the line doesn't run
  // empty when nobody holds the file.
  std::stable_partition(line.begin(), line.end(),
                        [&](const PartyPlayer& p) { return holders.contains(p.id); });
  return line;
}

// ---- Names, ids and secrets

namespace party_state {

// Surrounding space is trimmed before the count, which is in UTF-16 units: an emoji of two units
// may appear 16 times, and 17 of them make 34 and are too long. The length is judged first, so a
// name with both faults gets the message about length.
std::optional<std::string> teamNameProblem(std::string_view name) {
  const std::string_view trimmed = puz::trimText(name);
  if (text::utf16Length(trimmed) > 32) return L10n::current().partyTeamNameTooLong(32);
  if (names::isOffensiveName(trimmed)) return L10n::current().partyTeamNameRefused();
  return std::nullopt;
}

std::string cleanTeamName(const JsonValue& value) {
  return cleanTeamName(value.tape());
}

// Where teamNameProblem reports a fault to be corrected, this always yields a text: it cleans the
// name to the limit, puts a substitute in place of an offensive one, and gives an empty text for a
// value that is no string.
std::string cleanTeamName(const JsonTapeValue& value) {
  if (!value.isString()) return {};
  std::string cleaned = puz::cleanText(value.str(), 32);
  // Most names pass the filter: kept as they are, without a copy.
  if (cleaned.empty() || !names::isOffensiveName(cleaned)) return cleaned;
  return names::safeTeamName(cleaned);
}

std::string randomId(std::size_t length) {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string id;
  // One batch can hold more usable bytes than are needed, or fewer, hence the size test both
  // inside and outside. A byte of 37 gives index 1, the letter b.
  while (id.size() < length) {
    for (std::uint8_t b : crypto::randomBytes(32)) {
      // 252 = 7 × 36: bytes at or above it would favour the first letters.
      if (b < 252 && id.size() < length) id.push_back(alphabet[b % 36]);
    }
  }
  return id;
}

// PartyState::parse accepts party ids of exactly this length.
std::string randomPartyId() {
  return randomId(16);
}

// 32 random bytes, written as 64 hex digits.
std::string newRejoinSecret() {
  return crypto::toHex(crypto::randomBytes(32));
}

// Hashes the text as given: for a secret from newRejoinSecret that means its hex digits, not the
// bytes they stand for. Both sides of a comparison must do the same. The result has the 64 digits
// that PartyPlayer::read asks for.
std::string secretHash(std::string_view secret) {
  return crypto::toHex(crypto::sha256(secret));
}

}  // namespace party_state

}  // namespace quillet
