#pragma once

// Reading RSS 2.0, RSS 1.0 (RDF) and Atom documents down to what the feed engine needs:
// for each item its title, date, a credit line and the links in it that lead to
// crossword files.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct FeedItem {
  std::string title;  // cleaned, at most 120 characters
  std::optional<std::chrono::system_clock::time_point> date;
  std::string credit;              // passed on to the puzzle conversion; empty for most items
  std::vector<std::string> links;  // absolute http(s) crossword addresses, no duplicates

  bool operator==(const FeedItem&) const = default;
};

struct Feed {
  std::string title;            // cleaned, at most 80 characters
  std::vector<FeedItem> items;  // newest first
};

// Reads a feed document downloaded from `base`, against which relative links resolve.
// Throws FormatError with "The feed is too large", "Not a readable feed" or "Not an RSS
// or Atom feed"; inside an accepted document nothing fails.
Feed parseFeed(std::span<const std::uint8_t> bytes, const std::string& base);

// True when the bytes start like a feed document.
bool looksLikeFeed(std::span<const std::uint8_t> bytes);

// The absolute crossword address that a link text stands for, or none.
std::optional<std::string> crosswordLink(std::string_view text, const std::string& base);

namespace feed {
// A date as feeds write it: ISO 8601, or the day, month and time of an RFC 822 date
// (taken as UTC, any zone in the text ignored). None for anything else.
std::optional<std::chrono::system_clock::time_point> parseDate(std::string_view text);
}  // namespace feed

}  // namespace quillet
