#include "stats/log/stats_store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "settings/settings.hpp"

namespace quillet {

namespace fs = std::filesystem;

namespace {

// A log of a few hundred thousand solves stays far below this; a larger file is kept
// aside unread.
constexpr std::size_t maxFileBytes = 64u << 20;

std::unique_ptr<StatsStore>& liveSlot() {
  static std::unique_ptr<StatsStore> store;
  return store;
}

bool untimedFinish(const Solve& solve) {
  return !solve.seconds && solve.at && !solve.backfilled;
}

}  // namespace

StatsStore::StatsStore(fs::path file, std::function<std::int64_t()> clock)
    : file_(std::move(file)), clock_(std::move(clock)) {}

fs::path StatsStore::defaultFile() {
  return Settings::stateFile("stats.json");
}

StatsStore& StatsStore::live() {
  auto& store = liveSlot();
  if (!store) store = load(defaultFile());
  return *store;
}

void StatsStore::setLive(std::unique_ptr<StatsStore> store) {
  liveSlot() = std::move(store);
}

std::function<void()>& StatsStore::onSaved() {
  static std::function<void()> hook;
  return hook;
}

std::unique_ptr<StatsStore> StatsStore::load(const fs::path& file,
                                             std::function<std::int64_t()> clock) {
  auto store = std::make_unique<StatsStore>(file, std::move(clock));
  struct stat found {};
  if (::lstat(file.c_str(), &found) != 0) return store;
  auto text = files::readText(file, maxFileBytes);
  bool whole = text && store->readText(*text);
  if (!whole && !(text && text->empty())) {
    store->unread_ = files::UnreadFile{file, static_cast<std::uint64_t>(found.st_dev),
                                       static_cast<std::uint64_t>(found.st_ino)};
  }
  return store;
}

bool StatsStore::readText(std::string_view text) {
  if (text.empty()) return true;
  auto document = JsonDocument::parse(text, maxFileBytes);
  if (!document || !document->root().isObject()) return false;
  const JsonValue root = document->root();
  bool whole = true;

  if (JsonValue list = root["solves"]; list.isArray()) {
    solves_.reserve(list.size());
    for (std::size_t i = 0, n = list.size(); i < n; ++i) {
      if (auto solve = Solve::fromJson(list.at(i))) {
        put(std::move(*solve), false);
      } else {
        whole = false;
      }
    }
  } else if (!list.isNull()) {
    whole = false;
  }

  if (JsonValue map = root["streaks"]; map.isObject()) {
    for (std::size_t i = 0, n = map.size(); i < n; ++i) {
      JsonValue entry = map.valueAt(i);
      if (!entry.isObject()) {
        whole = false;
        continue;
      }
      JsonValue t = entry["t"];
      setPrefs(std::string(map.nameAt(i)),
               StreakPrefs::fromValue(entry["v"], t.isInt() ? t.asInt() : 0));
    }
  } else if (!map.isNull()) {
    whole = false;
  }

  JsonValue flag = root["backfilled"];
  backfilled_ = flag.isTrue();
  if (!flag.isNull() && !flag.isBool()) whole = false;
  compact();
  return whole;
}

namespace {

// The file's text is written in pieces of this size from one buffer, so that a save never
// holds the whole text (megabytes for a long log) and the pieces stay in the cache between
// building and writing.
constexpr std::size_t writePiece = 256u << 10;

// Builds the file's text in `out`, calling `full(out)` whenever it has grown past `piece`
// bytes (`full` takes the text so far and empties `out`). The last part stays in `out`.
template <typename Full>
void buildText(const StatsStore& store, std::string& out, std::size_t piece, Full full) {
  out += "{\"version\":1,\"backfilled\":";
  out += store.backfilled() ? "true" : "false";
  out += ",\"solves\":[";
  const std::vector<Solve>& solves = store.solves();
  for (std::size_t i = 0; i < solves.size(); ++i) {
    if (i) out += ',';
    solves[i].appendJson(out);
    if (out.size() >= piece) full(out);
  }
  out += "],\"streaks\":{";
  const auto& streaks = store.streaks();
  for (std::size_t i = 0; i < streaks.size(); ++i) {
    if (i) out += ',';
    stats::appendJsonString(out, streaks[i].first);
    out += ":{\"v\":";
    streaks[i].second.appendValueJson(out);
    out += ",\"t\":";
    out += std::to_string(streaks[i].second.t);
    out += '}';
    if (out.size() >= piece) full(out);
  }
  out += "}}";
}

}  // namespace

std::string StatsStore::toText() const {
  std::string out;
  // Room for the whole text at once: the last one's length and a little more, else an
  // estimate above the usual length of a solve, so that no growth copies megabytes.
  out.reserve(std::max(lastTextSize_ + lastTextSize_ / 16, 256 + solves_.size() * 160));
  buildText(*this, out, std::string::npos, [](std::string&) {});
  lastTextSize_ = out.size();
  return out;
}

void StatsStore::save() {
  Settings::guardTestWrite(file_);
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path());
  if (unread_ && unread_->path == file_) {
    if (auto aside = files::keepUnreadAside(*unread_)) {
      std::fprintf(stderr, "QUILLET: the stats file %s could not be read whole; kept it as %s\n",
                   file_.c_str(), aside->c_str());
    }
  }
  unread_.reset();
  std::string piece;
  // Room for a piece and the solve that ends it (only an outsized solve needs more).
  piece.reserve(writePiece + 4096);
  files::writeAtomic(file_, [&](std::ostream& out) {
    auto write = [&out](std::string& text) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    };
    buildText(*this, piece, writePiece, write);
    write(piece);
  });
  if (auto& hook = onSaved()) hook();
}

