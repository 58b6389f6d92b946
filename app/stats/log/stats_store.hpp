#pragma once

// The solve log: every finished solve and each feed's streak preferences, kept in
// stats.json beside the settings file, and the records that the account sync exchanges.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sigc++/signal.h>

#include "platform/files.hpp"
#include "platform/json_fwd.hpp"
#include "platform/position_index.hpp"
#include "stats/log/solve.hpp"

namespace quillet {

class JsonValue;
class JsonPull;

// What the one-time backfill makes a solve of: a puzzle marked completed in the library.
struct BackfillRecord {
  std::string key;
  Day day;
  std::vector<std::string> feeds;
  std::optional<Day> date;
  std::optional<Day> added;
};

class StatsStore {
 public:
  // An empty store that saves to `file`; `clock` gives the time of preference changes.
  explicit StatsStore(std::filesystem::path file,
                      std::function<std::int64_t()> clock = stats::nowMs);

  // "stats.json" beside the settings file.
  static std::filesystem::path defaultFile();
  // The shared store, loaded from defaultFile() on first use.
  static StatsStore& live();
  // Replaces the shared store (tests, and the start-up code when the folder changes).
  // Whoever shows the log asks live() again rather than keeping the store it was given.
  static void setLive(std::unique_ptr<StatsStore> store);
  // A number of this store that no other store made in this run has: tells a store that
  // replaced another from the one before it, even at the same address.
  std::uint64_t serial() const { return serial_; }

  // Never fails: a missing or empty file gives an empty store. `solves`, `streaks` and
  // `backfilled` are read each on its own, so a damaged one drops only itself; a file
  // that does not read whole is kept aside before the first save replaces it.
  static std::unique_ptr<StatsStore> load(const std::filesystem::path& file,
                                          std::function<std::int64_t()> clock = stats::nowMs);
  // Reads the text of a stats file into this (empty) store; false when it did not read
  // whole (something was dropped).
  bool readText(std::string_view text);

  // Writes the file whole (atomically), then calls onSaved. Throws std::system_error
  // when the write fails; the store keeps its state for the next save.
  void save();
  // The file's text.
  std::string toText() const;

  // Adds a finished solve and saves. A timed solve replaces the untimed one left by an
  // earlier finish of the same puzzle without answers.
  void record(Solve solve);

  StreakPrefs prefsOf(std::string_view feed) const;
  void setKind(const std::string& feed, std::optional<StreakKind> kind);
  void setOverride(const std::string& feed, std::int64_t count, Day from);
  void clearOverride(const std::string& feed);

  // Stores the solves of the records whose puzzle has none yet, marks the store
  // backfilled and saves; false (and nothing done) once it has run.
  bool backfill(const std::vector<BackfillRecord>& records);

  // Record name ("stats/YYYY-MM" per month of solves, "streaks") → content.
  std::map<std::string, Json> syncRecords() const;
  // Merges a record from another device; false for a name that is not the store's.
  // Does not save.
  bool applyRecord(std::string_view name, const JsonValue& content);

  bool backfilled() const { return backfilled_; }
  // The solves in the store's order (insertion; a replaced solve keeps its place).
  const std::vector<Solve>& solves() const { return solves_; }
  const std::vector<std::pair<std::string, StreakPrefs>>& streaks() const { return streaks_; }
  // The solves whose feeds hold `feed`, in the store's order; valid until the store
  // changes. The index behind it is built once after each change.
  const std::vector<const Solve*>& solvesOf(std::string_view feed) const;

