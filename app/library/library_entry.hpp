#pragma once

// Library entries on their files: the solving screen reads a puzzle through its entry and
// writes an unlocked puzzle back into the entry's file.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "library/library.hpp"
#include "platform/async.hpp"

namespace quillet {

class PuzFile;

// An entry for one crossword file, described from its parsed puzzle.
Entry entryForFile(const std::filesystem::path& path, const PuzFile& puzzle);

// The .puz bytes of a crossword file, converted by its ending: ".ipuz", ".jpz", ".xd",
// ".exolve" and ".json" through their readers, anything else as it is. Throws the
// readers' problems, and ReadProblem when the file cannot be read or is too large.
std::vector<std::uint8_t> readCrosswordFile(const std::filesystem::path& path);

namespace library {
// Overwrites the entry's crossword file with `bytes` when it is a .puz file; nothing for
// another format. A failed write reaches the awaiter.
Task<void> replacePuzBytes(Entry entry, std::vector<std::uint8_t> bytes);
}  // namespace library

}  // namespace quillet
