/*
 * Matches library entries to feeds by comparing an entry's key and relative path with what each
 * followed feed has recorded. Single entries go through feedsOf and whole libraries through
 * feedsOfEach, which applies the same rules with the lookups prepared beforehand, so a change to
 * one must be made in the other. feedsIn gathers ids and leaves their order and details to
 * feedsWithIds. Only migrate writes to the feed state.
 */
#include "sources/state/feed_index.hpp"

#include <algorithm>
#include <set>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "sources/catalog/catalog.hpp"
#include "sources/state/state.hpp"

namespace quillet {

namespace {

std::string slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Whether a feed's state lists the file or the file lies in the feed's folder.
bool holdsFile(const PuzzleSource& source, const SourceState& state, const std::string& path) {
  return state.files.contains(path) ||
         path.starts_with("Sources/" + _folderName(source.name) + "/");
}

}  // namespace

std::string FeedIndex::ownFeedName() {
  return L10n::current().feedsOwnFeedName();
}

std::string FeedIndex::goneFeedName() {
  return L10n::current().feedsGoneFeedName();
}

std::optional<std::string> FeedIndex::relativePath(const Entry& entry) const {
  // The first path present wins: the puzzle file, then the PDF, then the official PDF.
  const std::optional<std::string>& file =
      entry.puzPath ? entry.puzPath : (entry.pdfPath ? entry.pdfPath : entry.officialPdfPath);
  if (!file) return std::nullopt;
  const std::string path = slashes(*file);
  const std::string library = slashes(libraryPath_);
  // With the library "C:\Puzzles", the file "C:\Puzzles\Sources\a.puz" becomes "Sources/a.puz".
  // The added slash keeps a neighbour such as "C:/Puzzles2" from matching.
  if (!library.empty() && path.starts_with(library + "/")) return path.substr(library.size() + 1);
  // A path with no colon and no leading slash is taken as relative already. An absolute path
  // outside the library gives none, and such an entry can then be matched by key only.
  if (path.find(':') == std::string::npos && !path.starts_with('/')) return path;
  return std::nullopt;
}

std::vector<std::string> FeedIndex::feedsOf(const Entry& entry,
                                            const std::vector<PuzzleSource>& followable) const {
  const std::optional<std::string> path = relativePath(entry);
  std::vector<std::string> ids;
  for (const auto& source : followable) {
    const SourceState* state = state_.find(source.id);
    // A feed without a state claims nothing, not even files lying in its folder.
    if (!state) continue;
    const bool byKey = entry.key && state->keys.contains(*entry.key);
    // The loop does not stop at a match, so an entry can belong to several feeds.
    if (byKey || (path && holdsFile(source, *state, *path))) ids.push_back(source.id);
  }
  if (!ids.empty()) return ids;
  if (entry.key) {
    for (const auto& [id, state] : state_.states) {
      const auto& feedId = id;
      const bool followed = std::any_of(followable.begin(), followable.end(),
                                        [&](const PuzzleSource& s) { return s.id == feedId; });
      // Only the key counts for feeds no longer followed; their files and folder are not tried.
      // One match is enough, as they all share the same pseudo id.
      if (!followed && state.keys.contains(*entry.key)) return {std::string(goneFeedId)};
    }
  }
  return {std::string(ownFeedId)};
}

std::vector<std::string> FeedIndex::feedsOf(const Entry& entry) const {
  return feedsOf(entry, state_.all());
}

bool FeedIndex::migrate(const std::vector<Entry>& entries) {
  bool added = false;
  for (const auto& source : state_.all()) {
    // Feeds without a state are passed over before of is called, so this loop starts no new
    // states.
    if (!state_.find(source.id)) continue;
    SourceState& state = state_.of(source.id);
    for (const auto& entry : entries) {
      // Entries without a key have nothing to record, and keys already present do not make the
      // result true.
      if (!entry.key || state.keys.contains(*entry.key)) continue;
      const std::optional<std::string> path = relativePath(entry);
      if (path && holdsFile(source, state, *path)) {
        state.keys.insert(*entry.key);
        added = true;
      }
    }
    // The keys stay within their cap, the oldest going first, as when a check saves.
    state.capKeys();
  }
  return added;
}

std::string FeedIndex::nameOf(std::string_view id) const {
  // The pseudo ids are answered first, so a feed whose id was "own" or "gone" would not be found
  // by name.
  if (id == ownFeedId) return ownFeedName();
  if (id == goneFeedId) return goneFeedName();
  for (const auto& source : state_.all()) {
    if (source.id == id) return source.name;
  }
  return L10n::current().feedsUnknownFeedName();
}

std::vector<LibraryFeed> FeedIndex::feedsIn(const std::vector<Entry>& entries) const {
  // Fetched once and passed to each feedsOf call, which would otherwise ask for the whole list per
  // entry.
  const std::vector<PuzzleSource> followable = state_.all();
  std::set<std::string> ids;
  for (const auto& entry : entries) {
    for (auto& id : feedsOf(entry, followable)) ids.insert(std::move(id));
  }
  return feedsWithIds(ids);
}

std::vector<std::vector<std::string>> FeedIndex::feedsOfEach(std::span<const Entry> entries) const {
  // The followed feeds that have a state, with their folder prefix, once.
  struct Followed {
    // Points into followable below, as do the views in followedIds, so that vector must stay alive
    // and unchanged until the loop over the entries ends.
    const std::string* id;
    const SourceState* state;
    std::string folder;
  };
  const std::vector<PuzzleSource> followable = state_.all();
  std::vector<Followed> followed;
  std::set<std::string_view> followedIds;
  for (const auto& source : followable) {
    // Recorded even when the feed has no state, so that the set means "followed" and not "can
    // claim".
    followedIds.insert(source.id);
    if (const SourceState* state = state_.find(source.id)) {
      followed.push_back({&source.id, state, "Sources/" + _folderName(source.name) + "/"});
    }
  }
  // The states of feeds no longer followed, in the state's order.
  std::vector<const SourceState*> unfollowed;
  for (const auto& [id, state] : state_.states) {
    if (!followedIds.contains(id)) unfollowed.push_back(&state);
  }
  std::vector<std::vector<std::string>> out;
  out.reserve(entries.size());
  for (const Entry& entry : entries) {
    const std::optional<std::string> path = relativePath(entry);
    std::vector<std::string> ids;
    for (const Followed& f : followed) {
      const bool byKey = entry.key && f.state->keys.contains(*entry.key);
      if (byKey || (path && (f.state->files.contains(*path) || path->starts_with(f.folder)))) {
        ids.push_back(*f.id);
      }
    }
    // As in feedsOf, "gone" is considered only when no followed feed claimed the entry, and by key
    // alone.
    if (ids.empty() && entry.key &&
        std::any_of(unfollowed.begin(), unfollowed.end(),
                    [&](const SourceState* s) { return s->keys.contains(*entry.key); })) {
      ids.emplace_back(goneFeedId);
    }
    if (ids.empty()) ids.emplace_back(ownFeedId);
    out.push_back(std::move(ids));
  }
  return out;
}

std::vector<LibraryFeed> FeedIndex::feedsWithIds(const std::set<std::string>& ids) const {
  const std::vector<PuzzleSource> followable = state_.all();
  std::vector<LibraryFeed> out;
  // Two passes put official feeds before unofficial ones; within each pass the order of
  // state_.all() is kept.
  for (const bool unofficial : {false, true}) {
    for (const auto& source : followable) {
      if (source.unofficial != unofficial || !ids.contains(source.id)) continue;
      LibraryFeed feed;
      feed.id = source.id;
      feed.name = source.name;
      feed.by = source.by;
      feed.unofficial = unofficial;
      if (unofficial) feed.support = source.support;
      const bool own = std::any_of(state_.custom.begin(), state_.custom.end(),
                                   [&](const PuzzleSource& s) { return s.id == source.id; });
      // A feed the user added by address is listed without a language, unless it is marked
      // unofficial.
      if (unofficial || !own) feed.language = source.lang;
      feed.country = source.country;
      out.push_back(std::move(feed));
    }
  }
  auto pseudo = [&](std::string_view id, std::string name) {
    if (!ids.contains(std::string(id))) return;
    LibraryFeed feed;
    feed.id = std::string(id);
    feed.name = std::move(name);
    out.push_back(std::move(feed));
  };
  // These two calls fix the end of the list: "gone", then "own", each only when its id was asked
  // for.
  pseudo(goneFeedId, goneFeedName());
  pseudo(ownFeedId, ownFeedName());
  return out;
}

}  // namespace quillet
