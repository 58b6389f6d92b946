#pragma once

// A copy of a library puzzle's file (its crossword file or a PDF) for saving elsewhere:
// its bytes, with the language the user chose for the puzzle stored in a .puz file, its
// media type and the file name offered in the save dialog. The dialog itself is in
// save_bytes_io.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/library.hpp"
#include "platform/async.hpp"

namespace quillet {

struct PuzzleCopy {
  std::vector<std::uint8_t> bytes;
  std::string mime;
  std::string name;
};

// Whether the entry has any file to save.
bool canSaveCopy(const Entry& entry);

// The copy of the entry's crossword file, else its PDF, else its official PDF; none
// when it has no file. `language` is the user's choice for the puzzle ("unknown" for
// no language), applied to .puz files only. File errors reach the caller.
Task<std::optional<PuzzleCopy>> puzzleCopy(Entry entry, std::optional<std::string> language);

// The name offered for a copy: the title without characters that file systems refuse,
// at most 80 UTF-16 units, "Puzzle" when nothing is left, then "." and the extension.
std::string copyFileName(std::string_view title, std::string_view extension);

// The media type of a file extension (lower case).
std::string mimeOf(std::string_view extension);

// "Save a copy" in the current language.
std::string saveCopyLabel();

// Saves a copy somewhere the user picks: (name, bytes, media type) → true when saved,
// false when cancelled. Empty: the desktop's save dialog (saveBytesFile).
using SaveCopyTo =
    std::function<Task<bool>(std::string name, std::vector<std::uint8_t> bytes, std::string mime)>;
SaveCopyTo& saveCopyTo();

// The whole content of a file; throws std::system_error when it cannot be read.
Task<std::vector<std::uint8_t>> readFileBytes(std::string path);

}  // namespace quillet
