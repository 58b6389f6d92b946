#pragma once

// The user's feed state: which feeds they follow, what each feed has fetched and kept,
// a copy of the last site catalogue and the withdrawn list. One shared instance, stored
// as sources.json beside the settings file; the feed lists the screens and the feed
// check ask for are computed from it on every call.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "l10n/message.hpp"
#include "platform/files.hpp"
#include "platform/json_fwd.hpp"
#include "platform/ordered_map.hpp"
#include "platform/ordered_set.hpp"
#include "sources/catalog/catalog.hpp"
#include "sources/catalog/withdrawn.hpp"

namespace quillet {

class AppLocalizations;
class JsonValue;
class JsonPull;

using StateTime = std::chrono::system_clock::time_point;

// A feed's keep rule.
class Retention {
 public:
  Retention() = default;
  // The rule whose text equals the value; any other value gives "all".
  static Retention parse(std::string_view value);
  static Retention parse(const JsonValue& value);
  // The rules, in the order they are offered.
  static const std::vector<std::string>& rules();

  const std::string& rule() const { return rule_; }
  // The count of a "newest:N" rule.
  std::optional<int> newest() const;
  std::string label(const AppLocalizations& messages) const;

  bool operator==(const Retention&) const = default;

 private:
  explicit Retention(std::string rule) : rule_(std::move(rule)) {}
  std::string rule_ = "all";
};

// The state of one feed.
struct SourceState {
  std::optional<bool> on;  // none: the feed's onByDefault decides
  Retention keep;
  bool bell = false;
  std::vector<std::string> seen;           // item links handled, oldest first
  InsertionOrderedMap<StateTime> files;    // library path → when it was saved
  InsertionOrderedMap<std::string> links;  // item link → library path
  InsertionOrderedSet keys;                // puzzle keys saved, oldest first
  InsertionOrderedMap<std::string> items;  // puzzle key → the item it came from
  InsertionOrderedSet missing;             // days without a puzzle, YYYY-MM-DD
  std::optional<StateTime> lastChecked;
  std::optional<Message> lastError;  // what the last check ran into
  std::optional<std::string> lastKey;

  void markSeen(const std::string& link);
  // Records a saved puzzle's key (a known key keeps its place) and the item it came from.
  void addKey(const std::string& key, const std::string& item);
  // Drops the oldest keys past 20,000, after keys were inserted directly.
  void capKeys();
  void markMissing(const std::string& day);

  static SourceState fromJson(const JsonValue& value);
  // The same reading from the pull reader's value at the cursor, into this state.
  void read(JsonPull& pull);
  Json toJson() const;
  // The same as the text of `toJson()`, appended to `out` without building the JSON
  // value: the large per-feed lists are written straight to the file this way.
  void appendJson(std::string& out) const;
  bool operator==(const SourceState&) const = default;
};

class SourcesState {
 public:
  SourcesState() = default;

  // The state file's path: "sources.json" in the folder of the settings file.
  static std::filesystem::path file();
  // The shared instance, loaded on first use and again when `file()` has changed.
  static std::shared_ptr<SourcesState> live();
  // Reads the state file; a missing or unreadable file gives the default state. An
  // unreadable file is kept aside under a new name by the first save.
  static std::shared_ptr<SourcesState> load();
  static std::shared_ptr<SourcesState> load(const std::filesystem::path& path);
  // Writes the file whole through the atomic write; failures reach the caller.
  void save();
  void saveTo(const std::filesystem::path& path);

  // Refreshes the followed directory feeds from the catalogue, then writes every key.
  Json toJson();
  static SourcesState fromJson(const JsonValue& value);
  // The file's text read as `fromJson` reads its document, in one pass; nothing when it is
  // not JSON with an object at its root. The text may be changed (see JsonPull::read).
  static std::optional<SourcesState> fromText(std::string& text);

  // Catalogue.
  void applyCatalog(const SiteCatalog& catalog, StateTime now);
  const Withdrawn& withdrawn() const { return withdrawn_; }
  // Stores the list and makes it the list in force (withdrawnNow).
  void setWithdrawn(Withdrawn list);

  // Feed lists, computed anew on every call.
  std::vector<DirectoryCategory> categories() const;
  std::vector<PuzzleSource> listed() const;
  std::vector<PuzzleSource> fromDirectory() const;
  std::vector<PuzzleSource> ownFeeds() const;
  std::vector<PuzzleSource> all() const;
  std::vector<PuzzleSource> unofficialSources() const;
  std::optional<PuzzleSource> inDirectory(std::string_view id) const;
  std::optional<PuzzleSource> inUnofficial(std::string_view id) const;
  bool isWithdrawn(const PuzzleSource& source) const;
  std::vector<PuzzleSource> followedWithdrawn() const;
  std::vector<PuzzleSource> withdrawnUntold() const;

  // Following and per-feed state.
  SourceState& of(const std::string& id);
  const SourceState* find(const std::string& id) const { return states.find(id); }
  void addFromDirectory(const PuzzleSource& source);
  void removeFromDirectory(const std::string& id);

  bool offersNoAssists(const std::vector<std::string>& feeds) const;
  void rememberPage(const std::string& key, const std::string& address);

  InsertionOrderedMap<SourceState> states;
  std::vector<PuzzleSource> custom;
  std::optional<std::vector<PuzzleSource>> catalog;
  std::optional<std::vector<DirectoryCategory>> directory;
  std::optional<std::vector<PuzzleSource>> unofficial;
  InsertionOrderedSet withdrawnTold;
  std::optional<StateTime> catalogAt;
  InsertionOrderedMap<PuzzleSource> added;
  std::optional<StateTime> lastAutoCheck;
  InsertionOrderedMap<std::string> pages;

 private:
  // `fromJson`'s reading of every key but "states", and the migration.
  void readRest(const JsonValue& value);
  void migrate();
  void refreshAdded();
  // `toJson`, with "states" left empty when `withStates` is false.
  Json toJson(bool withStates) const;
  // The current description of a followed directory feed: the catalogue's, else the
  // stored one.
  PuzzleSource resolved(const PuzzleSource& stored) const;
  void keepUnreadAside(const std::filesystem::path& path);

  Withdrawn withdrawn_;
  // The file this state was loaded from, and the one found unreadable there.
  std::filesystem::path path_;
  std::optional<files::UnreadFile> unread_;
};

// The built-in directory, shown while no catalogue was ever applied.
std::vector<DirectoryCategory> builtInDirectory();

}  // namespace quillet
