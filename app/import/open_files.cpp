#include "import/open_files.hpp"

#include <system_error>

#include "settings/settings.hpp"

namespace quillet {

namespace fs = std::filesystem;

ValueNotifier<std::vector<std::string>>& pendingOpen() {
  static ValueNotifier<std::vector<std::string>> paths;
  return paths;
}

fs::path openedCopiesFolder() {
  return Settings::folder() / "opened";
}

namespace {

// Whether `inner` lies strictly inside `outer` (both canonical).
bool strictlyInside(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return i != inner.end();
}

}  // namespace

void discardOpenedCopiesSync(const std::vector<std::string>& paths, const fs::path& openedFolder) {
  std::error_code ec;
  const fs::path opened = fs::canonical(openedFolder, ec);
  if (ec) return;  // no opened copies at all
  for (const std::string& path : paths) {
    const fs::path given(path);
    const fs::path name = given.filename();
    if (name.empty() || name == "." || name == "..") continue;
    // The real folder the file lies in; a folder reached through a link resolves to
    // where the link leads, and so is not taken for one of ours.
    const fs::path folder = fs::canonical(given.parent_path(), ec);
    if (ec || !(folder == opened || strictlyInside(folder, opened))) continue;
    if (folder.parent_path() == opened) {
      // The file's own folder of copies: it goes whole (links inside it go as links).
      fs::remove_all(folder, ec);
    } else {
      fs::remove(folder / name, ec);  // a link goes, not what it points to
    }
  }
}

Task<void> discardOpenedCopies(std::vector<std::string> paths) {
  discardOpenedCopiesSync(paths);
  co_return;
}

}  // namespace quillet
