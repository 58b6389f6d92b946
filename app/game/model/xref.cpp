#include "game/model/xref.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/text.hpp"

namespace quillet {

namespace {

using Text = std::u32string;

bool isDigit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
bool isWordChar(char32_t c) {
  return isDigit(c) || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_';
}
// The white space of clue patterns: ASCII spaces and the Unicode space separators.
bool isSpace(char32_t c) {
  switch (c) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}
// Hyphen-minus, hyphen, non-breaking hyphen and en dash.
bool isDash(char32_t c) {
  return c == U'-' || c == 0x2010 || c == 0x2011 || c == 0x2013;
}
char32_t lowerAscii(char32_t c) {
  return c >= U'A' && c <= U'Z' ? c + 32 : c;
}

std::size_t skipSpaces(const Text& s, std::size_t j, std::size_t end) {
  while (j < end && isSpace(s[j])) ++j;
  return j;
}

// Whether `word` (ASCII) stands at `j`; case-insensitive when `fold`.
bool wordAt(const Text& s, std::size_t j, std::size_t end, std::string_view word, bool fold) {
  if (end - j < word.size() || j > end) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    const char32_t c = fold ? lowerAscii(s[j + k]) : s[j + k];
    if (c != static_cast<char32_t>(word[k])) return false;
  }
  return true;
}
bool boundaryAfter(const Text& s, std::size_t j) {
  return j >= s.size() || !isWordChar(s[j]);
}

int numberOf(const Text& s, std::size_t a, std::size_t b) {
  int n = 0;
  for (std::size_t k = a; k < b; ++k) n = n * 10 + static_cast<int>(s[k] - U'0');
  return n;
}

// A reference's number stands alone: one to three digits, not preceded by a word
// character or a hyphen-minus (nor a dot, for the short form).
bool refStart(const Text& s, std::size_t a, std::size_t b, bool dotToo) {
  if (b - a < 1 || b - a > 3) return false;
  if (a == 0) return true;
  const char32_t p = s[a - 1];
  return !isWordChar(p) && p != U'-' && !(dotToo && p == U'.');
}

std::vector<std::pair<std::size_t, std::size_t>> quotedSpans(const Text& s) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::optional<std::size_t> open;
  for (std::size_t p = 0; p < s.size(); ++p) {
    const char32_t c = s[p];
    if (!open) {
      if (c == U'"' || c == 0x201C) open = p;
    } else if (c == U'"' || c == 0x201D) {
      spans.emplace_back(*open, p);
      open.reset();
    }
  }
  return spans;
}

// The last number of a list ("17-, 23- and") standing at the very end of s[0, end):
// its start and number.
std::optional<std::pair<std::size_t, int>> listedBefore(const Text& s, std::size_t end) {
  // Only the last digit run can start such a match: the tail after it holds no digit.
  std::size_t e = end;
  while (e > 0 && !isDigit(s[e - 1])) --e;
  if (e == 0) return std::nullopt;
  std::size_t a = e;
  while (a > 0 && isDigit(s[a - 1])) --a;
  if (!refStart(s, a, e, false)) return std::nullopt;
  std::size_t j = skipSpaces(s, e, end);
  if (j >= end || !isDash(s[j])) return std::nullopt;
  j = skipSpaces(s, j + 1, end);
  bool ok = false;
  if (j < end && s[j] == U',') {
    j = skipSpaces(s, j + 1, end);
    if (j == end) {
      ok = true;
    } else if (wordAt(s, j, end, "and", true) || wordAt(s, j, end, "or", true)) {
      const std::size_t w = j + (lowerAscii(s[j]) == U'a' ? 3 : 2);
      ok = w < end && isSpace(s[w]) && skipSpaces(s, w, end) == end;
    } else if (s[j] == U'&') {
      ok = skipSpaces(s, j + 1, end) == end;
    }
  } else if (wordAt(s, j, end, "and", true) || wordAt(s, j, end, "or", true)) {
    const std::size_t w = j + (lowerAscii(s[j]) == U'a' ? 3 : 2);
    ok = w < end && isSpace(s[w]) && skipSpaces(s, w, end) == end;
  } else if (j < end && (s[j] == U'&' || s[j] == U'/')) {
    ok = skipSpaces(s, j + 1, end) == end;
  }
  if (!ok) return std::nullopt;
  return std::pair{a, numberOf(s, a, e)};
}

}  // namespace

