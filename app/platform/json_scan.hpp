#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/json_in.hpp"

// Reading a large JSON text in one pass, beside json_in's tree (implemented with it, in
// json_in.cpp, so that simdjson stays behind the one translation unit).
namespace quillet {

// On the parser's tape (one 64-bit word per value, its type character in the top byte; a
// number followed by a word holding it; an array or object pointing past its end): where
// the value after the one at `at` starts.
inline std::size_t tapeAfter(const std::uint64_t* tape, std::size_t at) {
  switch (static_cast<char>(tape[at] >> 56)) {
    case '[':
    case '{':
      return static_cast<std::uint32_t>(tape[at]);
    case 'l':
    case 'u':
    case 'd':
      return at + 2;
    default:
      return at + 1;
  }
}

// Reading a large JSON text front to back straight into the reader's own records, with
// neither a tree nor the parser's tape (whose fresh pages cost a large file more than the
// parsing): the reader pulls each value in turn, as it expects it. Every value is checked
// as JsonDocument::parse checks it, whether the reader takes it or passes over it, and
// objects are seen as written, a repeated name at each of its places.
class JsonPull {
 public:
  enum class Type : std::uint8_t { null, boolean, number, string, array, object };

  // Calls `read(pull)` with the pull at the root value, and says whether the text was
  // strict JSON within the limits to its end, as JsonDocument::parse would have it. On
  // false, `read` may have taken part of the text: the caller drops what it took. When a
  // lone surrogate escape is mended (rewritten in `text`, which must leave
  // JsonDocument::padding bytes of capacity past its end, else it is read from a copy),
  // `read` is called a second time from the start: it must begin afresh at each call.
  template <typename Read>
  static bool read(std::string& text, std::size_t maxBytes, Read&& read,
                   std::size_t maxDepth = JsonDocument::defaultMaxDepth) {
    return readWith(
        text, maxBytes, maxDepth,
        [](void* context, JsonPull& pull) {
          (*static_cast<std::remove_reference_t<Read>*>(context))(pull);
        },
        &read);
  }

  // The kind of the value at the cursor (null once the text has failed).
  Type type();
  // Each of these takes the value at the cursor; one of another kind is passed over.
  // A number without fraction or exponent in the signed 64-bit range (JsonValue::isInt).
  std::optional<std::int64_t> integer();
  // A string's text, valid until the next value is taken.
  std::optional<std::string_view> string();
  std::optional<bool> boolean();
  // The text form of a scalar, as JsonValue::textForm gives it; nothing for null, arrays
  // and objects.
  std::optional<std::string> textForm();
  // The value's text as written, from its first byte to its last, taken whole and checked
  // as any other; it points into the text being read and stays valid while that text
  // does (a text read from a copy is gone once `read` returns).
  std::optional<std::string_view> raw();
  void skip();
  // For an object: calls `member(name)` for each member as written, the cursor at its
  // value (which is passed over when the call leaves it); the name is valid during the
  // call. False for anything else.
  template <typename Member>
  bool members(Member&& member) {
    return membersWith(
        [](void* context, std::string_view name) {
          (*static_cast<std::remove_reference_t<Member>*>(context))(name);
        },
        &member);
  }
  // For an array: calls `element()` for each element in order, the cursor at it.
  template <typename Element>
  bool elements(Element&& element) {
    return elementsWith(
        [](void* context) { (*static_cast<std::remove_reference_t<Element>*>(context))(); },
        &element);
  }
  // Whether the text has failed so far (every later read then yields nothing).
  bool failed() const;

  struct State;  // the parser's state, opaque outside the reader

 private:
  explicit JsonPull(State& state) : state_(state) {}
  static bool readWith(std::string& text, std::size_t maxBytes, std::size_t maxDepth,
                       void (*call)(void*, JsonPull&), void* context);
  bool membersWith(void (*call)(void*, std::string_view), void* context);
  bool elementsWith(void (*call)(void*), void* context);

  State& state_;
};

}  // namespace quillet
