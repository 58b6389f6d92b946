/*
 * Turns typed text and network announcements into the values the join dialog works with: filtered
 * codes, a host and port, an IPv4 address and the texts of a game row. The functions keep no state
 * between calls. Only resolveIpv4 waits, on a lookup whose callback, lookedUp, delivers the
 * addresses. Bad input gives parseAddress an empty result, while resolveIpv4 throws.
 */
#include "party/screens/join/join_input.hpp"

#include <gio/gio.h>

#include <cctype>
#include <stdexcept>

#include "game/solver/streamer.hpp"
#include "l10n/app_localizations.hpp"
#include "net/discovery/discovery.hpp"
#include "party/invite/invite.hpp"
#include "platform/text.hpp"

namespace quillet::join_input {

namespace {

// Plain ranges, so the locale plays no part and the bytes of non-ASCII UTF-8 characters never
// match.
bool asciiAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool asciiDigit(char c) {
  return c >= '0' && c <= '9';
}
// The white space of the address pattern.
bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool hostChar(char c) {
  return asciiAlnum(c) || c == '.' || c == '-';
}

bool isIpv4(const std::string& address) {
  GInetAddress* parsed = g_inet_address_new_from_string(address.c_str());
  if (!parsed) return false;
  const bool v4 = g_inet_address_get_family(parsed) == G_SOCKET_FAMILY_IPV4;
  g_object_unref(parsed);
  return v4;
}

using Lookup = Later<std::vector<std::string>>;

// Owns the Lookup behind data and deletes it after giving the result. A failed lookup gives an
// empty list, so the waiting coroutine resumes either way.
void lookedUp(GObject* source, GAsyncResult* result, gpointer data) {
  auto* later = static_cast<Lookup*>(data);
  GError* error = nullptr;
  GList* list = g_resolver_lookup_by_name_finish(G_RESOLVER(source), result, &error);
  std::vector<std::string> addresses;
  for (GList* item = list; item; item = item->next) {
    gchar* text = g_inet_address_to_string(G_INET_ADDRESS(item->data));
    addresses.emplace_back(text);
    g_free(text);
  }
  if (list) g_resolver_free_addresses(list);
  if (error) g_error_free(error);
  later->give(std::move(addresses));
  delete later;
}

}  // namespace

// Without an invite code in the text, "k7-pm 2x9" becomes "K7PM2X": other characters are skipped
// and the seventh is dropped.
std::string filterCode(std::string_view text) {
  // A pasted join link or invite text: its code, not the first letters of "https".
  if (std::optional<std::string> code = invite::joinCodeIn(text)) return *code;
  std::string out;
  for (char c : text) {
    if (out.size() == 6) break;
    if (asciiAlnum(c)) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string filterDigits(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (out.size() == 4) break;
    if (asciiDigit(c)) out += c;
  }
  return out;
}

// Accepts a host, a colon and a port with optional blanks around each, so " host.local : 52814 "
// passes. A missing port or anything after it gives nothing, as does an IPv6 address like
// "fe80::1".
std::optional<HostPort> parseAddress(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && space(text[i])) ++i;
  const std::size_t hostStart = i;
  while (i < n && hostChar(text[i])) ++i;
  if (i == hostStart) return std::nullopt;
  std::string host(text.substr(hostStart, i - hostStart));
  while (i < n && space(text[i])) ++i;
  if (i == n || text[i] != ':') return std::nullopt;
  ++i;
  while (i < n && space(text[i])) ++i;
  const std::size_t portStart = i;
  while (i < n && asciiDigit(text[i])) ++i;
  const std::size_t digits = i - portStart;
  // Five digits at most keep the sum below within an int; "70000" gets through here and fails the
  // range check.
  if (digits < 1 || digits > 5) return std::nullopt;
  int port = 0;
  for (std::size_t k = portStart; k < i; ++k) port = port * 10 + (text[k] - '0');
  while (i < n && space(text[i])) ++i;
  if (i != n) return std::nullopt;
  if (port < 1 || port > 65535) return std::nullopt;
  return HostPort{std::move(host), port};
}

std::optional<std::string> firstIpv4(const std::vector<std::string>& addresses) {
  for (const std::string& a : addresses) {
    if (isIpv4(a)) return a;
  }
  return std::nullopt;
}

Task<std::string> resolveIpv4(std::string host) {
  if (isIpv4(host)) co_return host;
  GResolver* resolver = g_resolver_get_default();
  Lookup found;
  // The callback gets its own heap copy, and giving through it wakes the wait on found.
  g_resolver_lookup_by_name_async(resolver, host.c_str(), nullptr, lookedUp, new Lookup(found));
  g_object_unref(resolver);
  std::vector<std::string> addresses = co_await found;
  std::optional<std::string> first = firstIpv4(addresses);
  if (!first) throw std::runtime_error("no IPv4 address for " + host);
  co_return *first;
}

GameRow gameRow(const GameAnnouncement& game, bool hideNames, const AppLocalizations& m) {
  GameRow row;
  const std::string host = game.info ? game.info->host : std::string();
  const std::string title = game.info ? game.info->title : std::string();
  if (host.empty()) {
    row.letter = "?";
  } else {
    std::size_t pos = 0;
    // Moves pos past one whole code point, so "édith" gives "É" rather than half a character.
    const char32_t first = text::nextCodePoint(host, pos);
    row.letter = text::toUpper(host.substr(0, pos));
    if (row.letter.empty()) row.letter = text::toUtf8(std::u32string(1, first));
  }
  row.title = title.empty() ? m.partyUntitledPuzzle() : title;
  const std::string shown = hideNames ? streamer::initials(host) : host;
  row.line = m.joinGameLine(shown, game.info ? game.info->players : 0);
  row.locked = game.info && game.info->code;
  // An outdated game still shows its lock, but the player is not asked for a code.
  row.askCode = row.locked && !game.outdated;
  row.color = game.info ? game.info->color : 0;
  return row;
}

}  // namespace quillet::join_input
