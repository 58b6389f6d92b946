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
  // payload lie where the last message read the usual way had them. The reader keeps them
  // as a pattern over the whole message, which checks them and that every other byte is
  // ASCII in one pass of sixteen bytes at a time, whatever the texts hold; the texts are
  // then where the last message's were.
  //
  // The longest header the usual layout has (three texts of 127 bytes), and the pattern's
  // size: a message that passes the first look has a one-byte length after its header.
  static constexpr std::size_t maxHeader = 2 + 3 * (2 + 127) + 3;
  static constexpr std::size_t patternSize = maxHeader + 1 + 255 + 8;
  static constexpr std::size_t noLayout = SIZE_MAX;
  using Lanes = std::uint64_t __attribute__((vector_size(16)));
  // At each key and length byte before the payload's length, `mask_` has all bits set and
  // `expect_` the byte that has to be there; at every other place, `mask_` has only the high
  // bit, which no byte of an ASCII text has, and `expect_` is 0. So a message fits the
  // pattern when every byte, put through `^ expect_` and `& mask_`, gives 0. Filled by the
  // first remember, and read only once it was.
  alignas(16) std::uint8_t mask_[patternSize];
  alignas(16) std::uint8_t expect_[patternSize];
  // The places, as the last message read the usual way had them: the destination's,
  // the namespace's and the payload type's key, and the payload's length (noLayout: none
  // kept), and the lengths of the texts before the payload.
  std::size_t destinationAt_ = 0;
  std::size_t nameSpaceAt_ = 0;
  std::size_t typeAt_ = 0;
  std::size_t lengthAt_ = noLayout;
  std::uint8_t sourceLength_ = 0;
  std::uint8_t destinationLength_ = 0;
  std::uint8_t nameSpaceLength_ = 0;

  bool readSameLayout(std::span<const std::uint8_t> bytes, CastMessageView& v) const {
    const std::size_t h = lengthAt_;
    const std::size_t n = bytes.size();
    if (n <= h) return false;
    const std::uint8_t* p = bytes.data();
    // The first look: the payload's length ends the message. So n is at most h + 256, and
    // every load below lies inside the bytes and the pattern; a length of 0x80 or more
    // fails the pattern's high bit.
    const std::size_t length = n - h - 1;
    if (p[h] != length) return false;
    // A header has at least 11 bytes and a payload length, so n is at least 12.
    std::uint64_t bad;
    if (n >= 16) {
      auto at = [](const std::uint8_t* q) {
        Lanes l;
        std::memcpy(&l, q, 16);
        return l;
      };
      Lanes differ{};
      auto block = [&](std::size_t i) { differ |= (at(p + i) ^ at(expect_ + i)) & at(mask_ + i); };
      // Blocks from the start and one that ends with the message; they may overlap.
      if (n <= 32) {
        block(0);
      } else if (n <= 64) {
        block(0);
        block(16);
        block(n - 32);
      } else {
        for (std::size_t i = 0; i + 16 < n; i += 16) block(i);
      }
      block(n - 16);
      bad = differ[0] | differ[1];
    } else {
      auto word = [](const std::uint8_t* q) {
        std::uint64_t w;
        std::memcpy(&w, q, 8);
        return w;
      };
      bad = ((word(p) ^ word(expect_)) & word(mask_)) |
            ((word(p + n - 8) ^ word(expect_ + n - 8)) & word(mask_ + n - 8));
    }
    if (bad != 0) return false;
    auto text = [p](std::size_t keyAt, std::size_t size) {
      return std::string_view(reinterpret_cast<const char*>(p + keyAt + 2), size);
    };
    v.sourceId = text(2, sourceLength_);
    v.destinationId = text(destinationAt_, destinationLength_);
    v.nameSpace = text(nameSpaceAt_, nameSpaceLength_);
    v.payload = std::string_view(reinterpret_cast<const char*>(p + h + 1), length);
    return true;
  }
  // Keeps the places of a message that readUsual read from `p`.
  void remember(const std::uint8_t* p, const CastMessageView& v) {
    // The version's key and value, the source's key and length are at the start of every
    // layout; the destination's and the namespace's key and length and the payload type's
    // key, value and the payload's key are where the texts before them end.
    auto put = [](std::uint8_t* to, std::uint32_t bytes, std::size_t count) {
      if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap32(bytes);
      std::memcpy(to, &bytes, count);
    };
    if (lengthAt_ == noLayout) {
      std::memset(mask_, 0x80, patternSize);
      std::memset(expect_, 0, patternSize);
      put(mask_, 0xFFFFFFFF, 4);
      put(expect_, 0x120008, 3);
    } else {
      for (std::size_t at : {destinationAt_, nameSpaceAt_}) {
        put(mask_ + at, 0x8080, 2);
        put(expect_ + at, 0, 2);
      }
      put(mask_ + typeAt_, 0x808080, 3);
      put(expect_ + typeAt_, 0, 3);
    }
    const auto keyAt = [p](std::string_view text) {
      return static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(text.data()) - p) - 2;
    };
    destinationAt_ = keyAt(v.destinationId);
    nameSpaceAt_ = keyAt(v.nameSpace);
    typeAt_ = nameSpaceAt_ + 2 + v.nameSpace.size();
    lengthAt_ = typeAt_ + 3;
    sourceLength_ = static_cast<std::uint8_t>(v.sourceId.size());
    destinationLength_ = static_cast<std::uint8_t>(v.destinationId.size());
    nameSpaceLength_ = static_cast<std::uint8_t>(v.nameSpace.size());
    expect_[3] = sourceLength_;
    put(mask_ + destinationAt_, 0xFFFF, 2);
    put(expect_ + destinationAt_, 0x1A | std::uint32_t{destinationLength_} << 8, 2);
    put(mask_ + nameSpaceAt_, 0xFFFF, 2);
    put(expect_ + nameSpaceAt_, 0x22 | std::uint32_t{nameSpaceLength_} << 8, 2);
    put(mask_ + typeAt_, 0xFFFFFF, 3);
    put(expect_ + typeAt_, 0x320028, 3);
  }

  // The layout this program and receivers write, in ASCII: fields 1 to 6 once each, in
  // order, with one-byte lengths. Kept inline, since most frames take only this road; false
  // for anything else, which readAny reads.
  static bool readUsual(std::span<const std::uint8_t> bytes, CastMessageView& v) {
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    // The smallest such message, all texts empty, has 14 bytes.
    if (n < 14) return false;
    std::size_t at = 2;
    // The field at `at`: its key byte `key`, a one-byte length (below 0x80) and the text,
    // with `after` more bytes behind it. The position moves past the text.
    auto field = [&](unsigned key, std::string_view& out, std::size_t after) {
      const unsigned keyAndLength = pairAt(p + at);
      if ((keyAndLength & 0x80FFu) != key) return false;
      const std::size_t length = keyAndLength >> 8;
      if (at + 2 + length + after > n) return false;
      out = std::string_view(reinterpret_cast<const char*>(p + at + 2), length);
      at += 2 + length;
      return true;
    };
    if (pairAt(p) != 0x0008 || !field(0x12, v.sourceId, 2) || !field(0x1A, v.destinationId, 2) ||
        !field(0x22, v.nameSpace, 4) || pairAt(p + at) != 0x0028)
      return false;
    at += 2;
    // The payload ends the message; keys and lengths are ASCII bytes, so the whole frame is
    // when every text is.
    return field(0x32, v.payload, 0) && at == n && isAscii(p, n);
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
      Lanes any = lanes(n - 16);
      for (std::size_t i = 0; i + 16 < n; i += 16) any |= lanes(i);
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
