// The records of this device: how the sync engine builds them from the local state, stamps
// what changed against the last server copies, and writes a record from the server back.

#include <algorithm>
#include <system_error>

#include "account/records/merge.hpp"
#include "account/records/synced_settings.hpp"
#include "account/sync/account_sync.hpp"
#include "account/sync/loop_slice.hpp"
#include "game/model/local_time.hpp"
#include "game/model/own_grid_store.hpp"
#include "platform/crypto.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/json_parse.hpp"
#include "settings/settings.hpp"
#include "sources/state/state.hpp"
#include "stats/log/stats_store.hpp"

namespace quillet {

namespace {

constexpr std::size_t kMaxFileDepth = 128;

bool isPuzzleKey(std::string_view key) {
  if (key.size() != 16) return false;
  return std::all_of(key.begin(), key.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

const Json& memberOf(const Json* record, const char* name) {
  static const Json absent;
  if (!record || !record->is_object()) return absent;
  const auto it = record->find(name);
  return it == record->end() ? absent : *it;
}

const Json* serverCopy(const std::map<std::string, Json>& server, const std::string& name) {
  const auto it = server.find(name);
  return it == server.end() ? nullptr : &it->second;
}

bool exactlyTrue(const Json& object, const char* name) {
  if (!object.is_object()) return false;
  const auto it = object.find(name);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

bool exactlyFalse(const Json& object, const char* name) {
  if (!object.is_object()) return false;
  const auto it = object.find(name);
  return it != object.end() && it->is_boolean() && !it->get<bool>();
}

Json stamped(Json value, std::int64_t t) {
  Json out = Json::object();
  out["v"] = std::move(value);
  out["t"] = t;
  return out;
}

// The entry of a setting or feed: the server's own when its value is the same, else a new
// stamp (now when the server has an entry; 0 for a default never synced, 1 otherwise).
Json sinceEntry(const Json* copy, const std::string& name, const Json& value, bool isDefault,
                std::int64_t now) {
  const Json& entry = memberOf(copy, name.c_str());
  if (entry.is_object()) {
    const auto v = entry.find("v");
    if (v != entry.end() && merge::same(*v, value)) return entry;
    if (v == entry.end() && value.is_null()) return entry;
  }
  const std::int64_t t = !entry.is_null() ? now : (isDefault ? 0 : 1);
  return stamped(value, t);
}

// A puzzle's "done" or "stars" entry.
Json stampEntry(const Json* copy, const char* field, const std::optional<Json>& value,
                bool inLibrary, std::int64_t now) {
  const Json& entry = memberOf(copy, field);
  if (!inLibrary) return entry;
  if (entry.is_object()) {
    const auto v = entry.find("v");
    const Json& old = v == entry.end() ? memberOf(nullptr, "") : *v;
    if (merge::same(old, value ? *value : Json(nullptr))) return entry;
  }
  if (!value && entry.is_null()) return Json(nullptr);
  return stamped(value ? *value : Json(nullptr), entry.is_null() ? 1 : now);
}

std::string hexOf(const crypto::Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

std::string compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::int64_t msOf(local_time::TimePoint when) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

// Runs `use` on the json_in view of a value (the stores' readers take that form).
template <typename Use>
auto withView(const Json& value, Use use) {
  const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  auto document = JsonDocument::parse(text, text.size() + 1, kMaxFileDepth);
  if (!document) throw std::invalid_argument("record cannot be read back");
  return use(document->root());
}

// The feed a "custom" value describes, or none when it does not read as one; a value nested
// deeper than the reader takes is no feed either.
std::optional<PuzzleSource> customFeedOf(const Json& value) {
  try {
    return withView(value, [](const JsonValue& view) { return PuzzleSource::fromJson(view); });
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

// Marks the engine as applying for the life of the object.
struct ApplyingFlag {
  explicit ApplyingFlag(bool& flag) : flag(flag) { flag = true; }
  ~ApplyingFlag() { flag = false; }
  bool& flag;
};

}  // namespace

std::optional<Json> AccountSync::_progressRecord(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::optional<Json> file = parseJson(*text, kMaxFileDepth);
  if (!file || !file->is_object()) return std::nullopt;
  std::int64_t t = 0;
  if (const auto updated = file->find("updated"); updated != file->end()) {
    if (!updated->is_string()) return std::nullopt;
    if (auto when = local_time::parseIso(updated->get_ref<const std::string&>())) t = msOf(*when);
  }
  // The file's values are moved into the record: the file is not needed afterwards.
  const auto member = [&](const char* name) -> Json* {
    const auto it = file->find(name);
    return it == file->end() ? nullptr : &*it;
  };
  Json out = Json::object();
  Json* fill = member("fill");
  out["fill"] = fill ? std::move(*fill) : Json(nullptr);
  Json* marks = member("marks");
  out["marks"] = marks ? std::move(*marks) : Json(nullptr);
  Json* pencil = member("pencil");
  out["pencil"] = pencil && pencil->is_array() ? std::move(*pencil) : Json::array();
  Json* elapsed = member("elapsed");
  out["elapsed"] = elapsed && elapsed->is_number_integer() ? std::move(*elapsed) : Json(0);
  out["solved"] = exactlyTrue(*file, "solved");
  Json* progress = member("progress");
  out["progress"] = progress && progress->is_number() ? std::move(*progress) : Json(0);
  Json* title = member("title");
  out["title"] = title && title->is_string() ? std::move(*title) : Json("");
  out["t"] = t;
  return out;
}

std::optional<Json> AccountSync::_ownRecord(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::optional<Json> file = parseJson(*text, kMaxFileDepth);
  if (!file || !file->is_object()) return std::nullopt;
  const auto own = file->find("own");
  if (own == file->end() || !own->is_object()) return std::nullopt;
  return std::move(*file);
}

AccountSync::ProgressFiles AccountSync::_readProgressFiles(
    const std::filesystem::path& folder, const std::map<std::string, std::string>& known,
    bool withProgress) {
  ProgressFiles out;
  for (auto& [key, text] : AccountStorage::readProgressIn(folder)) {
    ProgressFile file;
    file.digest = hexOf(crypto::sha256(text));
    const auto seen = known.find(key);
    if (withProgress && (seen == known.end() || seen->second != file.digest)) {
      file.record = _progressRecord(text);
    }
    file.text = std::move(text);
    out.emplace(key, std::move(file));
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> AccountSync::knownDigests() const {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(cleanPrints_.size());
  for (const auto& [name, print] : cleanPrints_) {
    if (name.starts_with("puzzle/"))
      out.emplace_back(name.substr(7), print.substr(0, print.find('|')));
  }
  return out;
}

InsertionOrderedMap<Json> AccountSync::_localRecords(const Settings& settings,
                                                     const SignIn& signIn) {
  ProgressFiles progress = _readProgressFiles(with_.storage.progressFolder(), {});
  Task<LocalRecords> building = buildLocal(settings, signIn, progress, true, nullptr);
  return building.get().records;
}

Task<AccountSync::LocalRecords> AccountSync::buildLocal(const Settings& settings,
                                                        const SignIn& signIn,
                                                        ProgressFiles& progress, bool complete,
                                                        std::function<void()> afterTurn) {
  const std::int64_t now = with_.clock();
  LocalRecords local;
  InsertionOrderedMap<Json>& out = local.records;
  const auto add = [&local](const std::string& name, Json record) {
    local.order.push_back(name);
    local.records.set(name, std::move(record));
  };

  // The loop has its turns only when the records are built in slices.
  sync_slices::Slice slice;
  const auto turnDue = [&](sync_slices::Slice& of) { return afterTurn && of.due(); };
  const auto turnTaken = [&] {
    afterTurn();
    slice.restart();
  };

  // Puzzle records: those of the progress files, then of the library, then of the server
  // copies, each key once. Each of the three is listed in order of its keys, and a key is
  // looked up in those listed before it rather than collected in a set: for a large library
  // that is a fraction of the work. The listing itself goes in light slices: for thousands
  // of puzzles it is more than a turn of the loop should take.
  const std::map<std::string, std::string> ids = libraryIds_ ? libraryIds_() : decltype(ids){};
  std::vector<std::string> keys;
  keys.reserve(progress.size());
  sync_slices::Slice listing(sync_slices::lightSliceItems);
  // The progress files and the library's entries stay as they are while the loop has its
  // turns.
  for (const auto& [key, file] : progress) {
    if (turnDue(listing)) {
      co_await sync_slices::LoopTurn{};
      turnTaken();
      listing.restart();
    }
    if (isPuzzleKey(key)) keys.push_back(key);
  }
  for (const auto& [key, entry] : ids) {
    if (turnDue(listing)) {
      co_await sync_slices::LoopTurn{};
      turnTaken();
      listing.restart();
    }
    if (isPuzzleKey(key) && !progress.contains(key)) keys.push_back(key);
  }
  // The server copies may change while the loop has its turns: the listing goes on after
  // the last name it reached, and only the keys it takes are copied.
  {
    const std::string_view prefix = "puzzle/";
    auto it = server_.lower_bound(std::string(prefix));
    while (it != server_.end() && it->first.starts_with(prefix)) {
      if (turnDue(listing)) {
        const std::string reached = it->first;
        co_await sync_slices::LoopTurn{};
        turnTaken();
        listing.restart();
        it = server_.lower_bound(reached);
        if (it == server_.end() || !it->first.starts_with(prefix)) break;
      }
      const std::string_view key = std::string_view(it->first).substr(prefix.size());
      if (isPuzzleKey(key)) {
        const std::string owned(key);
        if (!progress.contains(owned) && !ids.contains(owned)) keys.push_back(owned);
      }
      ++it;
    }
  }
  for (const std::string& key : keys) {
    if (turnDue(slice)) {
      co_await sync_slices::LoopTurn{};
      turnTaken();
    }
    const std::string name = "puzzle/" + key;
    const Json* copy = serverCopy(server_, name);
    const auto libraryEntry = ids.find(key);
    const bool inLibrary = libraryEntry != ids.end();
    std::optional<Json> done;
    std::optional<Json> stars;
    if (inLibrary) {
      if (auto it = settings.completed.find(libraryEntry->second); it != settings.completed.end()) {
        done = Json(it->second);
      }
      if (auto it = settings.ratings.find(libraryEntry->second); it != settings.ratings.end()) {
        stars = Json(it->second);
      }
    }
    const auto file = progress.find(key);
    // The file's digest first (no digest without a file), then what the record takes from
    // the library.
    std::string print = file == progress.end() ? std::string() : file->second.digest;
    print += inLibrary ? "|in|" : "|out|";
    print += done ? compact(*done) : "-";
    print += '|';
    print += stars ? compact(*stars) : "-";
    if (!complete && copy) {
      if (const auto clean = cleanPrints_.find(name);
          clean != cleanPrints_.end() && clean->second == print) {
        local.order.push_back(name);
        local.unchanged.insert(name);
        local.prints.emplace(name, std::move(print));
        continue;
      }
    }
    std::optional<Json> p;
    if (file != progress.end()) {
      if (!file->second.record) file->second.record = _progressRecord(file->second.text);
      // Taken rather than copied: a later build reads the file again.
      p = std::move(*file->second.record);
      file->second.record.reset();
      local.tookProgress = true;
    }
    Json pValue;
    if (p) {
      pValue = std::move(*p);
    } else {
      const Json& old = memberOf(copy, "p");
      if (old.is_object() && !exactlyTrue(old, "cleared") && inLibrary) {
        pValue = Json::object();
        pValue["cleared"] = true;
        pValue["solved"] = false;
        pValue["t"] = now;
      } else {
        pValue = old;
      }
    }
    Json doneEntry = stampEntry(copy, "done", done, inLibrary, now);
    Json starsEntry = stampEntry(copy, "stars", stars, inLibrary, now);
    if (pValue.is_null() && doneEntry.is_null() && starsEntry.is_null()) continue;
    Json record = Json::object();
    record["p"] = std::move(pValue);
    record["done"] = std::move(doneEntry);
    record["stars"] = std::move(starsEntry);
    const Json& feeds = memberOf(copy, "feeds");
    record["feeds"] = feeds.is_array() ? feeds : Json::array();
    local.prints.emplace(name, std::move(print));
    add(name, std::move(record));
  }

  // Own grids, read after a turn of the loop.
  if (afterTurn) {
    co_await sync_slices::LoopTurn{};
    turnTaken();
  }
  const std::map<std::string, std::string> grids = OwnGrids::readAll();
  keys.clear();
  for (const auto& [key, text] : grids) {
    if (isPuzzleKey(key)) keys.push_back(key);
  }
  for (auto it = server_.lower_bound("own/"); it != server_.end() && it->first.starts_with("own/");
       ++it) {
    std::string key = it->first.substr(4);
    if (isPuzzleKey(key) && !grids.contains(key)) keys.push_back(std::move(key));
  }
  for (const std::string& key : keys) {
    if (turnDue(slice)) {
      co_await sync_slices::LoopTurn{};
      turnTaken();
    }
    const std::string name = "own/" + key;
    const Json& g = memberOf(serverCopy(server_, name), "g");
    const auto text = grids.find(key);
    std::optional<Json> r =
        _ownRecord(text == grids.end() ? std::nullopt : std::optional(text->second));
    Json record = Json::object();
    if (g.is_object() && r && g.contains("v") && merge::same(g["v"], *r)) {
      record["g"] = g;
    } else if (!r) {
      if (!g.is_object()) continue;
      record["g"] = stamped(nullptr, now);
    } else {
      std::int64_t t = now;
      if (const auto updated = r->find("updated"); updated != r->end() && updated->is_string()) {
        if (auto when = local_time::parseIso(updated->get_ref<const std::string&>()))
          t = msOf(*when);
      }
      record["g"] = stamped(std::move(*r), t);
    }
    add(name, std::move(record));
  }

  // Settings, feeds and stats, after a turn of the loop.
  if (afterTurn) {
    co_await sync_slices::LoopTurn{};
    turnTaken();
  }
  // Settings.
  {
    const Settings defaults;
    const Json* copy = serverCopy(server_, "settings");
    Json record = Json::object();
    for (const sync::SyncedSetting& row : sync::syncedSettings()) {
      const Json value = row.get(settings);
      const bool isDefault = merge::same(value, row.get(defaults));
      const std::string name(row.name);
      record[name] = sinceEntry(copy, name, value, isDefault, now);
    }
    add("settings", std::move(record));
  }

  // Feeds.
  {
    const std::shared_ptr<SourcesState> state = with_.feeds();
    const Json* copy = serverCopy(server_, "feeds");
    Json record = Json::object();
    const auto onOf = [&](const std::string& id, bool fallback) {
      const SourceState* s = state->find(id);
      return s && s->on ? *s->on : fallback;
    };
    for (const PuzzleSource& source : state->listed()) {
      if (record.contains(source.id)) continue;
      const bool on = onOf(source.id, source.onByDefault);
      Json value = {{"on", on}};
      record[source.id] = sinceEntry(copy, source.id, value, on == source.onByDefault, now);
    }
    for (const auto& [id, source] : state->added) {
      if (record.contains(id)) continue;
      Json value = {{"on", onOf(id, true)}, {"dir", true}};
      record[id] = sinceEntry(copy, id, value, false, now);
    }
    if (signIn.syncFeedLinks) {
      for (const PuzzleSource& source : state->custom) {
        if (record.contains(source.id)) continue;
        Json value = {{"on", onOf(source.id, true)}, {"custom", source.toJson()}};
        record[source.id] = sinceEntry(copy, source.id, value, false, now);
      }
    }
    if (copy && copy->is_object()) {
      for (auto it = copy->begin(); it != copy->end(); ++it) {
        if (record.contains(it.key())) continue;
        const Json& v = memberOf(&*it, "v");
        bool removed = false;
        if (v.is_object()) {
          if (exactlyTrue(v, "dir") && state->inDirectory(it.key())) removed = true;
          // A custom feed is taken as unfollowed here only when this device could read it
          // (it would have added it); one it cannot read is carried on.
          if (v.contains("custom") && signIn.syncFeedLinks) {
            const auto source = customFeedOf(v["custom"]);
            if (source && source->id == it.key()) removed = true;
          }
        }
        record[it.key()] = removed ? stamped(nullptr, now) : *it;
      }
    }
    add("feeds", std::move(record));
  }

  // Stats.
  for (auto& [name, record] : with_.stats().syncRecords()) {
    if (!out.contains(name)) local.order.push_back(name);
    out.set(name, std::move(record));
  }
  // Moved out: a name alone would be copied here, thousands of records and prints.
  co_return std::move(local);
}

void AccountSync::_apply(const std::string& name, const Json& record, Settings& settings) {
  ApplyingFlag flag(applying_);
  if (name.starts_with("puzzle/")) {
    const std::string key = name.substr(7);
    if (!isPuzzleKey(key)) return;
    const Json& p = memberOf(&record, "p");
    if (p.is_object()) {
      if (exactlyTrue(p, "cleared")) {
        with_.storage.writeProgress(key, std::nullopt);
      } else if (const auto fill = p.find("fill"); fill != p.end() && fill->is_array()) {
        const auto value = [&](const char* field, Json fallback) {
          const auto it = p.find(field);
          return it == p.end() || it->is_null() ? fallback : *it;
        };
        const std::int64_t t =
            p.contains("t") && p["t"].is_number_integer() ? p["t"].get<std::int64_t>() : 0;
        Json file = Json::object();
        file["version"] = 1;
        file["key"] = key;
        file["title"] = value("title", "");
        file["fill"] = *fill;
        // Marks are carried as stored, null included, so that the file reads back as the
        // same progress; only missing marks take the empty list.
        file["marks"] = p.contains("marks") ? p["marks"] : Json::array();
        file["pencil"] = value("pencil", Json::array());
        file["elapsed"] = value("elapsed", 0);
        file["solved"] = exactlyTrue(p, "solved");
        file["progress"] = value("progress", 0);
        // A stamp the clock cannot hold counts as none, as a missing one does.
        file["updated"] =
            local_time::isoText(local_time::fromMilliseconds(t).value_or(local_time::TimePoint{}));
        with_.storage.writeProgress(key, file.dump(-1, ' ', false, Json::error_handler_t::replace));
      }
    }
    const std::map<std::string, std::string> ids = libraryIds_ ? libraryIds_() : decltype(ids){};
    const auto entry = ids.find(key);
    if (entry == ids.end()) return;
    const Json& done = memberOf(&record, "done");
    if (done.is_object()) {
      const Json& v = memberOf(&done, "v");
      if (v.is_string()) {
        settings.completed[entry->second] = v.get<std::string>();
      } else {
        settings.completed.erase(entry->second);
      }
      settingsChanged_ = true;
    }
    const Json& stars = memberOf(&record, "stars");
    if (stars.is_object()) {
      const Json& v = memberOf(&stars, "v");
      if (v.is_number_integer() && v.get<std::int64_t>() >= 1 && v.get<std::int64_t>() <= 5) {
        settings.ratings[entry->second] = v.get<std::int64_t>();
      } else {
        settings.ratings.erase(entry->second);
      }
      settingsChanged_ = true;
    }
  } else if (name.starts_with("own/")) {
    const std::string key = name.substr(4);
    const Json& g = memberOf(&record, "g");
    if (!g.is_object() || !isPuzzleKey(key)) return;
    const Json& v = memberOf(&g, "v");
    if (v.is_object() && v.contains("own") && v["own"].is_object()) {
      OwnGrids::writeText(key, v.dump(-1, ' ', false, Json::error_handler_t::replace));
    } else if (v.is_null() && _ownRecord(OwnGrids::readText(key))) {
      OwnGrids::writeText(key, std::nullopt);
    }
  } else if (name.starts_with("stats/") || name == "streaks") {
    withView(record, [&](const JsonValue& view) { return with_.stats().applyRecord(name, view); });
    statsChanged_ = true;
  } else if (name == "settings") {
    if (!record.is_object()) return;
    for (const sync::SyncedSetting& row : sync::syncedSettings()) {
      const auto it = record.find(std::string(row.name));
      if (it == record.end() || !it->is_object()) continue;
      row.set(settings, memberOf(&*it, "v"));
    }
    settingsChanged_ = true;
  } else if (name == "feeds") {
    if (!record.is_object()) return;
    if (!appliedFeeds_) appliedFeeds_ = with_.feeds();
    SourcesState& state = *appliedFeeds_;
    // Every entry is read first and the feed state changed only once the whole record has
    // been read, so that no entry can leave the state half written.
    struct Change {
      enum Kind { remove, listed, directory, custom } kind;
      std::string id;
      bool on = false;  // listed: on; the others: not exactly off
      std::optional<PuzzleSource> source;
    };
    std::vector<Change> changes;
    const std::vector<PuzzleSource> listed = state.listed();
    for (auto it = record.begin(); it != record.end(); ++it) {
      const std::string& id = it.key();
      const Json& v = memberOf(&*it, "v");
      if (v.is_null()) {
        changes.push_back({Change::remove, id, false, std::nullopt});
      } else if (!v.is_object()) {
        continue;
      } else if (std::any_of(listed.begin(), listed.end(),
                             [&](const PuzzleSource& s) { return s.id == id; })) {
        changes.push_back({Change::listed, id, exactlyTrue(v, "on"), std::nullopt});
      } else if (exactlyTrue(v, "dir")) {
        changes.push_back({Change::directory, id, !exactlyFalse(v, "on"), state.inDirectory(id)});
      } else if (const auto custom = v.find("custom"); custom != v.end()) {
        std::optional<PuzzleSource> source = customFeedOf(*custom);
        if (source && (source->id != id || !(source->url.starts_with("https://") ||
                                             source->url.starts_with("http://")))) {
          source.reset();
        }
        changes.push_back({Change::custom, id, !exactlyFalse(v, "on"), std::move(source)});
      }
    }
    feedsChanged_ = true;
    const auto holdsCustom = [&](const std::string& id) {
      return std::any_of(state.custom.begin(), state.custom.end(),
                         [&](const PuzzleSource& s) { return s.id == id; });
    };
    for (Change& change : changes) {
      const std::string& id = change.id;
      switch (change.kind) {
        case Change::remove:
          state.added.erase(id);
          state.states.erase(id);
          std::erase_if(state.custom, [&](const PuzzleSource& s) { return s.id == id; });
          break;
        case Change::listed:
          state.of(id).on = change.on;
          break;
        case Change::directory:
          if (change.source && !state.added.contains(id)) {
            state.added.set(id, std::move(*change.source));
            state.of(id).on = true;
          }
          if (state.added.contains(id)) state.of(id).on = change.on;
          break;
        case Change::custom:
          if (change.source && !holdsCustom(id)) state.custom.push_back(std::move(*change.source));
          if (holdsCustom(id)) state.of(id).on = change.on;
          break;
      }
    }
  }
}

void AccountSync::_finishApply(Settings& settings) {
  if (settingsChanged_ || feedsChanged_ || statsChanged_) {
    struct Clear {
      AccountSync& self;
      ~Clear() {
        self.settingsChanged_ = self.feedsChanged_ = self.statsChanged_ = false;
        self.applying_ = false;
        self.appliedFeeds_.reset();
      }
    } clear{*this};
    applying_ = true;
    if (settingsChanged_) settings.save();
    if (feedsChanged_ && appliedFeeds_) with_.saveFeeds(*appliedFeeds_);
    if (statsChanged_) with_.stats().save();
  }
  if (onApplied_) onApplied_();
}

}  // namespace quillet
