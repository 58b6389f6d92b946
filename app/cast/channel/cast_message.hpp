#pragma once

// The Cast channel's wire: CastMessage records (protocol version, source, destination,
// namespace, payload type and text payload) as this program writes and reads them, and
// the frames that carry them, each a 4-byte big-endian length and the message bytes.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
//
// A message in ASCII (no byte with its high bit set), as peers send nearly all of them, has
// keys, lengths and values of one byte each. The reader keeps the layouts of two such
// messages (where each key and length stood, and where the texts lay): a message of a kept
// layout is checked at those places with a few loads that do not wait on each other, rather
// than read field by field, where each step waits on the length before it. Two are kept so
// that a peer alternating layouts, or changing them every few messages, gets the same short
// check as one that keeps its own. Any other ASCII message is read the usual way (the fields
// in the order this program writes them) or else by a walk over its fields in whatever order
// they come; while new layouts keep coming, only a few of them are kept, so that a peer
// changing the layout with every message pays for little more than the reading.
class CastMessageReader {
 public:
  std::optional<CastMessageView> read(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    if (!isAsciiMessage(p, n)) [[unlikely]]
      return readAny(bytes);
    if (kept_[0].fits(p, n)) {
      missed_ = 0;
      return kept_[0].view(p);
    }
    if (kept_[1].fits(p, n)) {
      missed_ = 0;
      return kept_[1].view(p);
    }
    Usual u;
    if (readUsual(p, n, u)) {
      if (keepingNew()) keep(p, n, u.fields());
      return u.view(p);
    }
    return readOther(bytes);
  }

 private:
  // CastMessage::decode reads single messages with the reads below, keeping no layout.
  friend struct CastMessage;

  // A layout of an ASCII message: its length, and up to four 8-byte windows that hold all its
  // keys and lengths (a varint's value is not looked at: any value of one byte reads alike),
  // each with the bytes it must hold under its mask; a message of this length whose windows
  // hold them is read exactly as the kept one was, so its texts lie where that one's did.
  struct Layout {
    // No message: any length differs from it.
    std::size_t size = SIZE_MAX;
    // Whether the last two windows are used (a message with short texts needs only two).
    bool fourWindows = false;
    std::uint32_t at[4] = {0, 0, 0, 0};
    std::uint64_t expect[4] = {0, 0, 0, 0};
    std::uint64_t mask[4] = {0, 0, 0, 0};
    // Where the source, the destination, the namespace and the payload start, and their
    // lengths (a missing destination is empty).
    std::uint32_t textAt[4] = {0, 0, 0, 0};
    std::uint32_t textLength[4] = {0, 0, 0, 0};

    // `n` is `size`, so every window (kept only for messages of eight bytes or more, and
    // placed inside the message) lies inside the bytes.
    bool fits(const std::uint8_t* p, std::size_t n) const {
      if (n != size) return false;
      std::uint64_t bad = ((word64At(p + at[0]) ^ expect[0]) & mask[0]) |
                          ((word64At(p + at[1]) ^ expect[1]) & mask[1]);
      if (fourWindows)
        bad |= ((word64At(p + at[2]) ^ expect[2]) & mask[2]) |
               ((word64At(p + at[3]) ^ expect[3]) & mask[3]);
      return bad == 0;
    }
    CastMessageView view(const std::uint8_t* p) const {
      auto text = [&](int i) {
        return std::string_view(reinterpret_cast<const char*>(p + textAt[i]), textLength[i]);
      };
      return CastMessageView{text(0), text(1), text(2), text(3)};
    }
  };
  Layout kept_[2];
  // The kept layout that the next layout kept replaces.
  unsigned older_ = 0;
  // Messages read since the last one of a kept layout.
  unsigned missed_ = 0;

