/*
 * Builds and reads the JSON datagrams of LAN discovery, and works out from the machine's
 * interfaces where to send them. Both datagram readers pass through one shared check of size,
 * program name, id and port, then apply their own rules to version and members. Input that breaks
 * a rule yields an empty optional, not an exception. Addresses are compared as numbers in host
 * byte order, so prefixes and masks are plain shifts and bit operations. A small GLib timer at the
 * end drives repeated work on the main loop.
 */
#include "net/discovery/discovery.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include <glib.h>

#include "net/names/name_filter.hpp"
#include "platform/json_in.hpp"
#include "platform/json_write.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

namespace {

constexpr std::string_view appName = "quillet";
constexpr std::size_t titleLimit = 120;
constexpr int maxPlayers = 16;

// Accepts 1 to 32 lowercase ASCII letters and digits; uppercase is refused, not folded.
bool isAnnouncementId(std::string_view id) {
  if (id.empty() || id.size() > 32) return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// An integer member within [low, high].
std::optional<std::int64_t> intIn(const JsonValue& value, std::int64_t low, std::int64_t high) {
  // A value out of range is refused, not clamped, so callers can narrow the result to int once the
  // bounds fit.
  if (!value.isInt()) return std::nullopt;
  const std::int64_t n = value.asInt();
  if (n < low || n > high) return std::nullopt;
  return n;
}

// The datagram as a JSON object of this program, with a valid "id" and "port".
struct Datagram {
  // Kept with the result so that callers can read the members particular to their own form.
  JsonDocument doc;
  std::string id;
  int port = 0;
};

std::optional<Datagram> readDatagram(std::string_view bytes) {
  if (bytes.size() > discovery::maxDatagram) return std::nullopt;
  std::optional<JsonDocument> doc = JsonDocument::parse(bytes, discovery::maxDatagram);
  if (!doc) return std::nullopt;
  const JsonValue root = doc->root();
  if (!root.isObject()) return std::nullopt;
  const JsonValue app = root["app"];
  if (!app.isString() || app.str() != appName) return std::nullopt;
  const JsonValue id = root["id"];
  if (!id.isString() || !isAnnouncementId(id.str())) return std::nullopt;
  const std::optional<std::int64_t> port = intIn(root["port"], 1, 65535);
  if (!port) return std::nullopt;
  // Braced initialisers run left to right, so the document has already moved when the id member is
  // built; the text is copied out before that.
  std::string idText(id.str());
  return Datagram{std::move(*doc), std::move(idText), static_cast<int>(*port)};
}

std::optional<std::uint32_t> ipv4(std::string_view text) {
  in_addr parsed{};
  if (inet_pton(AF_INET, std::string(text).c_str(), &parsed) != 1) return std::nullopt;
  return ntohl(parsed.s_addr);
}

// The reverse of ipv4: takes host byte order and returns dotted text.
std::string ipv4Text(std::uint32_t address) {
  in_addr out{};
  out.s_addr = htonl(address);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &out, text, sizeof text);
  return text;
}

std::optional<in6_addr> ipv6(std::string_view text) {
  in6_addr parsed{};
  if (inet_pton(AF_INET6, std::string(text).c_str(), &parsed) != 1) return std::nullopt;
  return parsed;
}

bool isLinkLocal(std::string_view address) {
  if (std::optional<std::uint32_t> v4 = ipv4(address)) return (*v4 >> 16) == 0xA9FE;  // 169.254/16
  // The mask 0xC0 keeps the top two bits of the second byte, so the ten-bit prefix matches
  // everything from fe80 to febf.
  if (std::optional<in6_addr> v6 = ipv6(address))
    return v6->s6_addr[0] == 0xFE && (v6->s6_addr[1] & 0xC0) == 0x80;  // fe80::/10
  return false;
}

void appendKey(std::string& out, std::string_view key) {
  // Before the first member `out` holds just the opening brace, so its size is 1 and no comma is
  // written. Callers must start with that brace and close the object themselves.
  out += out.size() > 1 ? "," : "";
  json_write::appendJsonString(out, key);
  out += ':';
}

void appendText(std::string& out, std::string_view key, std::string_view text) {
  appendKey(out, key);
  json_write::appendJsonString(out, text);
}

void appendNumber(std::string& out, std::string_view key, std::int64_t n) {
  appendKey(out, key);
  out += std::to_string(n);
}

void appendBool(std::string& out, std::string_view key, bool value) {
  appendKey(out, key);
  out += value ? "true" : "false";
}

}  // namespace

