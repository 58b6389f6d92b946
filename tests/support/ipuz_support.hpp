#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/json_fwd.hpp"
#include "puzzle/puz_file.hpp"

// Small ipuz documents and fixtures for the reader's tests.
namespace quillet::testing {

// The bytes of tests/fixtures/<path>.
std::vector<std::uint8_t> fixtureBytes(const std::string& path);

// A 3×3 crossword without blocks:
//   C A T
//   O R E
//   W E D
// numbered 1 (across and down), 2, 3 (down), 4 and 5 (across), with one clue per word.
Json smallIpuz();

std::vector<std::uint8_t> ipuzBytes(const Json& doc);

// The puzzle the reader makes of `doc`, read back from its .puz bytes.
PuzFile readIpuz(const Json& doc);
PuzFile readIpuzFixture(const std::string& name);

}  // namespace quillet::testing
