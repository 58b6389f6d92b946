/*
 * Turns the downloaded supporters file into tiers of names. fetchSupporters gets the bytes,
 * decodeUtf8Lenient makes valid UTF-8 of them, and parseSupporters picks out the tiers, skipping
 * malformed elements instead of rejecting the whole list. An exception on the way ends as an empty
 * list, so the caller cannot tell a failed download from a list without tiers.
 */
#include "about/supporters.hpp"

#include "about/web_site.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

std::string decodeUtf8Lenient(const std::vector<std::uint8_t>& bytes) {
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text::isValidUtf8(raw)) return std::string(raw);
  return text::toUtf8(text::codePoints(raw));
}

std::vector<SupporterTier> parseSupporters(const JsonValue& value) {
  std::vector<SupporterTier> tiers;
  JsonValue list = value["tiers"];
  if (!value.isObject() || !list.isArray()) return tiers;
  // The limit counts elements, not accepted tiers: a malformed one among the first five still uses
  // up a place.
  for (std::size_t i = 0; i < std::min<std::size_t>(list.size(), 5); ++i) {
    JsonValue element = list.at(i);
    JsonValue name = element["name"];
    JsonValue supporters = element["supporters"];
    if (!element.isObject() || !name.isString() || !supporters.isArray()) continue;
    SupporterTier tier{puz::cleanText(name.str(), 40), {}};
    for (std::size_t j = 0; j < std::min<std::size_t>(supporters.size(), 500); ++j) {
      JsonValue supporter = supporters.at(j);
      if (!supporter.isString()) continue;
      std::string cleaned = puz::cleanText(supporter.str(), 60);
      if (!cleaned.empty()) tier.supporters.push_back(std::move(cleaned));
    }
    // A tier is kept even when none of its supporters were left.
    tiers.push_back(std::move(tier));
  }
  return tiers;
}

Task<std::vector<SupporterTier>> fetchSupporters() {
  std::vector<SupporterTier> tiers;
  try {
    download::Result result =
        co_await download::download(site::url("/supporters.json"), kSupportersCap);
    // Replacing malformed bytes can lengthen the text, so the parser's limit is 131072, twice the
    // download cap.
    if (auto json = JsonDocument::parse(decodeUtf8Lenient(result.bytes), 2 * kSupportersCap)) {
      tiers = parseSupporters(json->root());
    }
  } catch (const std::exception&) {
    // Shown as "No supporters yet".
  }
  co_return tiers;
}

}  // namespace quillet
