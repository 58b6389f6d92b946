#pragma once

// Where a party puzzle can be fetched from a feed, and the text a guest sees for a puzzle
// that the host will not send.

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

class JsonValue;
class JsonTapeValue;

struct PuzzleRef {
  std::string feed;  // 1 to 60 of A-Z a-z 0-9 . _ -
  std::string item;  // 1 to 2000 characters, no control characters or white space
  std::string key;   // the puzzle key it yields
  bool unofficial = false;
  std::string name;  // the feed's display name, at most 60 characters; may be empty

  // None unless "feed", "item" and "key" are usable.
  static std::optional<PuzzleRef> parse(const JsonValue& value);
  static std::optional<PuzzleRef> parse(const JsonTapeValue& value);
  // {"feed", "item", "key", "unofficial" (only true), "name" (only when not empty)}.
  void appendJson(std::string& out) const;
  std::string toJson() const;

  bool operator==(const PuzzleRef&) const = default;
};

namespace puzzle_ref {

// The guest's text for a puzzle the host will not send: the local message for the code
// "unofficial", else `text` (the host's own, already cleaned).
std::string blockedText(std::string_view code, std::string_view text);

// Shared checks of the party records' identifiers, each over the whole text.
bool isLowerHex(std::string_view s);   // ^[0-9a-f]*$
bool isPuzzleKey(std::string_view s);  // ^[0-9a-f]{16}$
bool isShortId(std::string_view s);    // ^[a-z0-9]{1,16}$
bool isFeedId(std::string_view s);     // ^[A-Za-z0-9._-]{1,60}$
bool isFeedItem(std::string_view s);   // 1 to 2000 UTF-16 units, no [\x00-\x1F\s]

}  // namespace puzzle_ref

}  // namespace quillet
