// Keep rules: which puzzles saved from a feed are deleted again, and which of a feed's
// item links still have their file in the library. Only files the feed state records
// under the library's "Sources/" folder are ever tested or deleted, each through the
// library store, which refuses any path that would lead out of the library folder.

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "sources/engine/feed_turns.hpp"
#include "sources/engine/fetcher.hpp"
#include "store/library_store.hpp"

namespace quillet {

using namespace std::chrono;

namespace {

constexpr std::string_view kSourcesFolder = "Sources/";

// Whether the library holds the file of a recorded path. A path outside the feeds'
// folder, or one the store refuses, is treated as gone: it is not the feed's to delete.
Task<bool> present(const LibraryStore& store, std::string path) {
  if (!std::string_view(path).starts_with(kSourcesFolder)) co_return false;
  bool there = false;
  try {
    there = co_await store.exists(path);
  } catch (const LibraryPathError&) {
    there = false;
  }
  co_return there;
}

// The library name of a saved file: its last segment without a final ".puz".
std::string entryName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.ends_with(".puz")) name.remove_suffix(4);
  return std::string(name);
}

std::optional<int> countAfter(std::string_view rule, std::string_view prefix) {
  if (!rule.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = rule.substr(prefix.size());
  int value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

Task<int> applyRetention(std::shared_ptr<SourceState> feedState, LibraryStore store,
                         EntryTest isFinished, EntryTest isStarted, bool dryRun,
                         std::optional<Retention> keepAs) {
  struct Saved {
    std::string path;
    StateTime at;
  };
  std::vector<Saved> kept;
  bool anyGone = false;
  const auto recorded = feedState->files.items();
  for (const auto& [path, at] : recorded) {
    if (co_await present(store, path)) {
      kept.push_back(Saved{path, at});
    } else {
      anyGone = true;
    }
  }
  if (!dryRun && anyGone) {
    std::unordered_set<std::string> there;
    for (const Saved& saved : kept) there.insert(saved.path);
    InsertionOrderedMap<StateTime> files;
    for (const auto& [path, at] : feedState->files) {
      if (there.contains(path)) files.set(path, at);
    }
    feedState->files = std::move(files);
  }

  const std::string rule = keepAs ? keepAs->rule() : feedState->keep.rule();
  if (rule == "all") co_return 0;

  std::stable_sort(kept.begin(), kept.end(),
                   [](const Saved& a, const Saved& b) { return a.at > b.at; });
  const std::optional<int> newest = countAfter(rule, "newest:");
  const std::optional<int> days = countAfter(rule, "days:");
  const StateTime now = fetchNow();
  std::vector<std::string> chosen;
  for (std::size_t position = 0; position < kept.size(); ++position) {
    const std::string name = entryName(kept[position].path);
    bool candidate = false;
    if (rule == "finished") {
      candidate = isFinished(name);
    } else if (newest) {
      candidate = position >= static_cast<std::size_t>(*newest);
    } else if (days) {
      const auto age = duration_cast<microseconds>(now - kept[position].at).count();
      candidate = age / duration_cast<microseconds>(hours(24)).count() >= *days;
    }
    if (candidate && (isFinished(name) || !isStarted(name))) chosen.push_back(kept[position].path);
  }
  if (dryRun) co_return static_cast<int>(chosen.size());
  for (const std::string& path : chosen) {
    co_await store.remove(path);
    feedState->files.erase(path);
  }
  co_return static_cast<int>(chosen.size());
}

Task<int> deleteSourcePuzzles(std::string libraryPath, std::shared_ptr<SourceState> feedState) {
  const LibraryStore store(libraryPath);
  std::vector<std::string> paths;
  auto add = [&](const std::string& path) {
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  };
  for (const auto& [path, at] : feedState->files) add(path);
  for (const auto& [link, path] : feedState->links) add(path);
  int deleted = 0;
  for (const std::string& path : paths) {
    if (!co_await present(store, path)) continue;
    co_await store.remove(path);
    ++deleted;
  }
  feedState->files = {};
  feedState->links = {};
  co_return deleted;
}

Task<int> deleteFeedPuzzles(std::string libraryPath, std::shared_ptr<SourcesState> state,
                            std::string feedId) {
  Task<FeedTurn> taking = takeFeedTurn(feedId);
  const FeedTurn turn = co_await taking;
  const SourceState* known = state->find(feedId);
  if (!known) co_return 0;
  auto feed = std::make_shared<SourceState>(*known);
  Task<int> deleting = deleteSourcePuzzles(libraryPath, feed);
  const int deleted = co_await deleting;
  if (SourceState* live = state->states.find(feedId)) {
    live->files = feed->files;
    live->links = feed->links;
  }
  co_return deleted;
}

Task<std::set<std::string>> linksInLibrary(std::string libraryPath,
                                           std::shared_ptr<SourceState> feedState) {
  const LibraryStore store(libraryPath);
  std::set<std::string> links;
  const auto recorded = feedState->links.items();
  for (const auto& [link, path] : recorded) {
    if (co_await present(store, path)) links.insert(link);
  }
  co_return links;
}

}  // namespace quillet
