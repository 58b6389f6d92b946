#pragma once

// The writer of the party records' JSON: the same bytes as json_write::appendJsonString
// for every text, written into room it keeps ahead in one string. A state is mostly short
// keys, identifiers and texts with nothing to escape; each is checked by
// json_write::firstStop and copied in one step. A text with bytes to escape is written by
// json_write::writeEscaped; only malformed UTF-8 goes through appendJsonString.

#include <bit>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/json_escape.hpp"
#include "platform/shared_text.hpp"

namespace quillet {
struct PuzzleRef;
}

namespace quillet::party_json {

class Writer {
 public:
  // Appends to `out`, which holds spare room past what is written until `finish` (or the
  // destructor) cuts it to the written length.
  explicit Writer(std::string& out) : out_(out) {
    const std::size_t used = out.size();
    room_ = out.data() + used;
    p_ = room_;
    reserve(256);
  }
  ~Writer() { finish(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Room for `count` more bytes.
  void reserve(std::size_t count) {
    if (static_cast<std::size_t>(room_ - p_) < count) grow(count);
  }

  // A literal: a copy of a size known where it is written.
  template <std::size_t N>
  void lit(const char (&text)[N]) {
    reserve(N - 1);
    std::memcpy(p_, text, N - 1);
    p_ += N - 1;
  }
  void raw(std::string_view text) {
    reserve(text.size());
    std::memcpy(p_, text.data(), text.size());
    p_ += text.size();
  }
  void put(char c) {
    reserve(1);
    *p_++ = c;
  }
  void flag(bool value) {
    if (value) {
      lit("true");
    } else {
      lit("false");
    }
  }
  // What std::to_chars writes: the texts of large numbers (times, counters) eight digits
  // at a time.
  void integer(std::int64_t value) {
    reserve(24);
    auto n = static_cast<std::uint64_t>(value);
    if (value < 0) {
      *p_++ = '-';
      n = 0 - n;
    }
    if (n < 10) {
      *p_++ = static_cast<char>('0' + n);
      return;
    }
    constexpr std::uint64_t eight = 100000000;
    if (n < eight) {
      head(static_cast<std::uint32_t>(n));
    } else if (n < eight * eight) {
      head(static_cast<std::uint32_t>(n / eight));
      block(static_cast<std::uint32_t>(n % eight));
    } else {
      head(static_cast<std::uint32_t>(n / (eight * eight)));
      block(static_cast<std::uint32_t>(n / eight % eight));
      block(static_cast<std::uint32_t>(n % eight));
    }
  }
  // `text` as a JSON string; a shared text known to be JSON-plain is copied unchecked
  // (taken as itself only, not as what converts to it).
  template <typename Shared>
  requires std::same_as<Shared, SharedText>
  void text(const Shared& text) {
    if (!text.jsonPlain()) return this->text(text.view());
    plainText(text.view());
  }
  // A text known to hold nothing JSON escapes (see json_write::firstStop), copied as it is.
  void plainText(std::string_view text) {
    const std::size_t size = text.size();
    reserve(size + 2);
    *p_++ = '"';
    std::memcpy(p_, text.data(), size);
    p_ += size;
    *p_++ = '"';
  }
  // Any other text as a JSON string, checked for bytes to escape.
  void text(std::string_view text) {
    const std::size_t size = text.size();
    std::size_t stop = json_write::firstStop(text, false);
    if (stop < size && static_cast<unsigned char>(text[stop]) >= 0x80 && valid(text)) {
      stop += json_write::firstStop(text.substr(stop), true);
    }
    if (stop < size) return escaped(text);
    reserve(size + 2);
    *p_++ = '"';
    std::memcpy(p_, text.data(), size);
    p_ += size;
    *p_++ = '"';
  }

  // Bytes written so far, counted from the start of the string.
  std::size_t size() const { return static_cast<std::size_t>(p_ - out_.data()); }
  void finish() { out_.resize(size()); }

 private:
  // The eight decimal digits of `n` (below 10^8, leading zeros included) in the bytes of
  // a word, in the order they are written: split into halves of four digits, the halves
  // into pairs and the pairs into digits, all lanes of the word at once.
  static std::uint64_t eightDigits(std::uint32_t n) {
    static_assert(std::endian::native == std::endian::little);
    const std::uint64_t halves = (n / 10000) | (std::uint64_t{n % 10000} << 32);
    const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Fu;
    const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Fu;
    return tens | ((pairs - tens * 10) << 8);
  }
  static constexpr std::uint64_t asciiZeros = 0x3030303030303030u;
  // `n` from 1 to 10^8 - 1, without leading zeros; eight bytes are stored.
  void head(std::uint32_t n) {
    const std::uint64_t digits = eightDigits(n);
    const int zeros = std::countr_zero(digits) / 8;
    const std::uint64_t ascii = (digits + asciiZeros) >> (8 * zeros);
    std::memcpy(p_, &ascii, sizeof ascii);
    p_ += 8 - zeros;
  }
  // `n` below 10^8 as eight digits.
  void block(std::uint32_t n) {
    const std::uint64_t ascii = eightDigits(n) + asciiZeros;
    std::memcpy(p_, &ascii, sizeof ascii);
    p_ += 8;
  }

  static bool valid(std::string_view text);
  // A text with bytes to escape, or malformed UTF-8 to replace.
  void escaped(std::string_view text);
  void grow(std::size_t count);

  std::string& out_;
  char* p_;     // where the next byte goes
  char* room_;  // the end of the room
};

// A feed reference's members in their order.
void write(Writer& w, const PuzzleRef& ref);

}  // namespace quillet::party_json
