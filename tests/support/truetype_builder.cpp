/*
 * Serializes font tables into big-endian byte vectors through two integer writers that append to
 * the caller's buffer. A subtable from one of the format builders goes into a Subtable, cmapTable
 * joins those behind a directory, and trueTypeProgram does the same for whole tables. Nothing is
 * validated or sorted, so a test can also build malformed input.
 */
#include "support/truetype_builder.hpp"

namespace quillet::testing_support {

// Appends the high byte first and drops bits above the low 16, so a length of 65536 would be
// written as 0.
void putU16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void putU32(Bytes& out, std::uint32_t value) {
  putU16(out, value >> 16);
  putU16(out, value & 0xFFFF);
}

Bytes format0(const std::vector<std::uint8_t>& glyphs) {
  Bytes out;
  putU16(out, 0);
  putU16(out, static_cast<std::uint32_t>(6 + glyphs.size()));
  putU16(out, 0);
  out.insert(out.end(), glyphs.begin(), glyphs.end());
  return out;
}

Bytes format4(const std::vector<Segment>& given) {
  std::vector<Segment> segments = given;
  // The closing segment maps 0xFFFF to glyph 0, since 0xFFFF + 1 wraps to 0 in 16 bits. It goes
  // last because segments must ascend by end code; callers order the rest.
  segments.push_back({0xFFFF, 0xFFFF, 1, {}});
  const std::uint32_t count = static_cast<std::uint32_t>(segments.size());
  Bytes out;
  putU16(out, 4);
  putU16(out, 0);  // length, unused by the reader
  putU16(out, 0);
  putU16(out, count * 2);
  putU16(out, 0);
  putU16(out, 0);
  putU16(out, 0);
  for (const Segment& s : segments) putU16(out, s.end);
  putU16(out, 0);
  for (const Segment& s : segments) putU16(out, s.start);
  // A negative delta goes out in two's complement: -29 becomes 0xFFE3, and code 65 then gives
  // glyph 36 modulo 65536.
  for (const Segment& s : segments) putU16(out, static_cast<std::uint16_t>(s.delta));
  // Range offsets point from their own place into the glyph array after them.
  std::vector<std::uint16_t> glyphArray;
  for (std::uint32_t k = 0; k < count; ++k) {
    const Segment& s = segments[k];
    if (s.glyphs.empty()) {
      putU16(out, 0);
    } else {
      // The distance covers the offset slots from this one on, then the glyphs already stored.
      // With 3 segments, k = 1 and no glyphs yet, it is 4 bytes.
      putU16(out, 2 * (count - k) + 2 * static_cast<std::uint32_t>(glyphArray.size()));
      glyphArray.insert(glyphArray.end(), s.glyphs.begin(), s.glyphs.end());
    }
  }
  for (std::uint16_t g : glyphArray) putU16(out, g);
  return out;
}

Bytes format6(std::uint16_t first, const std::vector<std::uint16_t>& glyphs) {
  Bytes out;
  putU16(out, 6);
  putU16(out, static_cast<std::uint32_t>(10 + 2 * glyphs.size()));
  putU16(out, 0);
  putU16(out, first);
  putU16(out, static_cast<std::uint32_t>(glyphs.size()));
  for (std::uint16_t g : glyphs) putU16(out, g);
  return out;
}

Bytes format12(const std::vector<Group>& groups, std::uint32_t claimedGroups) {
  Bytes out;
  putU16(out, 12);
  putU16(out, 0);
  putU32(out, static_cast<std::uint32_t>(16 + 12 * groups.size()));
  putU32(out, 0);
  // A nonzero claim replaces only the count; the length above still matches the groups really
  // written.
  putU32(out, claimedGroups ? claimedGroups : static_cast<std::uint32_t>(groups.size()));
  for (const Group& g : groups) {
    putU32(out, g.start);
    putU32(out, g.end);
    putU32(out, g.glyph);
  }
  return out;
}

Bytes cmapTable(const std::vector<Subtable>& subtables) {
  Bytes out;
  putU16(out, 0);
  putU16(out, static_cast<std::uint32_t>(subtables.size()));
  // Offsets count from the start of the cmap table: with two subtables the first lies at 4 + 16 =
  // 20.
  std::uint32_t offset = 4 + 8 * static_cast<std::uint32_t>(subtables.size());
  for (const Subtable& s : subtables) {
    putU16(out, s.platform);
    putU16(out, s.encoding);
    putU32(out, offset);
    offset += static_cast<std::uint32_t>(s.data.size());
  }
  for (const Subtable& s : subtables) out.insert(out.end(), s.data.begin(), s.data.end());
  return out;
}

Bytes trueTypeProgram(const std::vector<std::pair<std::string, Bytes>>& tables) {
  Bytes out;
  putU32(out, 0x00010000);
  putU16(out, static_cast<std::uint32_t>(tables.size()));
  putU16(out, 0);
  putU16(out, 0);
  putU16(out, 0);
  std::uint32_t offset = 12 + 16 * static_cast<std::uint32_t>(tables.size());
  for (const auto& [tag, data] : tables) {
    // Tags always fill four bytes: shorter ones are padded with spaces, longer ones cut.
    for (int i = 0; i < 4; ++i) out.push_back(i < static_cast<int>(tag.size()) ? tag[i] : ' ');
    putU32(out, 0);
    putU32(out, offset);
    putU32(out, static_cast<std::uint32_t>(data.size()));
    offset += static_cast<std::uint32_t>(data.size());
  }
  // Data must follow in directory order without padding, because the offsets above are plain
  // running sums.
  for (const auto& [tag, data] : tables) out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace quillet::testing_support
