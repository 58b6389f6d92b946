#include "stats/log/stats_store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <ostream>

#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/json_scan.hpp"
#include "platform/json_write.hpp"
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
    : file_(std::move(file)), clock_(std::move(clock)) {
  static std::uint64_t made = 0;
  serial_ = ++made;
}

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

sigc::signal<void()>& StatsStore::signal_changed() {
  static sigc::signal<void()> signal;
  return signal;
}

void StatsStore::changed() const {
  if (liveSlot().get() == this) signal_changed().emit();
}

void StatsStore::saveChanged() {
  try {
    save();
  } catch (...) {
    changed();
    throw;
  }
  changed();
}

std::unique_ptr<StatsStore> StatsStore::load(const fs::path& file,
                                             std::function<std::int64_t()> clock) {
  auto store = std::make_unique<StatsStore>(file, std::move(clock));
  struct stat found {};
  if (::lstat(file.c_str(), &found) != 0) return store;
  // Read with room for the parser's padding, so that it parses the text where it lies.
  auto text = files::readText(file, maxFileBytes, JsonDocument::padding);
  const bool whole = text && (text->empty() || store->readFile(*text));
  if (!whole) {
    store->unread_ = files::UnreadFile{file, static_cast<std::uint64_t>(found.st_dev),
                                       static_cast<std::uint64_t>(found.st_ino)};
  }
  return store;
}

bool StatsStore::readText(std::string_view text) {
  if (text.empty()) return true;
  std::string padded;
  padded.reserve(text.size() + JsonDocument::padding);
  padded = text;
  return readFile(padded);
}

void StatsStore::clearSolves() {
  byFeed_.reset();
  solves_.clear();
  gone_.clear();
  byId_.clear();
  idsCovered_ = 0;
  keys_.clear();
  keyIndex_.clear();
  keyOf_.clear();
  nextOfKey_.clear();
}

bool StatsStore::readFile(std::string& text) {
  if (!solves_.empty() || !streaks_.empty()) {
    // Read into a store of its own and added to this one as it stands, so that starting
    // afresh below never drops what this store held.
    StatsStore read(file_, clock_);
    const bool whole = read.readFile(text);
    if (!read.rootRead_) return false;
    for (Solve& solve : read.solves_) put(std::move(solve), false);
    for (auto& [feed, prefs] : read.streaks_) setPrefs(feed, std::move(prefs));
    backfilled_ = read.backfilled_;
    compact();
    return whole;
  }
  // One pass over the text as written, straight into the store: the log holds tens of
  // thousands of solves. Where a name repeats, its last value counts, as in a document.
  bool solvesWhole = true, streaksWhole = true, flagWhole = true, rootWhole = true;
  textSize_ = text.size();
  const bool parsed = JsonPull::read(text, maxFileBytes, [&](JsonPull& root) {
    // Afresh at each reading (a text with a mended escape is read twice).
    clearSolves();
    streaks_.clear();
    prefsIndex_.clear();
    backfilled_ = false;
    solvesWhole = streaksWhole = flagWhole = true;
    rootWhole = root.members([&](std::string_view name) {
      if (name == "solves") {
        clearSolves();
        solvesWhole = readSolves(root);
      } else if (name == "streaks") {
        streaks_.clear();
        prefsIndex_.clear();
        streaksWhole = readStreaks(root);
      } else if (name == "backfilled") {
        const bool null = root.type() == JsonPull::Type::null;
        const auto flag = root.boolean();
        backfilled_ = flag.value_or(false);
        flagWhole = null || flag.has_value();
      }
    });
  });
  rootRead_ = parsed && rootWhole;
  if (!rootRead_) {
    // Nothing of a text that does not read as JSON, as of one that is no object.
    clearSolves();
    streaks_.clear();
    prefsIndex_.clear();
    backfilled_ = false;
    return false;
  }
  compact();
  return solvesWhole && streaksWhole && flagWhole;
}

