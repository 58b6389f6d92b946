#pragma once

// Putting the many small records of a large state file (solves, community stars) together
// on the stack and handing each to the file's writer in one piece.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/json_escape.hpp"
#include "platform/json_write.hpp"

namespace quillet::stats {

// Whether the text is written as it stands inside quotes: ASCII without a control
// character, a quote or a backslash (anything else goes through the writer's escaping).
inline bool plainText(std::string_view text) {
  return json_write::firstStop(text, false) == text.size();
}

// A buffer in front of a json_write::Writer: names, numbers and plain texts are copied in
// by hand, and only a text that needs escaping goes to the writer on its own. The caller
// asks for room before each part (`room`); the buffer passes its text on when it lacks it,
// when a text goes to the writer, and at its end.
class JsonText {
 public:
  // The longest text copied in place, and the room that takes with its quotes and a comma.
  static constexpr std::size_t longest = 64;
  static constexpr std::size_t stringRoom = longest + 3;

  explicit JsonText(json_write::Writer& out) : out_(out) {}
  ~JsonText() { flush(); }
  JsonText(const JsonText&) = delete;
  JsonText& operator=(const JsonText&) = delete;

  // Room for `count` more bytes (at most the buffer's size).
  void room(std::size_t count) {
    if (static_cast<std::size_t>(end_ - at_) < count) flush();
  }
  void raw(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  void put(char c) { *at_++ = c; }
  // Takes stringRoom; a longer text or one that needs escaping goes to the writer.
  void string(std::string_view text) {
    if (text.size() <= longest && plainText(text)) {
      *at_++ = '"';
      raw(text);
      *at_++ = '"';
    } else {
      flush();
      out_.string(text);
    }
  }
  // Takes 20 bytes.
  void integer(std::int64_t value) {
    if (value >= 0 && value < 100) {
      // The common small counts without the general conversion.
      if (value >= 10) *at_++ = static_cast<char>('0' + value / 10);
      *at_++ = static_cast<char>('0' + value % 10);
      return;
    }
    if (value >= 100'000'000 && value < 10'000'000'000'000'000) {
      // Moments in milliseconds (13 digits): the leading digits, then the last eight from
      // 32-bit halves, two digits at a time.
      const auto whole = static_cast<std::uint64_t>(value);
      at_ = std::to_chars(at_, at_ + 8, static_cast<std::uint32_t>(whole / 100'000'000)).ptr;
      const auto last = static_cast<std::uint32_t>(whole % 100'000'000);
      putPair(at_, last / 1'000'000);
      putPair(at_ + 2, last / 10'000 % 100);
      putPair(at_ + 4, last / 100 % 100);
      putPair(at_ + 6, last % 100);
      at_ += 8;
      return;
    }
    at_ = std::to_chars(at_, at_ + 20, value).ptr;
  }
  // Writes at most `count` bytes at the end of the buffer with `fill(char*)`, which
  // returns how many it wrote.
  template <typename Write>
  void write(std::size_t count, Write&& fill) {
    room(count);
    at_ += fill(at_);
  }
  void flush() {
    if (at_ != buffer_)
      out_.raw(std::string_view(buffer_, static_cast<std::size_t>(at_ - buffer_)));
    at_ = buffer_;
  }

 private:
  // The two digits of `value` (below 100) at `to`.
  static void putPair(char* to, std::uint32_t value) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    std::memcpy(to, pairs + 2 * value, 2);
  }

  json_write::Writer& out_;
  char buffer_[1024];
  char* at_ = buffer_;
  char* const end_ = buffer_ + sizeof buffer_;
};

}  // namespace quillet::stats
