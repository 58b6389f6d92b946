#pragma once

// The guest library as logic: the host's catalogue rows with their feeds, the rows a search,
// a feed and "hide done" leave, the list's feed headers and rows, the featured puzzle and the
// random pick, and the texts the screen shows for them. The lower-cased search text of each
// row is made once per catalogue, so filtering a full catalogue per keystroke stays cheap.

#include <cstddef>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "net/party/catalog_row.hpp"

namespace quillet {

class AppLocalizations;

namespace guest_library {

// The feed of rows that name none: the host's own additions. Never shown as it is.
inline constexpr std::string_view ownFeed = "Added by you";

// The feed name as shown: the own feed in the current language.
std::string feedLabel(const std::string& feed, const AppLocalizations& m);
// "N shown" when every row shows, else "N of M shown".
std::string countText(std::size_t shown, std::size_t total, const AppLocalizations& m);
// A catalogue date ("2024-01-07") by the locale's abbreviated pattern; "" when unreadable.
std::string formatDate(const std::string& date);

// What narrows the list.
struct Filter {
  std::string search;
  bool hideDone = false;
  std::optional<std::string> feed;
};

// A feed header (row null) or a catalogue row.
struct Item {
  std::string feed;
  std::size_t count = 0;
  std::size_t done = 0;
  const CatalogRow* row = nullptr;
};

class GuestCatalog {
 public:
  GuestCatalog() = default;
  explicit GuestCatalog(std::vector<CatalogRow> rows);

  const std::vector<CatalogRow>& rows() const { return rows_; }
  // Each row's feeds, or the own feed when it names none.
  const std::vector<std::string>& feedsOf(std::size_t row) const { return feeds_[row]; }
  // Every feed once, in order of first appearance, the own feed last.
  const std::vector<std::string>& feedNames() const { return feedNames_; }

  // The indices of the rows the filter leaves, in catalogue order: every word of the
  // search (lower-cased, split at white space) is in the row's title, author or date.
  std::vector<std::size_t> visible(const Filter& filter) const;
  // The headers and rows of the list: each feed (only the chosen one when a feed is
  // chosen) with its visible rows, the rows left out while it is collapsed.
  std::vector<Item> items(const std::vector<std::size_t>& visible,
                          const std::optional<std::string>& feed,
                          const std::set<std::string>& collapsed) const;
  // The featured row: of the rows in `feed` (all without one), the picked one, else the
  // first not done, else the first; none when the feed holds none.
  const CatalogRow* current(const std::optional<std::string>& feed,
                            const std::optional<std::string>& selectedKey) const;
  // A random visible row that is not done, other than `current` unless it is the only
  // one; none when every visible row is done.
  const CatalogRow* randomPick(const std::vector<std::size_t>& visible, const CatalogRow* current,
                               std::mt19937& random) const;

 private:
  bool inFeed(std::size_t row, const std::string& feed) const;

  std::vector<CatalogRow> rows_;
  std::vector<std::vector<std::string>> feeds_;
  std::vector<std::string> haystacks_;
  std::vector<std::string> feedNames_;
};

}  // namespace guest_library
}  // namespace quillet