bool StatsStore::readSolves(JsonPull& list) {
  if (list.type() == JsonPull::Type::null) {
    list.skip();
    return true;
  }
  // Room for the solves at once, going by the length of the text (a solve as written
  // takes well over this many bytes), so that the log and its indexes do not grow step by
  // step.
  constexpr std::size_t solveBytes = 128;
  const std::size_t room = textSize_ / solveBytes;
  solves_.reserve(room);
  gone_.reserve(room);
  keyOf_.reserve(room);
  nextOfKey_.reserve(room);
  // Most puzzles are solved once: as many keys as solves, give or take.
  keys_.reserve(room);
  keyIndex_.reserve(room);
  bool whole = true;
  // Each solve is read where it is kept (and dropped again when it is no valid solve), and
  // put under its id one solve later: the slot of its key in the index, asked for from
  // memory when it was read, has come by then.
  std::optional<std::size_t> waiting;  // the hash of the solve read last, not yet put
  const bool array = list.elements([&] {
    Solve& solve = solves_.emplace_back();
    if (!Solve::read(list, solve)) {
      solves_.pop_back();
      whole = false;
      return;
    }
    const std::size_t keyHash = PositionIndex::hashOf(solve.key);
    keyIndex_.prefetch(keyHash);
    if (waiting) settle(*waiting, false);
    waiting = keyHash;
  });
  if (waiting) settle(*waiting, false);
  return array && whole;
}

bool StatsStore::readStreaks(JsonPull& map) {
  if (map.type() == JsonPull::Type::null) {
    map.skip();
    return true;
  }
  // A repeated feed keeps its first place and takes its last value; an entry that is no
  // object is dropped.
  std::vector<std::pair<std::string_view, std::optional<StreakPrefs>>> entries;
  std::unordered_map<std::string_view, std::size_t> places;
  const bool object = map.members([&](std::string_view feed) {
    std::int64_t t = 0;
    std::optional<StreakPrefs> prefs;
    StreakPrefs value;
    const bool entry = map.members([&](std::string_view name) {
      if (name == "t") {
        t = map.integer().value_or(0);
      } else if (name == "v") {
        value = StreakPrefs::fromValue(map, 0);
      }
    });
    if (entry) {
      value.t = t;
      prefs = value;
    }
    auto [at, added] = places.try_emplace(feed, entries.size());
    if (added) {
      entries.emplace_back(feed, std::move(prefs));
    } else {
      entries[at->second].second = std::move(prefs);
    }
  });
  if (!object) return false;
  bool whole = true;
  for (const auto& [feed, prefs] : entries) {
    if (prefs) {
      setPrefs(std::string(feed), *prefs);
    } else {
      whole = false;
    }
  }
  return whole;
}

namespace {

// The file's text is written in pieces of this size from one buffer, so that a save never
// holds the whole text (megabytes for a long log) and the pieces stay in the cache between
// building and writing.
constexpr std::size_t writePiece = 256u << 10;

// Builds the file's text in `out`, calling `full(text)` with the text so far whenever it
// has grown past `piece` bytes, which is then dropped from `out`. The last part stays in
// `out`.
template <typename Full>
void buildText(const StatsStore& store, std::string& text, std::size_t piece, Full full) {
  json_write::Writer out(text);
  const auto pass = [&] {
    if (out.written().size() < piece) return;
    full(out.written());
    out.clear();
  };
  out.raw("{\"version\":1,\"backfilled\":");
  out.raw(store.backfilled() ? "true" : "false");
  out.raw(",\"solves\":[");
  const std::vector<Solve>& solves = store.solves();
  for (std::size_t i = 0; i < solves.size(); ++i) {
    if (i) out.put(',');
    solves[i].writeJson(out);
    pass();
  }
  out.raw("],\"streaks\":{");
  const auto& streaks = store.streaks();
  std::string prefs;
  for (std::size_t i = 0; i < streaks.size(); ++i) {
    if (i) out.put(',');
    out.string(streaks[i].first);
    out.raw(":{\"v\":");
    prefs.clear();
    streaks[i].second.appendValueJson(prefs);
    out.raw(prefs);
    out.raw(",\"t\":");
    out.integer(streaks[i].second.t);
    out.put('}');
    pass();
  }
  out.raw("}}");
}

}  // namespace

