/*
 * Downloads a JSON list of supporter tiers and turns it into plain structures, skipping entries of
 * the wrong shape instead of failing. fetchSupporters passes the bytes through decodeUtf8Lenient
 * and parseJson to parseSupporters, and a caught exception or unparsable text gives the same empty
 * list as a file without tiers.
 */
#include "supporters.hpp"

#include "clean_text.hpp"
#include "platform/json_parse.hpp"
#include "platform/text.hpp"
#include "web_site.hpp"

namespace quillet {

// Valid input is returned unchanged; anything else is decoded to code points and encoded again.
std::string decodeUtf8Lenient(const std::vector<std::uint8_t>& bytes) {
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text::isValidUtf8(raw)) return std::string(raw);
  return text::toUtf8(text::codePoints(raw));
}

std::vector<SupporterTier> parseSupporters(const Json& value) {
  std::vector<SupporterTier> tiers;
  if (!value.is_object()) return tiers;
  auto list = value.find("tiers");
  if (list == value.end() || !list->is_array()) return tiers;
  std::size_t looked = 0;
  for (const Json& element : *list) {
    // The limit counts elements looked at, not tiers kept: a malformed entry among the first five
    // uses up a place. The 500 below works the same way.
    if (looked++ == 5) break;
    if (!element.is_object()) continue;
    auto name = element.find("name");
    auto supporters = element.find("supporters");
    if (name == element.end() || !name->is_string() || supporters == element.end() || !supporters->is_array()) {
      continue;
    }
    SupporterTier tier{puz::cleanText(name->get<std::string>(), 40), {}};
    std::size_t taken = 0;
    for (const Json& supporter : *supporters) {
      if (taken++ == 500) break;
      if (!supporter.is_string()) continue;
      std::string cleaned = puz::cleanText(supporter.get<std::string>(), 60);
      if (!cleaned.empty()) tier.supporters.push_back(std::move(cleaned));
    }
    // A tier stays even when none of its supporters was usable.
    tiers.push_back(std::move(tier));
  }
  return tiers;
}

Task<std::vector<SupporterTier>> fetchSupporters() {
  std::vector<SupporterTier> tiers;
  try {
    download::Result result = co_await download::download(site::url("/supporters.json"), kSupportersCap);
    if (auto json = parseJson(decodeUtf8Lenient(result.bytes), 64)) tiers = parseSupporters(*json);
  } catch (const std::exception&) {
    // Shown as "No supporters yet".
  }
  co_return tiers;
}

}  // namespace quillet
