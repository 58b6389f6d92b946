#pragma once

// Which feeds a library entry belongs to, worked out from the feed state each time it is
// asked: a feed claims an entry when it recorded the entry's puzzle key, lists its file,
// or holds the file in its folder under "Sources/". Entries no feed claims are the
// user's own ("own"); entries known only to feeds no longer followed are "gone".

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/library.hpp"
#include "library/library_feed.hpp"

namespace quillet {

class SourcesState;
struct PuzzleSource;
struct SourceState;

// The two pseudo feed ids.
inline constexpr std::string_view ownFeedId = "own";
inline constexpr std::string_view goneFeedId = "gone";

// Cheap and without a cache: make one whenever it is needed, from the live feed state
// and the current library folder ("" when none is set).
class FeedIndex {
 public:
  FeedIndex(SourcesState& state, std::string libraryPath)
      : state_(state), libraryPath_(std::move(libraryPath)) {}

  // The library-relative path of the entry's main file, with "/" separators, or none.
  std::optional<std::string> relativePath(const Entry& entry) const;
  // The feed ids the entry belongs to; never empty.
  std::vector<std::string> feedsOf(const Entry& entry) const;
  // Records the keys of entries found in a feed's files or folder in that feed's state;
  // true when it added any (the caller then saves the feed state).
  bool migrate(const std::vector<Entry>& entries);
  std::string nameOf(std::string_view id) const;
  // The feeds these entries belong to: official feeds, unofficial ones, then "gone" and
  // "own", each once.
  std::vector<LibraryFeed> feedsIn(const std::vector<Entry>& entries) const;
  // `feedsOf` of every entry, in their order, reading the feed state once for all of
  // them: what the library list uses for a whole library.
  std::vector<std::vector<std::string>> feedsOfEach(std::span<const Entry> entries) const;
  // The feeds of these ids in the order of `feedsIn`; ids of no feed are left out.
  std::vector<LibraryFeed> feedsWithIds(const std::set<std::string>& ids) const;

  static std::string ownFeedName();
  static std::string goneFeedName();

 private:
  std::vector<std::string> feedsOf(const Entry& entry,
                                   const std::vector<PuzzleSource>& followable) const;

  SourcesState& state_;
  std::string libraryPath_;
};

}  // namespace quillet