std::string StatsStore::toText() const {
  std::string out;
  // Room for the whole text at once: the last one's length and a little more, else an
  // estimate above the usual length of a solve, so that no growth copies megabytes.
  out.reserve(std::max(lastTextSize_ + lastTextSize_ / 16, 256 + solves_.size() * 160));
  buildText(*this, out, std::string::npos, [](std::string_view) {});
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
    auto write = [&out](std::string_view text) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
    };
    buildText(*this, piece, writePiece, write);
    write(piece);
  });
  if (auto& hook = onSaved()) hook();
}

void StatsStore::count(OfKey& of, const Solve& solve, int sign) {
  if (solve.seconds) of.timed += static_cast<std::size_t>(sign);
  if (untimedFinish(solve)) of.untimed += static_cast<std::size_t>(sign);
}

const StatsStore::FeedIndex& StatsStore::feedIndex() const {
  if (byFeed_) return *byFeed_;
  FeedIndex& index = byFeed_.emplace(FeedIndex{});
  index.starts.reserve(solves_.size() + 1);
  index.feeds.reserve(solves_.size());
  index.facts.reserve(solves_.size());
  index.latestAt.reserve(solves_.size());
  std::int64_t latestAt = std::numeric_limits<std::int64_t>::min();
  std::map<std::pair<std::int64_t, std::int64_t>, std::uint16_t> sizeNumbers;
  constexpr std::size_t fewSizes = 16;
  std::pair<std::int64_t, std::int64_t> firstSizes[fewSizes];
  std::size_t fewCount = 0;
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
    facts.plainDay = solve.day.ok();
    index.plainDays = index.plainDays && facts.plainDay;
    index.lowDay = i == 0 ? day : std::min(index.lowDay, day);
    index.highDay = i == 0 ? day : std::max(index.highDay, day);
    facts.clean = solve.clean ? (*solve.clean ? 1 : 0) : -1;
    // Day 0 of the numbers, 1970-01-01, was a Thursday.
    const int shifted = (dated + 3) % 7;
    facts.weekday = static_cast<std::int8_t>((shifted < 0 ? shifted + 7 : shifted) + 1);
    facts.at = solve.at.value_or(0);
    if (solve.at) latestAt = std::max(latestAt, *solve.at);
    index.latestAt.push_back(latestAt);
    facts.seconds = solve.seconds && *solve.seconds > 0 ? *solve.seconds : 0;
    facts.width = solve.width.value_or(0);
    facts.height = solve.height.value_or(0);
    if (facts.hasSize) {
      // A log holds a handful of sizes: the first few are looked for one by one, the map
      // holds every one for logs with many.
      const std::pair size{facts.width, facts.height};
      std::size_t few = 0;
      while (few < fewCount &&
             (firstSizes[few].first != size.first || firstSizes[few].second != size.second)) {
        ++few;
      }
      auto known = few < fewCount || index.sizes.size() <= fewSizes ? sizeNumbers.end()
                                                                    : sizeNumbers.find(size);
      if (few < fewCount) {
        facts.size = static_cast<std::uint16_t>(few);
      } else if (known != sizeNumbers.end()) {
        facts.size = known->second;
      } else if (index.sizes.size() < FeedIndex::otherSize) {
        facts.size = static_cast<std::uint16_t>(index.sizes.size());
        sizeNumbers.emplace(size, facts.size);
        if (fewCount < fewSizes) firstSizes[fewCount++] = size;
        index.sizes.push_back(size);
      } else {
        facts.size = FeedIndex::otherSize;
      }
    }
    std::uint8_t sinceMonday = static_cast<std::uint8_t>(facts.weekday - 1);
    if (day != dated) {
      const int sinceThursday = (day + 3) % 7;
      sinceMonday =
          static_cast<std::uint8_t>(sinceThursday < 0 ? sinceThursday + 7 : sinceThursday);
    }
    index.starts.push_back(static_cast<std::uint32_t>(index.feeds.size()));
    for (const std::string& id : solve.feeds) {
      auto [at, added] =
          index.numbers.try_emplace(id, static_cast<std::uint32_t>(index.names.size()));
      if (added) {
        index.names.push_back(id);
        index.solves.emplace_back();
        index.days.emplace_back();
      }
      index.feeds.push_back(at->second);
      // A feed listed twice in one solve still holds it once.
      auto& list = index.solves[at->second];
      if (list.empty() || list.back() != &solve) {
        list.push_back(&solve);
        index.days[at->second].push_back({facts.arrived, dated, day, facts.hasDate, sinceMonday});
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

namespace {

// A solve's id ("<key>_<at>", or "<key>_<day>" without a moment) is told by its key and
// its moment or day, compared and hashed as they are, without making the id's text: the
// text of one and the other differ exactly when the id's texts do.
bool sameId(const Solve& a, const Solve& b) {
  return a.at == b.at && (a.at || a.day == b.day) && a.key == b.key;
}

std::size_t idHash(std::size_t keyHash, const Solve& solve) {
  std::uint64_t stamp;
  if (solve.at) {
    stamp = static_cast<std::uint64_t>(*solve.at);
  } else {
    stamp = (std::uint64_t{1} << 63) |
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(int(solve.day.year()))) << 16) |
            (unsigned(solve.day.month()) << 8) | unsigned(solve.day.day());
  }
  // Mixed so that the low bits, which place the entry, depend on every bit of the stamp.
  stamp ^= stamp >> 31;
  stamp *= 0xBF58476D1CE4E5B9u;
  stamp ^= stamp >> 29;
  return keyHash ^ static_cast<std::size_t>(stamp);
}

}  // namespace

std::size_t StatsStore::keyEntry(std::string_view key, std::size_t keyHash) const {
  return keyIndex_.find(key, keyHash, [this](std::size_t entry) -> const std::string& {
    return solves_[keys_[entry].first].key;
  });
}

void StatsStore::KeyTable::reserve(std::size_t count) {
  hashes_.reserve(count);
  std::size_t wanted = 16;
  while (wanted < count * 2) wanted *= 2;
  if (wanted > slots_.size()) rebuild(wanted);
}

void StatsStore::KeyTable::clear() {
  hashes_.clear();
  slots_.clear();
  mask_ = 0;
}

void StatsStore::KeyTable::append(std::size_t hash) {
  hashes_.push_back(hash);
  if (hashes_.size() * 2 > slots_.size()) {
    rebuild(slots_.empty() ? 16 : slots_.size() * 2);
  } else {
    place(hash, hashes_.size());
  }
}

void StatsStore::KeyTable::place(std::size_t hash, std::uint64_t entry) {
  std::size_t i = hash & mask_;
  while (slots_[i] != 0) i = (i + 1) & mask_;
  slots_[i] = tagOf(hash) | entry;
}

void StatsStore::KeyTable::rebuild(std::size_t slotCount) {
  slots_.assign(slotCount, 0);
  mask_ = slotCount - 1;
  for (std::size_t e = 0; e < hashes_.size(); ++e) place(hashes_[e], e + 1);
}

void StatsStore::coverIds() {
  // The linked solves: one just appended is not among them yet.
  for (; idsCovered_ < keyOf_.size(); ++idsCovered_) {
    byId_.append(idHash(keys_[keyOf_[idsCovered_]].hash, solves_[idsCovered_]));
  }
}

std::size_t StatsStore::idPosition(std::size_t entry, const Solve& solve) {
  const OfKey& of = keys_[entry];
  // A puzzle's few solves are compared one by one along its chain; only a puzzle with
  // many needs the index of ids.
  constexpr std::uint32_t chainSearched = 8;
  if (of.linked <= chainSearched) {
    for (std::uint32_t at = of.first; at != noSolve; at = nextOfKey_[at]) {
      if (!gone_[at] && sameId(solves_[at], solve)) return at;
    }
    return PositionIndex::npos;
  }
  coverIds();
  return byId_.findIf(idHash(of.hash, solve),
                      [&](std::size_t at) { return !gone_[at] && sameId(solves_[at], solve); });
}

void StatsStore::link(std::size_t keyHash, std::size_t entry) {
  const auto at = static_cast<std::uint32_t>(keyOf_.size());
  const Solve& solve = solves_[at];
  if (entry == PositionIndex::npos) {
    entry = keys_.size();
    keys_.push_back(OfKey{at, at, 0, keyHash});
    keyIndex_.append(keyHash);
  } else {
    nextOfKey_[keys_[entry].last] = at;
    keys_[entry].last = at;
  }
  keyOf_.push_back(static_cast<std::uint32_t>(entry));
  nextOfKey_.push_back(noSolve);
  ++keys_[entry].linked;
  count(keys_[entry], solve, 1);
}

void StatsStore::put(Solve solve, bool replaceUntimed) {
  solves_.push_back(std::move(solve));
  settle(PositionIndex::hashOf(solves_.back().key), replaceUntimed);
}

void StatsStore::settle(std::size_t keyHash, bool replaceUntimed) {
  byFeed_.reset();
  const std::size_t at = keyOf_.size();
  Solve& solve = solves_[at];
  const std::size_t entry = keyEntry(solve.key, keyHash);
  // An id holds its key: a solve of a puzzle the store has no solve of is new, and needs
  // no search by its id (most solves, when a file is read).
  if (entry != PositionIndex::npos) {
    if (replaceUntimed && solve.seconds) removeUntimedOf(entry);
    const std::size_t found = idPosition(entry, solve);
    if (found != PositionIndex::npos) {
      // The same id holds the same key: the solve keeps its place and its key's entry.
      OfKey& of = keys_[keyOf_[found]];
      Solve& old = solves_[found];
      count(of, old, -1);
      old = std::move(solve);
      count(of, old, 1);
      // What was read after it (one solve at most) moves down.
      solves_.erase(solves_.begin() + static_cast<std::ptrdiff_t>(at));
      return;
    }
  }
  gone_.push_back(false);
  link(keyHash, entry);
}

void StatsStore::removeUntimedOf(std::size_t entry) {
  OfKey& of = keys_[entry];
  if (of.untimed == 0) return;
  for (std::uint32_t at = of.first; at != noSolve; at = nextOfKey_[at]) {
    if (!gone_[at] && untimedFinish(solves_[at])) gone_[at] = true;
  }
  of.untimed = 0;
}

void StatsStore::compact() {
  byFeed_.reset();
  if (std::find(gone_.begin(), gone_.end(), true) == gone_.end()) return;
  // The kept solves move down: every index is made again, in the store's order.
  std::vector<Solve> all = std::move(solves_);
  const std::vector<bool> gone = std::move(gone_);
  solves_.clear();
  solves_.reserve(all.size());
  byId_.clear();
  idsCovered_ = 0;
  keys_.clear();
  keyIndex_.clear();
  keyOf_.clear();
  nextOfKey_.clear();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (gone[i]) continue;
    const std::size_t keyHash = PositionIndex::hashOf(all[i].key);
    const std::size_t entry = keyEntry(all[i].key, keyHash);
    solves_.push_back(std::move(all[i]));
    link(keyHash, entry);
  }
  gone_.assign(solves_.size(), false);
}

