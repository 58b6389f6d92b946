#include "sources/browse/feed_fetches.hpp"

#include <map>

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

Task<std::map<std::string, std::string>> FeedFetches::savedLinks(std::string libraryPath,
                                                                 const SourceState& record) {
  std::vector<std::pair<std::string, std::string>> recorded;
  recorded.reserve(record.links.size());
  for (const auto& [link, path] : record.links) recorded.emplace_back(link, path);
  auto test = [libraryPath, recorded = std::move(recorded)] {
    const LibraryStore store(libraryPath);
    std::map<std::string, std::string> present;
    for (const auto& [link, path] : recorded) {
      if (!std::string_view(path).starts_with("Sources/")) continue;
      try {
        if (store.existsSync(path)) present.emplace(link, path);
      } catch (const LibraryPathError&) {
        // Not the feed's file: treated as gone.
      }
    }
    return present;
  };
  std::map<std::string, std::string> present = co_await runInWorker(test);
  co_return present;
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
