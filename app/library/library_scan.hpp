#pragma once

// The library scan: the library folder and all its subfolders turned into entries, one
// per base name, each described by the puzzle read from its crossword file; and the
// sorts of the library list.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "platform/async.hpp"

namespace quillet::library {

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
// The same order for entries held elsewhere, sorted in place (stable).
void sortEntryPointers(std::vector<const Entry*>& entries, LibrarySort sort,
                       const PlayedOf& played = nullptr);

// Scans the library folder on a background worker, which gets only the path and gives
// the entries back by value, sorted in created order.
Task<std::vector<Entry>> scanLibrary(std::string libraryPath);

// The scan itself, synchronous, touching no program state: what `scanLibrary` runs on
// its worker.
// - A missing library folder gives no entries; one that cannot be listed throws
//   std::system_error. A subfolder that cannot be listed is left out.
// - Regular files only, no link followed or taken; files are grouped by their name
//   before the last dot (not the first character) when their ending is .puz, .ipuz,
//   .jpz, .xd, .exolve, .json or .pdf in any case, wherever they lie.
// - A crossword file over its format's cap is never read; one that cannot be read or
//   converted leaves its entry standing for its PDFs only, or, without any, keeps it in
//   the list with the reason in `unreadable` (a skipped file).
std::vector<Entry> scanFolder(const std::string& libraryPath);

}  // namespace quillet::library
