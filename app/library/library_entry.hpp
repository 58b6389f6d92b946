#pragma once

// Library entries on their files: reading an entry's crossword file and PDFs, writing an
// unlocked or completed puzzle back into its file, and deleting an entry's files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/format_registry.hpp"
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

// An entry's .puz bytes: its `puzBytes` when set, else its crossword file read and
// converted (readCrosswordFile). Never called on an entry with neither. Throws the
// readers' problems and file errors.
std::vector<std::uint8_t> readPuz(const Entry& entry);

// None for an entry whose puzzle the program plays, else why not in the current
// language: the text for its `unsupportedKind`, or the skipped-file line of its
// unreadable crossword file ("X.jpz: Not a readable .jpz file").
std::optional<std::string> unsupported(const Entry& entry);

// The format a library file of that name is read as: the crossword format its ending
// names, else .puz (the parser then says what the bytes are).
FileFormat crosswordFormatOf(std::string_view fileName);

// The .puz bytes of a crossword file's `bytes` read as `format` (a .puz file as it is).
// Throws the readers' problems.
std::vector<std::uint8_t> crosswordBytes(FileFormat format, std::span<const std::uint8_t> bytes,
                                         std::string_view fileName);

// Overwrites the entry's crossword file with `bytes` when it is a .puz file; nothing for
// another format. The bytes go to a temporary file that is synced and renamed over the
// puzzle, so a failed write leaves the puzzle as it was; the failure reaches the awaiter.
Task<void> replacePuzBytes(Entry entry, std::vector<std::uint8_t> bytes);

// Deletes the entry's files that lie inside the library folder, through the library
// store: a path is taken when it starts with the library path and "/", and then only
// when it reaches its file without ".." and through no linked folder. Anything else is
// left alone. A file-system failure reaches the awaiter.
Task<void> deleteEntryFiles(Entry entry, std::string libraryPath);

// The whole file at `path` (an entry's pdfPath or officialPdfPath), read as a PDF is
// capped. A read failure reaches the awaiter as std::system_error.
Task<std::vector<std::uint8_t>> readPdf(std::string path);

}  // namespace library

}  // namespace quillet
