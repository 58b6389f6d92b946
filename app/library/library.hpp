#pragma once

// The puzzle library: its entries and the sorts of the library list.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

template <typename T>
class Task;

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

  // The entry's .puz bytes: `puzBytes` when set, else its crossword file read and
  // converted (readCrosswordFile). Never called on an entry with neither. Throws the
  // readers' problems and file errors.
  std::vector<std::uint8_t> readPuz() const;
  // The whole PDF at `path` (this entry's pdfPath or officialPdfPath); a read failure
  // reaches the awaiter.
  Task<std::vector<std::uint8_t>> readPdf(std::string path) const;
  // None for a puzzle the program plays, else the text for its kind in the current
  // language ("…diagramless…").
  std::optional<std::string> unsupported() const;
};

// The orders of the library list, in the order the settings name them.
enum class LibrarySort { created, feed, added, played };

namespace library_sort {
std::string_view name(LibrarySort sort);  // "created", "feed", "added", "played"
// The sort of that name; created for an unknown name or none.
LibrarySort parse(std::optional<std::string_view> name);
}  // namespace library_sort

namespace library {
using TimePoint = std::chrono::system_clock::time_point;
// When the puzzle of an entry was last played, or none.
using PlayedOf = std::function<std::optional<TimePoint>(const Entry&)>;

// A new list of `entries` in the order of `sort`:
// - created (and feed, whose grouping is the home page's): dated entries first, newest
//   first, equal dates by name; then undated ones by title (both by UTF-16 code units);
// - added: by `modified`, played: by `played` (none without the function); entries with
//   a time first, newest first; equal times and entries without one in created order.
std::vector<Entry> sortEntries(std::vector<Entry> entries, LibrarySort sort,
                               const PlayedOf& played = nullptr);
}  // namespace library

}  // namespace quillet
