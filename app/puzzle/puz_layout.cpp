/*
 * Computes the rotating 16-bit checksum of .puz data and steps through the extra sections that
 * follow the strings.
 */
#include "puzzle/puz_layout.hpp"

#include <bit>

namespace quillet::puz {

std::uint16_t checksum(std::span<const std::uint8_t> bytes, std::uint16_t seed) {
  std::uint16_t c = seed;
  // Rotate right, then add, modulo 65536: from seed 0, the bytes 1 and 2 give 0x0001, then 0x8002.
  for (const std::uint8_t b : bytes) c = static_cast<std::uint16_t>(std::rotr(c, 1) + b);
  return c;
}

std::array<std::uint16_t, 2> checksums(std::span<const std::uint8_t> bytes, std::uint16_t seedA,
                                       std::uint16_t seedB) {
  // Each sum waits on the one before; two sums side by side take the time of one.
  std::uint16_t a = seedA;
  std::uint16_t b = seedB;
  for (const std::uint8_t byte : bytes) {
    a = static_cast<std::uint16_t>(std::rotr(a, 1) + byte);
    b = static_cast<std::uint16_t>(std::rotr(b, 1) + byte);
  }
  return {a, b};
}

std::optional<Section> SectionWalk::next() {
  const std::size_t length = bytes_.size();
  // Testing pos_ first keeps the subtraction from wrapping, as pos_ may be one past the end after
  // an unterminated section.
  if (pos_ > length || length - pos_ < 8) return std::nullopt;
  const std::size_t begin = pos_;
  const std::size_t dataLength = readU16(bytes_, begin + 4);
  const std::size_t dataStart = begin + 8;
  if (dataLength > length - dataStart) return std::nullopt;
  const std::size_t dataEnd = dataStart + dataLength;
  const bool terminated = dataEnd < length;
  // Ten data bytes in a section at 100 end at 118, so the next tag is expected at 119.
  pos_ = dataEnd + 1;
  return Section{.tag = std::string_view(reinterpret_cast<const char*>(bytes_.data()) + begin, 4),
                 .data = bytes_.subspan(dataStart, dataLength),
                 .begin = begin,
                 .end = terminated ? pos_ : length,
                 .terminated = terminated};
}

}  // namespace quillet::puz
