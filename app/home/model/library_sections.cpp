/*
 * Lays the shown rows out as one flat run of headings, feed headers and puzzle rows. libraryItems
 * parts the rows into favourites and the rest and writes the favourites first. The rest follow as
 * plain rows or, when sorted by feed, as sections that Builder makes from lists it filled per feed
 * number at the start. Both append to the same items vector, so the order of the calls is the
 * order of the list. A puzzle of several feeds gets a row in each of their open sections, told
 * apart by the feed id.
 */
#include "home/model/library_sections.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "home/model/library_model.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "sources/catalog/feed_languages.hpp"
#include "sources/state/feed_index.hpp"

namespace quillet::home_model {

namespace {

using FeedGroup = feed_languages::LanguageGroup<const LibraryFeed*>;

std::optional<std::string> languageOf(const LibraryFeed* feed) {
  return feed->language;
}

// Whether the feeds are in more than one language (a feed without one in `fallback`).
bool spansLanguages(const std::vector<LibraryFeed>& feeds, std::string_view fallback) {
  return feed_languages::spansLanguages<LibraryFeed>(
      feeds, fallback, [](const LibraryFeed& feed) { return feed.language; });
}

class Builder {
 public:
  // `rest` must hold no favourites, since those have been given their rows elsewhere. The table
  // has one list per feed number of the index, so the numbers of an entry can be used as positions
  // unchecked.
  Builder(const LibraryModel& model, const std::vector<const Entry*>& rest)
      : model_(model), settings_(model.view().settings), bySection_(model.index().feedCount()) {
    // Each feed's puzzles, in the order of the rest.
    for (const Entry* entry : rest) {
      for (const std::uint32_t number : model.feedNumbersOf(*entry)) {
        bySection_[number].push_back(entry);
      }
    }
  }

  // Writes a header and, unless the feed is collapsed, its rows. The counts are taken before that
  // test, so a collapsed feed with 12 puzzles, 5 of them done, still shows both numbers. A feed
  // the index does not know gets the empty list and a header of 0.
  void section(const LibraryFeed& feed) {
    static const std::vector<const Entry*> none;
    const auto number = model_.index().feedNumber(feed.id);
    const std::vector<const Entry*>& puzzles = number ? bySection_[*number] : none;
    int doneCount = 0;
    for (const Entry* entry : puzzles) {
      if (model_.done(*entry)) ++doneCount;
    }
    const bool collapsed = settings_.collapsedFeeds.contains(feed.id);
    items.push_back(
        LibraryItem::header(feed, static_cast<int>(puzzles.size()), doneCount, collapsed));
    if (collapsed) return;
    for (const Entry* entry : puzzles) items.push_back(LibraryItem::row(*entry, feed.id));
  }

  // Writes nothing for an empty list, so no heading stands alone. Feeds in `same` come directly
  // under the heading; the others follow below a shared subheading, with one more per language.
  // The item keys grow from `key`: "library" gives "library-heading", "library-other-languages"
  // and, for the code fr, "library-language-fr".
  void group(const std::vector<const LibraryFeed*>& feeds, const std::string& title,
             const std::string& key, std::string_view appLanguage, bool spans) {
    if (feeds.empty()) return;
    items.push_back(
        LibraryItem::group(title, false, key + "-heading", false, key == "library-unofficial"));
    const AppLocalizations& messages = L10n::current();
    auto [groups, same] = feed_languages::byLanguage<const LibraryFeed*>(
        feeds, appLanguage, languageOf,
        [&](const std::string& code) { return feed_languages::languageName(messages, code); },
        spans);
    for (const LibraryFeed* feed : same) section(*feed);
    if (groups.empty()) return;
    items.push_back(LibraryItem::group(messages.feedDirectoryOtherLanguages(), false,
                                       key + "-other-languages", false, false, true));
    for (const FeedGroup& g : groups) {
      items.push_back(
          LibraryItem::group(g.name, false, key + "-language-" + g.code, true, false, true));
      for (const LibraryFeed* feed : g.feeds) section(*feed);
    }
  }

  std::vector<LibraryItem> items;

