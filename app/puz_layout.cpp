/*
 * Computes a rotating 16-bit checksum and steps through tagged sections laid end to end, returned
 * as views into bytes that must outlive them.
 */
#include "puz_layout.hpp"

namespace quillet::puz {

std::uint16_t checksum(std::span<const std::uint8_t> bytes, std::uint16_t seed) {
  unsigned c = seed;
  for (const std::uint8_t b : bytes) {
    c = (c >> 1) | ((c & 1) << 15);  // rotate right within 16 bits
    c = (c + b) & 0xFFFF;
  }
  return static_cast<std::uint16_t>(c);
}

std::optional<Section> SectionWalk::next() {
  const std::size_t length = bytes_.size();
  if (pos_ > length || length - pos_ < 8) return std::nullopt;
  const std::size_t begin = pos_;
  const std::size_t dataLength = readU16(bytes_, begin + 4);
  const std::size_t dataStart = begin + 8;
  // Comparing with the bytes left cannot wrap; pos_ stays unchanged, so later calls also return
  // nothing.
  if (dataLength > length - dataStart) return std::nullopt;
  const std::size_t dataEnd = dataStart + dataLength;
  // A last section without its terminator leaves pos_ past the length, ending the walk.
  const bool terminated = dataEnd < length;
  pos_ = dataEnd + 1;
  return Section{.tag = std::string_view(reinterpret_cast<const char*>(bytes_.data()) + begin, 4),
                 .data = bytes_.subspan(dataStart, dataLength),
                 .begin = begin,
                 .end = terminated ? pos_ : length,
                 .terminated = terminated};
}

}  // namespace quillet::puz
