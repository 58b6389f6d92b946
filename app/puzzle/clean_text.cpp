#include "puzzle/clean_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/text.hpp"

namespace quillet::puz {

namespace {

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
    const std::uint64_t below = (word - ones * 33) & ~word & highBits;
    const std::uint64_t above = ((word + ones * (127 - 126)) | word) & highBits;
    if (below | above) break;
  }
  while (i<limit&& static_cast<unsigned char>(s[i])> 32 && static_cast<unsigned char>(s[i]) < 127)
    ++i;
  return i;
}

}  // namespace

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
  appendCleanText(out, input, max, multiline);
  return out;
}

namespace {

// Writes the UTF-8 form of the valid code point `c` at `p`; returns the end.
char* putUtf8(char* p, char32_t c) {
  if (c < 0x80) {
    *p++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *p++ = static_cast<char>(0xC0 | (c >> 6));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (c >> 12));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (c >> 18));
    *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return p;
}

// isClean's test of the characters of a text of 33 bytes or more that neither starts nor
// ends with a space: 64 bytes at a time, in blocks of 32 where the processor has them (the
// clone for AVX2, picked when the program loads) and of 16 elsewhere. Each block is read
// beside the same block one byte earlier, so that a space after a space shows where the
// two blocks both hold one, and read as signed bytes, so that the bytes from 0x80 up fall
// below 32 with the control characters. Quotes and backslashes are noted in `marks`.
__attribute__((target_clones("avx2", "default"))) bool plainInBlocks(const char* data,
                                                                     std::size_t size,
                                                                     bool& marks) {
  using Block = signed char __attribute__((vector_size(32)));
  Block marked{};
  // Whether the `count` blocks from `at` hold a flaw; their quotes and backslashes go to
  // `marked`. (Blocks are passed by reference only: the clone without AVX has no
  // registers for them.)
  const auto flawed = [&](std::size_t at, int count) {
    Block flaws{};
    for (int k = 0; k < count; ++k, at += 32) {
      Block v;
      Block before;
      std::memcpy(&v, data + at, sizeof v);
      std::memcpy(&before, data + at - 1, sizeof before);
      flaws |= (v < 32) | (v == 127) | ((v == ' ') & (before == ' '));
      marked |= (v == '"') | (v == '\\');
    }
    std::uint64_t words[4];
    std::memcpy(words, &flaws, sizeof words);
    return (words[0] | words[1] | words[2] | words[3]) != 0;
  };
  std::size_t i = 1;  // the first byte is no space, and visible if the last block passes
  for (; i + 64 <= size; i += 64) {
    if (flawed(i, 2)) return false;
  }
  if (i + 32 <= size && flawed(i, 1)) return false;
  // The last block overlaps the one before; it starts at 1 or later, as the text holds 33
  // bytes or more. Byte 0 is checked alone.
  const auto first = static_cast<unsigned char>(data[0]);
  if (flawed(size - 32, 1) || first <= 32 || first >= 127) return false;
  std::uint64_t words[4];
  std::memcpy(words, &marked, sizeof words);
  marks = (words[0] | words[1] | words[2] | words[3]) != 0 || first == '"' || first == '\\';
  return true;
}

// True for a text that cleaning leaves as it is, as most are: at most `max` visible ASCII
// characters with single spaces between them. `marks` tells whether such a text holds a
// quote or a backslash.
bool isClean(std::string_view s, std::size_t max, bool& marks) {
  if (s.size() > max || s.empty() || s.front() == ' ' || s.back() == ' ') return false;
  if (s.size() >= 33) return plainInBlocks(s.data(), s.size(), marks);
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highBits = 0x8080808080808080ULL;
  constexpr std::uint64_t lowBits = 0x7F7F7F7F7F7F7F7FULL;
  // The high bit of each byte of `word` that equals `byte`.
  const auto equal = [&](std::uint64_t word, char byte) {
    const std::uint64_t x = word ^ (ones * static_cast<unsigned char>(byte));
    return ~(((x & lowBits) + lowBits) | x) & highBits;
  };
  std::size_t i = 0;
  bool space = false;  // the byte before `i` is a space
  marks = false;
#if defined(__SSE2__)
  // Sixteen bytes at a time: every byte from 32 to 126 (a signed byte from 128 up is
  // negative), and no space whose byte before is a space.
  if (s.size() >= 16) {
    const __m128i below = _mm_set1_epi8(31);
    const __m128i above = _mm_set1_epi8(127);
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    unsigned carry = 0;  // 1 when the block before ended with a space
    for (; i + 16 <= s.size(); i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
      const __m128i visible = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
      const auto spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)));
      if (_mm_movemask_epi8(visible) != 0xFFFF || (spaces & ((spaces << 1) | carry)) != 0)
        return false;
      marks = marks || _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote),
                                                      _mm_cmpeq_epi8(v, backslash))) != 0;
      carry = spaces >> 15;
    }
    space = carry != 0;
  }