 private:
  const LibraryModel& model_;
  const Settings& settings_;
  std::vector<std::vector<const Entry*>> bySection_;  // by feed number
};

bool holds(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

LibraryItem LibraryItem::group(std::string title, bool favorites, std::optional<std::string> key,
                               bool language, bool note, bool sub) {
  LibraryItem item;
  item.kind = Kind::heading;
  item.title = std::move(title);
  item.favorites = favorites;
  item.key = std::move(key);
  item.language = language;
  item.note = note;
  item.sub = sub;
  return item;
}

LibraryItem LibraryItem::header(LibraryFeed feed, int count, int doneCount, bool collapsed) {
  LibraryItem item;
  item.kind = Kind::feedHeader;
  item.feed = std::move(feed);
  item.count = count;
  item.doneCount = doneCount;
  item.collapsed = collapsed;
  return item;
}

// The item points at the entry instead of copying it, so the entries must outlive the items.
LibraryItem LibraryItem::row(const Entry& entry, std::optional<std::string> feedId) {
  LibraryItem item;
  item.kind = Kind::row;
  item.entry = &entry;
  item.feedId = std::move(feedId);
  return item;
}

// Turns retired language codes into their present ones, so "iw" becomes "he", and an empty code
// into "en". Others pass unchanged; the match is on the whole text, so a code with a region after
// it is not translated.
std::string interfaceLanguage(std::string_view localeLanguage) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> retired = {{
      {"in", "id"},
      {"iw", "he"},
      {"ji", "yi"},
      {"jw", "jv"},
      {"mo", "ro"},
  }};
  if (localeLanguage.empty()) return "en";
  for (const auto& [old, now] : retired) {
    if (localeLanguage == old) return std::string(now);
  }
  return std::string(localeLanguage);
}

LibraryItems libraryItems(const LibraryModel& model, std::span<const Entry* const> rows,
                          std::string_view appLanguage) {
  const LibraryView& view = model.view();
  const Settings& settings = view.settings;
  std::vector<const Entry*> favorites;
  std::vector<const Entry*> rest;
  // The condition picks the vector to append to, and both keep the order of `rows`.
  for (const Entry* entry : rows) (model.isFavorite(*entry) ? favorites : rest).push_back(entry);

  LibraryItems out;
  Builder builder(model, rest);
  auto& items = builder.items;
  items.reserve(rows.size() + 64);
  const FeedIndex feeds(view.sources, model.libraryPath());
  // The feeds of some entries, as FeedIndex.feedsIn orders them.
  const LibraryIndex& index = model.index();
  // `left` counts the feeds not met yet, so the walk ends as soon as each has been seen: with 3
  // feeds, two entries that cover them are enough.
  auto feedsIn = [&](const std::vector<const Entry*>& entries) {
    std::vector<std::uint8_t> in(index.feedCount(), 0);
    std::size_t left = in.size();
    for (const Entry* entry : entries) {
      for (const std::uint32_t number : model.feedNumbersOf(*entry)) {
        if (!in[number]) {
          in[number] = 1;
          --left;
        }
      }
      if (left == 0) break;
    }
    std::set<std::string> ids;
    for (std::uint32_t number = 0; number < in.size(); ++number) {
      if (in[number]) ids.insert(index.feedId(number));
    }
    return feeds.feedsWithIds(ids);
  };

  if (!favorites.empty()) {
    items.push_back(LibraryItem::group(L10n::current().libraryFavoritesHeading(), true));
    if (model.byFeed()) {
      for (const Entry* entry : favorites) {
        if (settings.favoritePuzzles.contains(entry->name)) {
          items.push_back(LibraryItem::row(*entry, std::string(favoritesGroup)));
        }
      }
      // The sections follow the order of the favourite feeds in the settings. A favourite feed
      // that none of the shown favourites belongs to gets no header.
      const std::vector<LibraryFeed> favoriteFeeds = feedsIn(favorites);
      for (const std::string& id : settings.favoriteFeeds) {
        const auto feed = std::find_if(favoriteFeeds.begin(), favoriteFeeds.end(),
                                       [&](const LibraryFeed& f) { return f.id == id; });
        if (feed == favoriteFeeds.end()) continue;
        std::vector<const Entry*> puzzles;
        int count = 0;
        int doneCount = 0;
        for (const Entry* entry : favorites) {
          if (!holds(model.feedsOf(*entry), id)) continue;
          // Puzzles that are favourites by name count here but get no second row. A feed with 5
          // shown puzzles, one of them such a favourite, has a header of 5 and four rows.
          ++count;
          if (model.done(*entry)) ++doneCount;
          if (!settings.favoritePuzzles.contains(entry->name)) puzzles.push_back(entry);
        }
        const bool collapsed = settings.collapsedFeeds.contains(id);
        items.push_back(LibraryItem::header(*feed, count, doneCount, collapsed));
        if (collapsed) continue;
        for (const Entry* entry : puzzles) items.push_back(LibraryItem::row(*entry, id));
      }
    } else {
      for (const Entry* entry : favorites) items.push_back(LibraryItem::row(*entry));
    }
  }

  if (!model.byFeed()) {
    for (const Entry* entry : rest) items.push_back(LibraryItem::row(*entry));
    out.items = std::move(items);
    return out;
  }

  // Asked of the feeds of the whole library, not of the shown rows, so a search or filter that
  // leaves one language does not change the answer.
  const bool spans = spansLanguages(feeds.feedsWithIds(index.allFeeds()), appLanguage);
  out.spansLanguages = spans;

  std::vector<LibraryFeed> candidates;
  for (LibraryFeed& feed : feedsIn(rest)) {
    // A puzzle that passes the feed filter can belong to other feeds as well; without this test
    // those would get sections too.
    if (view.feedFilter && feed.id != *view.feedFilter) continue;
    if (holds(settings.favoriteFeeds, feed.id)) continue;
    candidates.push_back(std::move(feed));
  }
  std::vector<const LibraryFeed*> official;
  std::vector<const LibraryFeed*> unofficial;
  // The two lists point into `candidates`, which must not grow or move from here on. The own and
  // gone feeds are held back for the loop below, or they would appear twice.
  for (const LibraryFeed& feed : candidates) {
    if (feed.id == ownFeedId || feed.id == goneFeedId) continue;
    (feed.unofficial ? unofficial : official).push_back(&feed);
  }
  const AppLocalizations& messages = L10n::current();
  builder.group(official, messages.libraryOfficialFeedsHeading(), "library", appLanguage, spans);
  builder.group(unofficial, messages.unofficialHeading(), "library-unofficial", appLanguage, spans);
  // These two come last, gone before own, and without a group heading.
  for (const std::string_view pseudo : {goneFeedId, ownFeedId}) {
    for (const LibraryFeed& feed : candidates) {
      if (feed.id == pseudo) builder.section(feed);
    }
  }
  // `items` is the builder's own vector, so the builder is spent after this move.
  out.items = std::move(items);
  return out;
}

}  // namespace quillet::home_model
