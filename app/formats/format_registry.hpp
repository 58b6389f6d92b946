#pragma once

// The one table of the file formats the program reads: how a file of each is told by its
// name and by its content, the largest one read, and the reader that turns it into .puz
// bytes. Opening a file, importing (by name, by content and inside archives), the file
// choosers and, later, the library scan and downloads all ask it; a new format is one row.
// Pure functions, safe on any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "puzzle/read_problem.hpp"

namespace quillet {

// The formats of the table, in its order.
enum class FileFormat { zip, puz, ipuz, jpz, pdf, xd, exolve, guardianJson, webPage };

namespace format_registry {

// What the program does with a format's files.
enum class Kind {
  puzzle,    // a crossword read by its own reader into .puz bytes (a .puz file is its own)
  text,      // a crossword in plain text, read by the text readers, whose router the name
             // steers (an ".xd" file is xd whatever it holds); told only by its whole text
  archive,   // a zip archive whose puzzle files are imported
  document,  // kept as it is (a printable PDF)
  page,      // a web page, for the site readers that know its address
};

// True for the kinds whose files become .puz bytes.
constexpr bool isCrossword(Kind kind) {
  return kind == Kind::puzzle || kind == Kind::text;
}

using ContentTest = bool (*)(std::span<const std::uint8_t> bytes);
// The .puz bytes of a file: `name` is its name (text formats are routed by its ending),
// `passphrase` opens an encrypted zipped JPZ. Throws the reader's problems.
using Converter = std::vector<std::uint8_t> (*)(std::span<const std::uint8_t> bytes,
                                                std::string_view name,
                                                const std::optional<std::string>& passphrase);

struct Format {
  FileFormat id;
  Kind kind;
  // The name endings that say the format, lower case with the dot; none when only the
  // content tells it.
  std::span<const std::string_view> extensions;
  // The content test; formats earlier in the table are tested first.
  ContentTest looksLike;
  // How many leading bytes the content test reads; 0 when it needs all of them, in which
  // case it is tried only on files within the cap (a larger file is never read whole).
  std::size_t testReads;
  // The largest file read, in bytes: a larger one is refused before it is read.
  std::uint64_t cap;
  // The problem the format's reader gives a larger file.
  Why tooLarge;
  // Crosswords only.
  Converter toPuz;
};

// Every row, in the order in which content tests are tried.
std::span<const Format> formats();

// The row of `format`.
const Format& format(FileFormat format);

// The format whose ending `name` has (in any case), or none.
std::optional<FileFormat> formatForName(std::string_view name);

// Whether the content test of `format` accepts `bytes`, the whole of a file (never a
// file over the cap when the test needs all of it).
bool looksLike(FileFormat format, std::span<const std::uint8_t> bytes);

// The first format whose content test accepts `bytes`, the whole of a file.
std::optional<FileFormat> sniff(std::span<const std::uint8_t> bytes);

// How many leading bytes `sniffHead` is given to decide.
inline constexpr std::size_t headBytes = 65'536;

// What the first bytes of a file of `size` bytes tell before it is read whole.
struct HeadVerdict {
  bool decided = false;              // false: only the whole file tells
  std::optional<FileFormat> format;  // when decided: what `sniff` says of the whole
};
// `head` is the first min(size, headBytes) bytes of the file. Decided when the content
// tests that come first in the table all answer from those bytes alone, or cannot
// accept a file of that size.
HeadVerdict sniffHead(std::span<const std::uint8_t> head, std::uint64_t size);

// The cap of `format`.
std::uint64_t capFor(FileFormat format);

// The .puz bytes of a crossword file of `format`: a .puz file as it is, another through
// its reader. Throws the reader's problems, and ReadProblem(notCrosswordQuilletReads)
// for a format that holds no crossword.
std::vector<std::uint8_t> toPuz(FileFormat format, std::span<const std::uint8_t> bytes,
                                std::string_view name = {},
                                const std::optional<std::string>& passphrase = std::nullopt);

// The file choosers' patterns for the crossword formats, one per ending, in any case
// ("*.[pP][uU][zZ]").
std::vector<std::string> chooserPatterns();

}  // namespace format_registry

}  // namespace quillet
