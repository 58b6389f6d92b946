#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::files {

// Writes `bytes` to `path` whole: into a temporary file of its own beside it
// (`path.tmp.XXXXXX`), flushed and synced, then renamed over `path`, so that a crash
// leaves either the old or the new file and never a torn one, and two writers at the
// same moment each replace the file whole. `mode` is the permission of the written
// file (0600 for files holding secrets). Throws std::system_error on failure, leaving
// `path` as it was and no temporary behind.
void writeAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                 unsigned mode = 0644);
void writeAtomic(const std::filesystem::path& path, std::string_view text, unsigned mode = 0644);
// The same for a file that must not exist yet: when something lies at `path` already it
// stays untouched and the write throws std::system_error with EEXIST.
void writeAtomicNew(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    unsigned mode = 0644);
// The same for a file written piece by piece: `produce` writes to a buffered stream on
// the temporary file, so that a large file is never held whole in memory. An exception
// from `produce` removes the temporary and passes on.
void writeAtomic(const std::filesystem::path& path,
                 const std::function<void(std::ostream&)>& produce, unsigned mode = 0644);

// The whole file, or nothing when it is missing, unreadable or no regular file (a
// FIFO, a device or a folder is refused without waiting on it). Files larger than
// `maxBytes` are refused (nothing).
std::optional<std::vector<std::uint8_t>> readAll(const std::filesystem::path& path,
                                                 std::size_t maxBytes = 256u << 20);
// The same for a file already open (without blocking, as `readAll` opens it).
std::optional<std::vector<std::uint8_t>> readOpened(int fd, std::size_t maxBytes);
// The text leaves room for `spare` more bytes past its end (JsonDocument::parseInPlace
// reads into such room).
std::optional<std::string> readText(const std::filesystem::path& path,
                                    std::size_t maxBytes = 256u << 20, std::size_t spare = 0);
// The first `count` bytes of a file (all of it when it is shorter), or nothing as
// `readAll` refuses it.
std::optional<std::vector<std::uint8_t>> readHead(const std::filesystem::path& path,
                                                  std::size_t count);

// Gives what lies at `path` a second name beside it, "<name>.<label>-<UTC time>" (with
// "-2", "-3" … added when that name is taken), never replacing an existing file, and
// returns that name. `path` itself stays as it was where the file system allows a
// second name (a hard link); elsewhere the file is moved. Throws std::system_error
// when neither works.
std::filesystem::path keepAside(const std::filesystem::path& path, std::string_view label);

// A state file found at `path` that could not be read, known by its device and inode so
// that a file saved there since (by another instance) is not taken for it.
struct UnreadFile {
  std::filesystem::path path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
// Keeps `unread` aside as keepAside(path, "damaged") does, before the first save replaces
// it, when the same file still lies at its path; returns its new name, or nothing when the
// file has gone or been replaced since.
std::optional<std::filesystem::path> keepUnreadAside(const UnreadFile& unread);

}  // namespace quillet::files
