// Where settings.json and the other state files live, the shared live object, and the
// file's reading (salvaging what a damaged file still holds) and atomic writing.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <unordered_map>

#include "platform/env.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "settings/settings.hpp"

namespace quillet {

namespace fs = std::filesystem;

namespace {

// Object members are appended as they come, without a look-up per key, so that reading
// stays linear in the size of the text; a key given twice keeps its first place and
// its last value, checked once when the object closes.
void mergeRepeatedKeys(Json& object) {
  auto& members = object.get_ref<Json::object_t&>();
  const std::size_t count = members.size();
  if (count < 2) return;
  auto* member = members.data();
  std::unordered_map<std::string_view, std::size_t> first;
  first.reserve(count);
  std::vector<bool> repeated;
  for (std::size_t i = 0; i < count; ++i) {
    auto [at, fresh] = first.try_emplace(member[i].first, i);
    if (fresh) continue;
    member[at->second].second = std::move(member[i].second);
    if (repeated.empty()) repeated.resize(count);
    repeated[i] = true;
  }
  if (repeated.empty()) return;
  Json::object_t kept;
  kept.reserve(first.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (!repeated[i]) kept.emplace_back(member[i].first, std::move(member[i].second));
  }
  members = std::move(kept);
}

// Builds the top-level object of a JSON text member by member. When the text breaks
// off or goes wrong, the members completed before that point are kept and the one
// being read is dropped. A member nesting deeper than `maxDepth` is dropped whole and
// the rest of the text is still read.
class SalvagingReader {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // Objects and arrays inside one another, the top-level object counted; the file's
  // own members nest four deep at most.
  static constexpr std::size_t maxDepth = 16;

