// Any text as the sync engine's state file (sync.json) loads without failing, and the
// state the engine writes back loads to the very same text.

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "account/storage/account_storage.hpp"
#include "account/sync/account_sync.hpp"
#include "platform/json_parse.hpp"

namespace {

const std::filesystem::path& folder() {
  static const std::filesystem::path made = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-sync-state-XXXXXX");
    if (!::mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  return made;
}

std::string stateAfterLoading(const std::string& text) {
  quillet::AccountSync::Collaborators with;
  with.storage = quillet::AccountStorage(folder());
  with.storage.writeState(text);
  quillet::AccountSync engine(with);
  return engine._stateText();
}

// Removes the folder at exit.
struct Cleanup {
  std::filesystem::path folder;
  ~Cleanup() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Cleanup cleanup{folder()};
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string first = stateAfterLoading(text);
  const auto parsed = quillet::parseJson(first, 300);
  if (!parsed || !parsed->is_object()) std::abort();
  if (stateAfterLoading(first) != first) std::abort();
  return 0;
}
