#pragma once

// The library folder's file layer for reading: the folder opened once, its tree listed
// and its files read by paths relative to it, never through a symbolic link (neither on
// the way nor at the end), never out of the folder, and never blocking on a FIFO or a
// device. The library scan reads the folder through it on a background worker; nothing
// here touches program state.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::store_io {

using TimePoint = std::chrono::system_clock::time_point;

// A folder held open by its descriptor; the paths below it are read relative to it.
class OpenFolder {
 public:
  // Opens the folder at `path` (the path itself may be a link the user chose). Nothing
  // when nothing lies there; throws std::system_error when it cannot be opened.
  static std::optional<OpenFolder> open(const std::filesystem::path& path);

  OpenFolder(OpenFolder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();

  // Calls `file` with the relative path ("Sources/Feed/x.puz") of every regular file in
  // the folder and all its subfolders, in listing order, each folder's files and
  // subfolders as it lists them, a subfolder's tree where it is met. Links are neither
  // followed nor reported; a subfolder that cannot be opened or listed is left out
  // with everything below it, and so is one that is already being walked (a folder
  // mounted inside itself). Throws std::system_error when the folder itself cannot be
  // listed.
  void walkFiles(const std::function<void(const std::string& relative)>& file) const;

  // What `read` saw of a file.
  struct Read {
    std::optional<std::vector<std::uint8_t>> bytes;  // none: not read (see `read`)
    std::optional<TimePoint> modified;               // none: the file could not be looked at
  };
  // Reads the regular file at `relative` whole when it holds at most `maxBytes`: no
  // bytes when it is missing, a link, not a regular file, larger, or unreadable. Its
  // last-modified time is given whenever the file could be opened.
  Read read(std::string_view relative, std::uint64_t maxBytes) const;

  // The last-modified time of the regular file at `relative`, or none.
  std::optional<TimePoint> modified(std::string_view relative) const;

 private:
  explicit OpenFolder(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Opens `relative` below the folder `folderFd` with `flags` (as open(2)), following no
// symbolic link and never leaving the folder (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS, or each part opened in turn without following where the kernel
// lacks it). Empty, ".", ".." and absolute paths are refused. -1 with errno on failure.
int openBeneath(int folderFd, std::string_view relative, int flags);

}  // namespace quillet::store_io
