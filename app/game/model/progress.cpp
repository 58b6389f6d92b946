#include "game/model/progress.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "game/model/game.hpp"
#include "game/model/local_time.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/json_parse.hpp"
#include "platform/text.hpp"
#include "puzzle/answer_check.hpp"
#include "settings/settings.hpp"

namespace quillet {

namespace fs = std::filesystem;

namespace {

// A 60 × 60 grid of ten-letter squares is well below this.
constexpr std::size_t kMaxFileBytes = 8u << 20;
constexpr std::size_t kMaxEntryUnits = 40;

std::optional<long long> integer(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<long long>();
  if (value.is_number_unsigned()) {
    const auto u = value.get<unsigned long long>();
    return u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
               ? std::numeric_limits<long long>::max()
               : static_cast<long long>(u);
  }
  return std::nullopt;
}

// What one progress file holds, read whole before anything is applied.
struct Loaded {
  std::vector<std::string> fill;
  std::vector<Mark> marks;
  std::vector<bool> pencil;
  std::vector<bool> verified;
  std::optional<int> cursor;
  bool across = true;
  int elapsed = 0;
  bool solved = false;
};

// An array of integers (missing: empty), or nothing when it is something else.
std::optional<std::vector<long long>> indices(const Json& file, const char* key) {
  auto it = file.find(key);
  if (it == file.end()) return std::vector<long long>{};
  if (!it->is_array()) return std::nullopt;
  std::vector<long long> out;
  out.reserve(it->size());
  for (const Json& v : *it) {
    auto n = integer(v);
    if (!n) return std::nullopt;
    out.push_back(*n);
  }
  return out;
}

std::optional<Loaded> read(const Json& file, const Game& game) {
  if (!file.is_object()) return std::nullopt;
  const auto cells = static_cast<std::size_t>(game.cellCount());
  const PuzFile& puz = game.puz();
  Loaded l;

  auto fill = file.find("fill");
  if (fill == file.end() || !fill->is_array() || fill->size() != cells) return std::nullopt;
  l.fill.reserve(cells);
  for (const Json& entry : *fill) {
    std::string text;
    if (entry.is_string()) {
      const auto& s = entry.get_ref<const std::string&>();
      if (text::utf16Length(s) <= kMaxEntryUnits) text = answer_check::squareText(s).value_or("");
    }
    l.fill.push_back(std::move(text));
  }
  for (std::size_t i = 0; i < cells; ++i) {
    if (game.isBlack(static_cast<int>(i))) l.fill[i].clear();
  }

  auto marks = file.find("marks");
  if (marks == file.end() || !marks->is_array()) return std::nullopt;
  l.marks.assign(cells, Mark::none);
  std::vector<Mark> listed;
  for (const Json& v : *marks) {
    auto n = integer(v);
    if (!n) return std::nullopt;
    listed.push_back(static_cast<Mark>(std::clamp<long long>(*n, 0, 2)));
  }
  if (listed.size() == cells) l.marks = std::move(listed);

  l.pencil = game.pencil();
  auto pencil = indices(file, "pencil");
  if (!pencil) return std::nullopt;
  for (long long i : *pencil) {
    if (i >= 0 && static_cast<std::size_t>(i) < cells)
      l.pencil[static_cast<std::size_t>(i)] = !l.fill[static_cast<std::size_t>(i)].empty();
  }
  l.verified = game.verified();
  auto verified = indices(file, "verified");
  if (!verified) return std::nullopt;
  for (long long i : *verified) {
    if (i < 0 || static_cast<std::size_t>(i) >= cells) continue;
    const auto at = static_cast<std::size_t>(i);
    l.verified[at] =
        !l.fill[at].empty() && puz.checkable() && puz.accepts(static_cast<int>(i), l.fill[at]);
  }

  if (auto cursor = file.find("cursor"); cursor != file.end()) {
    auto n = integer(*cursor);
    if (!n) return std::nullopt;
    if (*n >= 0 && static_cast<std::size_t>(*n) < cells && !game.isBlack(static_cast<int>(*n))) {
      l.cursor = static_cast<int>(*n);
    }
  }
  if (auto across = file.find("across"); across != file.end()) {
    if (!across->is_boolean()) return std::nullopt;
    l.across = across->get<bool>();
  }
  if (auto elapsed = file.find("elapsed"); elapsed != file.end()) {
    auto n = integer(*elapsed);
    if (!n) return std::nullopt;
    l.elapsed = static_cast<int>(std::clamp<long long>(*n, 0, std::numeric_limits<int>::max()));
  }
  if (auto solved = file.find("solved"); solved != file.end()) {
    if (!solved->is_boolean()) return std::nullopt;
    l.solved = solved->get<bool>();
  }
  return l;
}

Json indexList(const std::vector<bool>& flags) {
  Json out = Json::array();
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (flags[i]) out.push_back(i);
  }
  return out;
}

// The file's object for `game`, without its "updated" time.
Json contentOf(const Game& game, std::string_view libraryId) {
  const PuzFile& puz = game.puz();
  Json file = Json::object();
  file["version"] = 1;
  file["key"] = puz.key();
  file["libraryId"] = std::string(libraryId);
  file["title"] = puz.title();
  Json fill = Json::array();
  fill.get_ref<Json::array_t&>().reserve(game.fill().size());
  for (const std::string& f : game.fill()) fill.push_back(f);
  file["fill"] = std::move(fill);
  Json marks = Json::array();
  for (Mark m : game.marks()) marks.push_back(static_cast<int>(m));
  file["marks"] = std::move(marks);
  file["pencil"] = indexList(game.pencil());
  file["verified"] = indexList(game.verified());
  file["cursor"] = game.cursor();
  file["across"] = game.across();
  file["elapsed"] = game.elapsedSeconds();
  file["solved"] = game.solved();
  file["progress"] = game.progress();
  return file;
}

// What makes a save newer progress when it changes: the letters, marks, pencil, checked
// squares and the solved flag. The clock, the cursor and the entry are not.
std::string stateOf(const Json& file) {
  std::string out;
  for (const char* key : {"fill", "marks", "pencil", "verified", "solved"}) {
    out += file[key].dump(-1, ' ', false, Json::error_handler_t::replace);
    out += '\n';
  }
  return out;
}

void write(const fs::path& path, const std::string& text) {
  Settings::guardTestWrite(path);
  fs::create_directories(path.parent_path());
  files::writeAtomic(path, text);
}

}  // namespace

