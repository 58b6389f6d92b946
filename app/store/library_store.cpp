/*
 * Turns library-relative paths into absolute ones and tests, writes and deletes files there. The
 * file operations first go through resolve, which splits the path with partsOf and checks the
 * folders on the way, so a refused path throws before the target is touched. Only the writing
 * calls ask resolve to create missing folders. The coroutine versions just call the synchronous
 * ones and contain no co_await, so the disk work runs on whichever thread resumes them.
 */
#include "store/library_store.hpp"

#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/files.hpp"

namespace quillet {

namespace {

// The parts are views into `path` and must not outlive it. Empty parts throw as well, so "a//b"
// and "a/" are both refused.
std::vector<std::string_view> partsOf(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) {
    throw LibraryPathError("not a path inside the library: " + std::string(path));
  }
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") {
      throw LibraryPathError("not a path inside the library: " + std::string(path));
    }
    parts.push_back(part);
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

}  // namespace

std::filesystem::path LibraryStore::resolve(std::string_view path, bool create) const {
  const auto parts = partsOf(path);
  if (create) std::filesystem::create_directories(libraryPath_);
  // Links in the library path itself are resolved here, so the loop below refuses links only among
  // the folders beneath it.
  std::filesystem::path at = std::filesystem::weakly_canonical(libraryPath_);
  // The last part is left out: it is the target, which may be missing or be a link, and it is
  // returned unchecked.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    at /= std::string(parts[i]);
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno != ENOENT || !create) {
        if (errno == ENOENT) continue;  // nothing below a missing folder exists either
        throw std::system_error(errno, std::generic_category(), "cannot look at " + at.string());
      }
      // EEXIST means something appeared since the first lstat. The second one finds out what it
      // is, so a link or a plain file there is still refused.
      if (::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category(), "cannot create " + at.string());
      }
      if (::lstat(at.c_str(), &st) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot look at " + at.string());
      }
    }
    if (S_ISLNK(st.st_mode)) {
      throw LibraryPathError("a linked folder inside the library: " + at.string());
    }
    if (!S_ISDIR(st.st_mode)) {
      throw std::system_error(ENOTDIR, std::generic_category(), at.string());
    }
  }
  return at / std::string(parts.back());
}

std::optional<std::string> LibraryStore::relativeOf(std::string_view absolute) const {
  std::string prefix = libraryPath_;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  // The slash in the prefix keeps "/lib2/x" from matching "/lib", and the length test gives none
  // for the folder itself.
  if (absolute.size() <= prefix.size() || absolute.substr(0, prefix.size()) != prefix) {
    return std::nullopt;
  }
  return std::string(absolute.substr(prefix.size()));
}

bool LibraryStore::existsSync(std::string_view path) const {
  const auto at = resolve(path);
  struct stat st {};
  // lstat makes a dangling link count as present; any failure of it reads as absent.
  return ::lstat(at.c_str(), &st) == 0;
}

void LibraryStore::writeSync(std::string_view path, std::span<const std::uint8_t> bytes) const {
  files::writeAtomic(resolve(path, true), bytes);
}

void LibraryStore::writeNewSync(std::string_view path, std::span<const std::uint8_t> bytes) const {
  files::writeAtomicNew(resolve(path, true), bytes);
}

void LibraryStore::removeSync(std::string_view path) const {
  const auto at = resolve(path);
  if (::unlink(at.c_str()) != 0 && errno != ENOENT) {
    throw std::system_error(errno, std::generic_category(), "cannot delete " + at.string());
  }
}

// The path is taken by value so that it lives in the coroutine frame; the store itself must
// outlive the task.
Task<bool> LibraryStore::exists(std::string path) const {
  co_return existsSync(path);
}

Task<void> LibraryStore::write(std::string path, std::vector<std::uint8_t> bytes) const {
  writeSync(path, bytes);
  co_return;
}

Task<void> LibraryStore::remove(std::string path) const {
  removeSync(path);
  co_return;
}

}  // namespace quillet
