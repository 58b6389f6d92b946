#include "clean_text.hpp"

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
  out.reserve(input.size() < max * 4 ? input.size() : max * 4);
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
      std::size_t end = i + 1;
      ++count;
      while (end < input.size() && count<max&& static_cast<unsigned char>(input[end])> 32 &&
             static_cast<unsigned char>(input[end]) < 127) {
        ++end;
        ++count;
      }
      out.append(input, i, end - i);
      i = end;
      pendingSpace = false;
      lineFeeds = 0;
      continue;
    }
    const char32_t c = byte < 0x80 ? (++i, byte) : text::nextCodePoint(input, i);
    if (c == 10 && multiline) {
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
  const std::string_view kept = trimText(out);
  if (kept.size() != out.size()) out = std::string(kept);
  return out;
}

}  // namespace quillet::puz
