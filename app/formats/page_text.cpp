/*
 * Turns raw page or file bytes into text and pulls from it the pieces a crossword reader needs:
 * trimmed strings, lines, whole numbers, number ranges, clue text, grid numbering and dates. Bytes
 * pass through a lenient UTF-8 decoder, so the scanners that follow can step by code point without
 * handling decode errors. Most functions hand back views into the caller's text, or fresh strings
 * where bytes change, so a view must not outlive the text it came from. Input that cannot become a
 * playable puzzle ends in a ReadProblem, while the small parsers report bad text as false or an
 * empty range. The functions keep no state between calls; a LineCursor's position is its own.
 */
#include "formats/page_text.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "formats/script_literal.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/ipuz.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet::formats {

namespace {

constexpr std::size_t pageLimit = 4 * 1024 * 1024;

// UTF-8 with each malformed sequence replaced by U+FFFD.
std::string lenientUtf8(std::span<const std::uint8_t> bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text::isValidUtf8(raw)) return std::string(raw);
  std::string out;
  // U+FFFD takes three bytes in UTF-8, so a single bad byte can make the output longer than the
  // input; the extra eighth covers light damage without growing again.
  out.reserve(raw.size() + raw.size() / 8);
  for (std::size_t i = 0; i < raw.size();) text::appendUtf8(out, text::nextCodePoint(raw, i));
  return out;
}

// The code point that ends just before `end`.
char32_t lastCodePoint(std::string_view s, std::size_t& end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
    --start;
  }
  std::size_t pos = start;
  const char32_t c = text::nextCodePoint(s, pos);
  if (pos != end) {  // not one well-formed sequence: a lone byte
    end -= 1;
    // U+FFFD is not white space, so trimming from the end stops at a malformed byte and keeps it.
    return 0xFFFD;
  }
  end = start;
  return c;
}

}  // namespace

void _checkSize(int width, int height) {
  if (width < 2 || width > 60 || height < 2 || height > 60) {
    throw ReadProblem(Why::gridSizeUnplayable);
  }
}

std::string _text(std::span<const std::uint8_t> bytes) {
  // The limit applies to the raw bytes, before the decoder allocates anything; the decoded text
  // may be longer.
  if (bytes.size() > pageLimit) throw ReadProblem(Why::unofficialFileTooLarge);
  std::string out = lenientUtf8(bytes);
  // The search covers the whole text, so the mark need not stand at the start, and later ones
  // stay.
  const std::size_t bom = out.find("\xEF\xBB\xBF");
  if (bom != std::string::npos) out.erase(bom, 3);
  return out;
}

std::string headText(std::span<const std::uint8_t> bytes, std::size_t n) {
  return lenientUtf8(bytes.first(std::min(n, bytes.size())));
}

std::string _head(std::span<const std::uint8_t> bytes, std::size_t max) {
  std::string head = headText(bytes, max);
  const std::size_t bom = head.find("\xEF\xBB\xBF");
  if (bom != std::string::npos) head.erase(bom, 3);
  // trimStart returns a suffix, so the difference in length is the count of leading bytes to drop:
  // "  <a" has 4 bytes, its suffix 2, and 2 are erased.
  head.erase(0, head.size() - trimStart(head).size());
  return head;
}

std::string_view trimStart(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t next = start;
    if (!puz::isTrimmed(text::nextCodePoint(s, next))) break;
    start = next;
  }
  return s.substr(start);
}

bool isJsSpace(char32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

bool isLineTerminator(char32_t c) {
  return c == 10 || c == 13 || c == 0x2028 || c == 0x2029;
}

bool hasLineTerminator(std::string_view s) {
  // U+2028 and U+2029 are three-byte sequences, and a valid UTF-8 sequence cannot begin inside
  // another character, so a plain byte search finds them.
  return s.find_first_of("\r\n") != std::string_view::npos ||
         s.find("\xE2\x80\xA8") != std::string_view::npos ||
         s.find("\xE2\x80\xA9") != std::string_view::npos;
}

namespace {

// Printable ASCII other than the space: no white space, and a character of its own.
bool isAsciiMark(char c) {
  return c > ' ' && c < 0x7F;
}

}  // namespace

std::string_view jsTrimEnd(std::string_view s) {
  // Shortcut for the usual case: a last byte that is visible ASCII is a whole character and no
  // white space, so nothing needs decoding.
  if (!s.empty() && isAsciiMark(s.back())) return s;
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t before = end;
    if (!isJsSpace(lastCodePoint(s, before))) break;
    end = before;
  }
  return s.substr(0, end);
}

std::string_view jsTrim(std::string_view s) {
  if (!s.empty() && isAsciiMark(s.front()) && isAsciiMark(s.back())) return s;
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!isJsSpace(text::nextCodePoint(s, next))) break;
    begin = next;
  }
  return jsTrimEnd(s.substr(begin));
}

std::string withoutJsSpace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    // Copies the source bytes rather than re-encoding the code point, so malformed bytes come
    // through unchanged.
    if (!isJsSpace(text::nextCodePoint(s, i))) out.append(s.substr(start, i - start));
  }
  return out;
}

