/*
 * Reduces text to a tidy form: control and invisible characters go, runs of white space shrink to
 * one space, and reading stops once the count of code points reaches the maximum. A single pass
 * holds a space back until a visible character follows, copies visible ASCII in whole runs and
 * decodes the rest one code point at a time. A last trim then works on the newly added part alone.
 */
#include "clean_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/text.hpp"

namespace quillet::puz {

namespace {

// Must be asked before isDropped, which also covers tab and carriage return: in this order "a",
// tab, "b" becomes "a b" and not "ab".
bool isSpace(char32_t c, bool multiline) {
  return c == 9 || (c == 10 && !multiline) || c == 13 || c == 32 || c == 160 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x3000;
}

bool isDropped(char32_t c) {
  return c < 32 || (c >= 127 && c <= 159) || c == 0xAD || c == 0x61C ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF) ||
         (c >= 0xE0000 && c <= 0xE007F);
}

// The end of the run of visible ASCII characters (33 to 126) from `i`, at most `limit`.
std::size_t visibleAsciiEnd(std::string_view s, std::size_t i, std::size_t limit) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highBits = 0x8080808080808080ULL;
  // Eight bytes at a time: a word is all visible when no byte lies below 33 or above 126.
  for (std::uint64_t word; i + 8 <= limit; i += 8) {
    std::memcpy(&word, s.data() + i, 8);
    // A space gives 0x20 - 0x21 = 0xFF, which sets the high bit; above, 0x7F + 1 = 0x80 does the
    // same. Borrows and carries can mark a neighbouring byte wrongly, but only when a byte in the
    // word is already out of range, so the decision to break stays right.
    const std::uint64_t below = (word - ones * 33) & ~word & highBits;
    const std::uint64_t above = ((word + ones * (127 - 126)) | word) & highBits;
    if (below | above) break;
  }
  // Finds the exact end inside the word that broke the loop, or in the last few bytes.
  while (i<limit&& static_cast<unsigned char>(s[i])> 32 && static_cast<unsigned char>(s[i]) < 127)
    ++i;
  return i;
}

}  // namespace

// U+1680, U+202F and U+205F are neither spaces nor dropped above, so they stay inside a text and
// go only at its ends.
bool isTrimmed(char32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

std::string_view trimText(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!isTrimmed(text::nextCodePoint(s, next))) break;
    begin = next;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    // A UTF-8 sequence has at most four bytes. For U+3000 (E3 80 80) this steps back over two
    // continuation bytes to E3.
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 &&
           end - start < 4) {
      --start;
    }
    std::size_t probe = start;
    char32_t c = text::nextCodePoint(s, probe);
    if (probe != end) {  // not one whole sequence: an ill-formed byte, never trimmed
      break;
    }
    if (!isTrimmed(c)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string cleanText(std::string_view input, std::size_t max, bool multiline) {
  std::string out;
  // A code point takes at most four bytes in UTF-8.
  out.reserve(input.size() < max * 4 ? input.size() : max * 4);
  appendCleanText(out, input, max, multiline);
  return out;
}

void appendCleanText(std::string& out, std::string_view input, std::size_t max, bool multiline) {
  const std::size_t start = out.size();
  std::size_t count = 0;
  bool pendingSpace = false;
  int lineFeeds = 0;
  for (std::size_t i = 0; i < input.size();) {
    if (count >= max) break;
    const auto byte = static_cast<unsigned char>(input[i]);
    if (byte > 32 && byte < 127) {
      // A run of visible ASCII characters is written as it is.
      if (pendingSpace && lineFeeds == 0) {
        out.push_back(' ');
        ++count;
      }
      // Each of these characters is one byte, so the remaining count also limits the bytes of the
      // run.
      const std::size_t end =
          visibleAsciiEnd(input, i + 1, std::min(input.size(), i + (max - count)));
      count += end - i;
      out.append(input, i, end - i);
      i = end;
      pendingSpace = false;
      lineFeeds = 0;
      continue;
    }
    const char32_t c = byte < 0x80 ? (++i, byte) : text::nextCodePoint(input, i);
    if (c == 10 && multiline) {
      // Keeps at most one blank line and none at the start: four line feeds between "a" and "b"
      // become two. Spaces between them do not reset the count.
      if (lineFeeds < 2 && count > 0) {
        out.push_back('\n');
        ++count;
        ++lineFeeds;
      }
      pendingSpace = false;
      continue;
    }
    if (isSpace(c, multiline)) {
      if (count > 0) pendingSpace = true;
      continue;
    }
    if (isDropped(c)) continue;
    if (pendingSpace && lineFeeds == 0) {
      out.push_back(' ');
      ++count;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      text::appendUtf8(out, c);
    }
    ++count;
    pendingSpace = false;
    lineFeeds = 0;
  }
  const std::string_view added = std::string_view(out).substr(start);
  // Visible ASCII at both ends leaves nothing to trim.
  auto visible = [](char c) { return c > 32 && c < 127; };
  if (added.empty() || (visible(added.front()) && visible(added.back()))) return;
  const std::string_view kept = trimText(added);
  if (kept.size() != added.size()) {
    // `kept` points into `out`, so its offset is taken before anything is erased, and the tail
    // goes first so that the offset still holds.
    const auto from = static_cast<std::size_t>(kept.data() - out.data());
    out.erase(from + kept.size());
    out.erase(start, from - start);
  }
}

}  // namespace quillet::puz
