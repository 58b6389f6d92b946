/*
 * Builds small puzzle libraries, runs them through LibraryModel and libraryItems, and compares the
 * resulting items as short lines of text, so a failure shows the whole list in order. The
 * fixture's items() makes a new view and model on every call, so a test can change the settings or
 * the feed filter and simply call it again. It also leaves the language result in a field, which
 * is why that field is checked after items(). A last test covers the replacement of language codes
 * on its own.
 */
#include "home/model/library_sections.hpp"

#include <gtest/gtest.h>

#include "home/model/library_fixture.hpp"

using namespace quillet;
using namespace quillet::home_model;
using quillet::test::localDay;
using Lines = std::vector<std::string>;

namespace {

// One line per item: "H <title> [flags] <key>", "F <feed> <count>/<done> [collapsed]",
// "R <section>/<name>".
std::string line(const LibraryItem& item) {
  switch (item.kind) {
    case LibraryItem::Kind::heading: {
      std::string s = "H " + item.title;
      if (item.favorites) s += " fav";
      if (item.note) s += " note";
      if (item.sub) s += " sub";
      if (item.language) s += " lang";
      // The key comes last, after the flags: "H Official feeds library-heading" is the title
      // "Official feeds" with the key "library-heading".
      if (item.key) s += " " + *item.key;
      return s;
    }
    case LibraryItem::Kind::feedHeader:
      return "F " + item.feed->id + " " + std::to_string(item.count) + "/" +
             std::to_string(item.doneCount) + (item.collapsed ? " collapsed" : "");
    case LibraryItem::Kind::row:
      // Rows outside feed sections carry no section id and print "-", as in "R -/d1"; under feed
      // sorting the favourites print "*favorites" instead.
      return "R " + item.feedId.value_or("-") + "/" + item.entry->name;
  }
  return {};
}

class LibrarySectionsTest : public test::LibraryFixture {
 public:
  Lines items() {
    const auto v = view();
    const LibraryModel model(v);
    const auto rows = model.shownRows();
    const LibraryItems out = libraryItems(model, rows, "en");
    // Kept aside because the returned lines cannot carry it; each call overwrites the value of the
    // one before.
    spans = out.spansLanguages;
    Lines lines;
    for (const auto& item : out.items) lines.push_back(line(item));
    return lines;
  }

  // d1 a favourite puzzle of the favourite feed "daily", d2 favourite through its feed.
  void favouritesLibrary() {
    library({
        {.name = "d1", .feed = "daily", .date = localDay(2026, 5, 3)},
        {.name = "d2", .feed = "daily", .date = localDay(2026, 5, 2)},
        {.name = "w1", .feed = "weekly", .date = localDay(2026, 5, 1)},
        {.name = "own1", .feed = ""},
    });
    // Safe to repeat on the same fixture: inserting a name already there changes nothing, and the
    // feeds below are assigned as a whole.
    settings.favoritePuzzles.insert("d1");
    settings.favoriteFeeds = {"daily"};
  }

