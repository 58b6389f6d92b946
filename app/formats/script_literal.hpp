#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A reader for the literal values that web pages assign to variables in their scripts:
// JSON-like, but with single-quoted strings, bare keys, comments and trailing commas.
// It is no JSON parser: it takes what page scripts hold and bounds everything it builds
// (20 levels, 2,000 values a list, 200 keys a map, 4,000 UTF-16 units a text).
namespace quillet::formats {

struct JsLiteral {
  enum class Kind { none, boolean, integer, number, text, list, map };

  // Defined where the type is complete: a class holding pairs of itself cannot have its
  // special members made implicitly in every file that uses it (clang refuses that).
  JsLiteral();
  JsLiteral(const JsLiteral&);
  JsLiteral(JsLiteral&&) noexcept;
  JsLiteral& operator=(const JsLiteral&);
  JsLiteral& operator=(JsLiteral&&) noexcept;
  ~JsLiteral();

  Kind kind = Kind::none;
  bool boolean = false;
  std::int64_t integer = 0;
  double number = 0;
  std::string text;                                        // UTF-8
  std::vector<JsLiteral> items;                            // a list's values
  std::vector<std::pair<std::string, JsLiteral>> members;  // a map, in insertion order

  // The member `key` of a map; nullptr when absent or this is no map.
  const JsLiteral* find(std::string_view key) const;
};

// Reads the one literal that starts at byte `position` of `text`, after white space and
// comments; the text after it is not looked at. Throws
// ReadProblem(puzzleFileUnreadable) on anything it cannot read or that breaks a bound.
JsLiteral jsLiteralAt(std::string_view text, std::size_t position);

}  // namespace quillet::formats