void StatsStore::record(Solve solve) {
  put(std::move(solve), true);
  compact();
  saveChanged();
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
  saveChanged();
}

void StatsStore::setOverride(const std::string& feed, std::int64_t count, Day from) {
  StreakPrefs prefs = prefsOf(feed);
  prefs.n = count;
  prefs.from = from;
  prefs.t = clock_();
  setPrefs(feed, prefs);
  saveChanged();
}

void StatsStore::clearOverride(const std::string& feed) {
  StreakPrefs prefs = prefsOf(feed);
  prefs.n.reset();
  prefs.from.reset();
  prefs.t = clock_();
  setPrefs(feed, prefs);
  saveChanged();
}

bool StatsStore::backfill(const std::vector<BackfillRecord>& records) {
  if (backfilled_) return false;
  // The puzzles that had solves before: every entry of keys_ so far (compact() left no
  // key without a solve).
  const std::size_t knownKeys = keys_.size();
  for (const BackfillRecord& record : records) {
    const std::size_t entry = keyEntry(record.key, PositionIndex::hashOf(record.key));
    if (entry != PositionIndex::npos && entry < knownKeys) continue;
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
  saveChanged();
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
        const std::size_t entry = keyEntry(solve->key, PositionIndex::hashOf(solve->key));
        if (entry != PositionIndex::npos && keys_[entry].timed > 0) continue;
      }
      put(std::move(*solve), true);
    }
    compact();
    changed();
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
    changed();
    return true;
  }
  return false;
}

}  // namespace quillet
