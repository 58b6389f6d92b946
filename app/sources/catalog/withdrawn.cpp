/*
 * Reads the list of withdrawn feeds from JSON and tests feeds and addresses against it. Both JSON
 * types pass through the template entryOf, so an entry meets the same rules either way. Bad
 * entries are skipped, while a value that is not an array gives none. blocksFeed and blocksUri
 * extract the host from an address and leave the decision to hasHost.
 */
#include "sources/catalog/withdrawn.hpp"

#include "about/web_site.hpp"
#include "platform/http.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

namespace {

// Counts the elements looked at, valid or not.
constexpr std::size_t kMaxElements = 500;

bool isIdChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

bool validId(std::string_view id) {
  // The same 60 to which PuzzleSource::fromJson limits its ids.
  if (id.empty() || id.size() > 60) return false;
  for (char c : id) {
    if (!isIdChar(c)) return false;
  }
  return true;
}

// At least two labels of lower-case letters, digits and hyphens.
bool validHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t labels = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = host.find('.', start);
    std::string_view label =
        host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
    // Catches a leading, doubled or trailing dot.
    if (label.empty()) return false;
    for (char c : label) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    ++labels;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // A single label such as "com" is refused, since it would block every host below it.
  return labels >= 2;
}

// Checks the shape only; the day is kept as text and never calculated with.
bool validDay(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// The string member `key` of an object as a text, or nothing for anything else.
std::optional<std::string> stringOf(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> stringOf(const JsonValue& object, const char* key) {
  const JsonValue value = object[key];
  if (!value.isString()) return std::nullopt;
  return std::string(value.str());
}

bool isObject(const Json& value) {
  return value.is_object();
}
bool isObject(const JsonValue& value) {
  return value.isObject();
}

template <class Value>
std::optional<WithdrawnEntry> entryOf(const Value& value) {
  if (!isObject(value)) return std::nullopt;
  WithdrawnEntry entry;
  // A bad id is left out, but the entry survives if its host is valid.
  if (std::string id = stringOf(value, "id").value_or(""); validId(id)) entry.id = id;
  std::string host = text::toLower(puz::trimText(stringOf(value, "host").value_or("")));
  // The wildcard adds nothing, because sameOrBelow already covers subdomains.
  if (host.starts_with("*.")) host.erase(0, 2);
  if (validHost(host)) entry.host = host;
  if (entry.id.empty() && entry.host.empty()) return std::nullopt;
  if (std::string since = stringOf(value, "since").value_or(""); validDay(since)) {
    entry.since = since;
  }
  if (auto reason = stringOf(value, "reason")) entry.reason = puz::cleanText(*reason, 40);
  return entry;
}

bool sameOrBelow(std::string_view host, std::string_view domain) {
  // An entry with only an id has an empty host, which must match nothing.
  if (domain.empty()) return false;
  if (host == domain) return true;
  // The character before the suffix must be a dot: for "b.cd", "a.b.cd" matches but "ab.cd" does
  // not.
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

std::optional<WithdrawnEntry> WithdrawnEntry::fromJson(const Json& value) {
  return entryOf(value);
}

std::optional<WithdrawnEntry> WithdrawnEntry::fromJson(const JsonValue& value) {
  return entryOf(value);
}

Json WithdrawnEntry::toJson() const {
  Json out = Json::object();
  if (!id.empty()) out["id"] = id;
  if (!host.empty()) out["host"] = host;
  if (!since.empty()) out["since"] = since;
  if (!reason.empty()) out["reason"] = reason;
  return out;
}

std::optional<Withdrawn> Withdrawn::fromJson(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<WithdrawnEntry> entries;
  std::size_t seen = 0;
  for (const Json& element : value) {
    // Stops at the 501st element, after 500 have been examined.
    if (seen++ == kMaxElements) break;
    if (auto entry = WithdrawnEntry::fromJson(element)) entries.push_back(std::move(*entry));
  }
  // An empty array gives an empty list, which is not the same as none.
  return Withdrawn(std::move(entries));
}

std::optional<Withdrawn> Withdrawn::fromJson(const JsonValue& value) {
  if (!value.isArray()) return std::nullopt;
  std::vector<WithdrawnEntry> entries;
  const std::size_t count = std::min(value.size(), kMaxElements);
  for (std::size_t i = 0; i < count; ++i) {
    if (auto entry = WithdrawnEntry::fromJson(value.at(i))) entries.push_back(std::move(*entry));
  }
  return Withdrawn(std::move(entries));
}

Json Withdrawn::toJson() const {
  Json out = Json::array();
  for (const auto& entry : entries_) out.push_back(entry.toJson());
  return out;
}

bool Withdrawn::hasId(std::string_view id) const {
  // Entries with only a host have an empty id, so an empty argument would match them.
  if (id.empty()) return false;
  for (const auto& entry : entries_) {
    if (entry.id == id) return true;
  }
  return false;
}

bool Withdrawn::hasHost(std::string_view rawHost) const {
  // Stored hosts are lower case, so the argument has to be as well.
  std::string host = text::toLower(rawHost);
  if (host.empty()) return false;
  // Tested before the entries, so no list can block the product's own site or its subdomains.
  if (sameOrBelow(host, site::domain())) return false;
  for (const auto& entry : entries_) {
    if (sameOrBelow(host, entry.host)) return true;
  }
  return false;
}

bool Withdrawn::blocksFeed(std::string_view id, const std::string& url) const {
  return hasId(id) || hasHost(http::originOf(url).host);
}

bool Withdrawn::blocksUri(const std::string& address) const {
  return hasHost(http::originOf(address).host);
}

Withdrawn& withdrawnNow() {
  // Starts empty, so nothing is blocked until a caller fills the list through the reference.
  static Withdrawn list;
  return list;
}

}  // namespace quillet
