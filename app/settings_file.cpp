// Where settings.json and the other state files live, the shared live object, and the
// file's reading (salvaging what a damaged file still holds) and atomic writing.

#include <algorithm>
#include <fstream>
#include <system_error>

#include "platform/env.hpp"
#include "platform/files.hpp"
#include "settings.hpp"

namespace quillet {

namespace fs = std::filesystem;

namespace {

// Builds the top-level object of a JSON text member by member. When the text breaks
// off or goes wrong, the members completed before that point are kept and the one
// being read is dropped.
class SalvagingReader {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  Json root;
  bool rootIsObject = false;
  // Set by close() once the top-level object itself has ended.
  bool complete = false;

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool v) { return add(Json(v)); }
  bool number_integer(number_integer_t v) { return add(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return add(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return add(Json(v)); }
  bool string(string_t& v) { return add(Json(std::move(v))); }
  bool binary(binary_t& v) { return add(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool key(string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // With more than one container open, the text broke inside a top-level member, so that whole
  // member goes: {"a":1,"b":{"c":2 keeps a and loses b. With only the root open there is nothing
  // to erase, since a member's value is stored only once it has been read. Returning false ends
  // the parse.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    if (stack_.size() > 1 && topKey_) root.erase(*topKey_);  // the member being read is lost
    return false;
  }

 private:
  bool add(Json v) {
    if (stack_.empty()) return false;  // a bare value at the top is no settings object
    Json& parent = *stack_.back();
    if (parent.is_object()) {
      // Assigning by key lets a repeated key overwrite the earlier value, so the last one wins.
      parent[key_] = std::move(v);
    } else {
      parent.push_back(std::move(v));
    }
    return true;
  }
  // Puts the container into its parent first and then stacks a pointer to the stored one, so that
  // later values land in the tree under root. A top-level array returns false, which stops the
  // parse with rootIsObject still false.
  bool open(Json container) {
    if (stack_.empty()) {
      if (!container.is_object()) return false;
      root = std::move(container);
      rootIsObject = true;
      stack_.push_back(&root);
      return true;
    }
    Json& parent = *stack_.back();
    Json* child;
    if (parent.is_object()) {
      // Keys of nested objects will overwrite key_, so the name of the top-level member is kept
      // apart for parse_error.
      if (stack_.size() == 1) topKey_ = key_;
      parent[key_] = std::move(container);
      child = &parent[key_];
    } else {
      parent.push_back(std::move(container));
      child = &parent.back();
    }
    stack_.push_back(child);
    return true;
  }
  bool close() {
    stack_.pop_back();
    // Back at the root, the member is whole, and a later error must not take it away.
    if (stack_.size() == 1) topKey_.reset();
    if (stack_.empty()) complete = true;
    return true;
  }

  // The open containers, outermost first, as pointers into root. They stay valid because only the
  // innermost container grows: a parent gets its next element only after its child has been closed
  // and popped. The reader must not be copied or moved during a parse.
  std::vector<Json*> stack_;
  string_t key_;
  std::optional<string_t> topKey_;
};

// An unset variable comes back as an empty string, so callers treat unset and empty alike with one
// test.
std::string nonEmptyEnv(const char* name) {
  auto v = env(name);
  return v ? *v : std::string();
}

struct LiveCache {
  std::shared_ptr<Settings> settings;
  fs::path path;
};

LiveCache& liveCache() {
  static LiveCache cache;
  return cache;
}

}  // namespace

// ---- Paths ----

fs::path Settings::folder() {
  std::string xdg = nonEmptyEnv("XDG_DATA_HOME");
  // XDG_DATA_HOME=/data gives /data/Quillet; otherwise HOME=/home/u gives
  // /home/u/.local/share/Quillet.
  if (!xdg.empty()) return fs::path(xdg) / "Quillet";
  auto home = env("HOME");
  fs::path base = home ? fs::path(*home) : fs::current_path();
  return base / ".local" / "share" / "Quillet";
}

fs::path Settings::file() {
  std::string path = nonEmptyEnv("QUILLET_SETTINGS");
  if (!path.empty()) return fs::path(path);
  return folder() / "settings.json";
}

fs::path Settings::progressFolder() {
  return stateFile("progress");
}

// Follows the settings file wherever it is: with QUILLET_SETTINGS=/tmp/t/s.json the progress
// folder is /tmp/t/progress.
fs::path Settings::stateFile(std::string_view name) {
  return file().parent_path() / name;
}

fs::path settings::appHome() {
  std::string home = nonEmptyEnv("QUILLET_HOME");
  if (!home.empty()) return fs::path(home);
  std::error_code ec;
  // On Linux this link names the running executable, so the home is the folder that holds the
  // program. If the link can't be read, the current folder serves.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

// Prefers a puzzles folder in the application's home and takes the one in the data folder when a
// trial write there fails. The call has side effects: it creates the candidate folder and, for a
// moment, a probe file.
fs::path settings::defaultLibraryPath() {
  fs::path fallback = Settings::folder() / "puzzles";
  fs::path candidate = appHome() / "puzzles";
  std::error_code ec;
  // Succeeds for a folder that already exists, even one that can't be written to, which is why the
  // probe follows.
  fs::create_directories(candidate, ec);
  if (ec) return fallback;
  fs::path probe = candidate / ".quillet-write-test";
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (!out) return fallback;
    out << "ok";
    // Without the flush the two bytes could still sit in the stream's buffer, and a failed write
    // would show only after the check.
    out.flush();
    if (!out) return fallback;
  }
  if (!fs::remove(probe, ec) || ec) return fallback;
  return candidate;
}

// ---- Test-run guard and change hook ----

std::function<void()>& Settings::changeHook() {
  static std::function<void()> hook;
  return hook;
}

bool Settings::underTest() {
  // Only the exact value "true" counts; an unset variable compares unequal.
  return env("QUILLET_TEST_RUN") == std::optional<std::string>("true");
}

void Settings::guardTestWrite(const fs::path& path) {
  if (!underTest()) return;
  auto slashes = [](std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
  };
  std::error_code ec;
  std::string temp = slashes(fs::absolute(fs::temp_directory_path(ec)).string());
  std::string target = slashes(fs::absolute(path).string());
  // The closing slash keeps sibling folders out: with /tmp as the temp folder, /tmp/a.json passes
  // and /tmpx/a.json is refused.
  std::string prefix = temp.ends_with('/') ? temp : temp + "/";
  if (target == temp || target.starts_with(prefix)) return;
  throw StateError(
      "A test tried to write " + path.string() +
      ", outside the temp folder. Set Settings.fileForTests (or QUILLET_SETTINGS) to a "
      "file in a temp directory before anything saves.");
}

// ---- Reading and writing ----

std::shared_ptr<Settings> Settings::load() {
  return loadFrom(file());
}

std::shared_ptr<Settings> Settings::loadFrom(const fs::path& path) {
  // The limit is 64 MiB, or 67,108,864 bytes. When no text comes back, the caller gets default
  // settings rather than an error.
  auto text = files::readText(path, 64u << 20);
  if (!text) return std::make_shared<Settings>();
  return fromText(*text);
}

std::shared_ptr<Settings> Settings::fromText(std::string_view text) {
  SalvagingReader reader;
  // The result is not needed here, as the reader's own flags tell how far the parse came.
  Json::sax_parse(text, &reader);
  if (!reader.rootIsObject) return std::make_shared<Settings>();
  auto settings = fromJson(reader.root);
  // Only a file read to its end counts as read; a salvaged one leaves the object fresh.
  settings->fresh = !reader.complete;
  return settings;
}

void Settings::save() {
  saveTo(file());
}

void Settings::saveTo(const fs::path& path) {
  // The text is made before the disk is touched, so a failure here leaves the old file as it was.
  // Invalid UTF-8 is replaced because dump would otherwise throw on it.
  std::string text = toJson().dump(2, ' ', false, Json::error_handler_t::replace);
  // Must come before the folders are created, so that a refused test write leaves nothing behind.
  guardTestWrite(path);
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  // The party membership kept here holds secrets: the file is the owner's only.
  files::writeAtomic(path, text, 0600);
  // Reached only when the write did not throw; the hook runs before the signal's listeners.
  if (auto& hook = changeHook()) hook();
  changed_.emit();
}

// ---- The live object ----

std::shared_ptr<Settings> Settings::live() {
  LiveCache& cache = liveCache();
  fs::path where = file();
  // The path is worked out on each call, so a changed QUILLET_SETTINGS leads to a fresh load.
  // Holders of the earlier object keep it through their own pointers.
  if (!cache.settings || cache.path != where) {
    cache.settings = load();
    cache.path = where;
  }
  return cache.settings;
}

void Settings::setLive(std::shared_ptr<Settings> settings) {
  LiveCache& cache = liveCache();
  cache.settings = std::move(settings);
  // Recorded so that the next live() returns this object instead of loading the file over it.
  // After a null pointer, live() loads again.
  cache.path = file();
}

}  // namespace quillet