  // Three states: none under the created sort, otherwise whether the library holds more than one
  // language.
  std::optional<bool> spans;
};

TEST_F(LibrarySectionsTest, OtherSortsListFavouritesThenOnePlainRun) {
  favouritesLibrary();
  settings.librarySort = LibrarySort::created;
  EXPECT_EQ(items(), (Lines{"H Favorites fav", "R -/d1", "R -/d2", "R -/w1", "R -/own1"}));
  EXPECT_EQ(spans, std::nullopt);
}

// Each case starts from the favourites library and changes only what its setUp touches. Daily's
// header counts d1 and d2, giving "2/0", although d1 is listed under Favorites and only d2 follows
// the header.
TEST_F(LibrarySectionsTest, FeedSortSections) {
  struct Case {
    const char* what;
    std::function<void(LibrarySectionsTest&)> setUp;
    Lines items;
  } cases[] = {
      {"a favourite puzzle of a favourite feed is listed once and counted in its header",
       [](LibrarySectionsTest&) {},
       {"H Favorites fav", "R *favorites/d1", "F daily 2/0", "R daily/d2",
        "H Official feeds library-heading", "F weekly 1/0", "R weekly/w1", "F own 1/0",
        "R own/own1"}},
      {"collapsed sections show only their header, with full counts",
       [](LibrarySectionsTest& t) {
         t.settings.collapsedFeeds.insert("daily");
         t.settings.collapsedFeeds.insert("weekly");
         // With w1 done weekly reads "1/1", and with d1 done daily reads "2/1", so the done count
         // also covers a puzzle listed under Favorites.
         t.settings.completed.emplace("w1", "2026-05-02");
         t.settings.completed.emplace("d1", "2026-05-04");
       },
       {"H Favorites fav", "R *favorites/d1", "F daily 2/1 collapsed",
        "H Official feeds library-heading", "F weekly 1/1 collapsed", "F own 1/0", "R own/own1"}},
      {"a feed filter keeps that section and the favourites",
       [](LibrarySectionsTest& t) { t.feedFilter = "weekly"; },
       {"H Favorites fav", "R *favorites/d1", "F daily 2/0", "R daily/d2",
        "H Official feeds library-heading", "F weekly 1/0", "R weekly/w1"}},
      {"no favourites: no favourites heading",
       [](LibrarySectionsTest& t) {
         // Both must go, since d2 is a favourite only through its feed. Daily then moves below the
         // official heading and d1 returns to it.
         t.settings.favoritePuzzles.clear();
         t.settings.favoriteFeeds.clear();
       },
       {"H Official feeds library-heading", "F daily 2/0", "R daily/d1", "R daily/d2",
        "F weekly 1/0", "R weekly/w1", "F own 1/0", "R own/own1"}},
  };
  for (const auto& c : cases) {
    // The cases share one fixture, so whatever an earlier setUp changed is put back first. The
    // favourites are restored by favouritesLibrary(), which therefore has to run before this
    // case's setUp.
    settings.collapsedFeeds.clear();
    settings.completed.clear();
    feedFilter.reset();
    settings.librarySort = LibrarySort::feed;
    favouritesLibrary();
    c.setUp(*this);
    EXPECT_EQ(items(), c.items) << c.what;
  }
}

TEST_F(LibrarySectionsTest, GroupsOfficialUnofficialGoneAndOwnInThatOrder) {
  settings.librarySort = LibrarySort::feed;
  // The puzzles are given in another order than the sections expected below, so the order checked
  // comes from the grouping. "both" names two feeds and gets a row in each, and the feed "old"
  // appears under the section id "gone".
  library({
      {.name = "mine", .feed = ""},
      {.name = "u1", .feed = "unof"},
      {.name = "old1", .feed = "old"},  // a feed no longer followed
      {.name = "both", .feed = "daily+weekly", .date = localDay(2026, 5, 1)},
  });
  EXPECT_EQ(items(), (Lines{"H Official feeds library-heading", "F daily 1/0", "R daily/both",
                            "F weekly 1/0", "R weekly/both",
                            "H Unofficial feeds note library-unofficial-heading", "F unof 1/0",
                            "R unof/u1", "F gone 1/0", "R gone/old1", "F own 1/0", "R own/mine"}));
  EXPECT_EQ(spans, false);
}

TEST_F(LibrarySectionsTest, AnotherLanguageGetsItsOwnSubHeadings) {
  settings.librarySort = LibrarySort::feed;
  library({
      {.name = "d1", .feed = "daily"},
      {.name = "f1", .feed = "fr1"},
  });
  EXPECT_EQ(items(), (Lines{"H Official feeds library-heading", "F daily 1/0", "R daily/d1",
                            "H Other languages sub library-other-languages",
                            "H French sub lang library-language-fr", "F fr1 1/0", "R fr1/f1"}));
  EXPECT_EQ(spans, true);

  // Hidden by the filter, the French feed still makes the library span languages.
  feedFilter = "daily";
  // The filter removes the French section together with both of its sub headings, so no heading is
  // left without rows.
  EXPECT_EQ(items(), (Lines{"H Official feeds library-heading", "F daily 1/0", "R daily/d1"}));
  EXPECT_EQ(spans, true);
}

// Codes that are not retired pass through unchanged, and an empty code falls back to "en".
TEST(InterfaceLanguage, RetiredCodesAreReplaced) {
  struct Case {
    std::string_view in;
    std::string out;
  } cases[] = {{"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"de", "de"}, {"", "en"}, {"nb", "nb"}};
  for (const auto& c : cases) EXPECT_EQ(interfaceLanguage(c.in), c.out) << c.in;
}

}  // namespace