std::optional<std::string_view> LineCursor::next() {
  // The test is ">" and not ">=": a position equal to the size still gives one empty line. So
  // "a\n" yields "a" and "", and an empty text yields one empty line; after that the position is
  // size + 1 and the cursor is done.
  if (position_ > text_.size()) return std::nullopt;
  const std::size_t start = position_;
  std::size_t end = start;
  while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
  position_ = end + 1;
  if (end + 1 < text_.size() && text_[end] == '\r' && text_[end + 1] == '\n') ++position_;
  return text_.substr(start, end - start);
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  LineCursor cursor(text);
  while (const auto line = cursor.next()) lines.push_back(*line);
  return lines;
}

// `out` is written only on success. A sign alone fails, as does a second sign.
bool parseDecimal(std::string_view s, int& out) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  long long value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Clamping inside the loop keeps the next multiplication within long long however many digits
    // follow, and the result within int.
    if (value > 1'000'000'000) value = 1'000'000'000;  // clamped: far outside any grid
  }
  out = static_cast<int>(negative ? -value : value);
  return true;
}

// `blocks` must hold width × height entries, while the bar lists may be short or empty: a missing
// entry means no bar. The bar of a cell lies on its right or lower side, so the cell before is
// asked for its bar to see whether a word can start here. In an open row of three with a bar right
// of cell 0, cell 0 starts no across word and cell 1 does.
GridNumbers numberGrid(int width, int height, const std::vector<bool>& blocks,
                       const std::vector<bool>& barRight, const std::vector<bool>& barBelow) {
  const auto n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  GridNumbers g{std::vector<int>(n, 0), std::vector<std::uint8_t>(n, 0), {0}};
  auto open = [&](int i) { return !blocks[static_cast<std::size_t>(i)]; };
  auto bar = [](const std::vector<bool>& bars, int i) {
    return static_cast<std::size_t>(i) < bars.size() && bars[static_cast<std::size_t>(i)];
  };
  int next = 1;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const int i = r * width + c;
      if (!open(i)) continue;
      const bool across = (c == 0 || !open(i - 1) || bar(barRight, i - 1)) && c + 1 < width &&
                          open(i + 1) && !bar(barRight, i);
      const bool down = (r == 0 || !open(i - width) || bar(barBelow, i - width)) &&
                        r + 1 < height && open(i + width) && !bar(barBelow, i);
      if (!across && !down) continue;
      const auto at = static_cast<std::size_t>(i);
      g.numbers[at] = next++;
      g.starts[at] = static_cast<std::uint8_t>((across ? 1 : 0) | (down ? 2 : 0));
      g.cellOf.push_back(i);
    }
  }
  return g;
}

// Walks the numbers upwards, across before down where a cell starts both. Number 1 starting both
// and number 2 a down give (1, across), (1, down), (2, down).
std::vector<std::pair<int, bool>> clueOrder(const GridNumbers& grid) {
  std::vector<std::pair<int, bool>> order;
  for (std::size_t number = 1; number < grid.cellOf.size(); ++number) {
    const auto starts = grid.starts[static_cast<std::size_t>(grid.cellOf[number])];
    if (starts & 1) order.emplace_back(static_cast<int>(number), true);
    if (starts & 2) order.emplace_back(static_cast<int>(number), false);
  }
  return order;
}

std::string stripTags(std::string_view s, std::size_t maxUnits, std::string_view replacement) {
  // UTF-16 units of s[a, b): one per lead byte, two for a four-byte sequence.
  auto units = [&](std::size_t a, std::size_t b) {
    std::size_t u = 0;
    for (std::size_t k = a; k < b; ++k) {
      const auto byte = static_cast<unsigned char>(s[k]);
      u += (byte & 0xC0) != 0x80 ? 1 : 0;
      u += byte >= 0xF0 ? 1 : 0;
    }
    return u;
  };
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  // The units between `from` and the next ">" (`gt`), kept as "<" moves on so that a
  // run of brackets costs linear time.
  std::size_t gt = 0;
  std::size_t from = 0;
  std::size_t between = 0;
  while (i < s.size()) {
    const std::size_t lt = s.find('<', i);
    if (lt == std::string_view::npos) break;
    // A `gt` of 0 means no ">" is known; a real one lies after some "<" and so is at least 1. With
    // no ">" left, no tag can close and the remainder is copied as it stands.
    if (lt >= gt || gt == 0) {
      gt = s.find('>', lt + 1);
      if (gt == std::string_view::npos) break;
      from = lt + 1;
      between = units(from, gt);
    } else {
      between -= units(from, lt + 1);
      from = lt + 1;
    }
    out.append(s.substr(i, lt - i));
    if (between <= maxUnits) {
      out.append(replacement);
      i = gt + 1;
      gt = 0;
    } else {
      // Too long for a tag: only the bracket is kept as text and the search resumes right after
      // it, so a later "<" may still pair with the same ">". With `maxUnits` 1, "a<<b>c" has 2
      // units after the first "<", which stays; the second has 1, so "<b>" goes and "a<c" remains.
      out.push_back('<');
      i = lt + 1;
    }
  }
  out.append(s.substr(std::min(i, s.size())));
  return out;
}

