#pragma once

// The Cast channel's wire: CastMessage records (protocol version, source, destination,
// namespace, payload type and text payload) as this program writes and reads them, and
// the frames that carry them, each a 4-byte big-endian length and the message bytes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct CastMessage {
  std::string sourceId;
  std::string destinationId;
  std::string nameSpace;
  std::string payload;  // JSON text

  // Fields 1 to 6 in order: version 0, source, destination, namespace, payload type 0
  // (text) and the payload.
  std::vector<std::uint8_t> encode() const;
  // The message read back; none when a field uses a fixed-width wire type (1 or 5) or
  // another unknown one, a varint is longer than 9 bytes or cut off, a length runs past
  // the end, or the source, namespace or payload is missing. The destination is not
  // required (it is not looked at by the receiving side).
  static std::optional<CastMessage> decode(std::span<const std::uint8_t> bytes);
};

// A message read where it arrived: its texts point into the frame's bytes, or into the
// reader's own storage for a text that was not valid UTF-8 and had to be mended. Valid until
// the next read or until the bytes go.
struct CastMessageView {
  std::string_view sourceId;
  std::string_view destinationId;
  std::string_view nameSpace;
  std::string_view payload;
};

// Reads frames into views under CastMessage::decode's rules, one after another, without
// allocating for each (its mending storage is reused).
class CastMessageReader {
 public:
  std::optional<CastMessageView> read(std::span<const std::uint8_t> bytes) {
    CastMessageView v;
    if (readUsual(bytes, v)) return v;
    return readAny(bytes);
  }

 private:
  // The layout this program and receivers write, in ASCII: fields 1 to 6 once each, in
  // order, with one-byte lengths. Kept inline, since most frames take only this road; false
  // for anything else, which readAny reads.
  static bool readUsual(std::span<const std::uint8_t> bytes, CastMessageView& v) {
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    if (n < 14 || p[0] != 0x08 || p[1] != 0x00) return false;
    std::size_t at = 2;
    auto text = [&](std::uint8_t key, std::string_view& out) {
      if (at + 2 > n || p[at] != key || p[at + 1] >= 0x80) return false;
      const std::size_t length = p[at + 1];
      at += 2;
      if (length > n - at) return false;
      out = std::string_view(reinterpret_cast<const char*>(p + at), length);
      at += length;
      return true;
    };
    if (!text(0x12, v.sourceId) || !text(0x1A, v.destinationId) || !text(0x22, v.nameSpace))
      return false;
    if (at + 2 > n || p[at] != 0x28 || p[at + 1] != 0x00) return false;
    at += 2;
    // Keys and lengths are ASCII bytes: the whole frame is, when every text is.
    return text(0x32, v.payload) && at == n && isAscii(p, n);
  }
  // True when no byte has its high bit set: eight bytes at a time, the last word overlapping
  // the one before rather than going byte by byte.
  static bool isAscii(const std::uint8_t* p, std::size_t n) {
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;
    auto word = [p](std::size_t at) {
      std::uint64_t w;
      std::memcpy(&w, p + at, 8);
      return w;
    };
    if (n < 8) {
      std::uint64_t any = 0;
      for (std::size_t i = 0; i < n; ++i) any |= p[i];
      return (any & 0x80) == 0;
    }
    std::uint64_t a = word(n - 8), b = 0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      a |= word(i);
      b |= word(i + 8);
    }
    if (i + 8 <= n) a |= word(i);
    return ((a | b) & highBits) == 0;
  }
  std::optional<CastMessageView> readAny(std::span<const std::uint8_t> bytes);

  std::string mended_[4];
};

namespace cast {

inline constexpr std::size_t maxFrame = 1048576;

// The 4-byte length and the message bytes.
std::vector<std::uint8_t> frame(const CastMessage& message);

// Splits received bytes into frames. Bytes are appended as they arrive; each whole frame's
// message bytes go to the handler; a declared length over `maxFrame` ends the splitter.
class FrameSplitter {
 public:
  // Appends `chunk` and hands every whole frame to `onFrame` (a callable taking a
  // std::span<const std::uint8_t>). False once an oversized length was seen; nothing is
  // handed on after that. `onFrame` may return false to stop the splitting at once.
  template <typename F>
  bool feed(std::span<const std::uint8_t> chunk, F&& onFrame) {
    if (broken_) return false;
    // With nothing held back, frames are read where they arrived and only a cut-off tail
    // is kept.
    const bool direct = buffered() == 0;
    if (direct) {
      buffer_.clear();
      start_ = 0;
    } else {
      buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());
    }
    const std::span<const std::uint8_t> data =
        direct ? chunk : std::span<const std::uint8_t>(buffer_).subspan(start_);
    std::size_t at = 0;
    while (data.size() - at >= 4) {
      const std::size_t n = bigEndian32(data.data() + at);
      if (n > maxFrame) {
        broken_ = true;
        buffer_.clear();
        start_ = 0;
        return false;
      }
      if (data.size() - at < n + 4) break;
      const std::span<const std::uint8_t> message = data.subspan(at + 4, n);
      at += n + 4;
      if (!onFrame(message)) break;
    }
    if (direct) {
      buffer_.assign(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
    } else {
      start_ += at;
      compact();
    }
    return true;
  }
  std::size_t buffered() const { return buffer_.size() - start_; }

 private:
  // One load rather than four: the length is read for every frame, however small.
  static std::uint32_t bigEndian32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    return v;
  }
  void compact();
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;
  bool broken_ = false;
};

}  // namespace cast

}  // namespace quillet
