#pragma once

// Finding the bytes of a text that a JSON string writer must not copy as they stand, and
// writing their escapes: the one scan behind every writer of JSON text in the program.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet::json_write {

// The first position of `text` that holds a control character (below 0x20), a quote or a
// backslash, or, unless `highPlain`, a byte from 0x80 up; the text's size when there is
// none. A writer copies the bytes before it as they are.
//
// Sixteen bytes at a time, four blocks per test while nothing turns up, the last block
// overlapping the one before; a text shorter than a block in two overlapping words of
// eight bytes, where each test below marks the high bit of a byte that is what it looks
// for (and perhaps of bytes after it, but never of one before it, so the lowest mark is
// exact); from four to seven bytes, in two overlapping words of four. This is firstStop
// for texts of any length; firstStop, below, scans texts of `longText` bytes or more 64
// bytes at a time instead.
inline std::size_t firstStopShort(std::string_view text, bool highPlain) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  if (size >= 16) {
    const __m128i below = _mm_set1_epi8(0x1f);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i high = highPlain ? _mm_setzero_si128() : _mm_set1_epi8(static_cast<char>(0x80));
    const auto stops = [&](std::size_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, below), v);
      const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
      return _mm_or_si128(_mm_or_si128(control, marks), _mm_and_si128(v, high));
    };
    for (; i + 64 <= size; i += 64) {
      const __m128i any = _mm_or_si128(_mm_or_si128(stops(i), stops(i + 16)),
                                       _mm_or_si128(stops(i + 32), stops(i + 48)));
      if (_mm_movemask_epi8(any) != 0) break;
    }
    for (; i + 16 <= size; i += 16) {
      if (const int mask = _mm_movemask_epi8(stops(i)))
        return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
    if (i == size) return size;
    const std::size_t last = size - 16;
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops(last))) >> (i - last);
    return mask ? i + static_cast<std::size_t>(__builtin_ctz(mask)) : size;
  }
#endif
  if (size >= 8) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    const std::uint64_t high = highPlain ? 0 : ones * 0x80;
    const auto stops = [&](std::size_t at) {
      std::uint64_t w;
      std::memcpy(&w, data + at, sizeof w);
      const std::uint64_t quote = w ^ (ones * '"');
      const std::uint64_t backslash = w ^ (ones * '\\');
      const std::uint64_t control = (w - ones * 0x20) & ~w;
      const std::uint64_t named = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash);
      return ((control | named) & ones * 0x80) | (w & high);
    };
    // Little-endian: the lowest bit set is the first byte marked.
    static_assert(std::endian::native == std::endian::little);
    for (; i + 8 <= size; i += 8) {
      if (const std::uint64_t mask = stops(i))
        return i + static_cast<std::size_t>(__builtin_ctzll(mask)) / 8;
    }
    if (i == size) return size;
    const std::size_t last = size - 8;
    const std::uint64_t mask = stops(last) >> (8 * (i - last));
    return mask ? i + static_cast<std::size_t>(__builtin_ctzll(mask)) / 8 : size;
  }
  if (size >= 4) {
    // The same with words of four bytes (short ids and names): the first, then the last.
    constexpr std::uint32_t ones = 0x01010101u;
    const std::uint32_t high = highPlain ? 0 : ones * 0x80;
    const auto stops = [&](std::size_t at) {
      std::uint32_t w;
      std::memcpy(&w, data + at, sizeof w);
      const std::uint32_t quote = w ^ (ones * '"');
      const std::uint32_t backslash = w ^ (ones * '\\');
      const std::uint32_t control = (w - ones * 0x20) & ~w;
      const std::uint32_t named = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash);
      return ((control | named) & ones * 0x80) | (w & high);
    };
    if (const std::uint32_t mask = stops(0))
      return static_cast<std::size_t>(__builtin_ctz(mask)) / 8;
    if (size == 4) return size;
    const std::size_t last = size - 4;
    const std::uint32_t mask = stops(last) >> (8 * (4 - last));
    return mask ? 4 + static_cast<std::size_t>(__builtin_ctz(mask)) / 8 : size;
  }
  for (; i < size; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c < 0x20 || c == '"' || c == '\\' || (c >= 0x80 && !highPlain)) return i;
  }
  return size;
}

// firstStop 64 bytes at a time (in json_write.cpp).
std::size_t firstStopLong(std::string_view text, bool highPlain);
constexpr std::size_t longText = 64;

inline std::size_t firstStop(std::string_view text, bool highPlain) {
  return text.size() >= longText ? firstStopLong(text, highPlain) : firstStopShort(text, highPlain);
}

// The most bytes `writeEscaped` writes for a text of `size` bytes.
constexpr std::size_t escapedRoom(std::size_t size) {
  return 6 * size + 2;
}

// Writes valid UTF-8 `text` at `p` as a JSON string, quotes and all, the same bytes as
// appendJsonString, and returns where it ended; `p` has room for escapedRoom(text.size())
// bytes. (In json_write.cpp.)
char* writeEscaped(char* p, std::string_view text);

}  // namespace quillet::json_write