namespace xref {

std::vector<ClueRef> parseCrossRefs(std::string_view clue) {
  const Text s = text::codePoints(clue);
  const auto spans = quotedSpans(s);
  auto quoted = [&](std::size_t p) {
    return std::any_of(spans.begin(), spans.end(),
                       [p](const auto& q) { return q.first < p && p < q.second; });
  };
  std::vector<std::pair<std::size_t, ClueRef>> found;
  auto addWithList = [&](std::size_t at, bool across, int number) {
    found.emplace_back(at, ClueRef{across, number});
    std::size_t end = at;
    while (auto listed = listedBefore(s, end)) {
      found.emplace_back(listed->first, ClueRef{across, listed->second});
      end = listed->first;
    }
  };

  const std::size_t n = s.size();
  for (std::size_t a = 0; a < n;) {
    if (!isDigit(s[a])) {
      ++a;
      continue;
    }
    std::size_t b = a;
    while (b < n && isDigit(s[b])) ++b;
    if (!quoted(a)) {
      const int number = numberOf(s, a, std::min(b, a + 3));
      // 17-Across, 17 – down …
      if (refStart(s, a, b, false)) {
        std::size_t j = skipSpaces(s, b, n);
        if (j < n && isDash(s[j])) {
          j = skipSpaces(s, j + 1, n);
          if (wordAt(s, j, n, "across", true) && boundaryAfter(s, j + 6)) {
            addWithList(a, true, number);
          } else if (wordAt(s, j, n, "down", true) && boundaryAfter(s, j + 4)) {
            addWithList(a, false, number);
          }
        }
      }
      // 12 Across, unless a capitalised word follows.
      if (refStart(s, a, b, false) && b < n && s[b] == U' ') {
        const bool across = wordAt(s, b + 1, n, "Across", false);
        const bool down = !across && wordAt(s, b + 1, n, "Down", false);
        const std::size_t after = b + 1 + (across ? 6 : 4);
        if ((across || down) && boundaryAfter(s, after)) {
          const std::size_t k = skipSpaces(s, after, n);
          const bool titled = k > after && k < n && s[k] >= U'A' && s[k] <= U'Z';
          if (!titled) addWithList(a, across, number);
        }
      }
      // 12A, 3D (but not 2D, 3D and 4D, which name dimensions).
      if (refStart(s, a, b, true) && b < n && (s[b] == U'A' || s[b] == U'D') &&
          (b + 1 >= n || (!isWordChar(s[b + 1]) && s[b + 1] != U'-'))) {
        const bool dimension = b - a == 1 && s[b] == U'D' && s[a] >= U'2' && s[a] <= U'4';
        if (!dimension) found.emplace_back(a, ClueRef{s[b] == U'A', number});
      }
    }
    a = b;
  }

  std::stable_sort(found.begin(), found.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<ClueRef> refs;
  for (const auto& [at, ref] : found) {
    if (ref.number > 0 && std::find(refs.begin(), refs.end(), ref) == refs.end()) {
      refs.push_back(ref);
    }
  }
  return refs;
}

}  // namespace xref

namespace game {

namespace {

// Where a trailing parenthesised group of lengths stands in `s`: the index just after
// its "(", the index of its ")", and how many numbers it holds; nothing when the text
// does not end (trailing spaces aside) in such a group.
struct LengthGroup {
  std::size_t open = 0, close = 0;
  int numbers = 0;
};
std::optional<LengthGroup> trailingLengths(const Text& s) {
  std::size_t end = s.size();
  while (end > 0 && isSpace(s[end - 1])) --end;
  if (end == 0 || s[end - 1] != U')') return std::nullopt;
  const std::size_t close = end - 1;
  // The contents hold no parenthesis, so only the last "(" can open the match.
  std::size_t open = close;
  while (open > 0 && s[open - 1] != U'(' && s[open - 1] != U')') --open;
  if (open == 0 || s[open - 1] != U'(') return std::nullopt;

  // Digits, then any number of (spaces, one of ",- ", spaces, digits).
  std::size_t j = open;
  int groups = 0;
  while (true) {
    const std::size_t digits = j;
    while (j < close && isDigit(s[j])) ++j;
    if (j == digits) return std::nullopt;
    ++groups;
    if (j == close) break;
    // A gap holds at most one non-space character, one of "," and "-", or else
    // at least one plain space.
    int marks = 0;
    bool plainSpace = false;
    while (j < close && !isDigit(s[j])) {
      if (s[j] == U',' || s[j] == U'-') {
        ++marks;
      } else if (isSpace(s[j])) {
        plainSpace = plainSpace || s[j] == U' ';
      } else {
        return std::nullopt;
      }
      ++j;
    }
    if (marks > 1 || (marks == 0 && !plainSpace) || j == close) return std::nullopt;
  }
  return LengthGroup{open, close, groups};
}

}  // namespace

std::string withoutLengths(std::string_view clue) {
  Text s = text::codePoints(clue);
  if (auto group = trailingLengths(s)) s.resize(group->open - 1);
  std::size_t first = 0, end = s.size();
  while (first < end && isSpace(s[first])) ++first;
  while (end > first && isSpace(s[end - 1])) --end;
  return text::toUtf8(std::u32string_view(s).substr(first, end - first));
}

std::optional<ClueEnumeration> enumerationOf(std::string_view clue) {
  const Text s = text::codePoints(clue);
  const std::optional<LengthGroup> group = trailingLengths(s);
  if (!group || group->numbers < 2) return std::nullopt;
  const std::size_t open = group->open, close = group->close;

  ClueEnumeration result;
  for (std::size_t k = open; k < close;) {
    if (isDigit(s[k])) {
      std::size_t e = k;
      while (e < close && isDigit(s[e])) ++e;
      std::size_t first = k;
      while (first + 1 < e && s[first] == U'0') ++first;
      // Lengths beyond any grid are kept as a large number that fits no word.
      const int length = e - first > 7 ? 10'000'000 : numberOf(s, first, e);
      if (length < 1) return std::nullopt;
      result.lengths.push_back(length);
      k = e;
    } else if (s[k] == U',' || s[k] == U'-' || s[k] == U' ') {
      bool hyphen = false;
      while (k < close && (s[k] == U',' || s[k] == U'-' || s[k] == U' ')) hyphen |= s[k++] == U'-';
      result.seps.emplace_back(hyphen ? "-" : ",");
    } else {
      ++k;
    }
  }
  if (result.lengths.size() < 2 || result.seps.size() + 1 != result.lengths.size()) {
    return std::nullopt;
  }
  return result;
}

}  // namespace game
}  // namespace quillet
