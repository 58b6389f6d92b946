#pragma once

// The library list as one flat run of items: headings, feed headers and puzzle rows.
// Favourites come first under their own heading; sorted by feed, the rest stands in one
// section per feed under the official and unofficial headings (split by language when
// the library's feeds span several), then the removed feeds' and the user's own puzzles.
// The wide and the compact list draw the same items.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/library.hpp"
#include "library/library_feed.hpp"

namespace quillet::home_model {

class LibraryModel;

struct LibraryItem {
  enum class Kind { heading, feedHeader, row };
  Kind kind = Kind::heading;

  // Heading.
  std::string title;
  bool favorites = false;  // the favourites heading
  bool note = false;       // followed by the unofficial-feeds note
  bool sub = false;        // "Other languages" or one language's name
  bool language = false;   // one language's name
  std::optional<std::string> key;

  // Feed header.
  std::optional<LibraryFeed> feed;
  int count = 0;
  int doneCount = 0;
  bool collapsed = false;

  // Puzzle row.
  const Entry* entry = nullptr;
  std::optional<std::string> feedId;  // the section it stands in, "*favorites", or none

  static LibraryItem group(std::string title, bool favorites = false,
                           std::optional<std::string> key = std::nullopt, bool language = false,
                           bool note = false, bool sub = false);
  static LibraryItem header(LibraryFeed feed, int count, int doneCount, bool collapsed);
  static LibraryItem row(const Entry& entry, std::optional<std::string> feedId = std::nullopt);
};

struct LibraryItems {
  std::vector<LibraryItem> items;
  // Sorted by feed: whether the library's feeds span more than one language.
  std::optional<bool> spansLanguages;
};

// The items for the shown rows (LibraryModel::shownRows) in the interface language
// (interfaceLanguage).
LibraryItems libraryItems(const LibraryModel& model, std::span<const Entry* const> rows,
                          std::string_view appLanguage);

// The language code of the interface for a locale's language, retired codes replaced by
// current ones ("iw" is "he"); "en" for none.
std::string interfaceLanguage(std::string_view localeLanguage);

}  // namespace quillet::home_model