  // An ASCII message as read (each member set by the read): where each field's key stands
  // and whether the byte after it is a length (a varint's value is not looked at), and where
  // each text starts (0: not seen, as a text starts at 2 or later) and its length: the source,
  // the destination, the namespace, the payload, and the texts of other fields.
  struct Fields {
    static constexpr unsigned most = 8;  // a message with more is not kept
    std::size_t at[most];
    unsigned lengthAfter;  // bit i for the field at at[i]
    unsigned count;
    std::size_t textAt[5];
    std::size_t textLength[5];
    CastMessageView view(const std::uint8_t* p) const;
  };
  // Where the texts of a message in the usual layout lie: fields 1 to 6 once each, in order,
  // version and payload type 0.
  struct Usual {
    std::size_t destinationAt, nameSpaceAt, typeAt;  // the places of their keys
    std::size_t sourceLength, destinationLength, nameSpaceLength, payloadLength;
    CastMessageView view(const std::uint8_t* p) const {
      auto text = [p](std::size_t at, std::size_t length) {
        return std::string_view(reinterpret_cast<const char*>(p + at), length);
      };
      return CastMessageView{text(4, sourceLength), text(destinationAt + 2, destinationLength),
                             text(nameSpaceAt + 2, nameSpaceLength),
                             text(typeAt + 4, payloadLength)};
    }
    Fields fields() const;
  };
  // Reads an ASCII message in the usual layout; false for any other. Kept inline, since a
  // peer changing the layout with every message sends most in this one.
  //
  // A peer can send every message in a layout of its own, so this read is kept short and
  // without a branch until its one test at the end. Each key stands where the length before
  // it says; its place is clamped to the last place it can have, so that every load lies
  // inside the message whatever the lengths say. Places only grow, by two or more a step, so
  // a clamped one puts the payload type's key past its own last place, which fails the test;
  // so do a wrong key or value and an end other than the message's.
  static bool readUsual(const std::uint8_t* p, std::size_t n, Usual& u) {
    // The smallest such message, all texts empty, has 14 bytes.
    if (n < 14) return false;
    // The version's key and value and the source's key and length.
    const std::uint32_t head = word32At(p);
    const std::size_t sourceLength = head >> 24;
    const std::size_t destinationAt = std::min<std::size_t>(4 + sourceLength, n - 2);
    const unsigned destination = pairAt(p + destinationAt);
    const std::size_t nameSpaceAt =
        std::min<std::size_t>(destinationAt + 2 + (destination >> 8), n - 2);
    const unsigned nameSpace = pairAt(p + nameSpaceAt);
    // The payload type's key and value, and the payload's key and length.
    const std::size_t typeAt = nameSpaceAt + 2 + (nameSpace >> 8);
    const std::size_t tailAt = std::min<std::size_t>(typeAt, n - 4);
    const std::uint32_t tail = word32At(p + tailAt);
    const std::size_t payloadLength = tail >> 24;
    const std::uint32_t bad = ((head ^ 0x120008u) & 0xFFFFFFu) | ((destination ^ 0x1Au) & 0xFFu) |
                              ((nameSpace ^ 0x22u) & 0xFFu) | ((tail ^ 0x320028u) & 0xFFFFFFu) |
                              static_cast<std::uint32_t>(typeAt != tailAt) |
                              static_cast<std::uint32_t>(typeAt + 4 + payloadLength != n);
    if (bad != 0) return false;
    u = Usual{destinationAt,    nameSpaceAt,    typeAt,       sourceLength,
              destination >> 8, nameSpace >> 8, payloadLength};
    return true;
  }
  // Reads an ASCII message in another layout, field by field, keeping its layout when new
  // layouts are kept.
  std::optional<CastMessageView> readOther(std::span<const std::uint8_t> bytes);
  // Whether to keep the layout of a message that fits none kept: the first new layout after
  // a kept one (the next messages likely have it), and after that one in sixteen.
  bool keepingNew() {
    ++missed_;
    return missed_ == 1 || missed_ % 16 == 0;
  }
  // Reads an ASCII message field by field: false when it is not a message.
  static bool walk(const std::uint8_t* p, std::size_t n, Fields& f);
  void keep(const std::uint8_t* p, std::size_t n, const Fields& f);

  // Four bytes as one value, the first in the low byte: one load.
  static std::uint32_t word32At(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
  }
  // Two bytes as one value, the first in the low byte: one load.
  static unsigned pairAt(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap16(v);
    return v;
  }
  // Eight bytes as one value, the first in the low byte: one load.
  static std::uint64_t word64At(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
  }
  // True when no byte has its high bit set: sixteen bytes at a time, the last load
  // overlapping the one before rather than going byte by byte, and up to 64 bytes with a
  // fixed set of loads and no loop. (Written with explicit 16-byte lanes: left to itself, the
  // compiler turns a word loop into a vector loop with a jump table for the tail, which costs
  // tiny frames more than the check.)
  static bool isAscii(const std::uint8_t* p, std::size_t n) {
    if (n >= 16) {
#if defined(__SSE2__)
      auto lanes = [p](std::size_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      };
      __m128i any = _mm_or_si128(lanes(0), lanes(n - 16));
      if (n > 32) {
        any = _mm_or_si128(any, _mm_or_si128(lanes(16), lanes(n - 32)));
        if (n > 64)
          for (std::size_t i = 32; i + 16 < n; i += 16) any = _mm_or_si128(any, lanes(i));
      }
      return _mm_movemask_epi8(any) == 0;
#else
      using Lanes = std::uint64_t __attribute__((vector_size(16)));
      auto lanes = [p](std::size_t at) {
        Lanes v;
        std::memcpy(&v, p + at, 16);
        return v;
      };
      Lanes any = lanes(0) | lanes(n - 16);
      if (n > 32) {
        any |= lanes(16) | lanes(n - 32);
        if (n > 64)
          for (std::size_t i = 32; i + 16 < n; i += 16) any |= lanes(i);
      }
      return ((any[0] | any[1]) & 0x8080808080808080ULL) == 0;
#endif
    }
    std::uint64_t any = 0;
    if (n >= 8) {
      std::uint64_t a, b;
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + n - 8, 8);
      any = a | b;
    } else {
      for (std::size_t i = 0; i < n; ++i) any |= p[i];
    }
    return (any & 0x8080808080808080ULL) == 0;
  }
  // A long message is looked at in two parts, so that one whose header holds a length of two
  // bytes or more (as any with a text of 128 bytes does) is handed on without a look at the
  // rest, which readAny then looks at once.
  static bool isAsciiMessage(const std::uint8_t* p, std::size_t n) {
    return n <= 128 ? isAscii(p, n) : isAscii(p, 128) && isAscii(p + 128, n - 128);
  }
  // Reads a message with a byte beyond ASCII field by field, varints of any length, and
  // mends the texts that are not valid UTF-8.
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
    // The size of the last frame with its 4-byte prefix (0: none yet). A peer sends run after
    // run of frames of one length: while the next prefix says the same, the next frame's place
    // is known before its prefix is loaded, so frames are not read one load after another.
    std::size_t step = 0;
    while (data.size() - at >= 4) {
      const std::size_t n = bigEndian32(data.data() + at);
      std::size_t size;
      if (n + 4 == step) {
        // The same as `n + 4`, hidden from the compiler so that it keeps taking the step
        // from the register rather than from the load just compared.
        size = step;
        asm("" : "+r"(size));
      } else {
        if (n > maxFrame) {
          broken_ = true;
          buffer_.clear();
          start_ = 0;
          return false;
        }
        step = n + 4;
        size = step;
      }
      if (data.size() - at < size) break;
      const std::span<const std::uint8_t> message(data.data() + at + 4, size - 4);
      at += size;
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
