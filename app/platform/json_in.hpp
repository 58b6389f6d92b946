#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace json_in_detail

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

  struct Tree;  // the document's storage, opaque outside the reader

 private:
  friend class JsonDocument;
  JsonValue(const Tree* tree, const Node* node) : tree_(tree), node_(node) {}
  bool is(Kind kind) const { return node_ != nullptr && node_->kind == kind; }

  const Tree* tree_ = nullptr;
  const Node* node_ = nullptr;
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

  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;
  ~JsonDocument();

 private:
  JsonDocument();
  // Parses `size` bytes at `text`, followed by at least `padding` readable bytes.
  bool parseBuffer(char* text, std::size_t size, std::size_t maxDepth);
  std::unique_ptr<JsonValue::Tree> tree_;
};

namespace json_in {

// Rewrites every lone surrogate escape of `text` (a \u escape of U+D800 to U+DFFF that is
// not a high half directly followed by an escaped low half) to \uFFFD, in place; the
// length stays the same. Returns how many it rewrote. Linear in the length of the text.
std::size_t replaceLoneSurrogates(char* text, std::size_t size);

}  // namespace json_in

}  // namespace quillet
