#pragma once

// One puzzle of the host's library as party guests see it: the rows ride in lobby
// welcomes and in the answers to a guest's search. Reading never fails on a row whose
// key is usable; every other field is cleaned, checked and cut to its bound.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

class JsonValue;

struct CatalogRow {
  static constexpr std::size_t maxTitle = 200;
  static constexpr std::size_t maxAuthor = 200;
  static constexpr std::size_t maxFeeds = 8;
  static constexpr std::size_t maxFeedName = 60;
  // Rows in one welcome or one search answer.
  static constexpr std::size_t maxRows = 1000;

  std::string key;                 // 16 lower-case hex digits
  std::string title;               // at most 200 characters, may be empty
  std::string author;              // at most 200 characters, may be empty
  std::string size;                // width "x" height, 1 to 3 digits each ("15x15"), or ""
  std::string date;                // "YYYY-MM-DD", or ""
  bool done = false;               // the host has finished this puzzle
  std::vector<std::string> feeds;  // at most 8 names of at most 60 characters, none empty

  // None unless `value` is an object whose "key" is a puzzle key.
  static std::optional<CatalogRow> parse(const JsonValue& value);

  // The JSON object in the order of the fields; "feeds" is left out when empty.
  void appendJson(std::string& out) const;
  std::string toJson() const;

  bool operator==(const CatalogRow&) const = default;
};

}  // namespace quillet
