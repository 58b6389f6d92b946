#pragma once

// TrueType programs made in tests: a table directory with the tables given, and cmap
// tables of formats 0, 4, 6 and 12 built from code-to-glyph lists. Only what the reader's
// cmap reading looks at is written (no outlines, no checksums).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillet::testing_support {

using Bytes = std::vector<std::uint8_t>;

void putU16(Bytes& out, std::uint32_t value);
void putU32(Bytes& out, std::uint32_t value);

// A format 4 segment: codes start..end with a delta, or glyph numbers from a glyph array.
struct Segment {
  std::uint16_t start = 0;
  std::uint16_t end = 0;
  std::int16_t delta = 0;
  std::vector<std::uint16_t> glyphs;  // empty: range offset 0
};
Bytes format0(const std::vector<std::uint8_t>& glyphs);
// The 0xFFFF end segment is added.
Bytes format4(const std::vector<Segment>& segments);
Bytes format6(std::uint16_t first, const std::vector<std::uint16_t>& glyphs);
struct Group {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t glyph = 0;
};
Bytes format12(const std::vector<Group>& groups, std::uint32_t claimedGroups = 0);

// A cmap table of subtables ((platform, encoding), subtable bytes).
struct Subtable {
  std::uint16_t platform = 3;
  std::uint16_t encoding = 1;
  Bytes data;
};
Bytes cmapTable(const std::vector<Subtable>& subtables);
// A program with the tables (tag, bytes) in the order given.
Bytes trueTypeProgram(const std::vector<std::pair<std::string, Bytes>>& tables);

}  // namespace quillet::testing_support
