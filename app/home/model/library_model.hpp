#pragma once

// The home page's library list, worked out from what the page holds: which entries the
// list shows and in which order, favourites and done marks, the filters, the suggested
// entry and the identities of the rows. Nothing here is stored; every answer is computed
// from a LibraryView each time the page asks.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/library.hpp"

namespace quillet {

class FeedIndex;
class Settings;
class SourcesState;
struct SolveSummary;

namespace home_model {

using TimePoint = std::chrono::system_clock::time_point;

// A span of publication days, both ends included. The date picker gives local
// midnights, as the library scan does for entry dates.
struct DateRange {
  TimePoint start;
  TimePoint end;
  bool operator==(const DateRange&) const = default;
};

// A puzzle's community stars: their average and how many ratings made it.
struct CommunityStars {
  double average = 0;
  int count = 0;
};

// The community stars of a puzzle key, or none.
using StarsLookup = std::function<std::optional<CommunityStars>(const std::string& key)>;

// The "favourite puzzle at the top of the feed-sorted list" group of a row.
inline constexpr std::string_view favoritesGroup = "*favorites";

// What the list needs of each entry and does not change while the user types: the feeds
// it belongs to and the lower-case text the search looks in. Build it again when the
// entries, the feed state, the library folder or the language change.
class LibraryIndex {
 public:
  LibraryIndex() = default;
  LibraryIndex(std::span<const Entry> entries, const FeedIndex& feeds);

  // Whether this index was built for exactly these entries.
  bool covers(std::span<const Entry> entries) const {
    return entries.data() == data_ && entries.size() == size_;
  }
  const std::vector<std::string>& feedsOf(std::size_t i) const { return feeds_[i]; }
  const std::string& searchText(std::size_t i) const { return search_[i]; }
  // The entries' positions in the order of a sort that depends on the entries alone
  // (created, feed, added), made on first use.
  const std::vector<std::size_t>& order(LibrarySort sort) const;

  // The feeds of the entries as small numbers, for the work done once per entry in each
  // rebuild: `feedNumbers(i)` are the numbers of `feedsOf(i)` in the same order, and
  // `feedId` turns a number back into its id.
  std::span<const std::uint32_t> feedNumbers(std::size_t i) const {
    return {numbers_.data() + numberStarts_[i], numberStarts_[i + 1] - numberStarts_[i]};
  }
  std::size_t feedCount() const { return feedIds_.size(); }
  const std::string& feedId(std::uint32_t number) const { return feedIds_[number]; }
  std::optional<std::uint32_t> feedNumber(const std::string& id) const;
  // The ids of every entry's feeds together.
  const std::set<std::string>& allFeeds() const { return allFeeds_; }
  // Calls `each` with the position of every entry of this name, or of this puzzle key.
  template <class Each>
  void forEachNamed(std::string_view name, Each each) const {
    names_.forEach(name, each);
  }
  template <class Each>
  void forEachKeyed(std::string_view key, Each each) const {
    keys_.forEach(key, each);
  }

 private:
  // The entries by a text of theirs: each text's first entry, and from each entry the
  // next one with its text.
  struct Chains {
    static constexpr std::uint32_t kNone = UINT32_MAX;
    std::unordered_map<std::string_view, std::uint32_t> first;
    std::vector<std::uint32_t> next;
    template <class Each>
    void forEach(std::string_view text, Each each) const {
      const auto it = first.find(text);
      if (it == first.end()) return;
      for (std::uint32_t i = it->second; i != kNone; i = next[i]) each(std::size_t{i});
    }
  };

