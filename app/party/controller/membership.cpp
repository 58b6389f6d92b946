/*
 * Turns a party membership into JSON and back, and decides when it is too old to resume. Reading
 * is strict about the six values needed to get back into the party: one missing or misshapen value
 * gives nothing at all. The other values are lenient: a bad peer, token, state or time is left out
 * and the rest stays. The bounds are applied on reading only, so writing takes the fields as they
 * are.
 */
#include "party/controller/membership.hpp"

#include <algorithm>

#include "platform/json.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

namespace {

// Lengths count bytes, which equal characters here because the predicates below accept ASCII only.
// With `min` 0 an empty text passes, since `all_of` over nothing is true.
bool matches(const Json& value, std::size_t min, std::size_t max, bool (*allowed)(char)) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  if (text.size() < min || text.size() > max) return false;
  return std::all_of(text.begin(), text.end(), allowed);
}

bool alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool lowerHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
bool upperAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The pointer leads into `object`, so it may be used only while that JSON value lives unchanged. A
// missing key gives null, which callers test before the type.
const Json* member(const Json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// The peers of a membership: the first 16 elements of a list, each an object with a text
// "address" of at most 45 characters and an integer "port" from 1 to 65535.
std::vector<PartyMembership::Peer> peersOf(const Json* value) {
  std::vector<PartyMembership::Peer> peers;
  if (!value || !value->is_array()) return peers;
  // The cut comes before the checks, so a bad element still uses up a place: of 20 elements with 3
  // bad ones among the first 16, 13 peers are read.
  const std::size_t count = std::min(value->size(), PartyMembership::maxPeers);
  for (std::size_t i = 0; i < count; ++i) {
    const Json& element = (*value)[i];
    if (!element.is_object()) continue;
    const Json* address = member(element, "address");
    const Json* port = member(element, "port");
    if (!address || !address->is_string() || !port || !port->is_number_integer()) continue;
    const std::string& text = address->get_ref<const std::string&>();
    if (text.size() > PartyMembership::maxAddress) continue;
    std::int64_t number = 0;
    // A huge unsigned number could turn negative in a signed conversion, so it is compared while
    // still unsigned. 70000 is dropped here; -1 takes the other branch and falls to the range test
    // below.
    if (port->is_number_unsigned()) {
      const auto u = port->get<std::uint64_t>();
      if (u > 65535) continue;
      number = static_cast<std::int64_t>(u);
    } else {
      number = port->get<std::int64_t>();
    }
    if (number < 1 || number > 65535) continue;
    peers.push_back({text, static_cast<int>(number)});
  }
  return peers;
}

// "seen" as an integer of milliseconds; a value beyond the representable times is held to
// the nearest one, so that the far future never expires and the far past has expired.
std::optional<std::int64_t> seenOf(const Json* value) {
  if (!value || !value->is_number_integer()) return std::nullopt;
  // Compared as unsigned for the same reason: 18446744073709551615 becomes `maxMillis` instead of
  // -1.
  if (value->is_number_unsigned()) {
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(value->get<std::uint64_t>(), PartyMembership::maxMillis));
  }
  return std::clamp(value->get<std::int64_t>(), -PartyMembership::maxMillis,
                    PartyMembership::maxMillis);
}

}  // namespace

Json PartyMembership::toJson() const {
  Json peerList = Json::array();
  for (const Peer& peer : peers) {
    Json entry = Json::object();
    entry["address"] = peer.address;
    entry["port"] = peer.port;
    peerList.push_back(std::move(entry));
  }
  Json object = Json::object();
  object["partyId"] = partyId;
  object["online"] = online;
  object["host"] = host;
  object["code"] = code;
  object["team"] = team;
  object["id"] = id;
  object["secret"] = secret;
  object["peers"] = std::move(peerList);
  if (!resume.empty()) object["resume"] = resume;
  if (!state.empty()) {
    // With exceptions turned off, a text that cannot be parsed gives a discarded value, which is
    // no object, so the key is simply left out and saving goes on.
    Json parsed = Json::parse(state, nullptr, false);
    if (parsed.is_object()) object["state"] = std::move(parsed);
  }
  if (seen) object["seen"] = *seen;
  return object;
}

std::optional<PartyMembership> PartyMembership::parse(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* partyId = member(value, "partyId");
  const Json* id = member(value, "id");
  const Json* secret = member(value, "secret");
  const Json* code = member(value, "code");
  const Json* online = member(value, "online");
  const Json* host = member(value, "host");
  if (!partyId || !matches(*partyId, 8, 32, alnum)) return std::nullopt;
  if (!id || !matches(*id, 4, 32, alnum)) return std::nullopt;
  if (!secret || !matches(*secret, 16, 128, lowerHex)) return std::nullopt;
  // The code may be empty, but the key itself has to be there.
  if (!code || !matches(*code, 0, 8, upperAlnum)) return std::nullopt;
  if (!online || !online->is_boolean() || !host || !host->is_boolean()) return std::nullopt;

  PartyMembership m;
  m.partyId = partyId->get<std::string>();
  m.online = online->get<bool>();
  m.host = host->get<bool>();
  m.code = code->get<std::string>();
  if (const Json* team = member(value, "team"); team && team->is_string()) {
    const std::string cleaned = puz::cleanText(team->get_ref<const std::string&>(), maxTeam);
    // Cutting can leave a space at the end that was between two words, so spaces are removed once
    // more after the cut.
    std::string cut(text::codePointPrefix(cleaned, maxTeam));
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    m.team = std::move(cut);
  }
  m.id = id->get<std::string>();
  m.secret = secret->get<std::string>();
  m.peers = peersOf(member(value, "peers"));
  if (const Json* resume = member(value, "resume"); resume && matches(*resume, 24, 24, lowerHex)) {
    m.resume = resume->get<std::string>();
  }
  if (const Json* state = member(value, "state"); state && state->is_object()) {
    m.state = state->dump();
  }
  m.seen = seenOf(member(value, "seen"));
  return m;
}

bool PartyMembership::expiredAt(Clock::time_point now) const {
  if (!seen) return false;
  const std::int64_t elapsed = millisOf(now) - *seen;
  // Strictly more than the lifetime: 7200000 ms after "seen" is still valid, 7200001 ms is
  // expired.
  return elapsed > std::chrono::duration_cast<Millis>(lifetime).count();
}

std::int64_t PartyMembership::millisOf(Clock::time_point time) {
  const auto since = std::chrono::duration_cast<Millis>(time.time_since_epoch()).count();
  // Rounded down, also before 1970.
  const auto exact = time.time_since_epoch();
  // `duration_cast` cuts towards zero, so a time 1.5 ms before 1970 gives -1, which lies after the
  // exact time and is corrected to -2. Exactly -2 ms stays -2.
  return exact < std::chrono::duration_cast<Clock::duration>(Millis(since)) ? since - 1 : since;
}

}  // namespace quillet