  Json root;
  bool rootIsObject = false;
  bool complete = false;  // read to the end
  bool dropped = false;   // a member nesting too deep was left out

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool v) { return add(Json(v)); }
  bool number_integer(number_integer_t v) { return add(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return add(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return add(Json(v)); }
  // Texts are copied, not moved: the parser then keeps its buffer for the next one
  // instead of growing a new one character by character.
  bool string(string_t& v) { return add(Json(v)); }
  bool binary(binary_t& v) { return add(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool key(string_t& k) {
    key_ = k;
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    if (stack_.size() > 1) dropOpenMember();  // the member being read is lost
    if (rootIsObject) mergeRepeatedKeys(root);
    return false;
  }

 private:
  // The top-level member being read is always the last one of the root.
  void dropOpenMember() { root.get_ref<Json::object_t&>().pop_back(); }

  Json* append(Json v) {
    Json& parent = *stack_.back();
    if (parent.is_object()) {
      auto& members = parent.get_ref<Json::object_t&>();
      members.emplace_back(key_, std::move(v));
      return &members.back().second;
    }
    parent.push_back(std::move(v));
    return &parent.back();
  }
  bool add(Json v) {
    if (skipping_ > 0) return true;
    if (stack_.empty()) return false;  // a bare value at the top is no settings object
    append(std::move(v));
    return true;
  }
  bool open(Json container) {
    if (skipping_ > 0) {
      ++skipping_;
      return true;
    }
    if (stack_.empty()) {
      if (!container.is_object()) return false;
      root = std::move(container);
      rootIsObject = true;
      stack_.push_back(&root);
      return true;
    }
    if (stack_.size() >= maxDepth) {
      skipping_ = 1;
      dropOpen_ = true;
      dropped = true;
      return true;
    }
    stack_.push_back(append(std::move(container)));
    return true;
  }
  bool close() {
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    if (stack_.back()->is_object()) mergeRepeatedKeys(*stack_.back());
    stack_.pop_back();
    if (stack_.size() == 1 && dropOpen_) {
      dropOpenMember();
      dropOpen_ = false;
    }
    if (stack_.empty()) complete = true;
    return true;
  }

  std::vector<Json*> stack_;
  string_t key_;
  std::size_t skipping_ = 0;  // depth inside a container that is being left out
  bool dropOpen_ = false;     // the top-level member being read is to be dropped
};

// Whether a \u escape of `text` is half of a surrogate pair without the other half
// (json_in reads it as U+FFFD, nlohmann refuses it).
bool hasLoneSurrogate(std::string_view text) {
  // The first backslash of a JSON text always starts an escape.
  const std::size_t first = text.find('\\');
  if (first == std::string_view::npos) return false;
  std::string rest(text.substr(first));
  return json_in::replaceLoneSurrogates(rest.data(), rest.size()) > 0;
}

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

fs::path Settings::stateFile(std::string_view name) {
  return file().parent_path() / name;
}

fs::path settings::appHome() {
  std::string home = nonEmptyEnv("QUILLET_HOME");
  if (!home.empty()) return fs::path(home);
  if (auto exe = executableFolder()) return *exe;
  return fs::current_path();
}

fs::path settings::defaultLibraryPath() {
  fs::path fallback = Settings::folder() / "puzzles";
  fs::path candidate = appHome() / "puzzles";
  std::error_code ec;
  fs::create_directories(candidate, ec);
  if (ec) return fallback;
  fs::path probe = candidate / ".quillet-write-test";
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (!out) return fallback;
    out << "ok";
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
  std::string prefix = temp.ends_with('/') ? temp : temp + "/";
  if (target == temp || target.starts_with(prefix)) return;
  throw StateError(
      "A test tried to write " + path.string() +
      ", outside the temp folder. Set Settings.fileForTests (or QUILLET_SETTINGS) to a "
      "file in a temp directory before anything saves.");
}

// ---- Reading and writing ----

// Settings files above this size are not read (a big library's file is a few MB).
constexpr std::size_t maxFileBytes = 64u << 20;
// The file's own members nest four deep at most; a deeper text is read member by member,
// which drops what nests too deep.
constexpr std::size_t wholeFileDepth = 8;

std::shared_ptr<Settings> Settings::load() {
  return loadFrom(file());
}

std::shared_ptr<Settings> Settings::loadFrom(const fs::path& path) {
  struct stat found {};
  if (::lstat(path.c_str(), &found) != 0) return std::make_shared<Settings>();
  // Read with room for the parser's padding, so that the text is parsed where it lies
  // rather than in a copy.
  auto text = files::readText(path, maxFileBytes, JsonDocument::padding);
  std::shared_ptr<Settings> settings;
  if (!text) {
    settings = std::make_shared<Settings>();
  } else if (hasLoneSurrogate(*text)) {
    // Read as fromText reads it. The check comes before the parser, which mends lone
    // surrogates where the text lies.
    settings = salvagingRead(*text);
  } else {
    // As fromText, without a copy of the text for the parser: neither the parser nor
    // the check above changes a text without lone surrogates, so a salvaging read still
    // sees the file's bytes.
    if (auto document = JsonDocument::parseInPlace(*text, maxFileBytes, wholeFileDepth);
        document && document->root().isObject()) {
      settings = fromDocument(document->root());
    }
    if (!settings) settings = salvagingRead(*text);
  }
  // What could not be taken whole is kept aside before the first save replaces it; an
  // empty file holds nothing to keep.
  if (!text || (settings->partial_ && !text->empty())) {
    settings->unread_ = files::UnreadFile{path, static_cast<std::uint64_t>(found.st_dev),
                                          static_cast<std::uint64_t>(found.st_ino)};
  }
  return settings;
}

std::shared_ptr<Settings> Settings::fromText(std::string_view text) {
  // A whole file is read in one pass by json_in. Anything it does not take as nlohmann
  // would (no object at the top, a fault anywhere, a lone surrogate escape, nesting
  // deeper than a settings file does) is read member by member below instead, so that
  // a damaged file yields what it always did.
  if (auto document = JsonDocument::parse(text, maxFileBytes, wholeFileDepth);
      document && document->root().isObject() && !hasLoneSurrogate(text)) {
    if (auto settings = fromDocument(document->root())) return settings;
  }
  return salvagingRead(text);
}

std::shared_ptr<Settings> Settings::salvagingRead(std::string_view text) {
  SalvagingReader reader;
  Json::sax_parse(text, &reader);
  if (!reader.rootIsObject) {
    auto defaults = std::make_shared<Settings>();
    defaults->partial_ = true;
    return defaults;
  }
  auto settings = fromJson(reader.root);
  // Only a file read to its end counts as read; a salvaged one leaves the object fresh.
  bool whole = reader.complete && !reader.dropped;
  settings->fresh = !whole;
  settings->partial_ = settings->partial_ || !whole;
  return settings;
}

void Settings::save() {
  saveTo(file());
}

void Settings::saveTo(const fs::path& path) {
  const Json json = toJson();
  guardTestWrite(path);
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  keepUnreadAside(path);
  // The party membership kept here holds secrets: the file is the owner's only. The
  // text goes to the file as it is made (the same text as dump(2) with invalid UTF-8
  // replaced), never whole in memory.
  files::writeAtomic(
      path,
      [&](std::ostream& out) {
        nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                                  Json::error_handler_t::replace);
        writer.dump(json, true, false, 2);
      },
      0600);
  if (auto& hook = changeHook()) hook();
  changed_.emit();
}

void Settings::keepUnreadAside(const fs::path& path) {
  if (!unread_ || unread_->path != path) return;
  if (auto aside = files::keepUnreadAside(*unread_)) {
    std::fprintf(stderr, "QUILLET: the settings file %s could not be read whole; kept it as %s\n",
                 path.c_str(), aside->c_str());
  }
  unread_.reset();
}

// ---- The live object ----

std::shared_ptr<Settings> Settings::live() {
  LiveCache& cache = liveCache();
  fs::path where = file();
  if (!cache.settings || cache.path != where) {
    cache.settings = load();
    cache.path = where;
  }
  return cache.settings;
}

void Settings::setLive(std::shared_ptr<Settings> settings) {
  LiveCache& cache = liveCache();
  cache.settings = std::move(settings);
  cache.path = file();
}

}  // namespace quillet
