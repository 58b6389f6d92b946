#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "puz_file.hpp"

// Helpers for the tests of the foreign-format readers.
namespace quillet::testing {

std::vector<std::uint8_t> bytesOf(std::string_view text);

// The puzzle of a reader's .puz bytes, checked on the way: it parses, numbers, and
// its clue count is that of its standard words (or nought for a group puzzle).
PuzFile roundTrip(std::span<const std::uint8_t> puz);

// The clue texts as strings.
std::vector<std::string> cluesOf(const PuzFile& puzzle);

// The grid as rows of answers: "." for a block, a rebus answer in brackets.
std::vector<std::string> gridRows(const PuzFile& puzzle);

}  // namespace quillet::testing
