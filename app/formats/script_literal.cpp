/*
 * Turns one JavaScript-style literal inside a longer text into a tree of JsLiteral nodes by
 * recursive descent. The entry point builds a short-lived parser over the caller's text; value()
 * chooses a reader by the first significant character, and lists and maps call value() again for
 * what they hold. The whole recursion shares one cursor, and each step leaves it just past what it
 * consumed. Text that is refused raises a ReadProblem, so no partial tree is returned. The result
 * owns its strings, so the source text need only live for the call.
 */
#include "formats/script_literal.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "platform/text.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet::formats {

namespace {

constexpr int maxDepth = 20;
constexpr std::size_t maxItems = 2000;
constexpr std::size_t maxKeys = 200;
constexpr std::size_t maxUnits = 4000;

[[noreturn]] void _bad() {
  throw ReadProblem(Why::puzzleFileUnreadable);
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
}
bool isIdentPart(char c) {
  return isIdentStart(c) || isDigit(c);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Js {
 public:
  Js(std::string_view text, std::size_t pos) : s_(text), pos_(pos) {}

  // Picks the reader from the first character after white space and comments. Whatever is no
  // bracket, quote or known word goes to numberValue(), which refuses it unless it is a number.
  JsLiteral value() {
    _space();
    if (pos_ >= s_.size()) _bad();
    const char c = s_[pos_];
    if (c == '{') return nested([&] { return _map(); });
    if (c == '[') return nested([&] { return _list(); });
    JsLiteral v;
    if (c == '"' || c == '\'') {
      v.kind = JsLiteral::Kind::text;
      v.text = _string();
      return v;
    }
    for (auto [word, kind, flag] : {std::tuple{"true", JsLiteral::Kind::boolean, true},
                                    std::tuple{"false", JsLiteral::Kind::boolean, false},
                                    std::tuple{"null", JsLiteral::Kind::none, false}}) {
      // A prefix match is enough: in truex the word is read and x stays for the caller, where a
      // list or map refuses it as neither comma nor closing bracket.
      if (s_.substr(pos_).starts_with(word)) {
        pos_ += std::string_view(word).size();
        v.kind = kind;
        v.boolean = flag;
        return v;
      }
    }
    return numberValue();
  }

 private:
  template <class F>
  JsLiteral nested(F read) {
    // Counts open brackets, which also bounds the recursion on the stack: the 20th nested one is
    // read, the 21st throws. The bracket is skipped here, so the reader passed in starts on what
    // follows it.
    if (++depth_ > maxDepth) _bad();
    ++pos_;
    JsLiteral v = read();
    --depth_;
    return v;
  }

  // Tab, line feed, carriage return, space, and comments.
  void _space() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
        const std::size_t end = s_.find('\n', pos_ + 2);
        // The line feed is left for the next turn of the loop. A comment without an end runs to
        // the end of the text, where the caller then fails.
        pos_ = end == std::string_view::npos ? s_.size() : end;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
        const std::size_t end = s_.find("*/", pos_ + 2);
        pos_ = end == std::string_view::npos ? s_.size() : end + 2;
      } else {
        return;
      }
    }
  }

  // "-?\d+(\.\d+)?"
  JsLiteral numberValue() {
    const std::size_t start = pos_;
    std::size_t i = pos_;
    if (i < s_.size() && s_[i] == '-') ++i;
    const std::size_t digits = i;
    while (i < s_.size() && isDigit(s_[i])) ++i;
    if (i == digits) _bad();
    bool fraction = false;
    // A point counts only with a digit behind it: 3.5 is a fraction, while 3. reads as the integer
    // 3 and leaves the point unread.
    if (i + 1 < s_.size() && s_[i] == '.' && isDigit(s_[i + 1])) {
      fraction = true;
      i += 2;
      while (i < s_.size() && isDigit(s_[i])) ++i;
    }
    pos_ = i;
    const char* first = s_.data() + start;
    const char* last = s_.data() + i;
    JsLiteral v;
    // Without a fraction the value stays an exact integer if it fits in 64 bits.
    // 9223372036854775808 is one too large, so it is read as a double below.
    if (!fraction) {
      std::int64_t n = 0;
      auto [end, ec] = std::from_chars(first, last, n);
      if (ec == std::errc() && end == last) {
        v.kind = JsLiteral::Kind::integer;
        v.integer = n;
        return v;
      }
    }
    double d = 0;
    std::from_chars(first, last, d);  // out of range leaves the huge value's infinity
    v.kind = JsLiteral::Kind::number;
    v.number = d;
    return v;
  }

  // The string literal at `pos_`, as UTF-8. Its UTF-16 units are counted against the
  // bound and joined as UTF-16 joins them: an escaped high surrogate followed by a low
  // one is one character, a lone half is U+FFFD. Runs of plain ASCII are copied at once.
  std::string _string() {
    const char quote = s_[pos_++];
    std::string out;
    std::size_t units = 0;
    char16_t high = 0;  // a high surrogate waiting for its low half
    auto unit = [&](char16_t u) {
      if (units >= maxUnits) _bad();
      ++units;
      // A waiting high half is settled first. With high 0xD83D and u 0xDE00 the sum is 0x10000 +
      // 0xF400 + 0x200, which is U+1F600. Any other u closes off the lone half and is then handled
      // itself, since it may be a new high half.
      if (high) {
        const char32_t first = high;
        high = 0;
        if (u >= 0xDC00 && u <= 0xDFFF) {
          text::appendUtf8(out, 0x10000 + ((first - 0xD800) << 10) + (u - 0xDC00));
          return;
        }
        text::appendUtf8(out, first);  // a lone surrogate becomes U+FFFD
      }
      if (u >= 0xD800 && u <= 0xDBFF) {
        high = u;
      } else {
        text::appendUtf8(out, u);
      }
    };
    auto codePoint = [&] {
      const char32_t cp = text::nextCodePoint(s_, pos_);
      if (cp > 0xFFFF) {
        unit(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        unit(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      } else {
        unit(static_cast<char16_t>(cp));
      }
    };
    while (true) {
      // The fast path is skipped while a high half waits, because that half must see the next unit
      // before anything else is appended. The run ends at the units still allowed, so maxUnits -
      // units cannot drop below zero, and exactly 4,000 units pass if the closing quote comes
      // next.
      if (!high) {
        std::size_t end = pos_;
        while (end < s_.size() && end - pos_ < maxUnits - units) {
          const auto c = static_cast<unsigned char>(s_[end]);
          if (c >= 0x80 || c == static_cast<unsigned char>(quote) || c == '\\') break;
          ++end;
        }
        out.append(s_.substr(pos_, end - pos_));
        units += end - pos_;
        pos_ = end;
      }
      if (pos_ >= s_.size()) _bad();
      const char c = s_[pos_];
      if (c == quote) {
        ++pos_;
        if (high) text::appendUtf8(out, high);
        return out;
      }
      if (c == '\\') {
        ++pos_;
        if (pos_ >= s_.size()) _bad();
        const char e = s_[pos_];
        if (e == 'n') {
          unit(u'\n');
          ++pos_;
        } else if (e == 't') {
          unit(u'\t');
          ++pos_;
        } else if (e == 'u') {
          // pos_ is on the u, so the four digits sit at pos_ + 1 to pos_ + 4.
          if (pos_ + 5 > s_.size()) _bad();
          char16_t u = 0;
          for (std::size_t k = 1; k <= 4; ++k) {
            const int h = hexValue(s_[pos_ + k]);
            if (h < 0) _bad();
            u = static_cast<char16_t>(u * 16 + h);
          }
          unit(u);
          pos_ += 5;
        } else {
          // Any other escape gives the character after the backslash itself, so an escaped quote
          // lands in the text without ending it.
          codePoint();
        }
        continue;
      }
      codePoint();
    }
  }

  JsLiteral _list() {
    JsLiteral v;
    v.kind = JsLiteral::Kind::list;
    while (true) {
      _space();
      // Tested before each value, so [] and a trailing comma both end here, while [1,,2] fails
      // when value() meets the second comma.
      if (pos_ < s_.size() && s_[pos_] == ']') {
        ++pos_;
        return v;
      }
      if (v.items.size() >= maxItems) _bad();
      v.items.push_back(value());
      _space();
      if (pos_ >= s_.size()) _bad();
      if (s_[pos_] == ',') {
        ++pos_;
      } else if (s_[pos_] != ']') {
        _bad();
      }
    }
  }

  JsLiteral _map() {
    JsLiteral v;
    v.kind = JsLiteral::Kind::map;
    while (true) {
      _space();
      if (pos_ < s_.size() && s_[pos_] == '}') {
        ++pos_;
        return v;
      }
      std::string key;
      if (pos_ < s_.size() && (s_[pos_] == '"' || s_[pos_] == '\'')) {
        key = _string();
      } else if (pos_ < s_.size() && isIdentStart(s_[pos_])) {
        // A bare name is taken up to 61 characters, a bare number up to 9 digits. A longer key
        // leaves a character where the colon must be and so fails below.
        const std::size_t start = pos_++;
        while (pos_ < s_.size() && pos_ - start < 61 && isIdentPart(s_[pos_])) ++pos_;
        key = std::string(s_.substr(start, pos_ - start));
      } else if (pos_ < s_.size() && isDigit(s_[pos_])) {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && pos_ - start < 9 && isDigit(s_[pos_])) ++pos_;
        key = std::string(s_.substr(start, pos_ - start));
      } else {
        _bad();
      }
      _space();
      if (pos_ >= s_.size() || s_[pos_] != ':') _bad();
      ++pos_;
      JsLiteral item = value();
      auto it = std::find_if(v.members.begin(), v.members.end(),
                             [&](const auto& m) { return m.first == key; });
      // A repeated key replaces the value but keeps the first one's place, and does not count
      // against the 200 keys.
      if (it != v.members.end()) {
        it->second = std::move(item);
      } else {
        if (v.members.size() >= maxKeys) _bad();
        v.members.emplace_back(std::move(key), std::move(item));
      }
      _space();
      if (pos_ >= s_.size()) _bad();
      if (s_[pos_] == ',') {
        ++pos_;
      } else if (s_[pos_] != '}') {
        _bad();
      }
    }
  }

  std::string_view s_;
  std::size_t pos_;
  int depth_ = 0;
};

}  // namespace

JsLiteral::JsLiteral() = default;
JsLiteral::JsLiteral(const JsLiteral&) = default;
JsLiteral::JsLiteral(JsLiteral&&) noexcept = default;
JsLiteral& JsLiteral::operator=(const JsLiteral&) = default;
JsLiteral& JsLiteral::operator=(JsLiteral&&) noexcept = default;
JsLiteral::~JsLiteral() = default;

// The pointer reaches into members, so it holds only until that vector is changed or destroyed.
const JsLiteral* JsLiteral::find(std::string_view key) const {
  for (const auto& [name, value] : members) {
    if (name == key) return &value;
  }
  return nullptr;
}

JsLiteral jsLiteralAt(std::string_view text, std::size_t position) {
  if (position > text.size()) _bad();
  return Js(text, position).value();
}

}  // namespace quillet::formats