std::function<void()>& Progress::onChange() {
  static std::function<void()> hook;
  return hook;
}

fs::path Progress::fileOf(std::string_view key) {
  if (!local_time::validKey(key)) return {};
  return Settings::progressFolder() / (std::string(key) + ".json");
}

void Progress::save(Game& game, std::string_view libraryId) {
  const fs::path path = fileOf(game.puz().key());
  if (path.empty()) return;
  Json file = contentOf(game, libraryId);
  std::string state = stateOf(file);
  std::optional<Game::ProgressSeen>& seen = game.progressSeen;
  if (seen && seen->state == state) {
    // Nothing was played since the file was read or written: it keeps its time.
    if (!seen->file) return;
    const std::optional<std::string> onDisk = files::readText(path, kMaxFileBytes);
    if (onDisk != seen->file) return;
    if (seen->updated) file["updated"] = *seen->updated;
    std::string text = file.dump();
    if (text == *onDisk) return;
    write(path, text);
    seen->file = std::move(text);
  } else {
    std::string updated = local_time::isoText(std::chrono::system_clock::now());
    file["updated"] = updated;
    std::string text = file.dump();
    write(path, text);
    seen = Game::ProgressSeen{std::move(state), std::move(text), std::move(updated)};
  }
  if (auto& hook = onChange()) hook();
}