  // The feeds of all solves as small numbers, for passes over the whole log that must not
  // chase each solve's list of texts. Valid until the store changes.
  struct FeedIndex {
    std::vector<std::string> names;  // feed number → id, in the order first met
    // Solve i holds the feeds numbered feeds[starts[i]] … feeds[starts[i + 1] - 1].
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> feeds;
    std::vector<std::vector<const Solve*>> solves;  // feed number → its solves, once each
    // What a feed's streak reads of one of its solves: the solve's day, its `added` (else
    // its `date`, else its day) and its `date` (else its day), as day numbers.
    struct SolveDays {
      std::int32_t arrived;
      std::int32_t dated;
      std::int32_t day;
      bool hasDate;
      std::uint8_t sinceMonday;  // days from the Monday of `day`'s week to `day`, 0 to 6
    };
    // Feed number → the days of its solves, once each (as `solves`), side by side: a
    // feed's solves lie far apart in the store.
    std::vector<std::vector<SolveDays>> days;
    std::unordered_map<std::string, std::uint32_t> numbers;
    // What the passes over the whole log read of solve i, packed closer than the solves
    // themselves, with its days as day numbers (days since 1970-01-01), so that the summary
    // and the streak walks need neither the solves nor calendar conversions.
    struct Facts {
      std::int32_t day;      // the solve's day
      std::int32_t arrived;  // its `added`, else its `date`, else its day
      std::int32_t dated;    // its `date`, else its day
      Day calendarDay;       // the solve's day as a date
      bool hasDate = false;
      bool hasAt = false;
      bool hasSize = false;
      // Whether `day` gives back `calendarDay` (false for a date that is no valid one).
      bool plainDay = true;
      std::int8_t clean = -1;    // -1 unset, 0 with help, 1 clean
      std::int8_t weekday = 0;   // 1 (Monday) to 7 (Sunday) of `dated`
      std::uint16_t size = 0;    // its size's number in `sizes`, when hasSize
      std::int64_t at = 0;       // its moment, when hasAt
      std::int64_t seconds = 0;  // its solving time; 0 when unset or not above 0
      std::int64_t width = 0;    // its size, when hasSize
      std::int64_t height = 0;
    };
    std::vector<Facts> facts;
    // The sizes of the solves (width, height), numbered in the order first met; a size met
    // when every number is taken has the number `otherSize` and is told by its width and
    // height alone.
    static constexpr std::uint16_t otherSize = UINT16_MAX;
    std::vector<std::pair<std::int64_t, std::int64_t>> sizes;
    // Solve i → the greatest moment among solves 0 … i that have one (INT64_MIN when none
    // do): a walk back from the end for the latest moments knows when to stop.
    std::vector<std::int64_t> latestAt;
    // The least and the greatest `day` of the facts, and whether every fact's `day` gives
    // back its `calendarDay` (true when there are none).
    std::int32_t lowDay = 0;
    std::int32_t highDay = 0;
    bool plainDays = true;
  };
  const FeedIndex& feedIndex() const;
  const std::filesystem::path& file() const { return file_; }

  // Called after every save (set by the account sync).
  static std::function<void()>& onSaved();
  // Emitted after each change of the live store's solves or streak preferences (record,
  // preference changes, backfill, applied sync records), whether or not a save followed
  // or succeeded: what the screens that show the log listen to.
  static sigc::signal<void()>& signal_changed();

 private:
  // readText's work on a text with the pull reader's room past its end.
  bool readFile(std::string& text);
  // The parts of the file, each read on its own; false when something was dropped.
  bool readSolves(JsonPull& list);
  bool readStreaks(JsonPull& map);
  // Empties the solves and their indexes.
  void clearSolves();
  // Puts the solve under its id. With `replaceUntimed`, a timed solve removes the untimed
  // finishes of its puzzle first (record's rule).
  void put(Solve solve, bool replaceUntimed);
  // The same for the first solve of solves_ that is not linked into the indexes yet (at
  // most one more follows it), whose key hashes to `keyHash`: it is linked in, or moved
  // over the stored solve of its id and taken out.
  void settle(std::size_t keyHash, bool replaceUntimed);
  // The entry of `key` (whose hash is `keyHash`) in keys_, or PositionIndex::npos.
  std::size_t keyEntry(std::string_view key, std::size_t keyHash) const;
  // The position of the kept solve with the id of `solve`, whose key has the entry `entry`
  // in keys_, or PositionIndex::npos.
  std::size_t idPosition(std::size_t entry, const Solve& solve);
  void removeUntimedOf(std::size_t entry);
  // Adds the index entries of the first solve of solves_ that has none (at keyOf_.size()),
  // whose key hashes to `keyHash` and has the entry `entry` in keys_ (npos: none yet).
  void link(std::size_t keyHash, std::size_t entry);
  // Brings byId_ up to the solves stored so far.
  void coverIds();
  // Drops the removed solves and builds the indexes anew.
  void compact();
  void setPrefs(const std::string& feed, StreakPrefs prefs);
  // Saves, then tells the listeners of the live store that it changed; they hear of the
  // change when the save fails too, as the change stays in memory.
  void saveChanged();
  void changed() const;

