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
    if (readSameLayout(bytes, v)) return v;
    if (readUsual(bytes, v)) {
      remember(bytes.data(), v);
      return v;
    }
    return readAny(bytes);
  }

 private:
  // A peer sends message after message whose texts keep their lengths (the same source,
  // destination and namespace, or others as long), so the keys and lengths before the
  // payload lie where the last message read the usual way had them. The reader keeps those
  // places and what stood there, and checks a message at them with loads that do not wait on
  // each other (the usual read has to follow each length to the next key); the texts are
  // then where the last message's were. Keeping a layout takes a few stores, so a peer that
  // changes it with every message costs little more than the usual read.
  // Far beyond any frame, and far enough from the top that adding to it cannot wrap.
  static constexpr std::size_t noLayout = SIZE_MAX / 2;
  // The places of the destination's and the namespace's key, and of the payload type's key
  // (noLayout: none kept); the first four bytes (the version's key and value, the source's
  // key and length) and the two at the destination's and the namespace's place.
  std::size_t destinationAt_ = 0;
  std::size_t nameSpaceAt_ = 0;
  std::size_t typeAt_ = noLayout;
  std::uint32_t head_ = 0;
  std::uint32_t destination_ = 0;
  std::uint32_t nameSpace_ = 0;

  bool readSameLayout(std::span<const std::uint8_t> bytes, CastMessageView& v) const {
    const std::size_t t = typeAt_;
    const std::size_t n = bytes.size();
    // The payload type's key and value and the payload's key and length lie inside the
    // message (so do the places before them), and the length is what is left of it: looked
    // at first, since a message in another layout seldom has it there.
    if (n < t + 4) return false;
    const std::uint8_t* p = bytes.data();
    const std::size_t payloadLength = n - t - 4;
    if (p[t + 3] != payloadLength) return false;
    const std::uint32_t bad = (wordAt(p) ^ head_) | (pairAt(p + destinationAt_) ^ destination_) |
                              (pairAt(p + nameSpaceAt_) ^ nameSpace_) |
                              (wordAt(p + t) ^ 0x320028u) << 8;
    if (bad != 0 || !isAscii(p, n)) return false;
    auto text = [p](std::size_t at, std::size_t length) {
      return std::string_view(reinterpret_cast<const char*>(p + at), length);
    };
    v.sourceId = text(4, head_ >> 24);
    v.destinationId = text(destinationAt_ + 2, destination_ >> 8);
    v.nameSpace = text(nameSpaceAt_ + 2, nameSpace_ >> 8);
    v.payload = text(t + 4, payloadLength);
    return true;
  }
  // Keeps the places of a message that readUsual read from `p`.
  void remember(const std::uint8_t* p, const CastMessageView& v) {
    const auto keyAt = [p](std::string_view text) {
      return static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(text.data()) - p) - 2;
    };
    destinationAt_ = keyAt(v.destinationId);
    nameSpaceAt_ = keyAt(v.nameSpace);
    typeAt_ = nameSpaceAt_ + 2 + v.nameSpace.size();
    head_ = 0x120008u | static_cast<std::uint32_t>(v.sourceId.size()) << 24;
    destination_ = 0x1Au | static_cast<std::uint32_t>(v.destinationId.size()) << 8;
    nameSpace_ = 0x22u | static_cast<std::uint32_t>(v.nameSpace.size()) << 8;
  }

  // The layout this program and receivers write, in ASCII: fields 1 to 6 once each, in
  // order, with one-byte lengths. Kept inline, since most frames take only this road; false
  // for anything else, which readAny reads.
  //
  // A peer can send every message in a layout of its own, so this read is kept short and
  // without a branch until its one test at the end. Each key stands where the length before
  // it says; its place is clamped to the last place it can have, so that every load lies
  // inside the message whatever the lengths say. Places only grow, by two or more a step,
  // so a clamped one puts the payload type's key past its own last place, which fails the
  // test; so do a wrong key or value and an end other than the message's. A length of 0x80
  // or more (a longer varint) fails the ASCII check, which covers every key and length with
  // the texts.
  static bool readUsual(std::span<const std::uint8_t> bytes, CastMessageView& v) {
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    // The smallest such message, all texts empty, has 14 bytes.
    if (n < 14) return false;
    // The version's key and value and the source's key and length.
    const std::uint32_t head = wordAt(p);
    const std::size_t sourceLength = head >> 24;
    const std::size_t destinationAt = std::min<std::size_t>(4 + sourceLength, n - 2);
    const unsigned destination = pairAt(p + destinationAt);
    const std::size_t nameSpaceAt =
        std::min<std::size_t>(destinationAt + 2 + (destination >> 8), n - 2);
    const unsigned nameSpace = pairAt(p + nameSpaceAt);
    // The payload type's key and value, and the payload's key and length.
    const std::size_t typeAt = nameSpaceAt + 2 + (nameSpace >> 8);
    const std::size_t tailAt = std::min<std::size_t>(typeAt, n - 4);
    const std::uint32_t tail = wordAt(p + tailAt);
    const std::size_t payloadLength = tail >> 24;
    const std::uint32_t bad = ((head ^ 0x120008u) & 0xFFFFFFu) | ((destination ^ 0x1Au) & 0xFFu) |
                              ((nameSpace ^ 0x22u) & 0xFFu) | ((tail ^ 0x320028u) & 0xFFFFFFu) |
                              static_cast<std::uint32_t>(typeAt != tailAt) |
                              static_cast<std::uint32_t>(typeAt + 4 + payloadLength != n);
    if (bad != 0 || !isAscii(p, n)) return false;
    auto text = [p](std::size_t at, std::size_t length) {
      return std::string_view(reinterpret_cast<const char*>(p + at), length);
    };
    v.sourceId = text(4, sourceLength);
    v.destinationId = text(destinationAt + 2, destination >> 8);
    v.nameSpace = text(nameSpaceAt + 2, nameSpace >> 8);
    v.payload = text(typeAt + 4, payloadLength);
    return true;
  }
  // Four bytes as one value, the first in the low byte: one load.
  static std::uint32_t wordAt(const std::uint8_t* p) {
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
  // True when no byte has its high bit set: sixteen bytes at a time, the last load
  // overlapping the one before rather than going byte by byte. (Written with explicit
  // 16-byte lanes: left to itself, the compiler turns a word loop into a vector loop with a
  // jump table for the tail, which costs tiny frames more than the check.)
  static bool isAscii(const std::uint8_t* p, std::size_t n) {
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;
    if (n >= 16) {
      using Lanes = std::uint64_t __attribute__((vector_size(16)));
      auto lanes = [p](std::size_t at) {
        Lanes v;
        std::memcpy(&v, p + at, 16);
        return v;
      };
      // Up to 64 bytes, a fixed set of loads that may overlap, without a loop.
      Lanes any = lanes(0) | lanes(n - 16);
      if (n > 32) {
        any |= lanes(16) | lanes(n - 32);
        if (n > 64)
          for (std::size_t i = 32; i + 16 < n; i += 16) any |= lanes(i);
      }
      return ((any[0] | any[1]) & highBits) == 0;
    }
    auto word = [p](std::size_t at) {
      std::uint64_t w;
      std::memcpy(&w, p + at, 8);
      return w;
    };
    if (n >= 8) return ((word(0) | word(n - 8)) & highBits) == 0;
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < n; ++i) any |= p[i];
    return (any & 0x80) == 0;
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
