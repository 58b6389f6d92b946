#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The byte layout of Across Lite .puz files that the reader and the writer share: the
// header size, the size limit, the checksum and the walk over the extra sections.
namespace quillet::puz {

inline constexpr std::size_t headerBytes = 52;
inline constexpr std::size_t maxFileBytes = 1u << 20;  // exactly 1 MiB is still read

// The little-endian 16-bit value at `at`; the caller keeps `at + 1` inside `bytes`.
inline std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The Across Lite checksum of `bytes`, continued from `seed`: every header, part, file and
// section checksum of the format is this one routine.
std::uint16_t checksum(std::span<const std::uint8_t> bytes, std::uint16_t seed = 0);
// `checksum` of the same bytes from two seeds at once.
std::array<std::uint16_t, 2> checksums(std::span<const std::uint8_t> bytes, std::uint16_t seedA,
                                       std::uint16_t seedB);

// One extra section: a 4-byte tag, a 16-bit length, a 16-bit checksum, the data and a
// terminating byte.
struct Section {
  std::string_view tag;
  std::span<const std::uint8_t> data;
  std::size_t begin = 0;    // offset of the tag
  std::size_t end = 0;      // one past the terminating byte, or the end of the file
  bool terminated = false;  // false for a last section whose data end the file
};

// The sections from `from` on, as the reader takes them: a section counts when its
// eight header bytes and its data lie inside the bytes; the terminating byte is skipped
// without being tested and may be missing at the very end. The walk stops at the first
// section that does not fit.
class SectionWalk {
 public:
  SectionWalk(std::span<const std::uint8_t> bytes, std::size_t from) : bytes_(bytes), pos_(from) {}

  std::optional<Section> next();

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_;
};

}  // namespace quillet::puz
