#pragma once

// The library folder's file store: every file the program puts into the library, tests
// or deletes goes through it by a path relative to the library folder ("Added/x.puz").
// A relative path never leaves the folder: absolute paths, empty, "." and ".." parts are
// refused, and so is any folder on the way that is a symbolic link.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async.hpp"

namespace quillet {

// A relative path that would lead out of the library folder.
class LibraryPathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LibraryStore {
 public:
  explicit LibraryStore(std::string libraryPath) : libraryPath_(std::move(libraryPath)) {}
  const std::string& libraryPath() const { return libraryPath_; }

  // Whether anything (a file, a folder, a link) lies at the path.
  Task<bool> exists(std::string path) const;
  // Creates the missing folders and writes the bytes whole (a temporary file synced and
  // renamed into place), replacing a file of that name.
  Task<void> write(std::string path, std::vector<std::uint8_t> bytes) const;
  // Deletes the file; a missing one is no error. A link is removed, never followed.
  Task<void> remove(std::string path) const;

  // The synchronous work of the three above. `writeNew` is `write` for a file that must
  // not exist: it never replaces one and throws std::system_error (EEXIST) instead.
  bool existsSync(std::string_view path) const;
  void writeSync(std::string_view path, std::span<const std::uint8_t> bytes) const;
  void writeNewSync(std::string_view path, std::span<const std::uint8_t> bytes) const;
  void removeSync(std::string_view path) const;

  // The library-relative path of an absolute path that starts with the library path and
  // "/" (the path as stored or scanned, compared as text), or none. The result still
  // goes through `resolve`, which refuses ".." and linked folders on the way.
  std::optional<std::string> relativeOf(std::string_view absolute) const;

  // The absolute place of a relative path: the library folder's real path joined with
  // the path's parts, every folder on the way checked (and, with `create`, made).
  // Throws LibraryPathError for a path that would leave the folder.
  std::filesystem::path resolve(std::string_view path, bool create = false) const;

 private:
  std::string libraryPath_;
};

}  // namespace quillet
