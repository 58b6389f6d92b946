#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A read-only JSON tree for puzzle files from outside. Objects keep their members in
// file order (a repeated name keeps its first place and takes the last value), lookups
// stay cheap for objects of any size, and the tree is flat, so neither building nor
// freeing it recurses however deeply the input nests.
namespace quillet::ipuz {

class JsonTree;

// A handle to one value of a `JsonTree`; a default handle is an absent value (JSON
// null and a missing member read the same).
class JsonValue {
 public:
  JsonValue() = default;

  bool isNull() const;
  bool isBool() const;
  bool isTrue() const;
  bool isFalse() const;
  // A JSON number without fraction or exponent that fits in 64 bits.
  bool isInt() const;
  // Any JSON number.
  bool isNumber() const;
  bool isString() const;
  bool isArray() const;
  bool isObject() const;

  std::int64_t asInt() const;  // 0 unless isInt()
  double asDouble() const;     // 0 unless isNumber()
  // The string's UTF-8 text; empty unless isString().
  const std::string& str() const;

  // Array elements or object members; 0 for anything else.
  std::size_t size() const;
  // Element `i` of an array (absent when out of range or not an array).
  JsonValue at(std::size_t i) const;
  // Member `i` of an object in file order.
  const std::string& nameAt(std::size_t i) const;
  JsonValue valueAt(std::size_t i) const;
  bool has(std::string_view name) const;
  JsonValue operator[](std::string_view name) const;

  // The text form of a scalar: a string as it is, a number in decimal (a fraction the
  // way a script engine prints it, 1.0 or 2.5), a boolean as true or false; nothing for
  // null, arrays and objects.
  std::optional<std::string> textForm() const;

 private:
  friend class JsonTree;
  JsonValue(const JsonTree* tree, std::uint32_t node) : tree_(tree), node_(node) {}

  const JsonTree* tree_ = nullptr;
  std::uint32_t node_ = 0;
};

class JsonTree {
 public:
  // Parses strict JSON text (UTF-8). Nothing when it is not JSON. Lone surrogate escapes
  // (\uD800 without its partner) read as U+FFFD instead of failing the whole text.
  static std::optional<JsonTree> parse(std::string_view text);

  JsonValue root() const { return JsonValue(this, 0); }

  JsonTree(JsonTree&&) noexcept = default;
  JsonTree& operator=(JsonTree&&) noexcept = default;
  ~JsonTree();

 private:
  friend class JsonValue;
  friend class JsonParser;
  JsonTree();

  enum class Kind : std::uint8_t { null, boolean, integer, real, string, array, object };
  struct Node {
    Kind kind = Kind::null;
    bool flag = false;
    std::uint32_t ref = 0;  // string, array or object slot
    union {
      std::int64_t i;
      double d;
    } num{0};
  };
  struct Object {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> members;  // name string, node
    std::vector<std::uint32_t> index;  // member positions sorted by name, for lookups
  };

  std::vector<Node> nodes_;
  std::vector<std::string> strings_;
  std::vector<std::vector<std::uint32_t>> arrays_;
  std::vector<Object> objects_;
};

// Reading helpers shared by the ipuz reader and its clue steps.

// An integer as it is; a text holding a decimal integer (optional sign); else nothing.
std::optional<std::int64_t> _int(const JsonValue& value);

// The text form of a puzzle text: line-break tags become line feeds, other tags are
// removed, HTML character references replaced, and the result cleaned to at most 4,000
// characters keeping line breaks. Anything but a text gives the empty text.
std::string _text(const JsonValue& value);

// The first member of the object `root`, in file order, whose lower-cased name equals
// one of `names` or ends with ":" + one of them, and whose value is a text.
std::optional<std::string> field(const JsonValue& root, std::initializer_list<std::string_view> names);

}  // namespace quillet::ipuz
