#pragma once

// Character maps as fonts embed them (ToUnicode maps and embedded encodings): the table from
// character code to Unicode text, and whether the map's code space is one byte wide.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

namespace quillet {

struct PdfCMap {
  // Code to text; codes above 0xFFFF are never kept (shown codes are one or two bytes).
  std::unordered_map<std::uint32_t, std::string> codes;
  // Every code-space range seen declared one-byte boundaries.
  bool oneByte = false;
};

namespace pdf_cmap {

inline constexpr std::size_t maxTokens = 2'000'000;
inline constexpr std::uint32_t maxCode = 0xFFFF;
inline constexpr std::uint32_t maxRange = 65535;
// A destination string longer than the format allows is cut to this many bytes.
inline constexpr std::size_t maxDestinationBytes = 512;
// Codes a map may set, a code set again counting again: four times the 65,536 it can
// hold. A few kilobytes of ranges can each name every code.
inline constexpr std::size_t maxEntries = 4 * 65536;

// Reads a decoded character map. Throws the lexer's PdfProblems (damaged syntax, timeout)
// and PdfProblem tooLarge "fonts" past `maxEntries`.
PdfCMap parse(std::span<const std::uint8_t> bytes);

// A destination string's text: one byte is that Latin-1 character; otherwise UTF-16BE code
// units (an odd last byte dropped, an unpaired surrogate read as U+FFFD).
std::string utf16(std::span<const std::uint8_t> bytes);

// Appends the UTF-8 form of a code point (surrogates and values past U+10FFFF as U+FFFD).
void appendUtf8(std::string& out, char32_t c);

}  // namespace pdf_cmap

}  // namespace quillet
