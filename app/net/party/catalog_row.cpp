/*
 * Converts library rows between JSON and CatalogRow. Parsing first settles the key, the one field
 * that can reject a row, then takes each remaining field on its own, so a bad one falls back to
 * empty or false without touching the others. Writing performs no checks: a row filled in
 * elsewhere goes out exactly as it stands.
 */
#include "net/party/catalog_row.hpp"

#include <algorithm>
#include <string_view>

#include "net/party_state/party_json.hpp"
#include "net/party_state/puzzle_ref.hpp"
#include "platform/json_in.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

namespace {

std::string cleanedOr(const JsonValue& v, std::size_t limit) {
  return v.isString() ? puz::cleanText(v.str(), limit) : std::string();
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Gives 0 when `at` is at or past the end, so isSizeText can call it right after the "x" without a
// bounds check.
std::size_t digitsFrom(std::string_view s, std::size_t at) {
  std::size_t n = 0;
  while (at + n < s.size() && isDigit(s[at + n])) ++n;
  return n;
}

// ^\d{1,3}x\d{1,3}$
bool isSizeText(std::string_view s) {
  const std::size_t w = digitsFrom(s, 0);
  // `w >= s.size()` has to be tested before s[w] is read; "15" has w = 2 and stops there.
  if (w < 1 || w > 3 || w >= s.size() || s[w] != 'x') return false;
  const std::size_t h = digitsFrom(s, w + 1);
  // The sum makes the match cover the whole text: "15x15" gives 2 + 1 + 2 = 5, its full length.
  return h >= 1 && h <= 3 && w + 1 + h == s.size();
}

// ^\d{4}-\d{2}-\d{2}$
bool isDateText(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i != 4 && i != 7 && !isDigit(s[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<CatalogRow> CatalogRow::parse(const JsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const JsonValue key = value["key"];
  if (!key.isString() || !puzzle_ref::isPuzzleKey(key.str())) return std::nullopt;
  CatalogRow row;
  row.key = key.str();
  row.title = cleanedOr(value["title"], maxTitle);
  row.author = cleanedOr(value["author"], maxAuthor);
  row.size = cleanedOr(value["size"], 9);
  if (!isSizeText(row.size)) row.size.clear();
  row.date = cleanedOr(value["date"], 10);
  if (!isDateText(row.date)) row.date.clear();
  row.done = value["done"].isTrue();
  const JsonValue feeds = value["feeds"];
  if (feeds.isArray()) {
    // The bound counts entries read, not names kept: of ten entries whose first is a number, at
    // most seven names remain.
    const std::size_t n = std::min(feeds.size(), maxFeeds);
    for (std::size_t i = 0; i < n; ++i) {
      const JsonValue name = feeds.at(i);
      if (!name.isString()) continue;
      std::string cleaned = puz::cleanText(name.str(), maxFeedName);
      if (!cleaned.empty()) row.feeds.push_back(std::move(cleaned));
    }
  }
  return row;
}

void CatalogRow::appendJson(std::string& out) const {
  out.push_back('{');
  party_json::str(out, "key", key);
  party_json::str(out, "title", title);
  party_json::str(out, "author", author);
  party_json::str(out, "size", size);
  party_json::str(out, "date", date);
  party_json::flag(out, "done", done);
  if (!feeds.empty()) {
    party_json::key(out, "feeds");
    out.push_back('[');
    for (std::size_t i = 0; i < feeds.size(); ++i) {
      if (i > 0) out.push_back(',');
      json_write::appendJsonString(out, feeds[i]);
    }
    out.push_back(']');
  }
  out.push_back('}');
}

std::string CatalogRow::toJson() const {
  std::string out;
  appendJson(out);
  return out;
}

}  // namespace quillet