bool Progress::load(Game& game) {
  const fs::path path = fileOf(game.puz().key());
  if (path.empty()) return false;
  // Without a file (or with one kept aside) the game starts as it is, and a save that
  // finds it so writes nothing.
  game.progressSeen = Game::ProgressSeen{stateOf(contentOf(game, "")), {}, {}};
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  std::optional<Loaded> loaded;
  std::optional<std::string> text = files::readText(path, kMaxFileBytes);
  std::optional<std::string> updated;
  if (text) {
    if (auto json = parseJson(*text, 16)) {
      loaded = read(*json, game);
      if (auto it = json->find("updated"); it != json->end() && it->is_string()) {
        updated = it->get<std::string>();
      }
    }
  }
  if (!loaded) {
    // Kept under another name before the screen's next save replaces it, and said, as
    // the settings file says it.
    try {
      Settings::guardTestWrite(path);
      const fs::path aside = files::keepAside(path, "unread");
      std::fprintf(stderr, "QUILLET: the saved progress %s could not be read; kept it as %s\n",
                   path.c_str(), aside.c_str());
    } catch (const std::exception&) {
    }
    return false;
  }
  game.restoreCells(std::move(loaded->fill), std::move(loaded->marks), std::move(loaded->pencil),
                    std::move(loaded->verified));
  game.setCursorDirect(loaded->cursor.value_or(game.cursor()), loaded->across);
  game.setElapsedSeconds(loaded->elapsed);
  game.setSolved(loaded->solved);
  game.progressSeen =
      Game::ProgressSeen{stateOf(contentOf(game, "")), std::move(text), std::move(updated)};
  game.touch();
  return true;
}

void Progress::clear(std::string_view key) {
  const fs::path path = fileOf(key);
  if (path.empty()) return;
  Settings::guardTestWrite(path);
  std::error_code ec;
  fs::remove(path, ec);
}