std::string cleanClue(std::string_view s, std::size_t maxUnits, std::string_view replacement) {
  // `s` is pointed at `stripped` and then `decoded`, so both must live until cleanText has run.
  // Tags go before entities are decoded, so stripTags does not take a "<" written as &lt; for a
  // bracket.
  std::string stripped;
  if (s.find('<') != std::string_view::npos) {
    stripped = stripTags(s, maxUnits, replacement);
    s = stripped;
  }
  std::string decoded;
  if (s.find('&') != std::string_view::npos) {
    decoded = ipuz::htmlEntities(s);
    s = decoded;
  }
  return puz::cleanText(s, 500);
}

NumberRange numberRange(std::string_view text, int max) {
  std::size_t i = 0;
  auto space = [&] {
    while (i < text.size()) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte < 0x80) {  // ASCII: no call for the common case
        if (!isJsSpace(byte)) break;
        ++i;
        continue;
      }
      std::size_t next = i;
      if (!isJsSpace(text::nextCodePoint(text, next))) break;
      i = next;
    }
  };
  auto number = [&](long long& out) {
    const std::size_t start = i;
    out = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Capped so that a long run of digits cannot overflow; the cap still exceeds any `max` below
      // 1,000,000 and is refused below.
      out = std::min<long long>(out * 10 + (text[i] - '0'), 1'000'000);
      ++i;
    }
    return i > start;
  };
  long long a = 0;
  space();
  if (!number(a)) return {};
  space();
  // A single number is a run of one: "5" gives 5 to 5, "7-3" gives 7 down to 3, and "5-" is empty.
  long long b = a;
  if (i < text.size() && text[i] == '-') {
    ++i;
    space();
    if (!number(b)) return {};
    space();
  }
  if (i != text.size() || a < 1 || b < 1 || a > max || b > max) return {};
  return {static_cast<int>(a), static_cast<int>(b)};
}

bool isLetter(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

bool isLetterOrDigit(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// The "<img" test looks at no character after it, but a file ending does: "a.png?x" counts and
// "a.pngs" does not. Words passed to `at` must be lower case, since only the text is folded.
bool mentionsPicture(std::string_view s) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  auto at = [&](std::size_t i, std::string_view word) {
    if (i + word.size() > s.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (lower(s[i + k]) != word[k]) return false;
    }
    return true;
  };
  auto wordChar = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  static constexpr std::string_view endings[] = {"png", "jpeg", "jpg", "gif", "svg", "webp"};
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '<' && at(i + 1, "img")) return true;
    if (s[i] != '.') continue;
    for (std::string_view ending : endings) {
      const std::size_t end = i + 1 + ending.size();
      if (at(i + 1, ending) && (end == s.size() || !wordChar(s[end]))) return true;
    }
  }
  return false;
}

std::vector<std::uint8_t> writeOrRefuse(const PuzContent& content, Why why) {
  try {
    return ipuz::writePuz(content);
  } catch (const PuzWriteError&) {
    throw ReadProblem(why);
  }
}

std::string_view _str(const JsonValue& value) {
  return value.str();
}

namespace {

int clampedInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, -1'000'000'000, 1'000'000'000));
}

int clampedInt(double value) {
  // Infinity equals its own truncation, so it needs the separate finite test. 15.0 passes and 15.5
  // is refused.
  if (!std::isfinite(value) || std::trunc(value) != value) throw ReadProblem(Why::noSize);
  // Clamped before the cast, because converting a double outside int's range is undefined.
  return static_cast<int>(std::clamp(value, -1e9, 1e9));
}

}  // namespace

int _int(const JsonValue& value) {
  if (value.isInt()) return clampedInt(value.asInt());
  if (!value.isNumber()) throw ReadProblem(Why::noSize);
  return clampedInt(value.asDouble());
}

int _int(const JsLiteral* value) {
  if (value && value->kind == JsLiteral::Kind::integer) return clampedInt(value->integer);
  if (!value || value->kind != JsLiteral::Kind::number) throw ReadProblem(Why::noSize);
  return clampedInt(value->number);
}

std::chrono::year_month_day dayOf(int year, int month, int day) {
  using namespace std::chrono;
  const int months = year * 12 + month - 1;
  // Division rounds towards zero in C++, so negative month counts need their own branch to round
  // down. Year 2024, month 13 gives 24300 months, hence year 2025 and month 1; month 0 gives
  // 24287, hence December 2023.
  const int y = months >= 0 ? months / 12 : -((11 - months) / 12);
  const int m = months - y * 12 + 1;
  const sys_days first{std::chrono::year{y} / m / 1};
  // The day is added as an offset from the first of the month, so day 0 is the last day of the
  // month before.
  return year_month_day{first + days{day - 1}};
}

}  // namespace quillet::formats
