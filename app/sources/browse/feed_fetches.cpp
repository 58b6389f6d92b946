#include "sources/browse/feed_fetches.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/dates.hpp"
#include "sources/engine/fetcher.hpp"
#include "store/library_store.hpp"

namespace quillet {

FeedFetches& FeedFetches::of(const std::string& feedId) {
  // Nodes of a map keep their address: the running fetches hold `this`.
  static std::map<std::string, FeedFetches> all;
  return all[feedId];
}

std::string FeedFetches::dayKey(Day day) {
  return "day " + main::isoDate(day);
}

std::string FeedFetches::itemKey(const FeedItem& item) {
  std::string key = "item";
  for (const std::string& link : item.links) key += " " + link;
  if (item.links.empty()) key += " " + item.title;
  return key;
}

bool FeedFetches::changedBy(const SourceState& before, const SourceState& after) {
  return before.files != after.files || before.links != after.links ||
         before.missing != after.missing;
}

namespace {

using Recorded = std::vector<std::pair<std::string, std::string>>;

// The recorded links whose file is in the library, by their link: tested on a worker.
// The worker gets a copy of the job, so the links go by a shared pointer, and the worker
// lets them go when done: ten thousand of them are neither copied nor freed on the loop.
Task<std::map<std::string, std::string>> presentOf(std::string libraryPath, Recorded recorded) {
  auto test = [libraryPath = std::move(libraryPath),
               recorded = std::make_shared<Recorded>(std::move(recorded))] {
    const LibraryStore store(libraryPath);
    std::map<std::string, std::string> present;
    for (const auto& [link, path] : *recorded) {
      if (!std::string_view(path).starts_with("Sources/")) continue;
      try {
        if (store.existsSync(path)) present.emplace(link, path);
      } catch (const LibraryPathError&) {
        // Not the feed's file: treated as gone.
      }
    }
    Recorded().swap(*recorded);
    return present;
  };
  co_return co_await runInWorker(test);
}

// The links copied in one turn of the loop: each takes two allocations, and on a busy
// machine a few thousand of them already take a good part of a frame.
constexpr std::size_t kLinksPerTurn = 500;

}  // namespace

Task<std::map<std::string, std::string>> FeedFetches::savedLinks(std::string libraryPath,
                                                                 const SourceState& record) {
  Recorded recorded;
  recorded.reserve(record.links.size());
  for (const auto& [link, path] : record.links) recorded.emplace_back(link, path);
  co_return co_await presentOf(std::move(libraryPath), std::move(recorded));
}

Task<std::map<std::string, std::string>> FeedFetches::savedLinks(
    std::string libraryPath, std::shared_ptr<const SourcesState> state, std::string feedId) {
  Recorded recorded;
  std::size_t size = 0;
  while (true) {
    // Not in the caller's turn, which has its own work.
    co_await delay(std::chrono::milliseconds(0));
    // Looked up each turn: the feeds' records move when a feed is added.
    const SourceState* record = state->find(feedId);
    if (!record) break;
    const auto& items = record->links.items();
    if (items.size() != size) {
      // Changed since the last slice (or the first): from the start again.
      size = items.size();
      recorded.clear();
      recorded.reserve(size);
    }
    const std::size_t end = std::min(size, recorded.size() + kLinksPerTurn);
    for (std::size_t at = recorded.size(); at < end; ++at) recorded.push_back(items[at]);
    if (recorded.size() >= size) break;
  }
  co_return co_await presentOf(std::move(libraryPath), std::move(recorded));
}

Task<bool> FeedFetches::begin(const std::string& key) {
  if (!keys_.insert(key).second) co_return false;
  changed_.emit();
  if (running_) {
    Later<bool> turn;
    waiting_.push_back(turn);
    co_await turn;
  }
  running_ = true;
  co_return true;
}

void FeedFetches::end(const std::string& key) {
  if (waiting_.empty()) {
    running_ = false;
  } else {
    // The turn passes straight to the next fetch: `running_` stays set.
    Later<bool> next = waiting_.front();
    waiting_.pop_front();
    next.give(true);
  }
  keys_.erase(key);
  changed_.emit();
}

Task<std::optional<FeedFetches::DayDone>> FeedFetches::fetchDay(std::string libraryPath,
                                                                PuzzleSource source,
                                                                std::shared_ptr<SourcesState> state,
                                                                Day day) {
  const std::string key = dayKey(day);
  const bool mine = co_await begin(key);
  if (!mine) co_return std::nullopt;
  DayDone done;
  const SourceState before = state->of(source.id);
  // downloadDatedPuzzle never fails.
  Task<bool> fetch = downloadDatedPuzzle(libraryPath, source, state, day);
  done.saved = co_await fetch;
  done.changed = changedBy(before, state->of(source.id));
  end(key);
  co_return done;
}

Task<std::optional<FeedFetches::ItemDone>> FeedFetches::fetchItem(
    std::string libraryPath, PuzzleSource source, std::shared_ptr<SourcesState> state,
    FeedItem item) {
  const std::string key = itemKey(item);
  const bool mine = co_await begin(key);
  if (!mine) co_return std::nullopt;
  const SourceState before = state->of(source.id);
  ItemDone done;
  try {
    Task<ImportResult> fetch = downloadFeedItem(libraryPath, source, state, item);
    done.result.emplace(co_await fetch);
  } catch (...) {
    done.failure = std::current_exception();
  }
  done.changed = changedBy(before, state->of(source.id));
  end(key);
  co_return std::move(done);
}

}  // namespace quillet
