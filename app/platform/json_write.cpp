#include "platform/json_write.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/json_escape.hpp"
#include "platform/text.hpp"

namespace quillet::json_write {

void appendJsonString(std::string& out, std::string_view text) {
  // The text is checked as UTF-8 only when a byte from 0x80 up turns up; malformed text is
  // written with its faults replaced.
  // The bytes before the first stop are ASCII; a high byte may still come after an escape.
  const std::size_t size = text.size();
  std::size_t stop = firstStop(text, false);
  if (stop < size) {
    if (!text::isValidUtf8(text.substr(stop))) {
      appendJsonString(out, text::toUtf8(text::codePoints(text)));
      return;
    }
    if (static_cast<unsigned char>(text[stop]) >= 0x80) stop += firstStop(text.substr(stop), true);
  }
  const std::size_t at = out.size();
  if (stop == size) {
    out += '"';
    out.append(text);
    out += '"';
    return;
  }
  out.resize(at + escapedRoom(size));
  char* const end = writeEscaped(out.data() + at, text);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void Writer::grow(std::size_t count) {
  // The room doubles what this writer has written, not the whole string: a writer that
  // appends a little to a long text must not fill as much again with zeros each time.
  out_.resize(used_ + std::max(count + 256, used_ - std::min(start_, used_)));
}

char* writeEscaped(char* p, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  *p++ = '"';
  std::size_t i = 0;
  while (true) {
    const std::size_t stop = i + firstStop(text.substr(i), true);
    std::memcpy(p, text.data() + i, stop - i);
    p += stop - i;
    if (stop == text.size()) break;
    const auto c = static_cast<unsigned char>(text[stop]);
    *p++ = '\\';
    switch (c) {
      case '"':
      case '\\':
        *p++ = static_cast<char>(c);
        break;
      case '\b':
        *p++ = 'b';
        break;
      case '\f':
        *p++ = 'f';
        break;
      case '\n':
        *p++ = 'n';
        break;
      case '\r':
        *p++ = 'r';
        break;
      case '\t':
        *p++ = 't';
        break;
      default:
        std::memcpy(p, "u00", 3);
        p[3] = hex[c >> 4];
        p[4] = hex[c & 15];
        p += 5;
    }
    i = stop + 1;
  }
  *p++ = '"';
  return p;
}

void Writer::string(std::string_view text) {
  const std::size_t size = text.size();
  std::size_t stop = firstStop(text, false);
  if (stop < size) {
    if (!text::isValidUtf8(text.substr(stop))) {
      // Written with its faults replaced, the slow way.
      std::string mended;
      appendJsonString(mended, text);
      raw(mended);
      return;
    }
    if (static_cast<unsigned char>(text[stop]) >= 0x80) stop += firstStop(text.substr(stop), true);
  }
  if (stop < size) {
    char* const p = room(escapedRoom(size));
    used_ += static_cast<std::size_t>(writeEscaped(p, text) - p);
    return;
  }
  // Nothing to escape: one copy.
  char* p = room(size + 2);
  *p++ = '"';
  std::memcpy(p, text.data(), size);
  p[size] = '"';
  used_ += size + 2;
}

}  // namespace quillet::json_write
