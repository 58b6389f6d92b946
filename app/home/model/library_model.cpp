/*
 * Works out which entries the home page lists, in what order, and which one it suggests.
 * LibraryIndex does the work per entry once: search text, feed numbers, sort orders, and chains
 * from a name or key to positions. LibraryModel answers for one view from that index, or from its
 * own when the given one does not cover the view's entries. Entries travel as pointers into the
 * view's array and become positions by their address, which the per-entry tables share. filtered
 * and shownRows walk a sorted order and keep what passes; current and the two random picks draw on
 * filtered.
 */
#include "home/model/library_model.hpp"

#include <algorithm>
#include <ctime>

#include "game/model/progress.hpp"
#include "library/library_scan.hpp"
#include "platform/text.hpp"
#include "settings/settings.hpp"
#include "shell/dates.hpp"
#include "sources/state/feed_index.hpp"

namespace quillet::home_model {

namespace {

// White space as the search field's trimming and splitting see it.
bool isSpace(char32_t c) {
  // Whole code points are tested, so a no-break space parts words too. The default branch takes
  // the run from 0x2000 to 0x200A; 0x200B lies outside it and stays in its word.
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The local calendar day of a time.
std::chrono::year_month_day localDay(TimePoint time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm tm{};
  localtime_r(&t, &tm);
  return std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
}

}  // namespace

namespace {

// The searched date text of a time: the day as year-month-day and in the long form.
std::string dateText(TimePoint date) {
  const auto day = localDay(date);
  return main::isoDate(day) + " " + main::longDate(day) + " ";
}

// The parts are joined by spaces and a search word holds none, so no word can match across two
// parts, such as the end of the title and the start of the author.
std::string joinedText(const Entry& entry, std::string_view date) {
  std::string text;
  text.reserve(entry.title.size() + entry.author.size() + entry.notes.size() + date.size() + 3);
  text.append(entry.title).append(" ").append(entry.author).append(" ").append(entry.notes);
  text.append(" ").append(date);
  return text::toLower(text);
}

}  // namespace

std::string searchTextOf(const Entry& entry) {
  return joinedText(entry, entry.date ? dateText(*entry.date) : std::string());
}

// Keeps the entries' address and views of their names and keys instead of copies, so the entries
// must stay alive and in place while the index is used.
LibraryIndex::LibraryIndex(std::span<const Entry> entries, const FeedIndex& feeds)
    : data_(entries.data()), size_(entries.size()), feeds_(feeds.feedsOfEach(entries)) {
  // Formatting a long date is slow and a library holds many puzzles of each day: each
  // date's text is made once.
  std::unordered_map<TimePoint::rep, std::string> dates;
  search_.reserve(entries.size());
  for (const Entry& entry : entries) {
    if (!entry.date) {
      search_.push_back(joinedText(entry, {}));
      continue;
    }
    auto [it, added] = dates.try_emplace(entry.date->time_since_epoch().count());
    if (added) it->second = dateText(*entry.date);
    search_.push_back(joinedText(entry, it->second));
  }
  // The feeds by number, numbered as they first come.
  numberStarts_.reserve(entries.size() + 1);
  // The numbers form one flat array, and numberStarts_, which begins with a 0, receives the end of
  // each entry's run. Entries with the feeds a, b and then b give the numbers 0, 1, 1 and the
  // starts 0, 2, 3, so entry 1 owns just the last number.
  for (const std::vector<std::string>& ids : feeds_) {
    for (const std::string& id : ids) {
      auto [it, added] = numberOf_.try_emplace(id, static_cast<std::uint32_t>(feedIds_.size()));
      if (added) {
        feedIds_.push_back(id);
        allFeeds_.insert(id);
      }
      numbers_.push_back(it->second);
    }
    numberStarts_.push_back(numbers_.size());
  }
  // The chains walked backwards, so that each runs in scan order.
  names_.next.assign(entries.size(), Chains::kNone);
  keys_.next.assign(entries.size(), Chains::kNone);
  names_.first.reserve(entries.size());
  keys_.first.reserve(entries.size());
  // Makes entry `i` the head of its text's chain, with the former head as its next. For equal
  // names at 0 and 2, position 2 comes first and ends the chain, then 0 points to 2, so a walk
  // gives 0, 2.
  auto link = [](Chains& chains, std::string_view text, std::size_t i) {
    const auto at = static_cast<std::uint32_t>(i);
    auto [it, added] = chains.first.try_emplace(text, at);
    if (!added) {
      chains.next[i] = it->second;
      it->second = at;
    }
  };
  for (std::size_t i = entries.size(); i-- > 0;) {
    link(names_, entries[i].name, i);
    if (entries[i].key) link(keys_, *entries[i].key, i);
  }
}

std::optional<std::uint32_t> LibraryIndex::feedNumber(const std::string& id) const {
  const auto it = numberOf_.find(id);
  if (it == numberOf_.end()) return std::nullopt;
  return it->second;
}

// Sorts once per order and keeps the positions. Sorts other than added share created_, so feed
// gives the creation order; the played sort needs the summaries and is left to the model.
const std::vector<std::size_t>& LibraryIndex::order(LibrarySort sort) const {
  auto& cached = sort == LibrarySort::added ? added_ : created_;
  if (!cached) {
    std::vector<const Entry*> sorted;
    sorted.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i) sorted.push_back(data_ + i);
    library::sortEntryPointers(sorted, sort == LibrarySort::added ? sort : LibrarySort::created);
    cached.emplace();
    cached->reserve(size_);
    for (const Entry* entry : sorted) cached->push_back(static_cast<std::size_t>(entry - data_));
  }
  return *cached;
}

LibraryModel::LibraryModel(const LibraryView& view)
    : view_(view),
      index_(view.index),
      favorite_(view.entries.size(), 0),
      done_(view.entries.size(), 0) {
  // covers compares address and length, not contents: an index made for a copy of the list is
  // refused, and building a new one costs a pass over the whole library.
  if (!index_ || !index_->covers(view.entries)) {
    own_ = LibraryIndex(view.entries, FeedIndex(view.sources, libraryPath()));
    index_ = &own_;
  }
  // The query: trimmed, lower case, split at runs of white space.
  const std::string lower = text::toLower(view.search);
  // nextCodePoint moves `pos` past one code point and the bytes from `at` are copied, so a
  // character of several bytes stays whole. " Ann  May" gives ann and may; a blank search gives no
  // words and so filters nothing.
  std::string word;
  std::size_t pos = 0;
  while (pos < lower.size()) {
    const std::size_t at = pos;
    const char32_t c = text::nextCodePoint(lower, pos);
    if (isSpace(c)) {
      if (!word.empty()) words_.push_back(std::move(word));
      // A moved-from string has no promised content, so it is emptied before the next word.
      word.clear();
    } else {
      word.append(lower, at, pos - at);
    }
  }
  if (!word.empty()) words_.push_back(std::move(word));
}

std::string LibraryModel::libraryPath() const {
  return view_.settings.libraryPath.value_or("");
}

// Works by address, so even an equal copy of an entry would give a meaningless position. The index
// covers the same array, which lets one position serve its tables and the model's.
std::size_t LibraryModel::indexOf(const Entry& entry) const {
  return static_cast<std::size_t>(&entry - view_.entries.data());
}

const std::vector<std::string>& LibraryModel::feedsOf(const Entry& entry) const {
  return index_->feedsOf(indexOf(entry));
}

std::span<const std::uint32_t> LibraryModel::feedNumbersOf(const Entry& entry) const {
  return index_->feedNumbers(indexOf(entry));
}

// The sizes decide how the answer is found. With 3 finished names and 5000 entries, 3 lookups
// settle the whole table; with 200 names and 50 entries, each entry is looked up when first asked
// for.
bool LibraryModel::done(const Entry& entry) const {
  const auto& completed = view_.settings.completed;
  if (!doneMarked_ && completed.size() <= done_.size()) {
    // Fewer finished names than entries: each name is looked up once, for all entries.
    doneMarked_ = true;
    for (const auto& [name, day] : completed) {
      index_->forEachNamed(name, [&](std::size_t i) { done_[i] = 2; });
    }
    // Entries that no finished name reached are settled as not done; left at 0, they would be
    // looked up again below.
    for (std::uint8_t& known : done_) {
      if (!known) known = 1;
    }
  }
  std::uint8_t& known = done_[indexOf(entry)];
  if (!known) known = completed.contains(entry.name) ? 2 : 1;
  return known == 2;
}

std::optional<CommunityStars> LibraryModel::community(const Entry& entry) const {
  if (!view_.community || !entry.key) return std::nullopt;
  return view_.community(*entry.key);
}

bool LibraryModel::inFeed(const Entry& entry) const {
  if (!view_.feedFilter) return true;
  const auto& feeds = feedsOf(entry);
  return std::find(feeds.begin(), feeds.end(), *view_.feedFilter) != feeds.end();
}

bool LibraryModel::isFavorite(const Entry& entry) const {
  if (!favoritesMarked_) markFavorites();
  return favorite_[indexOf(entry)] != 0;
}

// An entry is a favourite by its own name or through one of its feeds. The favourite ids become
// flags by feed number first, so the pass over the entries compares no strings. A favourite feed
// without entries has no number and is skipped.
void LibraryModel::markFavorites() const {
  favoritesMarked_ = true;
  const Settings& s = view_.settings;
  if (!s.favoriteFeeds.empty()) {
    std::vector<std::uint8_t> favoriteFeed(index_->feedCount(), 0);
    for (const std::string& id : s.favoriteFeeds) {
      if (const auto number = index_->feedNumber(id)) favoriteFeed[*number] = 1;
    }
    for (std::size_t i = 0; i < favorite_.size(); ++i) {
      for (const std::uint32_t number : index_->feedNumbers(i)) {
        if (favoriteFeed[number]) {
          favorite_[i] = 1;
          break;
        }
      }
    }
  }
  for (const std::string& name : s.favoritePuzzles) {
    index_->forEachNamed(name, [&](std::size_t i) { favorite_[i] = 1; });
  }
}

bool LibraryModel::byFeed() const {
  return view_.settings.librarySort == LibrarySort::feed;
}

bool LibraryModel::filtering() const {
  return view_.dateRange || view_.ratingFilter != 0 || view_.settings.hideCompleted ||
         view_.feedFilter || !words_.empty();
}

// Every word must occur, in any order and also inside longer words: "son cat" finds Cats by
// Anderson.
bool LibraryModel::searchMatch(const Entry& entry) const {
  if (words_.empty()) return true;
  const std::string& text = index_->searchText(indexOf(entry));
  return std::all_of(words_.begin(), words_.end(),
                     [&](const std::string& word) { return text.find(word) != std::string::npos; });
}

std::optional<TimePoint> LibraryModel::playedAt(const Entry& entry) const {
  if (!entry.key) return std::nullopt;
  const auto it = view_.summaries.find(*entry.key);
  if (it == view_.summaries.end()) return std::nullopt;
  return it->second.updated;
}

void LibraryModel::sort(std::vector<const Entry*>& entries) const {
  library::sortEntryPointers(entries, view_.settings.librarySort,
                             [this](const Entry& e) { return playedAt(e); });
}

template <class Keep>
std::vector<const Entry*> LibraryModel::sortedWhere(Keep keep) const {
  // Filtering the sorted library gives the same list as sorting what a filter leaves: the
  // sorts are stable, so the entries a filter keeps stay in their order.
  const std::vector<std::size_t>* order = nullptr;
  // This order depends on the summaries too, so the model keeps it; the index would answer with
  // the creation order.
  if (view_.settings.librarySort == LibrarySort::played) {
    if (!playedOrder_) {
      // Played entries first, the latest first; the rest, and entries played at the same
      // time, in the creation order (library::sortEntryPointers).
      std::vector<std::optional<TimePoint>> at(view_.entries.size());
      if (view_.summaries.size() <= at.size()) {
        // Fewer summaries than entries: each key is looked up once.
        for (const auto& [key, summary] : view_.summaries) {
          const auto& updated = summary.updated;
          index_->forEachKeyed(key, [&](std::size_t i) { at[i] = updated; });
        }
      } else {
        for (std::size_t i = 0; i < at.size(); ++i) at[i] = playedAt(view_.entries[i]);
      }
      std::vector<std::pair<TimePoint::rep, std::size_t>> played;
      std::vector<std::size_t> unplayed;
      // Walking the creation order and then sorting stably keeps ties in that order. If it is 4,
      // 0, 2, 1 and the played times are 10 for 0, 30 for 2 and 10 for 1, the result is 2, 0, 1
      // and then the unplayed 4.
      for (const std::size_t i : index_->order(LibrarySort::created)) {
        if (at[i]) {
          played.emplace_back(at[i]->time_since_epoch().count(), i);
        } else {
          unplayed.push_back(i);
        }
      }
      std::stable_sort(played.begin(), played.end(),
                       [](const auto& a, const auto& b) { return a.first > b.first; });
      playedOrder_.emplace();
      playedOrder_->reserve(view_.entries.size());
      for (const auto& [at, i] : played) playedOrder_->push_back(i);
      playedOrder_->insert(playedOrder_->end(), unplayed.begin(), unplayed.end());
    }
    order = &*playedOrder_;
  } else {
    order = &index_->order(view_.settings.librarySort);
  }
  std::vector<const Entry*> out;
  out.reserve(view_.entries.size());
  for (const std::size_t i : *order) {
    const Entry& entry = view_.entries[i];
    if (keep(entry)) out.push_back(&entry);
  }
  return out;
}

std::vector<const Entry*> LibraryModel::filtered() const {
  return sortedWhere([this](const Entry& entry) { return passes(entry); });
}

bool LibraryModel::passes(const Entry& entry) const {
  const Settings& s = view_.settings;
  if (!inFeed(entry)) return false;
  if (s.hideCompleted && done(entry)) return false;
  if (view_.ratingFilter != 0) {
    const auto stars = community(entry);
    // A filter below 0 turns away entries that have stars. Above 0, missing stars count as an
    // average of 0 and fail: under 4, an average of 4.0 passes and 3.9 does not.
    if (view_.ratingFilter < 0 ? stars.has_value()
                               : (stars ? stars->average : 0.0) < view_.ratingFilter) {
      return false;
    }
  }
  // With a range set, an undated entry fails, while a date equal to either end passes.
  if (view_.dateRange &&
      (!entry.date || *entry.date < view_.dateRange->start || *entry.date > view_.dateRange->end)) {
    return false;
  }
  return searchMatch(entry);
}

// A finished favourite stays listed even while done puzzles are hidden. filtered can hold
// favourites too, so they are left out of the second part, or they would appear twice. Callers get
// a copy of the kept list.
std::vector<const Entry*> LibraryModel::shownRows() const {
  if (shown_) return *shown_;
  std::vector<const Entry*> rows =
      sortedWhere([this](const Entry& entry) { return isFavorite(entry) && searchMatch(entry); });
  for (const Entry* entry : filtered()) {
    if (!isFavorite(*entry)) rows.push_back(entry);
  }
  shown_ = rows;
  return rows;
}

const Entry* LibraryModel::current() const {
  const Entry* found = nullptr;
  if (const auto& name = view_.settings.suggestion) {
    // The loop runs on after a match, so the last entry of the name counts, as in entriesByName.
    for (const Entry& entry : view_.entries) {
      if (entry.name == *name) found = &entry;
    }
  }
  if (!view_.feedFilter) return found;
  // The feed alone is tested here: a suggestion that is done, or that the search hides, still
  // stands.
  if (found && inFeed(*found)) return found;
  const auto list = filtered();
  for (const Entry* entry : list) {
    if (!done(*entry)) return entry;
  }
  return list.empty() ? nullptr : list.front();
}

// Wants an unfinished entry other than the suggestion, first among the filtered ones, then in the
// whole library under the feed filter alone. A search that leaves only finished puzzles can thus
// still bring a new suggestion. `pick` is called with at least 1.
const Entry* LibraryModel::randomize(const std::function<std::size_t(std::size_t)>& pick) const {
  const auto& suggestion = view_.settings.suggestion;
  auto notSuggested = [&](const Entry& e) { return !suggestion || e.name != *suggestion; };
  std::vector<const Entry*> candidates;
  for (const Entry* entry : filtered()) {
    if (!done(*entry) && notSuggested(*entry)) candidates.push_back(entry);
  }
  if (candidates.empty()) {
    for (const Entry& entry : view_.entries) {
      if (!done(entry) && notSuggested(entry) && inFeed(entry)) candidates.push_back(&entry);
    }
  }
  if (candidates.empty()) return nullptr;
  return candidates[pick(candidates.size())];
}

const Entry* LibraryModel::randomFromList(
    const std::function<std::size_t(std::size_t)>& pick) const {
  std::vector<const Entry*> open;
  for (const Entry* entry : filtered()) {
    if (!done(*entry)) open.push_back(entry);
  }
  if (open.empty()) return nullptr;
  const auto& suggestion = view_.settings.suggestion;
  std::vector<const Entry*> others;
  for (const Entry* entry : open) {
    if (!suggestion || entry->name != *suggestion) others.push_back(entry);
  }
  // With B and C open and B suggested, the choice is C; with B alone open, it is B again. Unlike
  // randomize, this stays within the filtered list.
  const auto& from = others.empty() ? open : others;
  return from[pick(from.size())];
}

// Sorted by feed, an entry can have several rows, so the groups are tried in turn: its own
// favourite mark, a favourite feed, the feed filter, its first feed. Under a filter for b, an
// entry of a and b gets the id in b, as a then has no section.
std::string LibraryModel::firstRowId(const Entry& entry) const {
  if (!byFeed()) return rowId(entry);
  const Settings& s = view_.settings;
  if (s.favoritePuzzles.contains(entry.name)) return rowId(entry, favoritesGroup);
  const auto& feeds = feedsOf(entry);
  for (const std::string& id : feeds) {
    if (std::find(s.favoriteFeeds.begin(), s.favoriteFeeds.end(), id) != s.favoriteFeeds.end()) {
      return rowId(entry, id);
    }
  }
  if (view_.feedFilter) return rowId(entry, *view_.feedFilter);
  return rowId(entry, feeds.front());
}

// A puzzle of several feeds has a row in each section, and its name alone would not tell them
// apart.
std::string rowId(const Entry& entry, std::optional<std::string_view> group) {
  if (!group) return entry.name;
  std::string id(*group);
  id.append("/").append(entry.name);
  return id;
}

// The keys are views of the entries' names and the values point at the entries, so the map is
// valid no longer than they are.
std::unordered_map<std::string_view, const Entry*> entriesByName(std::span<const Entry> entries) {
  std::unordered_map<std::string_view, const Entry*> out;
  out.reserve(entries.size());
  for (const Entry& entry : entries) out[entry.name] = &entry;
  return out;
}

}  // namespace quillet::home_model