namespace discovery {

// Each later field counts only when the earlier ones tie. At epoch 3, rank 2 gives way to rank 1,
// but a rank 2 host at epoch 4 does not give way to a rank 1 host at epoch 3. With all three
// equal, neither side gives way.
bool givesWay(const HostStanding& own, const HostStanding& other) {
  if (own.epoch != other.epoch) return own.epoch < other.epoch;
  if (own.rank != other.rank) return own.rank > other.rank;
  return own.id > other.id;
}

std::string announcement(std::string_view id, const PartyStamp& stamp, int port) {
  std::string out = "{";
  appendText(out, "app", appName);
  appendNumber(out, "v", currentVersion);
  appendText(out, "id", id);
  appendNumber(out, "port", port);
  appendText(out, "party", stamp.party);
  appendNumber(out, "epoch", stamp.epoch);
  appendNumber(out, "rank", stamp.rank);
  out += '}';
  return out;
}

// Fills in the members that GameInfo::parse demands of the older form, with the request to update
// as the title. The "newer" member makes GameAnnouncement::parse drop the notice, so a current
// reader does not take this host for an outdated one.
std::string updateNotice(std::string_view id, int port) {
  std::string out = "{";
  appendText(out, "app", appName);
  appendNumber(out, "v", olderVersion);
  appendNumber(out, "newer", currentVersion);
  appendText(out, "id", id);
  appendNumber(out, "port", port);
  appendText(out, "host", "QUILLET 2");
  appendText(out, "title", "Update QUILLET to join this game");
  appendNumber(out, "players", 1);
  appendBool(out, "code", false);
  appendNumber(out, "color", 0);
  out += '}';
  return out;
}

std::optional<OtherHost> readOtherHost(std::string_view datagram, std::string_view party,
                                       std::string_view selfId) {
  std::optional<Datagram> read = readDatagram(datagram);
  if (!read) return std::nullopt;
  const JsonValue root = read->doc.root();
  const JsonValue v = root["v"];
  if (!v.isInt() || v.asInt() != currentVersion) return std::nullopt;
  const JsonValue partyId = root["party"];
  if (!partyId.isString() || partyId.str() != party) return std::nullopt;
  // An announcer also sends to this machine, so a host can hear itself; without this check it
  // would count itself as a rival.
  if (read->id == selfId) return std::nullopt;
  // Zero is the default epoch of a PartyStamp, so a stamp that was never filled in is refused
  // here.
  const std::optional<std::int64_t> epoch = intIn(root["epoch"], 1, INT64_MAX);
  const std::optional<std::int64_t> rank = intIn(root["rank"], 0, INT64_MAX);
  if (!epoch || !rank) return std::nullopt;
  return OtherHost{read->port, *epoch, *rank, read->id};
}

std::vector<InterfaceAddress> systemInterfaces() {
  std::vector<InterfaceAddress> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    // getifaddrs lists interfaces without an address too, with a null pointer here.
    if (!i->ifa_addr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (i->ifa_addr->sa_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      InterfaceAddress entry{text, std::nullopt};
      if (i->ifa_netmask && i->ifa_netmask->sa_family == AF_INET) {
        const auto* mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask);
        char maskText[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &mask->sin_addr, maskText, sizeof maskText);
        entry.netmask = maskText;
      }
      out.push_back(std::move(entry));
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
      inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
      out.push_back(InterfaceAddress{text, std::nullopt});
    }
  }
  // The entries hold their own strings, so the system's list can go before they are returned.
  freeifaddrs(list);
  return out;
}

std::vector<std::string> broadcastTargets(const std::vector<InterfaceAddress>& interfaces) {
  std::vector<std::string> out = {"255.255.255.255", "127.0.0.1"};
  for (const InterfaceAddress& entry : interfaces) {
    const std::optional<std::uint32_t> address = ipv4(entry.address);
    // Text that is not IPv4, which includes every IPv6 address, stops at the first test.
    if (!address || isLoopback(entry.address) || isLinkLocal(entry.address)) continue;
    std::optional<std::uint32_t> mask = entry.netmask ? ipv4(*entry.netmask) : std::nullopt;
    const std::string target = ipv4Text(*address | ~mask.value_or(0xFFFFFF00u));
    // Two interfaces on one subnet give the same broadcast address, which must be sent to only
    // once per round.
    if (std::find(out.begin(), out.end(), target) == out.end()) out.push_back(target);
  }
  return out;
}

