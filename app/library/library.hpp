#pragma once

// The puzzle library: its entries and the sorts of the library list.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "puzzle/read_problem.hpp"

namespace quillet {

// One library entry: a puzzle's crossword file with its printable and official PDFs,
// described by the puzzle read from the file. A plain record.
struct Entry {
  std::string name;  // the files' base name, without the last extension
  std::string title;
  std::string author;
  std::string notes;
  std::string copyright;
  std::string size;  // "15×15"
  std::optional<std::chrono::system_clock::time_point> date;
  std::optional<std::chrono::system_clock::time_point> modified;
  std::optional<std::string> puzPath;  // absolute paths
  std::optional<std::string> pdfPath;
  std::optional<std::string> officialPdfPath;
  std::optional<std::vector<std::uint8_t>> puzBytes;
  std::optional<std::string> key;
  bool unchecked = false;
  std::optional<std::string> unsupportedKind;
  // Why its crossword file could not be read, when it could not and the entry has no PDF
  // to stand for: the entry stays in the list as a skipped file and says why when opened.
  std::optional<ReadProblem> unreadable;
};

enum class LibrarySort { created, feed, added, played };

namespace library_sort {
std::string_view name(LibrarySort sort);  // "created", "feed", "added", "played"
// The sort of that name; created for an unknown name or none.
LibrarySort parse(std::optional<std::string_view> name);
}  // namespace library_sort

}  // namespace quillet
