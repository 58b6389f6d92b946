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

// The .puz bytes of a crossword file, converted by the reader of the format its name's
// ending says (format_registry), anything else as it is. A file over its format's cap
// is refused with that format's ReadProblem before it is read. Throws the readers'
// problems, and ReadProblem(couldNotBeRead) when the file cannot be read.
std::vector<std::uint8_t> readCrosswordFile(const std::filesystem::path& path);

namespace library {
// Overwrites the entry's crossword file with `bytes` when it is a .puz file; nothing for
// another format. A failed write reaches the awaiter.
Task<void> replacePuzBytes(Entry entry, std::vector<std::uint8_t> bytes);
}  // namespace library

}  // namespace quillet