void StatsStore::count(const Solve& solve, int sign) {
  OfKey& of = byKey_[solve.key];
  if (solve.seconds) of.timed += static_cast<std::size_t>(sign);
  if (untimedFinish(solve)) of.untimed += static_cast<std::size_t>(sign);
}

const StatsStore::FeedIndex& StatsStore::feedIndex() const {
  if (byFeed_) return *byFeed_;
  FeedIndex& index = byFeed_.emplace();
  index.starts.reserve(solves_.size() + 1);
  index.feeds.reserve(solves_.size());
  index.facts.reserve(solves_.size());
  auto number = [](Day day) {
    return static_cast<std::int32_t>(std::chrono::sys_days(day).time_since_epoch().count());
  };
  for (std::uint32_t i = 0; i < solves_.size(); ++i) {
    const Solve& solve = solves_[i];
    const std::int32_t day = number(solve.day);
    const std::int32_t dated = solve.date ? number(*solve.date) : day;
    FeedIndex::Facts& facts = index.facts.emplace_back();
    facts.day = day;
    facts.arrived = solve.added ? number(*solve.added) : dated;
    facts.dated = dated;
    facts.calendarDay = solve.day;
    facts.hasDate = solve.date.has_value();
    facts.hasAt = solve.at.has_value();
    facts.hasSize = solve.width && solve.height;
    facts.clean = solve.clean ? (*solve.clean ? 1 : 0) : -1;
    facts.at = solve.at.value_or(0);
    facts.seconds = solve.seconds && *solve.seconds > 0 ? *solve.seconds : 0;
    facts.width = solve.width.value_or(0);
    facts.height = solve.height.value_or(0);
    index.starts.push_back(static_cast<std::uint32_t>(index.feeds.size()));
    for (const std::string& id : solve.feeds) {
      auto [at, added] =
          index.numbers.try_emplace(id, static_cast<std::uint32_t>(index.names.size()));
      if (added) {
        index.names.push_back(id);
        index.solves.emplace_back();
        index.indices.emplace_back();
      }
      index.feeds.push_back(at->second);
      // A feed listed twice in one solve still holds it once.
      auto& list = index.solves[at->second];
      if (list.empty() || list.back() != &solve) {
        list.push_back(&solve);
        index.indices[at->second].push_back(i);
      }
    }
  }
  index.starts.push_back(static_cast<std::uint32_t>(index.feeds.size()));
  return index;
}

const std::vector<const Solve*>& StatsStore::solvesOf(std::string_view feed) const {
  static const std::vector<const Solve*> none;
  const FeedIndex& index = feedIndex();
  auto found = index.numbers.find(std::string(feed));
  return found == index.numbers.end() ? none : index.solves[found->second];
}

void StatsStore::put(Solve solve, bool replaceUntimed) {
  byFeed_.reset();
  if (replaceUntimed && solve.seconds) removeUntimedOf(solve.key);
  std::string id = solve.id();
  auto found = byId_.find(id);
  if (found != byId_.end()) {
    Solve& old = solves_[found->second];
    count(old, -1);
    if (old.key != solve.key) {
      std::erase(byKey_[old.key].ids, id);
      byKey_[solve.key].ids.push_back(id);
    }
    old = std::move(solve);
    count(old, 1);
    return;
  }
  byKey_[solve.key].ids.push_back(id);
  count(solve, 1);
  byId_.emplace(std::move(id), solves_.size());
  solves_.push_back(std::move(solve));
  gone_.push_back(false);
}

void StatsStore::removeUntimedOf(const std::string& key) {
  auto of = byKey_.find(key);
  if (of == byKey_.end() || of->second.untimed == 0) return;
  std::erase_if(of->second.ids, [&](const std::string& id) {
    auto at = byId_.find(id);
    if (at == byId_.end() || !untimedFinish(solves_[at->second])) return false;
    gone_[at->second] = true;
    byId_.erase(at);
    return true;
  });
  of->second.untimed = 0;
}