#endif
  // Eight bytes at a time: none below 32 or above 126, and no space after a space.
  for (std::uint64_t word; i + 8 <= s.size(); i += 8) {
    std::memcpy(&word, s.data() + i, 8);
    const std::uint64_t below = (word - ones * 32) & ~word & highBits;
    const std::uint64_t above = ((word + ones) | word) & highBits;
    const std::uint64_t spaces = equal(word, ' ');
    const std::uint64_t spaceBefore = (spaces << 8) | (space ? 0x80u : 0u);
    if (below | above | (spaces & spaceBefore)) return false;
    marks = marks || (equal(word, '"') | equal(word, '\\')) != 0;
    space = (spaces >> 63) != 0;
  }
  for (; i < s.size(); ++i) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 32 || byte > 126 || (byte == 32 && space)) return false;
    marks = marks || byte == '"' || byte == '\\';
    space = byte == 32;
  }
  return true;
}

}  // namespace

bool appendCleanText(std::string& out, std::string_view input, std::size_t max, bool multiline) {
  bool marks = false;
  if (isClean(input, max, marks)) {
    out.append(input);
    return !marks;
  }
  const std::size_t start = out.size();
  // The room the result can take: an input byte gives at most three bytes (an ill-formed
  // one becomes U+FFFD), and at most max + 1 code points of four bytes are written.
  const std::size_t mostCodePoints = max < SIZE_MAX / 8 ? 4 * (max + 1) : SIZE_MAX / 2;
  out.resize(start + std::min(3 * input.size(), mostCodePoints));
  char* const begin = out.data() + start;
  char* p = begin;
  std::size_t count = 0;
  bool pendingSpace = false;
  int lineFeeds = 0;
  for (std::size_t i = 0; i < input.size();) {
    if (count >= max) break;
    const auto byte = static_cast<unsigned char>(input[i]);
    if (byte > 32 && byte < 127) {
      // A run of visible ASCII characters is written as it is.
      if (pendingSpace && lineFeeds == 0) {
        *p++ = ' ';
        ++count;
      }
      const std::size_t end =
          visibleAsciiEnd(input, i + 1, std::min(input.size(), i + (max - count)));
      count += end - i;
      std::memcpy(p, input.data() + i, end - i);
      p += end - i;
      i = end;
      pendingSpace = false;
      lineFeeds = 0;
      continue;
    }
    const char32_t c = byte < 0x80 ? (++i, byte) : text::nextCodePoint(input, i);
    if (c == 10 && multiline) {
      if (lineFeeds < 2 && count > 0) {
        *p++ = '\n';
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
      *p++ = ' ';
      ++count;
    }
    p = putUtf8(p, c);
    ++count;
    pendingSpace = false;
    lineFeeds = 0;
  }
  out.resize(start + static_cast<std::size_t>(p - begin));
  const std::string_view added = std::string_view(out).substr(start);
  // Visible ASCII at both ends leaves nothing to trim.
  auto visible = [](char c) { return c > 32 && c < 127; };
  if (added.empty() || (visible(added.front()) && visible(added.back()))) return false;
  const std::string_view kept = trimText(added);
  if (kept.size() != added.size()) {
    const auto from = static_cast<std::size_t>(kept.data() - out.data());
    out.erase(from + kept.size());
    out.erase(start, from - start);
  }
  return false;
}

}  // namespace quillet::puz
