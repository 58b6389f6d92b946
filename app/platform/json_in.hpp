#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Reading JSON that comes from outside the program (puzzle files, downloads, messages
// from peers). The text is parsed once by simdjson, which checks UTF-8 and refuses
// nesting beyond a limit, and kept as a flat read-only tree that no operation walks
// recursively. Objects read as script engines read them: a repeated name keeps its first
// place and takes its last value. A lone surrogate escape (\uD800 without its partner)
// reads as U+FFFD instead of failing the whole text.
//
// The program's own state files are read and written with nlohmann (platform/json.hpp).
//
// A reader that takes each value of an object or array once, in order, can walk the
// parser's own record of the text instead (`JsonTapeValue`): no tree is built, and a
// member is found by the reader's own test of its name, not by a look-up.
namespace quillet {

class JsonDocument;

namespace json_in_detail {

enum class Kind : std::uint8_t { null, boolean, integer, real, string, array, object };

// One value of a document's tree. The children of an array or object are consecutive
// nodes, `first` places after their parent's own. Shown here only so that the type tests
// and plain accessors of `JsonValue` are inlined where values are read.
struct Node {
  Kind kind = Kind::null;
  bool flag = false;
  std::uint32_t count = 0;  // string length, or number of elements or members
  std::uint32_t first = 0;  // first child, counted from this node
  std::uint32_t tape = 0;   // where the value lies on the parser's tape
  union {
    std::int64_t i;
    double d;
    const char* s;
    struct {
      std::uint32_t names;  // first name in the tree's names
      std::uint32_t index;  // first entry of its lookup table, or none
    } o;
  } v{0};
};

// simdjson's tape, one 64-bit word per value (see the version pin in json_in.cpp): the type
// character in the top byte; a number followed by a word holding it; a string's word
// pointing into the string buffer, where a 32-bit length precedes its bytes; an array or
// object holding the place just past its closing word in its low 32 bits and its count of
// elements or members (at most 0xFFFFFF) above them.
constexpr std::uint64_t tapePayload = 0x00FFFFFFFFFFFFFFu;
constexpr std::uint32_t tapeCountLimit = 0xFFFFFF;

// The tape of an absent value: one null.
inline constexpr std::uint64_t absentTape[1] = {std::uint64_t{'n'} << 56};

inline char tapeType(std::uint64_t word) {
  return static_cast<char>(word >> 56);
}

// Where the value after the one at `at` starts.
inline std::size_t tapeAfter(const std::uint64_t* tape, std::size_t at) {
  switch (tapeType(tape[at])) {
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

inline std::string_view tapeString(const std::uint8_t* strings, std::uint64_t word) {
  const std::uint8_t* const p = strings + (word & tapePayload);
  std::uint32_t length;
  std::memcpy(&length, p, sizeof length);
  return std::string_view(reinterpret_cast<const char*>(p + sizeof length), length);
}

}  // namespace json_in_detail

class JsonTapeValue;

// A handle to one value of a `JsonDocument`, valid while the document lives. A default
// handle is an absent value: JSON null and a missing member read the same.
class JsonValue {
  using Kind = json_in_detail::Kind;
  using Node = json_in_detail::Node;

 public:
  JsonValue() = default;

  bool isNull() const { return node_ == nullptr || node_->kind == Kind::null; }
  bool isBool() const { return is(Kind::boolean); }
  bool isTrue() const { return isBool() && node_->flag; }
  bool isFalse() const { return isBool() && !node_->flag; }
  // A JSON number without fraction or exponent that fits in a signed 64-bit integer.
  bool isInt() const { return is(Kind::integer); }
  // Any JSON number.
  bool isNumber() const { return is(Kind::integer) || is(Kind::real); }
  bool isString() const { return is(Kind::string); }
  bool isArray() const { return is(Kind::array); }
  bool isObject() const { return is(Kind::object); }

  // 0 unless isInt()
  std::int64_t asInt() const { return isInt() ? node_->v.i : 0; }
  // 0 unless isNumber()
  double asDouble() const {
    if (isInt()) return static_cast<double>(node_->v.i);
    return is(Kind::real) ? node_->v.d : 0;
  }
  // The string's UTF-8 text; empty unless isString().
  std::string_view str() const {
    return isString() ? std::string_view(node_->v.s, node_->count) : std::string_view();
  }

  // Array elements or object members; 0 for anything else.
  std::size_t size() const { return isArray() || isObject() ? node_->count : 0; }
  // Element `i` of an array (absent when out of range or not an array).
  JsonValue at(std::size_t i) const {
    if (!isArray() || i >= node_->count) return {};
    return JsonValue(tree_, node_ + node_->first + i);
  }
  // Member `i` of an object in file order.
  std::string_view nameAt(std::size_t i) const;
  JsonValue valueAt(std::size_t i) const;
  bool has(std::string_view name) const;
  // The member `name` of an object; absent when there is none or this is no object.
  JsonValue operator[](std::string_view name) const;

  // The text form of a scalar: a string as it is, a number in decimal (a fraction the
  // way a script engine prints it, 1.0 or 2.5), a boolean as true or false; nothing for
  // null, arrays and objects.
  std::optional<std::string> textForm() const;

  // The same value on the parser's tape, for a reader that walks it once.
  JsonTapeValue tape() const;

  struct Tree;  // the document's storage, opaque outside the reader

 private:
  friend class JsonDocument;
  JsonValue(const Tree* tree, const Node* node) : tree_(tree), node_(node) {}
  bool is(Kind kind) const { return node_ != nullptr && node_->kind == kind; }

  const Tree* tree_ = nullptr;
  const Node* node_ = nullptr;
};

// A handle to one value on the parser's tape of a `JsonDocument`, valid while the document
// lives. It reads scalars as `JsonValue` does; an array's elements and an object's members
// are visited in text order. An object read this way keeps a repeated name: a reader that
// keeps the value of the last one it meets reads it as `JsonValue` does. A default handle
// is an absent value.
class JsonTapeValue {
 public:
  JsonTapeValue() = default;

  bool isNull() const { return type() == 'n'; }
  bool isBool() const { return type() == 't' || type() == 'f'; }
  bool isTrue() const { return type() == 't'; }
  bool isFalse() const { return type() == 'f'; }
  bool isInt() const { return type() == 'l'; }
  bool isNumber() const { return type() == 'l' || type() == 'u' || type() == 'd'; }
  bool isString() const { return type() == '"'; }
  bool isArray() const { return type() == '['; }
  bool isObject() const { return type() == '{'; }

  // 0 unless isInt()
  std::int64_t asInt() const {
    if (!isInt()) return 0;
    std::int64_t i;
    std::memcpy(&i, &tape_[at_ + 1], sizeof i);
    return i;
  }
  // 0 unless isNumber()
  double asDouble() const {
    switch (type()) {
      case 'l':
        return static_cast<double>(asInt());
      case 'u': {
        std::uint64_t u;
        std::memcpy(&u, &tape_[at_ + 1], sizeof u);
        return static_cast<double>(u);
      }
      case 'd': {
        double d;
        std::memcpy(&d, &tape_[at_ + 1], sizeof d);
        return d;
      }
      default:
        return 0;
    }
  }
  // The string's UTF-8 text; empty unless isString().
  std::string_view str() const {
    return isString() ? json_in_detail::tapeString(strings_, tape_[at_]) : std::string_view();
  }
  // Array elements or object members; 0 for anything else. Counts beyond 0xFFFFFF read as
  // 0xFFFFFF.
  std::size_t size() const {
    return isArray() || isObject()
               ? static_cast<std::uint32_t>(tape_[at_] >> 32) & json_in_detail::tapeCountLimit
               : 0;
  }

  // Calls `f(value)` for the first `limit` elements of an array, in order.
  template <typename F>
  void forEachElement(std::size_t limit, F&& f) const {
    if (!isArray()) return;
    const std::size_t end = static_cast<std::uint32_t>(tape_[at_]) - 1;
    for (std::size_t at = at_ + 1; at < end && limit > 0; --limit) {
      f(JsonTapeValue(tape_, strings_, at));
      at = json_in_detail::tapeAfter(tape_, at);
    }
  }
  // Calls `f(name, value)` for every member of an object, in text order, repeats included.
  template <typename F>
  void forEachMember(F&& f) const {
    if (!isObject()) return;
    const std::size_t end = static_cast<std::uint32_t>(tape_[at_]) - 1;
    for (std::size_t at = at_ + 1; at < end;) {
      f(json_in_detail::tapeString(strings_, tape_[at]), JsonTapeValue(tape_, strings_, at + 1));
      at = json_in_detail::tapeAfter(tape_, at + 1);
    }
  }

 private:
  friend class JsonValue;
  friend class JsonDocument;
  JsonTapeValue(const std::uint64_t* tape, const std::uint8_t* strings, std::size_t at)
      : tape_(tape), strings_(strings), at_(at) {}
  char type() const { return json_in_detail::tapeType(tape_[at_]); }

  const std::uint64_t* tape_ = json_in_detail::absentTape;
  const std::uint8_t* strings_ = nullptr;
  std::size_t at_ = 0;
};

class JsonDocument {
 public:
  static constexpr std::size_t defaultMaxDepth = 128;

  // Parses UTF-8 JSON text. Nothing when the text is longer than `maxBytes`, is not
  // strict JSON, is not valid UTF-8, holds a number beyond the range of a double, or
  // nests arrays and objects that hold something more than `maxDepth` levels deep.
  static std::optional<JsonDocument> parse(std::string_view text, std::size_t maxBytes,
                                           std::size_t maxDepth = defaultMaxDepth);
  // The same for a text that the caller lets go of: when its capacity leaves `padding`
  // bytes past its end (files::readText leaves them when asked), it is parsed where it
  // lies instead of in a copy, and may be changed (a lone surrogate escape rewritten).
  static constexpr std::size_t padding = 64;
  static std::optional<JsonDocument> parseInPlace(std::string& text, std::size_t maxBytes,
                                                  std::size_t maxDepth = defaultMaxDepth);

  JsonValue root() const;
  // The root on the parser's tape.
  JsonTapeValue tapeRoot() const;

  // Parses as `parse` and `parseInPlace` do, for a reader that only walks the tape:
  // root() is then absent.
  static std::optional<JsonDocument> parseTapeOnly(std::string_view text, std::size_t maxBytes,
                                                   std::size_t maxDepth = defaultMaxDepth);
  static std::optional<JsonDocument> parseTapeOnlyInPlace(std::string& text, std::size_t maxBytes,
                                                          std::size_t maxDepth = defaultMaxDepth);

  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;
  ~JsonDocument();

 private:
  JsonDocument();
  // Parses a copy of `text` with the padding simdjson reads beyond its end.
  static std::optional<JsonDocument> parseCopy(std::string_view text, std::size_t maxBytes,
                                               std::size_t maxDepth, bool buildTree);
  static std::optional<JsonDocument> parseOwned(std::string& text, std::size_t maxBytes,
                                                std::size_t maxDepth, bool buildTree);
  // Parses `size` bytes at `text`, followed by at least `padding` readable bytes.
  bool parseBuffer(char* text, std::size_t size, std::size_t maxDepth, bool buildTree = true);
  std::unique_ptr<JsonValue::Tree> tree_;
};

namespace json_in {

// Rewrites every lone surrogate escape of `text` (a \u escape of U+D800 to U+DFFF that is
// not a high half directly followed by an escaped low half) to \uFFFD, in place; the
// length stays the same. Returns how many it rewrote. Linear in the length of the text.
std::size_t replaceLoneSurrogates(char* text, std::size_t size);

}  // namespace json_in

}  // namespace quillet
