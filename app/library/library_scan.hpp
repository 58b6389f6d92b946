#pragma once

// The library scan: the library folder and all its subfolders turned into entries, one
// per base name, each described by the puzzle read from its crossword file.

#include <string>
#include <vector>

#include "library/library.hpp"
#include "platform/async.hpp"

namespace quillet::library {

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
//   converted leaves its entry standing for its PDFs only.
std::vector<Entry> scanFolder(const std::string& libraryPath);

}  // namespace quillet::library