  const Entry* data_ = nullptr;
  std::size_t size_ = 0;
  std::vector<std::vector<std::string>> feeds_;
  std::vector<std::string> search_;
  std::vector<std::string> feedIds_;
  std::unordered_map<std::string, std::uint32_t> numberOf_;
  std::vector<std::uint32_t> numbers_;
  std::vector<std::size_t> numberStarts_{0};
  std::set<std::string> allFeeds_;
  Chains names_;
  Chains keys_;  // of the entries with a key
  mutable std::optional<std::vector<std::size_t>> created_;
  mutable std::optional<std::vector<std::size_t>> added_;
};

// The searched text of an entry: title, author, notes and, for a dated entry, its date
// as year-month-day and in the language's long form, each followed by a space, in
// lower case.
std::string searchTextOf(const Entry& entry);

// What the list model reads, named as the page state names it. The references must
// outlive the view; a view is cheap and made for each rebuild.
struct LibraryView {
  std::span<const Entry> entries;  // in scan order
  const Settings& settings;
  SourcesState& sources;
  const std::map<std::string, SolveSummary>& summaries;  // by puzzle key
  std::string_view search;                               // the search field's text
  std::optional<DateRange> dateRange{};
  // 0 no filter, -1 only puzzles without community stars, 1..5 an average of at least.
  int ratingFilter = 0;
  std::optional<std::string> feedFilter{};
  StarsLookup community{};  // none: no community stars at all
  // The entries' index when the page keeps one; without it (or when it was built for
  // other entries) each call builds its own.
  const LibraryIndex* index = nullptr;
};

// The model's questions about one view. It reads the view's index, or builds one once.
// Every entry handed to it is an element of the view's `entries`. A model is made for
// one rebuild: it keeps each entry's done and favourite answers once asked, so a change
// of the settings needs a new model.
class LibraryModel {
 public:
  explicit LibraryModel(const LibraryView& view);

  const LibraryView& view() const { return view_; }
  std::string libraryPath() const;

  // The entry's feeds (FeedIndex.feedsOf); never empty.
  const std::vector<std::string>& feedsOf(const Entry& entry) const;
  bool done(const Entry& entry) const;
  std::optional<CommunityStars> community(const Entry& entry) const;
  bool inFeed(const Entry& entry) const;
  bool isFavorite(const Entry& entry) const;
  bool byFeed() const;
  bool filtering() const;
  bool searchMatch(const Entry& entry) const;
  // The entry's feeds as the index numbers them (LibraryIndex::feedNumbers).
  std::span<const std::uint32_t> feedNumbersOf(const Entry& entry) const;
  const LibraryIndex& index() const { return *index_; }

  // The entries that pass every filter, sorted by the library sort.
  std::vector<const Entry*> filtered() const;
  // What the list shows: the favourites (narrowed by the search only), then the rest of
  // `filtered`. Worked out once per model: every piece of the page asks it in a rebuild.
  std::vector<const Entry*> shownRows() const;
  // The entry to play next: the stored suggestion, or under a feed filter that hides it
  // the filtered list's first unfinished entry (not stored).
  const Entry* current() const;

  // The entry `_randomize` makes the suggestion after a scan, or none to leave it.
  // `pick(n)` gives a whole number from 0 to n - 1.
  const Entry* randomize(const std::function<std::size_t(std::size_t)>& pick) const;
  // The shuffle button's choice; none when every entry of the list is done (the page
  // then says so).
  const Entry* randomFromList(const std::function<std::size_t(std::size_t)>& pick) const;

  // The identity of the row that `_step` scrolls to for the entry (Up and Down keys).
  std::string firstRowId(const Entry& entry) const;

  // The played-time key of the "played" sort: the summary's last change, or none.
  std::optional<TimePoint> playedAt(const Entry& entry) const;
  // Sorts by the library sort, as library::sortEntries does.
  void sort(std::vector<const Entry*>& entries) const;

 private:
  std::size_t indexOf(const Entry& entry) const;
  // Whether the entry passes every filter.
  bool passes(const Entry& entry) const;
  // The entries that pass `keep`, in the library sort's order.
  template <class Keep>
  std::vector<const Entry*> sortedWhere(Keep keep) const;

  const LibraryView& view_;
  LibraryIndex own_;
  const LibraryIndex* index_;
  std::vector<std::string> words_;  // the search, in lower case, split at white space
  // Per entry, worked out for all entries at the first question: 0 no, 1 yes. Done marks
  // of a settings list longer than the library are worked out one entry at a time
  // instead: 0 not yet, 1 no, 2 yes.
  void markFavorites() const;
  mutable std::vector<std::uint8_t> favorite_;
  mutable std::vector<std::uint8_t> done_;
  mutable bool favoritesMarked_ = false;
  mutable bool doneMarked_ = false;
  mutable std::optional<std::vector<const Entry*>> shown_;
  // The played sort of every entry, made on first use.
  mutable std::optional<std::vector<std::size_t>> playedOrder_;
};

// A row's identity: the name, or the group, "/" and the name.
std::string rowId(const Entry& entry, std::optional<std::string_view> group = std::nullopt);

// The entries by name, the last of a name winning, for the tests of a name.
std::unordered_map<std::string_view, const Entry*> entriesByName(std::span<const Entry> entries);

}  // namespace home_model
}  // namespace quillet
