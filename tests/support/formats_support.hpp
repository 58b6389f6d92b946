#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "puzzle/puz_file.hpp"
#include "puzzle/read_problem.hpp"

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

// The reason of the ReadProblem that `read` throws; none when it throws nothing.
template <class F>
std::optional<Why> whyOf(F read) {
  try {
    read();
  } catch (const ReadProblem& e) {
    return e.why();
  }
  return std::nullopt;
}

}  // namespace quillet::testing
