#include "platform/json_write.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/json_escape.hpp"
#include "platform/text.hpp"

namespace quillet::json_write {

namespace {

// How far the text runs with nothing to escape (its size when all the way), or none when
// it is not valid UTF-8. The text is checked as UTF-8 only from the first byte to stop at:
// the bytes before it are ASCII, and a high byte may still come after an escape.
std::optional<std::size_t> plainRun(std::string_view text) {
  std::size_t stop = firstStop(text, false);
  if (stop == text.size()) return stop;
  if (!text::isValidUtf8(text.substr(stop))) return std::nullopt;
  if (static_cast<unsigned char>(text[stop]) >= 0x80) stop += firstStop(text.substr(stop), true);
  return stop;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  // Malformed text is written with its faults replaced.
  const std::optional<std::size_t> run = plainRun(text);
  if (!run) {
    appendJsonString(out, text::toUtf8(text::codePoints(text)));
    return;
  }
  const std::size_t size = text.size();
  const std::size_t at = out.size();
  if (*run == size) {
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

namespace {

// The first block of 64 bytes from `i` that holds a byte firstStop stops at, or the
// last whole block's end. Read as signed bytes, the bytes from 0x80 up lie below 0x20
// with the control characters, so that one test finds both.
using SignedBlock = signed char __attribute__((vector_size(32)));
using UnsignedBlock = unsigned char __attribute__((vector_size(32)));

template <typename Block>
std::size_t firstStopBlock(const char* data, std::size_t size) {
  std::size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    Block a;
    Block b;
    std::memcpy(&a, data + i, sizeof a);
    std::memcpy(&b, data + i + 32, sizeof b);
    const auto any = (a < 0x20) | (a == '"') | (a == '\\') | (b < 0x20) | (b == '"') | (b == '\\');
    std::uint64_t words[4];
    std::memcpy(words, &any, sizeof words);
    if ((words[0] | words[1] | words[2] | words[3]) != 0) break;
  }
  return i;
}

}  // namespace

// firstStop over 64 bytes at a time, in blocks of 32 bytes where the processor has them
// (the clone for AVX2, picked when the program loads) and of 16 elsewhere.
__attribute__((target_clones("avx2", "default"))) std::size_t firstStopLong(std::string_view text,
                                                                            bool highPlain) {
  const std::size_t i = highPlain ? firstStopBlock<UnsignedBlock>(text.data(), text.size())
                                  : firstStopBlock<SignedBlock>(text.data(), text.size());
  // Within the block found, or in what is left after the last whole one.
  return i + firstStopShort(text.substr(i, 64), highPlain);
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
  const std::optional<std::size_t> run = plainRun(text);
  if (!run) {
    // Written with its faults replaced, the slow way.
    std::string mended;
    appendJsonString(mended, text);
    raw(mended);
    return;
  }
  const std::size_t size = text.size();
  if (*run < size) {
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
