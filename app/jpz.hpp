#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The JPZ reader: Crossword Compiler's XML crosswords become .puz bytes with the
// program's own section for what .puz cannot hold. Pure functions, safe on any thread.
namespace quillet::jpz {

// True when the first 4,096 bytes (read one byte per character), after leading white
// space and one byte-order mark, start with "<" and name "rectangular-puzzle" or
// "crossword-compiler".
bool looksLikeJpzXml(std::span<const std::uint8_t> bytes);

// The .puz bytes of a JPZ XML document; a non-empty `credit` ends the notes. Throws
// ReadProblem, or UnsupportedPuzzle for kinds the program cannot play.
std::vector<std::uint8_t> jpzXmlToPuz(std::span<const std::uint8_t> bytes,
                                      std::string_view credit = {});

}  // namespace quillet::jpz
