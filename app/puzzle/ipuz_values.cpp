#include "puzzle/ipuz_values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/ipuz.hpp"

namespace quillet::ipuz {

namespace {

std::string lowerName(std::string_view name) {
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return text::toLower(name);
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<std::string_view> textView(const JsonValue& value, TextBuffer& buffer) {
  char* const begin = buffer.data();
  char* const end = begin + buffer.size();
  if (value.isInt()) return std::string_view(begin, std::to_chars(begin, end, value.asInt()).ptr);
  if (value.isString()) return value.str();
  if (value.isBool()) return value.isTrue() ? std::string_view("true") : std::string_view("false");
  if (!value.isNumber()) return std::nullopt;
  // The shortest form of a double takes at most 24 characters, which leaves room for ".0".
  const double d = value.asDouble();
  char* last = std::to_chars(begin, end, d).ptr;
  const std::string_view written(begin, static_cast<std::size_t>(last - begin));
  if (std::floor(d) == d && std::fabs(d) < 1e21 &&
      written.find_first_of(".e") == std::string_view::npos) {
    *last++ = '.';
    *last++ = '0';
  }
  return std::string_view(begin, static_cast<std::size_t>(last - begin));
}

std::optional<std::int64_t> _int(const JsonValue& value) {
  if (value.isInt()) return value.asInt();
  if (!value.isString()) return std::nullopt;
  std::string_view s = value.str();
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  std::int64_t out = 0;
  const auto result = std::from_chars(s.data(), s.data() + s.size(), out);
  if (result.ec != std::errc() || result.ptr != s.data() + s.size()) return std::nullopt;
  return out;
}

namespace {

bool isJsSpace(char32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

// Every "<br>", "<br/>", "<BR />" … becomes a line feed; the result is appended to `out`.
void appendLineBreakTags(std::string& out, std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t lt = s.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, lt - i));
    std::size_t p = lt + 1;
    bool match = false;
    if (p + 1 < s.size() && (s[p] == 'b' || s[p] == 'B') && (s[p + 1] == 'r' || s[p + 1] == 'R')) {
      p += 2;
      while (p < s.size()) {
        std::size_t q = p;
        const char32_t c = text::nextCodePoint(s, q);
        if (!isJsSpace(c)) break;
        p = q;
      }
      if (p < s.size() && s[p] == '/') ++p;
      match = p < s.size() && s[p] == '>';
    }
    if (match) {
      out.push_back('\n');
      i = p + 1;
    } else {
      out.push_back('<');
      i = lt + 1;
    }
  }
}

// UTF-16 code units of the UTF-8 byte `b` (continuation bytes count nothing).
inline std::size_t unitsOfByte(unsigned char b) {
  if ((b & 0xC0) == 0x80) return 0;
  return b >= 0xF0 ? 2 : 1;
}

// Removes every "<" + at most 200 characters other than ">" + ">", appending the rest to
// `out`. Linear: the distance to the next ">" is kept as a running count of UTF-16 code
// units.
void appendWithoutTags(std::string& out, std::string_view s) {
  std::size_t i = 0;
  std::size_t unitsAtI = 0;     // code units before i
  std::size_t next = 0;         // position of the next ">" after the current "<" (or size)
  std::size_t unitsAtNext = 0;  // code units before `next`
  bool haveNext = false;
  while (i < s.size()) {
    const std::size_t lt = std::min(s.find('<', i), s.size());
    out.append(s.substr(i, lt - i));
    for (std::size_t k = i; k < lt; ++k) unitsAtI += unitsOfByte(static_cast<unsigned char>(s[k]));
    i = lt;
    if (i >= s.size()) break;
    if (!haveNext || next < i) {
      // Count on from the "<" to the next ">"; each stretch is counted once.
      std::size_t scan = i + 1;
      std::size_t units = unitsAtI + 1;
      while (scan < s.size() && s[scan] != '>')
        units += unitsOfByte(static_cast<unsigned char>(s[scan++]));
      next = scan;
      unitsAtNext = units;
      haveNext = true;
    }
    if (next < s.size() && unitsAtNext - (unitsAtI + 1) <= 200) {
      unitsAtI = unitsAtNext + 1;  // drop the tag, resume after its ">"
      i = next + 1;
      continue;
    }
    out.push_back('<');
    unitsAtI += 1;
    ++i;
  }
}

}  // namespace

std::string _text(const JsonValue& value) {
  std::string out;
  appendText(out, value);
  return out;
}

void appendText(std::string& out, const JsonValue& value) {
  if (!value.isString()) return;
  std::string_view text = value.str();
  // Each step changes only texts that hold its own character; the steps work in buffers
  // kept for the next text.
  thread_local std::string withBreaks;
  thread_local std::string withoutTags;
  if (text.find('<') != std::string_view::npos) {
    withBreaks.clear();
    appendLineBreakTags(withBreaks, text);
    withoutTags.clear();
    appendWithoutTags(withoutTags, withBreaks);
    text = withoutTags;
  }
  if (text.find('&') != std::string_view::npos) {
    withBreaks.clear();
    appendHtmlEntities(withBreaks, text);
    text = withBreaks;
  }
  puz::appendCleanText(out, text, 4000, true);
  // Buffers grown by an unusually long text are let go.
  constexpr std::size_t keptCapacity = 64 * 1024;
  if (withBreaks.capacity() > keptCapacity) std::string().swap(withBreaks);
  if (withoutTags.capacity() > keptCapacity) std::string().swap(withoutTags);
}

std::optional<std::string> field(const JsonValue& root,
                                 std::initializer_list<std::string_view> names) {
  const std::size_t count = root.size();
  if (!root.isObject()) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    const JsonValue value = root.valueAt(i);
    if (!value.isString()) continue;
    const std::string name = lowerName(root.nameAt(i));
    for (const std::string_view wanted : names) {
      if (name == wanted) return std::string(value.str());
      if (name.size() > wanted.size() && name.ends_with(wanted) &&
          name[name.size() - wanted.size() - 1] == ':') {
        return std::string(value.str());
      }
    }
  }
  return std::nullopt;
}

}  // namespace quillet::ipuz
