#include "platform/json_write.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/text.hpp"

namespace quillet::json_write {

namespace {

bool plain(unsigned char c) {
  return c >= 0x20 && c != '"' && c != '\\';
}

// Appends the escape of a byte that `plain` refuses.
void appendEscape(std::string& out, unsigned char c) {
  static constexpr char hex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default: {
      const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      out.append(escape, sizeof escape);
    }
  }
}

// The first position from `i` on that holds a byte `plain` refuses, or, while the text is
// not `checked`, a byte from 0x80 up; `size` when there is none. Sixteen bytes at a time,
// the last block overlapping the one before rather than going byte by byte.
std::size_t nextStop(const char* data, std::size_t i, std::size_t size, bool checked) {
#if defined(__SSE2__)
  if (size >= 16) {
    const __m128i below = _mm_set1_epi8(0x1f);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const auto stops = [&](std::size_t at) -> unsigned {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, below), v);
      const __m128i hit = _mm_or_si128(
          control, _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
      if (!checked) mask |= static_cast<unsigned>(_mm_movemask_epi8(v));
      return mask;
    };
    for (; i + 16 <= size; i += 16) {
      if (const unsigned mask = stops(i)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    if (i == size) return size;
    const std::size_t last = size - 16;
    const unsigned mask = stops(last) >> (i - last);
    return mask ? i + static_cast<std::size_t>(__builtin_ctz(mask)) : size;
  }
#endif
  for (; i < size; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (!plain(c) || (c >= 0x80 && !checked)) return i;
  }
  return size;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  // Runs of bytes that need no escape are copied whole. The text is checked as UTF-8
  // only when a byte from 0x80 up turns up; malformed text is written with its faults
  // replaced.
  const std::size_t start = out.size();
  out += '"';
  const char* const data = text.data();
  const std::size_t size = text.size();
  bool checked = false;
  std::size_t run = 0;
  std::size_t i = 0;
  while ((i = nextStop(data, i, size, checked)) < size) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c >= 0x80) {
      if (!text::isValidUtf8(text)) {
        out.resize(start);
        appendJsonString(out, text::toUtf8(text::codePoints(text)));
        return;
      }
      checked = true;  // from here on, high bytes are plain
      continue;
    }
    out.append(data + run, i - run);
    appendEscape(out, c);
    run = ++i;
  }
  out.append(data + run, size - run);
  out += '"';
}

void Writer::grow(std::size_t count) {
  // The room doubles what this writer has written, not the whole string: a writer that
  // appends a little to a long text must not fill as much again with zeros each time.
  out_.resize(used_ + std::max(count + 256, used_ - std::min(start_, used_)));
}

void Writer::string(std::string_view text) {
  const std::size_t begin = used_;
  const std::size_t size = text.size();
  const char* const data = text.data();
  constexpr std::size_t block = 16;
  // Room for the text with nothing to escape, and for one block stored past its end.
  char* p = room(size + 2 + block);
  *p++ = '"';
  bool checked = false;      // the text is known to be valid UTF-8
  std::size_t verbatim = 0;  // from here on, the text is written byte for byte
  std::size_t i = 0;
  // Deals with the byte at `i`, which `plain` refuses or is from 0x80 up in a text not yet
  // checked; false when the text was written another way.
  const auto stop = [&]() {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c >= 0x80) {
      if (!text::isValidUtf8(text)) {
        // Written with its faults replaced, the slow way.
        used_ = begin;
        std::string mended;
        appendJsonString(mended, text);
        raw(mended);
        return false;
      }
      checked = true;  // from here on, high bytes are plain
      return true;
    }
    // Room for the escape and for the rest at its longest.
    used_ = static_cast<std::size_t>(p - out_.data());
    std::string escape;  // at most six bytes: no allocation
    appendEscape(escape, c);
    p = room(escape.size() + 6 * (size - i) + 1 + block);
    std::memcpy(p, escape.data(), escape.size());
    p += escape.size();
    verbatim = ++i;
    return true;
  };
#if defined(__SSE2__)
  // Sixteen bytes at a time are stored where they go and checked after: a block without
  // a byte to stop at is done; otherwise the bytes before the stop are kept and the stop
  // is dealt with. The last part of a text of a block or more is the text's last block,
  // stored over bytes already written as they are.
  const __m128i below = _mm_set1_epi8(0x1f);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (i < size) {
    const std::size_t left = size - i;
    std::size_t back = 0;  // bytes of the block already written
    if (left < block) {
      if (size < block || size - block < verbatim) break;
      back = block - left;
    }
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i - back));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p - back), v);
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, below), v);
    const __m128i hit =
        _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (!checked) mask |= static_cast<unsigned>(_mm_movemask_epi8(v));
    mask >>= back;
    if (mask == 0) {
      i += block - back;
      p += block - back;
      continue;
    }
    const auto skip = static_cast<std::size_t>(__builtin_ctz(mask));
    i += skip;
    p += skip;
    if (!stop()) return;
  }
#endif
  // A text shorter than a block, or the end of one after an escape, byte by byte.
  while (i < size) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (plain(c) && (c < 0x80 || checked)) {
      *p++ = static_cast<char>(c);
      ++i;
    } else if (!stop()) {
      return;
    }
  }
  *p++ = '"';
  used_ = static_cast<std::size_t>(p - out_.data());
}

}  // namespace quillet::json_write