  std::filesystem::path file_;
  std::function<std::int64_t()> clock_;
  std::uint64_t serial_;
  bool backfilled_ = false;
  std::vector<Solve> solves_;
  std::vector<bool> gone_;  // removed solves awaiting compact()
  // Solve position → the hash of its id; finds a solve by its id without making the id's
  // text. Removed solves stay in it, passed over, until compact(). Built only once a
  // puzzle has more solves than its chain is searched for (most have one or two): it
  // covers the solves before idsCovered_.
  PositionIndex byId_;
  std::size_t idsCovered_ = 0;
  // Per puzzle key: one of its solves (whose key is compared), the chain of its solves
  // through nextOfKey_, how many are linked (removed ones among them until compact()), and
  // how many are timed and untimed finishes.
  struct OfKey {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t linked = 0;
    std::size_t hash = 0;
    std::size_t timed = 0;
    std::size_t untimed = 0;
  };
  static void count(OfKey& of, const Solve& solve, int sign);
  std::vector<OfKey> keys_;
  // Key → its entry in keys_: an open-addressing table whose slots hold the entry and the
  // top half of the key's hash, so that a search compares keys only where the halves
  // match (a new key, the usual case when a file is read, is told from the others by the
  // table alone).
  class KeyTable {
   public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    void reserve(std::size_t count);
    void clear();
    // The entry whose key (`keyAt(entry)`) is `key`, or npos.
    template <typename KeyAt>
    std::size_t find(std::string_view key, std::size_t hash, const KeyAt& keyAt) const {
      if (slots_.empty()) return npos;
      const std::uint64_t tag = tagOf(hash);
      for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) return npos;
        if ((slot & tagMask) == tag && keyAt((slot & entryMask) - 1) == key)
          return (slot & entryMask) - 1;
      }
    }
    // Adds the next entry (the count so far), whose key is new.
    void append(std::size_t hash);
    // Asks for the slot where a search for `hash` starts, ahead of the search.
    void prefetch(std::size_t hash) const {
      if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask_]);
    }

   private:
    static constexpr std::uint64_t entryMask = 0xFFFFFFFFu;
    static constexpr std::uint64_t tagMask = ~entryMask;
    static std::uint64_t tagOf(std::size_t hash) {
      return static_cast<std::uint64_t>(hash) & tagMask;
    }
    void place(std::size_t hash, std::uint64_t entry);
    void rebuild(std::size_t slotCount);
    std::vector<std::size_t> hashes_;   // by entry
    std::vector<std::uint64_t> slots_;  // tag | entry + 1, or 0 for an empty slot
    std::size_t mask_ = 0;
  };
  KeyTable keyIndex_;
  std::vector<std::uint32_t> keyOf_;      // solve position → its entry in keys_
  std::vector<std::uint32_t> nextOfKey_;  // solve position → the next of its key, or noSolve
  static constexpr std::uint32_t noSolve = 0xFFFFFFFF;
  std::vector<std::pair<std::string, StreakPrefs>> streaks_;
  std::unordered_map<std::string, std::size_t> prefsIndex_;
  std::optional<files::UnreadFile> unread_;
  // Dropped at every change of the solves.
  mutable std::optional<FeedIndex> byFeed_;
  // The length of the text being read, for the solves' room.
  std::size_t textSize_ = 0;
  // Whether the last text read was JSON with an object at its root.
  bool rootRead_ = false;
  // The length of the last text written, for the next one's room.
  mutable std::size_t lastTextSize_ = 0;
};

}  // namespace quillet
