#pragma once

// Files the platform asks the program to open, and the removal of the program's own
// temporary copies of them once they were imported. On the desktop the window runner
// hands no file paths to the application, so the list stays empty.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/async.hpp"
#include "platform/value_notifier.hpp"

namespace quillet {

// The paths waiting to be opened; the home page takes them (setting it back to empty),
// imports them and then discards them.
ValueNotifier<std::vector<std::string>>& pendingOpen();

// The program's own folder for copies of opened files: "opened" in the state folder.
// Each opened file lies in a folder of its own inside it.
std::filesystem::path openedCopiesFolder();

// For each path: a file inside a per-file folder of the opened-copies folder takes that
// folder with it; a file lying elsewhere in the opened-copies folder goes on its own.
// Folders are compared by their real paths, so a link never leads a deletion out of
// the opened-copies folder, and paths outside it are left alone. File-system failures
// are ignored.
Task<void> discardOpenedCopies(std::vector<std::string> paths);
void discardOpenedCopiesSync(const std::vector<std::string>& paths,
                             const std::filesystem::path& openedFolder = openedCopiesFolder());

}  // namespace quillet