void StatsStore::compact() {
  byFeed_.reset();
  if (std::find(gone_.begin(), gone_.end(), true) == gone_.end()) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < solves_.size(); ++i) {
    if (gone_[i]) continue;
    if (kept != i) solves_[kept] = std::move(solves_[i]);
    byId_[solves_[kept].id()] = kept;
    ++kept;
  }
  solves_.resize(kept);
  gone_.assign(kept, false);
}

void StatsStore::record(Solve solve) {
  put(std::move(solve), true);
  compact();
  save();
}

StreakPrefs StatsStore::prefsOf(std::string_view feed) const {
  auto found = prefsIndex_.find(std::string(feed));
  return found == prefsIndex_.end() ? StreakPrefs{} : streaks_[found->second].second;
}

void StatsStore::setPrefs(const std::string& feed, StreakPrefs prefs) {
  auto found = prefsIndex_.find(feed);
  if (found != prefsIndex_.end()) {
    streaks_[found->second].second = std::move(prefs);
    return;
  }
  prefsIndex_.emplace(feed, streaks_.size());
  streaks_.emplace_back(feed, std::move(prefs));
}

void StatsStore::setKind(const std::string& feed, std::optional<StreakKind> kind) {
  StreakPrefs prefs = prefsOf(feed);
  prefs.kind = kind;
  prefs.t = clock_();
  setPrefs(feed, prefs);
  save();
}

void StatsStore::setOverride(const std::string& feed, std::int64_t count, Day from) {
  StreakPrefs prefs = prefsOf(feed);
  prefs.n = count;
  prefs.from = from;
  prefs.t = clock_();
  setPrefs(feed, prefs);
  save();
}

void StatsStore::clearOverride(const std::string& feed) {
  StreakPrefs prefs = prefsOf(feed);
  prefs.n.reset();
  prefs.from.reset();
  prefs.t = clock_();
  setPrefs(feed, prefs);
  save();
}

bool StatsStore::backfill(const std::vector<BackfillRecord>& records) {
  if (backfilled_) return false;
  std::unordered_map<std::string, bool> known;
  known.reserve(byKey_.size());
  for (const auto& [key, of] : byKey_) {
    if (!of.ids.empty()) known.emplace(key, true);
  }
  for (const BackfillRecord& record : records) {
    if (known.contains(record.key)) continue;
    Solve solve;
    solve.key = record.key;
    solve.day = record.day;
    solve.feeds = record.feeds;
    solve.date = record.date;
    solve.added = record.added;
    solve.backfilled = true;
    put(std::move(solve), false);
  }
  compact();
  backfilled_ = true;
  save();
  return true;
}

std::map<std::string, Json> StatsStore::syncRecords() const {
  std::map<std::string, Json> records;
  for (const Solve& solve : solves_) {
    std::string name = "stats/" + stats::dayText(solve.day).substr(0, 7);
    auto [at, added] = records.try_emplace(std::move(name), Json::object());
    // Ids are unique in the store: members are appended without a search.
    Json entry = Json::object();
    entry["v"] = solve.toJson();
    entry["t"] = 1;
    at->second.get_ref<Json::object_t&>().emplace_back(solve.id(), std::move(entry));
  }
  if (!streaks_.empty()) {
    Json content = Json::object();
    auto& members = content.get_ref<Json::object_t&>();
    for (const auto& [feed, prefs] : streaks_) {
      Json entry = Json::object();
      entry["v"] = prefs.valueJson();
      entry["t"] = prefs.t;
      members.emplace_back(feed, std::move(entry));
    }
    records.emplace("streaks", std::move(content));
  }
  return records;
}

bool StatsStore::applyRecord(std::string_view name, const JsonValue& content) {
  if (name.starts_with("stats/")) {
    for (std::size_t i = 0, n = content.size(); content.isObject() && i < n; ++i) {
      JsonValue entry = content.valueAt(i);
      if (!entry.isObject()) continue;
      auto solve = Solve::fromJson(entry["v"]);
      if (!solve) continue;
      // As record() does: an untimed finish is not kept beside a timed solve of the
      // same puzzle (a timed one, stored, removes it).
      if (untimedFinish(*solve)) {
        auto of = byKey_.find(solve->key);
        if (of != byKey_.end() && of->second.timed > 0) continue;
      }
      put(std::move(*solve), true);
    }
    compact();
    return true;
  }
  if (name == "streaks") {
    for (std::size_t i = 0, n = content.size(); content.isObject() && i < n; ++i) {
      JsonValue entry = content.valueAt(i);
      if (!entry.isObject()) continue;
      JsonValue t = entry["t"];
      std::int64_t stamp = t.isInt() ? t.asInt() : 0;
      std::string feed(content.nameAt(i));
      if (stamp < prefsOf(feed).t) continue;
      setPrefs(feed, StreakPrefs::fromValue(entry["v"], stamp));
    }
    return true;
  }
  return false;
}

}  // namespace quillet
