#pragma once

// The character maps of an embedded TrueType program: its table directory and the cmap
// subtables of formats 0, 4, 6 and 12, turned into glyph texts and, for symbolic fonts,
// one-byte code texts. Outlines and metrics are never read.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>

namespace quillet::truetype_cmap {

struct TableSpan {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool operator==(const TableSpan&) const = default;
};

// (platform id, encoding id) of a subtable.
using Encoding = std::pair<std::uint16_t, std::uint16_t>;
// Character code to glyph number, in code order.
using CodeGlyphs = std::map<std::uint32_t, std::uint32_t>;

inline constexpr std::uint32_t maxGroups = 100000;
inline constexpr std::uint32_t maxGroupCodes = 65536;
// Codes the subtables of one program may map in all, a code mapped again counting again:
// twice the code points of Unicode. Segments and groups may each name every code.
inline constexpr std::uint32_t maxEntries = 2 * 0x110000;

// Tag to place of every table that lies inside the program.
std::map<std::string, TableSpan> tables(std::span<const std::uint8_t> program);
// The readable cmap subtables. Throws PdfProblem tooLarge "fonts" past `maxEntries`.
std::map<Encoding, CodeGlyphs> cmaps(std::span<const std::uint8_t> program);
// Glyph number to text, from the Unicode subtables, else the Macintosh Roman one. Throws
// PdfProblem damaged when the Macintosh Roman subtable is used and maps a code above 255,
// and the problems of `cmaps`.
std::map<std::uint32_t, std::string> glyphText(std::span<const std::uint8_t> program);
// For symbolic fonts: one-byte code to text through the (3,0) subtable (the problems of
// `cmaps`).
std::map<std::uint32_t, std::string> codeText(std::span<const std::uint8_t> program);

// The character of a Mac OS Roman code (codes below 128 are ASCII).
char32_t macRoman(std::uint8_t code);

}  // namespace quillet::truetype_cmap
