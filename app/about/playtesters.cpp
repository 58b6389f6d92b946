/*
 * Fetches the playtesters list, turns its JSON into bounded, cleaned data and searches it. A
 * download passes through parsePlaytesters before callers see it, and the page then filters with
 * matching.
 */
#include "about/playtesters.hpp"

#include <cmath>
#include <set>

#include "about/supporters.hpp"
#include "about/web_site.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

std::vector<std::string> Playtesters::matching(std::string_view query) const {
  std::string needle = text::toLower(puz::trimText(query));
  if (needle.empty()) return names;
  std::vector<std::string> out;
  for (const auto& name : names) {
    if (text::toLower(name).find(needle) != std::string::npos) out.push_back(name);
  }
  return out;
}

std::optional<Playtesters> parsePlaytesters(const JsonValue& value) {
  JsonValue list = value["playtesters"];
  if (!value.isObject() || !list.isArray()) return std::nullopt;
  Playtesters result;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The limit counts names kept, so skipped entries do not use it up.
    if (result.names.size() == 500) break;
    JsonValue element = list.at(i);
    if (!element.isString()) continue;
    std::string name = puz::cleanText(element.str(), 60);
    if (name.empty()) continue;
    // Compares cleaned, lowercased names: "Ann" followed by "ANN" keeps "Ann".
    if (!seen.insert(text::toLower(name)).second) continue;
    result.names.push_back(std::move(name));
  }
  JsonValue unnamed = value["unnamed"];
  if (unnamed.isNumber()) {
    // 250000 becomes 100000 and 3.7 becomes 3; a negative count leaves 0.
    double count = unnamed.asDouble();
    if (std::isfinite(count) && count >= 0)
      result.unnamed = static_cast<long long>(std::min(count, 100000.0));
  }
  return result;
}

Task<std::optional<Playtesters>> fetchPlaytesters(Getter get) {
  if (!get)
    get = [](std::string address, std::size_t cap) {
      return download::download(std::move(address), cap);
    };
  std::vector<std::uint8_t> bytes;
  try {
    download::Result result = co_await get(site::url("/playtesters.json"), kPlaytestersCap);
    bytes = std::move(result.bytes);
  } catch (...) {
    // An error that still proves the site answered counts as an empty list; other failures give
    // none, which the page offers to retry.
    if (download::siteAnswered(std::current_exception())) co_return Playtesters{};
    co_return std::nullopt;
  }
  auto json = JsonDocument::parse(decodeUtf8Lenient(bytes), 2 * kPlaytestersCap);
  if (!json) co_return Playtesters{};
  co_return parsePlaytesters(json->root()).value_or(Playtesters{});
}

}  // namespace quillet
