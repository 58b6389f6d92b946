#include "platform/json_write.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/text.hpp"

namespace quillet::json_write {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Whether one of the eight bytes of `word` is below 0x20, a quote or a backslash: the
// bytes a JSON string cannot hold as they are. Bytes from 0x80 up never count.
bool needsEscape(std::uint64_t word) {
  const std::uint64_t control = (word - kOnes * 0x20) & ~word;
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  return ((control | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash)) & kHighs) !=
         0;
}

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

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  // Runs of bytes that need no escape are copied whole; the scan for the next byte that
  // does goes eight bytes at a time. The text is checked as UTF-8 only when a byte from
  // 0x80 up turns up; malformed text is written with its faults replaced.
  const std::size_t start = out.size();
  out += '"';
  const char* const data = text.data();
  const std::size_t size = text.size();
  bool checked = false;
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < size) {
    std::uint64_t word;
    while (i + 8 <= size &&
           (std::memcpy(&word, data + i, 8), !needsEscape(word) && (checked || !(word & kHighs))))
      i += 8;
    const std::size_t stop = std::min(size, i + 8);
    for (; i < stop; ++i) {
      const auto c = static_cast<unsigned char>(data[i]);
      if (c >= 0x80 && !checked) {
        if (!text::isValidUtf8(text)) {
          out.resize(start);
          appendJsonString(out, text::toUtf8(text::codePoints(text)));
          return;
        }
        checked = true;
      }
      if (!plain(c)) break;
    }
    if (i < stop) {
      out.append(data + run, i - run);
      appendEscape(out, static_cast<unsigned char>(data[i]));
      run = ++i;
    }
  }
  out.append(data + run, size - run);
  out += '"';
}

}  // namespace quillet::json_write