std::vector<std::string> localAddresses(const std::vector<InterfaceAddress>& interfaces) {
  std::vector<std::string> out;
  for (const InterfaceAddress& entry : interfaces) {
    if (isLoopback(entry.address) || isLinkLocal(entry.address)) continue;
    // Unreadable text passes the two tests above, since neither recognises it, and is dropped
    // here.
    if (!ipv4(entry.address) && !ipv6(entry.address)) continue;
    out.push_back(entry.address);
  }
  return out;
}

std::vector<std::string> localAddresses() {
  return localAddresses(systemInterfaces());
}

bool isLoopback(std::string_view address) {
  if (std::optional<std::uint32_t> v4 = ipv4(address)) return (*v4 >> 24) == 127;
  if (std::optional<in6_addr> v6 = ipv6(address)) {
    if (IN6_IS_ADDR_LOOPBACK(&*v6)) return true;
    // An IPv4 loopback address written in IPv6 form.
    return IN6_IS_ADDR_V4MAPPED(&*v6) && v6->s6_addr[12] == 127;
  }
  return false;
}

}  // namespace discovery

std::optional<GameInfo> GameInfo::parse(const JsonValue& object) {
  if (!object.isObject()) return std::nullopt;
  // The player count must be in range or the whole object is refused, unlike the colour, which
  // falls back below.
  const std::optional<std::int64_t> players = intIn(object["players"], 0, maxPlayers);
  if (!players) return std::nullopt;
  const JsonValue color = object["color"];
  if (!color.isNull() && !color.isInt()) return std::nullopt;
  const JsonValue host = object["host"];
  const JsonValue title = object["title"];
  const JsonValue code = object["code"];
  if (!host.isString() || !title.isString() || !code.isBool()) return std::nullopt;
  GameInfo info;
  info.host = names::cleanName(host.str());
  info.title = puz::cleanText(title.str(), titleLimit);
  info.players = static_cast<int>(*players);
  info.code = code.isTrue();
  // An absent colour or an integer outside 0 to 7 becomes 0, so a colour of 9 does not cost the
  // host its listing.
  info.color = static_cast<int>(intIn(color, 0, 7).value_or(0));
  return info;
}

std::string GameInfo::toJson() const {
  std::string out = "{";
  // readAnswer looks for these exact "t" and "app" values before it parses the rest, so both sides
  // must change together.
  appendText(out, "t", "info");
  appendText(out, "app", appName);
  appendText(out, "title", title);
  appendText(out, "host", host);
  appendNumber(out, "color", color);
  appendNumber(out, "players", players);
  appendBool(out, "code", code);
  out += '}';
  return out;
}

std::optional<GameAnnouncement> GameAnnouncement::parse(std::string_view datagram,
                                                        std::string address) {
  std::optional<Datagram> read = readDatagram(datagram);
  if (!read) return std::nullopt;
  const JsonValue root = read->doc.root();
  const JsonValue v = root["v"];
  if (!v.isInt()) return std::nullopt;
  GameAnnouncement out;
  out.id = std::move(read->id);
  out.port = read->port;
  out.address = std::move(address);
  // The current form carries no game information, so `info` stays empty here and the host has to
  // be asked for it.
  if (v.asInt() == discovery::currentVersion) return out;
  // The presence of "newer" alone marks an update notice; its value is not read.
  if (v.asInt() != discovery::olderVersion || root.has("newer")) return std::nullopt;
  out.info = GameInfo::parse(root);
  if (!out.info) return std::nullopt;
  out.outdated = true;
  return out;
}

}  // namespace quillet

namespace quillet::discovery {

void RepeatingTimer::start(std::chrono::milliseconds period, std::function<void()> tick) {
  // Only one source id is kept, so a timer already running must go first or it could no longer be
  // stopped.
  stop();
  // Owned by GLib once the source is added; the destroy callback below deletes it when the source
  // goes. A period of zero or less is raised to 1 ms.
  auto* held = new std::function<void()>(std::move(tick));
  // GLib keeps the callback data alive while a tick runs, so a tick may stop the timer.
  source_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<long long>(1, period.count())),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // If the tick stopped the timer, its source is already destroyed and this value does not
        // revive it.
        return G_SOURCE_CONTINUE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void RepeatingTimer::stop() {
  // Clearing the id makes a second stop do nothing; GLib complains when asked to remove a source
  // that no longer exists.
  if (source_ != 0) g_source_remove(std::exchange(source_, 0));
}

}  // namespace quillet::discovery
