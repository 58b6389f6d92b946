#pragma once

// Where the accounts subsystem keeps its state on this device and how it writes it: the
// sign-in (`account.dat`, owner-only, it holds the session token and maybe the recovery
// key), the sync engine's state (`sync.json`) and the puzzle progress files that the sync
// writes and reads. Every file is written whole through a temporary and a rename.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

class AccountStorage {
 public:
  // Files beside the settings file (its folder is asked on every call).
  AccountStorage() = default;
  // Files in `folder` instead; the progress files in its "progress" folder.
  explicit AccountStorage(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::optional<std::string> readSignIn() const;
  // Writes account.dat owner-only (0600); none deletes it.
  void writeSignIn(const std::optional<std::string>& text) const;
  std::optional<std::string> readState() const;
  // Writes sync.json (owner-only too); none deletes it.
  void writeState(const std::optional<std::string>& text) const;
  // Writes or (with none) deletes the progress file of `id`; an id that does not match
  // ^[0-9A-Za-z_-]{1,64}$ does nothing.
  void writeProgress(std::string_view id, const std::optional<std::string>& text) const;
  // Puzzle id → text of every "<id>.json" plain file of the progress folder.
  std::map<std::string, std::string> readAllProgress() const;
  // The same of the progress folder `folder`; touches nothing else, so it may run off the
  // main loop.
  static std::map<std::string, std::string> readProgressIn(const std::filesystem::path& folder);

  std::filesystem::path folder() const;
  std::filesystem::path signInFile() const { return folder() / "account.dat"; }
  std::filesystem::path stateFile() const { return folder() / "sync.json"; }
  std::filesystem::path progressFolder() const;

  // The largest files read.
  static constexpr std::size_t maxSignInBytes = 64u << 10;
  static constexpr std::size_t maxStateBytes = 256u << 20;
  static constexpr std::size_t maxProgressBytes = 16u << 20;

 private:
  std::optional<std::filesystem::path> folder_;
};

}  // namespace quillet
