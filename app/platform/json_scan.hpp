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

// A parsed text read once, front to back, without the tree that JsonDocument builds: for
// large files whose reader visits every value once (the solve log). Parsing checks what
// JsonDocument::parse checks. Objects are seen as written, a repeated name at each of its
// places; a reader that wants JsonDocument's reading of a repeated name takes the last
// value it meets (operator[] does).
class JsonScan {
 public:
  // One value of the text, valid while the scan lives. A default item is an absent value:
  // JSON null and a missing member read the same.
  class Item {
   public:
    // The part of the parser's word of a value below its type character.
    static constexpr std::uint64_t valueMask = 0x00FFFFFFFFFFFFFFu;

    Item() = default;

    bool isNull() const { return tape_ == nullptr || type() == 'n'; }
    bool isBool() const { return tape_ != nullptr && (type() == 't' || type() == 'f'); }
    bool isTrue() const { return tape_ != nullptr && type() == 't'; }
    // As JsonValue::isInt: a number without fraction or exponent in the signed 64-bit range.
    bool isInt() const { return tape_ != nullptr && type() == 'l'; }
    bool isString() const { return tape_ != nullptr && type() == '"'; }
    bool isArray() const { return tape_ != nullptr && type() == '['; }
    bool isObject() const { return tape_ != nullptr && type() == '{'; }

    // 0 unless isInt(). A number's value is in the word after its own.
    std::int64_t asInt() const {
      if (!isInt()) return 0;
      std::int64_t value;
      std::memcpy(&value, &tape_[at_ + 1], sizeof value);
      return value;
    }
    // The string's UTF-8 text; empty unless isString(). The low 56 bits of a string's
    // word are its place in the string buffer, where its 32-bit length precedes its bytes.
    std::string_view str() const {
      if (!isString()) return {};
      const std::uint8_t* const p = strings_ + (tape_[at_] & valueMask);
      std::uint32_t length;
      std::memcpy(&length, p, sizeof length);
      return std::string_view(reinterpret_cast<const char*>(p + sizeof length), length);
    }

    // Calls `visit(item)` for each element of an array, in order; nothing for other values.
    template <typename Visit>
    void forEach(Visit&& visit) const {
      if (!isArray()) return;
      for (std::size_t at = at_ + 1, end = closing(); at < end; at = after(at))
        visit(Item(tape_, strings_, at));
    }
    // Calls `visit(name, item)` for each member of an object as written, repeats and all.
    template <typename Visit>
    void forEachMember(Visit&& visit) const {
      if (!isObject()) return;
      for (std::size_t at = at_ + 1, end = closing(); at < end; at = after(at + 1))
        visit(Item(tape_, strings_, at).str(), Item(tape_, strings_, at + 1));
    }
    // The last value of the member `name` (as JsonValue reads it), found by a walk over
    // the members; absent when there is none or this is no object.
    Item operator[](std::string_view name) const;

   private:
    friend class JsonScan;
    Item(const std::uint64_t* tape, const std::uint8_t* strings, std::size_t at)
        : tape_(tape), strings_(strings), at_(at) {}
    // The parser's word of this value: its type character in the top byte.
    char type() const { return static_cast<char>(tape_[at_] >> 56); }
    // Where the closing word of this array or object lies.
    std::size_t closing() const { return static_cast<std::uint32_t>(tape_[at_]) - 1; }
    std::size_t after(std::size_t at) const { return tapeAfter(tape_, at); }

    const std::uint64_t* tape_ = nullptr;
    const std::uint8_t* strings_ = nullptr;
    std::size_t at_ = 0;
  };

  static std::optional<JsonScan> parse(std::string_view text, std::size_t maxBytes,
                                       std::size_t maxDepth = JsonDocument::defaultMaxDepth);
  // As JsonDocument::parseInPlace: parsed where it lies when `text` leaves the padding.
  static std::optional<JsonScan> parseInPlace(std::string& text, std::size_t maxBytes,
                                              std::size_t maxDepth = JsonDocument::defaultMaxDepth);

  Item root() const;

  JsonScan(JsonScan&&) noexcept;
  JsonScan& operator=(JsonScan&&) noexcept;
  ~JsonScan();

 private:
  struct Parsed;
  JsonScan();
  std::unique_ptr<Parsed> parsed_;
};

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
