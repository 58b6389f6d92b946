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

// Reading a large JSON text front to back straight into the reader's own records, with
// neither a tree nor the parser's tape (whose fresh pages cost a large file more than the
// parsing): the reader pulls each value in turn, as it expects it. Every value is checked
// as JsonDocument::parse checks it, whether the reader takes it or passes over it, and
// objects are seen as written, a repeated name at each of its places.
//
// The walk over the text's tokens is inline, so that a reader's loop over many small
// records compiles into one piece; escaped strings, numbers other than plain integers and
// the first pass over the text are in json_in.cpp.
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
  Type type() {
    State& s = state_;
    if (s.failed || s.taken) return Type::null;
    return s.typeHere();
  }
  // Each of these takes the value at the cursor; one of another kind is passed over.
  // A number without fraction or exponent in the signed 64-bit range (JsonValue::isInt).
  std::optional<std::int64_t> integer() {
    State& s = state_;
    if (type() != Type::number) {
      skip();
      return std::nullopt;
    }
    s.taken = true;
    // Up to 18 digits without fraction or exponent need no range check (a 19th digit is
    // no end, and goes the long way).
    const char* p = s.text + s.tokens[s.at];
    const bool negative = *p == '-';
    p += negative ? 1 : 0;
    const char* const digits = p;
    std::int64_t value = 0;
    while (p - digits < 18 && *p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
    const auto length = p - digits;
    if (length > 0 && (*digits != '0' || length == 1) &&
        static_cast<std::size_t>(p - s.text) < s.size && State::ends(*p)) {
      ++s.at;
      return negative ? -value : value;
    }
    return s.takeInteger();
  }
  // A string's text, valid until the next value is taken.
  std::optional<std::string_view> string() {
    State& s = state_;
    if (type() != Type::string) {
      skip();
      return std::nullopt;
    }
    s.taken = true;
    return s.takeString();
  }
  std::optional<bool> boolean() {
    State& s = state_;
    if (type() != Type::boolean) {
      skip();
      return std::nullopt;
    }
    s.taken = true;
    const bool value = s.head() == 't';
    if (!s.takeLiteral(value ? "true" : "false")) return std::nullopt;
    return value;
  }
  // The text form of a scalar, as JsonValue::textForm gives it; nothing for null, arrays
  // and objects.
  std::optional<std::string> textForm();
  // The value's text as written, from its first byte to its last, taken whole and checked
  // as any other; it points into the text being read and stays valid while that text
  // does (a text read from a copy is gone once `read` returns).
  std::optional<std::string_view> raw();
  void skip() { state_.skip(); }
  // For an object: calls `member(name)` for each member as written, the cursor at its
  // value (which is passed over when the call leaves it); the name is valid during the
  // call. False for anything else.
  template <typename Member>
  bool members(Member&& member) {
    return state_.members(member);
  }
  // For an array: calls `element()` for each element in order, the cursor at it.
  template <typename Element>
  bool elements(Element&& element) {
    return state_.elements(element);
  }
  // Whether the text has failed so far (every later read then yields nothing).
  bool failed() const { return state_.failed; }

  // Where the reader stands: the text, the places where its tokens start (found by the
  // parser's first pass), and the token at the cursor.
  struct State {
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    struct FirstPass;
    std::unique_ptr<FirstPass> firstPass;
    const char* text = nullptr;  // the text being read, with padding past its end
    std::size_t size = 0;
    const std::uint32_t* tokens = nullptr;  // where each token starts
    std::size_t count = 0;                  // how many there are
    std::size_t at = 0;                     // the token at the cursor
    bool taken = false;                     // the value at the cursor has been taken
    bool failed = false;
    bool badString = false;  // a string failed to unescape (perhaps a lone surrogate)
    std::size_t depth = 0;
    std::size_t maxDepth = 0;
    // Unescaped strings, one after the other (each stays valid while the text is read).
    std::unique_ptr<std::uint8_t[]> unescaped;
    std::size_t unescapedUsed = 0;

    void fail() { failed = true; }

    // The first byte of the token at the cursor, or 0 past the last one.
    char head() const { return at < count ? text[tokens[at]] : '\0'; }

    // White space and the structural characters: what may follow a number or a literal.
    static bool ends(char c) {
      switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case ',':
        case ':':
        case '[':
        case ']':
        case '{':
        case '}':
          return true;
        default:
          return false;
      }
    }
    // Whether a scalar that runs to `end` ends there: at the end of the text, or before
    // white space or a structural character.
    bool endsAt(std::size_t end) const { return end >= size || ends(text[end]); }

    Type typeHere() {
      switch (head()) {
        case '{':
          return Type::object;
        case '[':
          return Type::array;
        case '"':
          return Type::string;
        case 't':
        case 'f':
          return Type::boolean;
        case 'n':
          return Type::null;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
          return Type::number;
        default:
          fail();
          return Type::null;
      }
    }

    // Reads the string whose opening quote is at the cursor and moves past it.
    std::optional<std::string_view> takeString() {
      const char* const start = text + tokens[at] + 1;
      // The first pass found every string closed: a quote or a backslash comes.
      const char* end = start;
      while (*end != '"' && *end != '\\') ++end;
      if (*end == '\\') return takeEscapedString();
      ++at;
      return std::string_view(start, static_cast<std::size_t>(end - start));
    }
    std::optional<std::string_view> takeEscapedString();

    // A number of any form, as the document parser reads it.
    struct Number {
      enum class Kind { integer, unsigned_integer, real } kind = Kind::integer;
      std::int64_t i = 0;
      std::uint64_t u = 0;
      double d = 0;
    };
    // Reads the number at the cursor, strictly as JSON writes one, and moves past it.
    std::optional<Number> takeNumber();
    // The same, as a signed 64-bit integer or nothing.
    std::optional<std::int64_t> takeInteger();
    // Whether the valid number written from `start` to `end` lies below 1.
    bool belowOne(std::size_t start, std::size_t end) const;

    // Matches the literal at the cursor and moves past it.
    bool takeLiteral(std::string_view word) {
      const std::size_t start = tokens[at];
      if (size - start < word.size() || std::memcmp(text + start, word.data(), word.size()) != 0 ||
          !endsAt(start + word.size())) {
        fail();
        return false;
      }
      ++at;
      return true;
    }

    // Takes the value at the cursor whole; used for what the caller passes over.
    void skip();

    // One level deeper for a container found to hold something; false past the limit.
    bool descend() {
      if (depth + 1 > maxDepth) {
        fail();
        return false;
      }
      ++depth;
      return true;
    }

    // Takes the value at the cursor when it is of the kind `wanted`; passes over anything
    // else (false).
    bool enter(Type wanted) {
      if (failed || taken) return false;
      if (typeHere() != wanted) {
        skip();
        return false;
      }
      taken = true;
      return true;
    }

    // Walks the children of the container whose opening token is at the cursor, up to
    // `close`: `next()` reads what comes before each child (its name) or fails; `call()`
    // reads the child; what it leaves is passed over.
    template <typename Next, typename Call>
    bool walk(char close, Next&& next, Call&& call) {
      ++at;
      if (head() == close) {
        ++at;
        taken = true;
        return true;
      }
      if (!descend()) return false;
      for (;;) {
        if (!next()) break;
        taken = false;
        call();
        if (!taken) skip();
        if (failed) break;
        const char after = head();
        ++at;
        if (after == close) break;
        if (after != ',') {
          fail();
          break;
        }
      }
      --depth;
      taken = true;
      return !failed;
    }

    template <typename Member>
    bool members(Member& member) {
      if (!enter(Type::object)) return false;
      std::string_view name;
      return walk(
          '}',
          [&] {
            std::optional<std::string_view> read;
            if (head() == '"') read = takeString();
            if (!read || head() != ':') {
              fail();
              return false;
            }
            name = *read;
            ++at;
            return true;
          },
          [&] { member(name); });
    }

    template <typename Element>
    bool elements(Element& element) {
      if (!enter(Type::array)) return false;
      return walk(
          ']', [] { return true; }, [&] { element(); });
    }
  };

 private:
  explicit JsonPull(State& state) : state_(state) {}
  static bool readWith(std::string& text, std::size_t maxBytes, std::size_t maxDepth,
                       void (*call)(void*, JsonPull&), void* context);

  State& state_;
};

}  // namespace quillet
