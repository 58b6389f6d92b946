/*
 * Reads, writes and deletes the sign-in, sync state and puzzle progress files. The path methods
 * choose between the folder given at construction and the one from Settings, and every change to a
 * file goes through the local write(). Reads pass a size limit and give none or an empty map
 * instead of a text that could not be had.
 */
#include "account/storage/account_storage.hpp"

#include <sys/stat.h>

#include <system_error>

#include "game/model/local_time.hpp"
#include "platform/files.hpp"
#include "settings/settings.hpp"

namespace quillet {

namespace {

constexpr unsigned kOwnerOnly = 0600;

std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t max) {
  return files::readText(path, max);
}

void write(const std::filesystem::path& path, const std::optional<std::string>& text,
           unsigned mode) {
  // Comes before the branch so that a deletion passes through it as well as a write.
  Settings::guardTestWrite(path);
  if (!text) {
    std::error_code error;
    // Removing a file that does not exist sets no error, so deleting twice is harmless; other
    // failures throw.
    std::filesystem::remove(path, error);
    if (error) throw std::system_error(error, "could not delete " + path.filename().string());
    return;
  }
  std::filesystem::create_directories(path.parent_path());
  files::writeAtomic(path, std::string_view(*text), mode);
}

}  // namespace

std::filesystem::path AccountStorage::folder() const {
  return folder_ ? *folder_ : Settings::file().parent_path();
}

std::filesystem::path AccountStorage::progressFolder() const {
  return folder_ ? *folder_ / "progress" : Settings::progressFolder();
}

std::optional<std::string> AccountStorage::readSignIn() const {
  const std::filesystem::path path = signInFile();
  // A file left with wider permissions (copied in, or by an older build) is tightened.
  struct stat info {};
  // lstat looks at a link itself, so a symbolic link is left alone. The mask picks the group and
  // other bits: 0644 gives 044 and is tightened, 0600 gives 0 and is not.
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) {
    ::chmod(path.c_str(), kOwnerOnly);
  }
  return readFile(path, maxSignInBytes);
}

void AccountStorage::writeSignIn(const std::optional<std::string>& text) const {
  write(signInFile(), text, kOwnerOnly);
}

std::optional<std::string> AccountStorage::readState() const {
  return readFile(stateFile(), maxStateBytes);
}

void AccountStorage::writeState(const std::optional<std::string>& text) const {
  write(stateFile(), text, kOwnerOnly);
}

void AccountStorage::writeProgress(std::string_view id,
                                   const std::optional<std::string>& text) const {
  // The id becomes part of a file name, so it is checked before the path is built.
  if (!local_time::validKey(id)) return;
  write(progressFolder() / (std::string(id) + ".json"), text, 0644);
}

std::map<std::string, std::string> AccountStorage::readAllProgress() const {
  return readProgressIn(progressFolder());
}

std::map<std::string, std::string> AccountStorage::readProgressIn(
    const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code error;
  std::filesystem::directory_iterator it(dir, error);
  // A folder that does not exist yet counts as no progress.
  if (error) return out;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    // An error part-way ends the walk but keeps what was read before it.
    if (error) break;
    const std::filesystem::path& path = it->path();
    const std::string name = path.filename().string();
    // A file named just ".json" would give an empty id; "a1.json" gives "a1".
    if (!name.ends_with(".json") || name.size() == 5) continue;
    std::error_code kindError;
    // is_regular_file follows links, so links to plain files need the second test to be left out.
    if (!it->is_regular_file(kindError) || it->is_symlink(kindError)) continue;
    if (auto text = readFile(path, maxProgressBytes)) {
      out.emplace(name.substr(0, name.size() - 5), std::move(*text));
    }
  }
  return out;
}

}  // namespace quillet
