/*
 * Filters a catalogue of puzzles, groups it by feed and picks rows from it. The constructor
 * prepares each row's feeds and lower-case search text in vectors parallel to rows_, so one index
 * serves all three. visible() returns such indices, and items() and randomPick() take them. The
 * rows handed out are pointers into rows_, so they must not be used after the catalogue is gone.
 */
#include "party/screens/guest/guest_catalog.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "l10n/app_localizations.hpp"
#include "platform/text.hpp"
#include "shell/dates.hpp"

namespace quillet::guest_library {

namespace {

bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Splits the lower-cased search at white space, and runs of it yield no empty words: "  Big  cat "
// gives "big" and "cat". Going byte by byte is fine for UTF-8, whose longer characters contain no
// ASCII bytes.
std::vector<std::string> wordsOf(std::string_view search) {
  const std::string lowered = text::toLower(search);
  std::vector<std::string> words;
  std::string word;
  for (char c : lowered) {
    if (space(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      // A string that was moved from has no specified content, so it is emptied before the next
      // word.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

std::string feedLabel(const std::string& feed, const AppLocalizations& m) {
  return feed == ownFeed ? m.guestLibraryOwnFeed() : feed;
}

std::string countText(std::size_t shown, std::size_t total, const AppLocalizations& m) {
  if (shown == total) return m.guestLibraryShownAll(static_cast<long long>(shown));
  return m.guestLibraryShownOf(static_cast<long long>(shown), static_cast<long long>(total));
}

// Gives an empty text for whatever does not parse as a real date in the form 2024-05-17.
// "2024-02-30" has the right shape and parses, but is refused by ok().
std::string formatDate(const std::string& date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return "";
  int y = 0;
  unsigned mo = 0, d = 0;
  auto read = [&](std::size_t at, std::size_t n, auto& out) {
    const char* b = date.data() + at;
    auto r = std::from_chars(b, b + n, out);
    // from_chars succeeds as soon as some digits were read, so the end is checked too: "20a4"
    // stops after "20" and is refused.
    return r.ec == std::errc() && r.ptr == b + n;
  };
  if (!read(0, 4, y) || !read(5, 2, mo) || !read(8, 2, d)) return "";
  const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(mo),
                                        std::chrono::day(d)};
  if (!ymd.ok()) return "";
  return main::shortDate(ymd);
}

GuestCatalog::GuestCatalog(std::vector<CatalogRow> rows) : rows_(std::move(rows)) {
  feeds_.reserve(rows_.size());
  haystacks_.reserve(rows_.size());
  bool own = false;
  // Feed names keep the order in which the rows first mention them, with the own feed put last:
  // rows in "B", in no feed and in "A" give "B", "A", own.
  std::set<std::string> seen;
  for (const CatalogRow& r : rows_) {
    std::vector<std::string> feeds = r.feeds;
    // A row without feeds is filed under the own feed, so each row belongs to at least one group.
    if (feeds.empty()) feeds.emplace_back(ownFeed);
    for (const std::string& f : feeds) {
      if (f == ownFeed) {
        own = true;
      } else if (seen.insert(f).second) {
        feedNames_.push_back(f);
      }
    }
    feeds_.push_back(std::move(feeds));
    // The spaces keep a search word, which holds none itself, from matching across the end of one
    // field and the start of the next.
    haystacks_.push_back(text::toLower(r.title + " " + r.author + " " + r.date));
  }
  if (own) feedNames_.emplace_back(ownFeed);
}

bool GuestCatalog::inFeed(std::size_t row, const std::string& feed) const {
  const auto& feeds = feeds_[row];
  return std::find(feeds.begin(), feeds.end(), feed) != feeds.end();
}

// A row must pass each filter that is set, and the result keeps the order of rows_. The words may
// occur in any order and inside longer words; an empty search has no words and lets every row
// through.
std::vector<std::size_t> GuestCatalog::visible(const Filter& filter) const {
  const std::vector<std::string> words = wordsOf(filter.search);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (filter.hideDone && rows_[i].done) continue;
    if (filter.feed && !inFeed(i, *filter.feed)) continue;
    const std::string& hay = haystacks_[i];
    const bool all = std::all_of(words.begin(), words.end(), [&](const std::string& w) {
      return hay.find(w) != std::string::npos;
    });
    if (all) out.push_back(i);
  }
  return out;
}

// A row in several feeds appears under each of their headers. Feeds without a visible row get no
// header.
std::vector<Item> GuestCatalog::items(const std::vector<std::size_t>& visible,
                                      const std::optional<std::string>& feed,
                                      const std::set<std::string>& collapsed) const {
  std::vector<Item> out;
  for (const std::string& name : feedNames_) {
    if (feed && *feed != name) continue;
    std::vector<std::size_t> members;
    for (std::size_t i : visible) {
      if (inFeed(i, name)) members.push_back(i);
    }
    if (members.empty()) continue;
    Item header;
    header.feed = name;
    header.count = members.size();
    // Both header numbers cover the visible rows only, so a search or hideDone changes them.
    for (std::size_t i : members) header.done += rows_[i].done ? 1 : 0;
    out.push_back(std::move(header));
    // A collapsed feed keeps its header with the counts and loses only its rows.
    if (collapsed.count(name)) continue;
    for (std::size_t i : members) {
      Item row;
      row.row = &rows_[i];
      out.push_back(std::move(row));
    }
  }
  return out;
}

// Prefers the selected row, then the first one not done, then the first at all, and gives null
// when the feed has no rows. A selected key outside `feed` is passed over. Search and hideDone
// play no part here.
const CatalogRow* GuestCatalog::current(const std::optional<std::string>& feed,
                                        const std::optional<std::string>& selectedKey) const {
  const CatalogRow* first = nullptr;
  const CatalogRow* firstOpen = nullptr;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (feed && !inFeed(i, *feed)) continue;
    const CatalogRow& r = rows_[i];
    if (selectedKey && r.key == *selectedKey) return &r;
    if (!first) first = &r;
    if (!firstOpen && !r.done) firstOpen = &r;
  }
  return firstOpen ? firstOpen : first;
}

const CatalogRow* GuestCatalog::randomPick(const std::vector<std::size_t>& visible,
                                           const CatalogRow* current, std::mt19937& random) const {
  std::vector<const CatalogRow*> candidates;
  for (std::size_t i : visible) {
    if (!rows_[i].done) candidates.push_back(&rows_[i]);
  }
  // Null when every visible row is done or none is visible.
  if (candidates.empty()) return nullptr;
  // The current row is left out only when there are several candidates, so a sole unfinished one
  // can still be picked.
  if (candidates.size() > 1 && current) {
    std::erase_if(candidates, [&](const CatalogRow* r) { return r->key == current->key; });
  }
  // The distribution includes both ends, so the last index is the upper bound.
  std::uniform_int_distribution<std::size_t> pick(0, candidates.size() - 1);
  return candidates[pick(random)];
}

}  // namespace quillet::guest_library