namespace {

// The summary of one progress file's text: its puzzle key and summary, or nothing when a
// member is missing or of the wrong type. `modified` stands in for a missing "updated".
std::optional<std::pair<std::string, SolveSummary>> summaryOf(std::string_view text,
                                                              local_time::TimePoint modified) {
  // Read through the fast reader: only five members matter here, and the library asks
  // for every file at each rescan.
  const auto doc = JsonDocument::parse(text, kMaxFileBytes, 16);
  if (!doc || !doc->root().isObject()) return std::nullopt;
  const JsonValue f = doc->root();
  const JsonValue solved = f["solved"];
  if (f.has("solved") && !solved.isBool()) return std::nullopt;
  const JsonValue progress = f["progress"];
  if (f.has("progress") && !progress.isNumber()) return std::nullopt;
  const JsonValue updated = f["updated"];
  if (f.has("updated") && !updated.isString()) return std::nullopt;
  const JsonValue key = f["key"];
  if (!key.isString()) return std::nullopt;
  const JsonValue elapsed = f["elapsed"];
  if (f.has("elapsed") && !elapsed.isNumber()) return std::nullopt;

  SolveSummary s;
  s.progress = solved.isTrue() ? 1.0 : progress.asDouble();
  if (elapsed.isNumber()) {
    const double e = elapsed.asDouble();
    s.elapsed = e >= std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
                : e <= std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                       : static_cast<int>(e);
  }
  std::optional<local_time::TimePoint> when;
  if (updated.isString()) when = local_time::parseIso(updated.str());
  s.updated = when ? *when : modified;
  return std::pair{std::string(key.str()), s};
}

// What the last reading of a progress file gave, known by the file's identity, so that a
// rescan reads only the files that changed since. Kept for one folder, by file name.
struct SummaryCache {
  struct Seen {
    dev_t device;
    ino_t inode;
    off_t size;
    local_time::TimePoint modified;
    local_time::TimePoint readAt;
    std::optional<std::pair<std::string, SolveSummary>> summary;
  };
  std::mutex lock;
  std::string folder;
  std::unordered_map<std::string, Seen> byName;
};

SummaryCache& summaryCache() {
  static SummaryCache cache;
  return cache;
}

local_time::TimePoint modifiedOf(const struct stat& st) {
  using namespace std::chrono;
  return local_time::TimePoint(duration_cast<system_clock::duration>(
      seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
}

// Closes the descriptor on every path out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads the file `name` of the folder open at `folder` into the start of `buffer` (grown
// as needed, kept for the next file); `size` is its size when it was looked at. Its bytes,
// or nothing when it cannot be opened or read, or holds more than the cap.
std::optional<std::string_view> readProgressFile(int folder, const char* name, off_t size,
                                                 std::string& buffer) {
  // Opened without blocking: something put in the file's place since is no reason to wait.
  const Descriptor in{::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (in.fd < 0) return std::nullopt;
  // One byte more than the size asks for the end of the file in the same read.
  const std::size_t wanted =
      std::min<std::size_t>(static_cast<std::size_t>(size), kMaxFileBytes) + 1;
  if (buffer.size() < wanted) buffer.resize(wanted);
  std::size_t done = 0;
  for (;;) {
    if (done == buffer.size()) {
      if (done > kMaxFileBytes) return std::nullopt;
      buffer.resize(std::min(done * 2, kMaxFileBytes + 1));
    }
    const ssize_t n = ::read(in.fd, buffer.data() + done, buffer.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    done += static_cast<std::size_t>(n);
    // A regular file gives less than asked only at its end.
    if (n == 0 || done < buffer.size()) break;
  }
  if (done > kMaxFileBytes) return std::nullopt;
  return std::string_view(buffer.data(), done);
}

bool isProgressFileName(std::string_view name) {
  // As a path's extension: ".json" alone is a hidden file's name, not an extension.
  return name.size() > 5 && name.ends_with(".json");
}

}  // namespace

std::map<std::string, SolveSummary> Progress::summaries() {
  std::map<std::string, SolveSummary> out;
  const fs::path folder = Settings::progressFolder();
  // The folder is opened once; its files are then looked at and opened by name alone.
  std::unique_ptr<DIR, int (*)(DIR*)> listing(nullptr, ::closedir);
  int error = 0;
  if (const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd < 0) {
    error = errno;
  } else {
    listing.reset(::fdopendir(fd));
    if (!listing) {
      error = errno;
      ::close(fd);
    }
  }
  const auto cannotList = [&](int code) {
    return fs::filesystem_error("cannot list the progress folder", folder,
                                std::error_code(code, std::generic_category()));
  };
  if (!listing) {
    if (error == ENOENT || error == ENOTDIR) return out;
    throw cannotList(error);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (isProgressFileName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  if (errno != 0) throw cannotList(errno);
  std::sort(names.begin(), names.end());
  const int dir = ::dirfd(listing.get());
  // The "updated" times are local times of the zone in force now.
  local_time::refreshZone();

  SummaryCache& cache = summaryCache();
  const std::lock_guard<std::mutex> hold(cache.lock);
  if (cache.folder != folder.native()) {
    cache.byName.clear();
    cache.folder = folder.native();
  }
  std::unordered_map<std::string, SummaryCache::Seen> seen;
  seen.reserve(names.size());
  std::string buffer;
  for (std::string& name : names) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) continue;
    const local_time::TimePoint modified = modifiedOf(st);
    // A file changed within a moment of its last reading may have changed again with
    // the same time stamp (their grain is coarse): it is read again.
    const auto it = cache.byName.find(name);
    const bool known = it != cache.byName.end() && it->second.device == st.st_dev &&
                       it->second.inode == st.st_ino && it->second.size == st.st_size &&
                       it->second.modified == modified &&
                       modified + std::chrono::seconds(2) < it->second.readAt;
    SummaryCache::Seen now;
    if (known) {
      now = std::move(it->second);
    } else {
      const auto readAt = std::chrono::system_clock::now();
      const auto text = readProgressFile(dir, name.c_str(), st.st_size, buffer);
      if (!text) continue;
      now = {st.st_dev, st.st_ino, st.st_size, modified, readAt, summaryOf(*text, modified)};
    }
    if (now.summary) out.insert_or_assign(out.end(), now.summary->first, now.summary->second);
    seen.emplace(std::move(name), std::move(now));
  }
  cache.byName = std::move(seen);
  return out;
}

}  // namespace quillet
