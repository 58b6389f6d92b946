/*
 * Turns a stored puzzle key into a reference naming the feed and item it came from, and tells
 * whether a puzzle or a reference is withdrawn. All three questions are answered from the feed
 * state passed in, which is only read. puzzleWithdrawn asks refFor first, so a key that still has
 * a reference is not reported as withdrawn, whatever else carried it.
 */
#include "sources/feed_ref.hpp"

#include <algorithm>

#include "sources/state.hpp"

namespace quillet {

namespace {

bool isOwnFeed(const SourcesState& state, const std::string& id) {
  return std::any_of(state.custom.begin(), state.custom.end(),
                     [&](const PuzzleSource& source) { return source.id == id; });
}

// The source of a feed id as a reference names it: the directory's, else the unofficial
// list's, else the stored description of a followed feed.
std::optional<PuzzleSource> sourceOfRef(const SourcesState& state, const std::string& id) {
  if (auto found = state.inDirectory(id)) return found;
  if (auto found = state.inUnofficial(id)) return found;
  if (const PuzzleSource* stored = state.added.find(id)) return *stored;
  return std::nullopt;
}

}  // namespace

std::optional<PuzzleRef> refFor(const SourcesState& state, const std::string& key) {
  std::optional<PuzzleRef> unofficial;
  for (const auto& source : state.fromDirectory()) {
    const SourceState* feed = state.find(source.id);
    if (!feed || isOwnFeed(state, source.id)) continue;
    const std::string* item = feed->items.find(key);
    if (!item) continue;
    PuzzleRef ref{source.id, *item, key, source.unofficial, source.name};
    // An official feed ends the search at once, while an unofficial match is held until the loop
    // is over: with an unofficial hit first and an official one third, the official one is
    // returned.
    if (!source.unofficial) return ref;
    if (!unofficial) unofficial = std::move(ref);
  }
  return unofficial;
}

bool puzzleWithdrawn(const SourcesState& state, const std::string& key) {
  if (refFor(state, key)) return false;
  auto carried = [&](const PuzzleSource& source) {
    const SourceState* feed = state.find(source.id);
    return state.withdrawn().blocksFeed(source.id, source.url) && feed && feed->keys.contains(key);
  };
  for (const auto& [id, source] : state.added) {
    if (carried(source)) return true;
  }
  for (const auto& source : state.custom) {
    if (carried(source)) return true;
  }
  // The last thing tried is the page remembered for the key; with no page either, the puzzle
  // counts as not withdrawn.
  if (const std::string* page = state.pages.find(key)) return state.withdrawn().blocksUri(*page);
  return false;
}

bool refWithdrawn(const SourcesState& state, const PuzzleRef& ref) {
  if (state.withdrawn().hasId(ref.feed)) return true;
  const std::optional<PuzzleSource> source = sourceOfRef(state, ref.feed);
  return source && state.isWithdrawn(*source);
}

}  // namespace quillet
