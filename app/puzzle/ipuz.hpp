#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "puzzle/puz_writer.hpp"

// The ipuz reader: ipuz crosswords become .puz bytes with the program's own section for
// everything .puz cannot hold. There is no ipuz writer.
namespace quillet::ipuz {

// True when the bytes look like an ipuz file: after an optional UTF-8 byte-order mark
// and blank space they start with "{" or "i" (a JSONP wrapper), and the first 4,096
// bytes from there name the ipuz domain.
bool looksLikeIpuz(std::span<const std::uint8_t> bytes);

// Converts an ipuz crossword to .puz bytes. `credit`, when not empty, ends the notes.
// Throws ReadProblem, or UnsupportedPuzzle for kinds the program cannot play.
std::vector<std::uint8_t> ipuzToPuz(std::span<const std::uint8_t> bytes,
                                    std::string_view credit = {});

// Replaces HTML character references: the named ones the program knows, decimal
// "&#65;" and hexadecimal "&#x41;" ones (values below 32 become a space, values above
// U+10FFFF become U+10FFFF, an unpaired surrogate becomes U+FFFD). Unknown names and
// anything malformed stay as written.
std::string htmlEntities(std::string_view text);

}  // namespace quillet::ipuz
