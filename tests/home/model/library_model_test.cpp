/*
 * Runs the list model over small libraries: search, filters, sort orders, favourites, the current
 * puzzle, random choices and row identities. A case sets the fixture's fields, takes a new view
 * and compares names in order, so most tests also depend on the sort: by default newest first,
 * with undated entries last. Some tests hand the view a kept LibraryIndex, which must give the
 * same answers as none and must not be used for entries it wasn't built for.
 */
#include "home/model/library_model.hpp"

#include <gtest/gtest.h>

#include "home/model/library_fixture.hpp"
#include "library/library_scan.hpp"
#include "sources/state/feed_index.hpp"

using namespace quillet;
using namespace quillet::home_model;
using quillet::test::localDay;
using Names = std::vector<std::string>;

namespace {

class LibraryModelTest : public test::LibraryFixture {};

TEST_F(LibraryModelTest, SearchMatchesEveryWordAnywhereInTitleAuthorNotesAndDates) {
  library({
      {.name = "a",
       .feed = "daily",
       .date = localDay(2026, 3, 5),
       .title = "Morning Breeze",
       .author = "Ann Lee",
       .notes = "Themeless"},
      {.name = "b",
       .feed = "daily",
       .date = localDay(2026, 3, 20),
       .title = "Evening Star",
       .author = "Bob Stone"},
      {.name = "c", .feed = "", .title = "Undated", .author = "Cy", .notes = "Big grid"},
  });
  // Words are matched without regard to case or order, each as a piece of the entry's text. The
  // comma in "march 20," matters: a bare "20" would also be found in the "2026" of the entry of 5
  // March.
  struct Case {
    std::string query;
    Names shown;
  } cases[] = {
      {"", {"b", "a", "c"}},
      {"   \t ", {"b", "a", "c"}},
      {"  MORNING   lee ", {"a"}},
      {"lee morning", {"a"}},
      {"ee", {"a"}},            // inside words: "Breeze", "Lee"
      {"2026-03", {"b", "a"}},  // a partial ISO date: the whole month
      {"2026-03-05", {"a"}},
      {"march 20,", {"b"}},            // the long date
      {"thursday", {"a"}},             // 2026-03-05 is a Thursday
      {"grid", {"c"}},                 // notes
      {"eve ann", {}},                 // every word must occur
      {"morning\u00a0breeze", {"a"}},  // no-break space splits words too
      {"breeze themeless cy", {}},
  };
  for (const auto& c : cases) {
    // A blank query narrows nothing. "eve ann" finds nothing because "eve" occurs in one entry and
    // "ann" in another.
    search = c.query;
    EXPECT_EQ(shown(), c.shown) << '"' << c.query << '"';
  }
}

TEST_F(LibraryModelTest, FiltersKeepWhatTheyShould) {
  library({
      {.name = "low", .feed = "daily", .date = localDay(2026, 1, 10)},
      {.name = "mid", .feed = "weekly", .date = localDay(2026, 2, 10)},
      {.name = "top", .feed = "daily", .date = localDay(2026, 2, 28)},
      {.name = "none", .feed = ""},
  });
  // These averages sit around the limits: 2.9 misses three stars, 3.0 just reaches them, and 4.5
  // is not rounded up to five. The entry "none" has no average, which makes it the one not rated
  // yet.
  stars = {{"klow", 2.9}, {"kmid", 3.0}, {"ktop", 4.5}};
  // Done marks go by entry name, with the day as the value.
  settings.completed.emplace("top", "2026-03-01");
  // Fields a row leaves out keep these defaults, so a row names just the filters it tries.
  struct Case {
    const char* what;
    int rating = 0;
    bool hideDone = false;
    std::optional<DateRange> range = std::nullopt;
    std::optional<std::string> feed = std::nullopt;
    Names shown;
  } cases[] = {
      {.what = "no filter", .shown = {"top", "mid", "low", "none"}},
      {.what = "3 stars and up", .rating = 3, .shown = {"top", "mid"}},
      {.what = "5 stars", .rating = 5, .shown = {}},
      {.what = "not rated yet", .rating = -1, .shown = {"none"}},
      {.what = "hide done", .hideDone = true, .shown = {"mid", "low", "none"}},
      {.what = "both ends of the range count",
       .range = DateRange{localDay(2026, 2, 10), localDay(2026, 2, 28)},
       .shown = {"top", "mid"}},
      {.what = "a range leaves out undated entries",
       .range = DateRange{localDay(2025, 1, 1), localDay(2027, 1, 1)},
       .shown = {"top", "mid", "low"}},
      {.what = "one feed", .feed = "daily", .shown = {"top", "low"}},
      {.what = "the own pseudo feed", .feed = "own", .shown = {"none"}},
      {.what = "feed and hide done", .hideDone = true, .feed = "daily", .shown = {"low"}},
  };
  for (const auto& c : cases) {
    // All four filters are set anew for each row, so none carries over from the row before.
    ratingFilter = c.rating;
    settings.hideCompleted = c.hideDone;
    dateRange = c.range;
    feedFilter = c.feed;
    EXPECT_EQ(shown(), c.shown) << c.what;
    const auto v = view();
    // The expectation hangs on the row's text: renaming "no filter" would make the test expect
    // filtering there.
    EXPECT_EQ(LibraryModel(v).filtering(), std::string(c.what) != "no filter") << c.what;
  }
}

TEST_F(LibraryModelTest, SortsOrderDatesAddedTimesAndPlayedTimes) {
  const auto t0 = localDay(2026, 4, 1);
  using std::chrono::hours;
  // "same2" is listed before "same1" but is expected after it, so entries of one date don't simply
  // keep the library's order. "b-old" and "a-new" share an added time for the tie in the added
  // sort.
  library({
      {.name = "b-old", .feed = "daily", .date = localDay(2026, 1, 1), .modified = t0},
      {.name = "a-new", .feed = "daily", .date = localDay(2026, 3, 1), .modified = t0},
      {.name = "same2", .feed = "daily", .date = localDay(2026, 2, 1)},
      {.name = "same1", .feed = "daily", .date = localDay(2026, 2, 1), .modified = t0 + hours(1)},
      {.name = "undated-z", .feed = "", .title = "Zed"},
      {.name = "undated-a", .feed = "", .title = "Alpha"},
  });
  // Two entries have been played, five and two hours after t0; they lead the played order, and the
  // other four follow in the created order.
  summaries["kb-old"].updated = t0 + hours(5);
  summaries["kundated-z"].updated = t0 + hours(2);
  struct Case {
    LibrarySort sort;
    Names shown;
  } cases[] = {
      {LibrarySort::created, {"a-new", "same1", "same2", "b-old", "undated-a", "undated-z"}},
      {LibrarySort::feed, {"a-new", "same1", "same2", "b-old", "undated-a", "undated-z"}},
      // Equal added times keep the created order; entries without one come last.
      {LibrarySort::added, {"same1", "a-new", "b-old", "same2", "undated-a", "undated-z"}},
      {LibrarySort::played, {"b-old", "undated-z", "a-new", "same1", "same2", "undated-a"}},
  };
  // Each sort on a fresh index, then all on one kept index (whose orders are made once).
  const LibraryIndex kept(entries, FeedIndex(sources, test::kLibraryPath));
  // The null pointer stands for a view without a kept index. It needs the cast because a braced
  // list must have one element type.
  for (const LibraryIndex* index : {static_cast<const LibraryIndex*>(nullptr), &kept}) {
    for (const auto& c : cases) {
      settings.librarySort = c.sort;
      auto v = view();
      v.index = index;
      EXPECT_EQ(names(LibraryModel(v).filtered()), c.shown) << library_sort::name(c.sort);
    }
  }
  // A filter keeps the sort's order.
  settings.librarySort = LibrarySort::added;
  settings.hideCompleted = true;
  // The kept index was built before this mark, so the entry disappears from the list only if done
  // marks are read from the settings and not from the index.
  settings.completed.emplace("a-new", "2026-04-02");
  auto v = view();
  v.index = &kept;
  EXPECT_EQ(names(LibraryModel(v).shownRows()),
            (Names{"same1", "b-old", "same2", "undated-a", "undated-z"}));
}

TEST_F(LibraryModelTest, FavouritesComeFirstAndOnlyTheSearchNarrowsThem) {
  // "Kite" is a favourite by name and "Kettle" by its feed; "Kiln" and "Lamp" are neither and show
  // that the filters still work on the rest.
  library({
      {.name = "fav-done", .feed = "weekly", .date = localDay(2026, 1, 5), .title = "Kite"},
      {.name = "by-feed", .feed = "daily", .date = localDay(2026, 1, 2), .title = "Kettle"},
      {.name = "plain", .feed = "weekly", .date = localDay(2026, 1, 9), .title = "Kiln"},
      {.name = "other", .feed = "weekly", .date = localDay(2026, 1, 1), .title = "Lamp"},
  });
  settings.favoritePuzzles.insert("fav-done");
  settings.favoriteFeeds = {"daily"};
  settings.completed.emplace("fav-done", "2026-01-06");
  // This would hide "fav-done", the feed filter would hide "by-feed", and the rating filter would
  // hide both.
  settings.hideCompleted = true;
  feedFilter = "weekly";
  ratingFilter = 4;  // nothing has community stars
  EXPECT_EQ(shown(), (Names{"fav-done", "by-feed"}));
  // "ki" occurs in "Kite" and "Kiln" but not in "Kettle". Kiln stays away because the rating
  // filter still holds for entries that aren't favourites.
  search = "ki";
  EXPECT_EQ(shown(), (Names{"fav-done"}));

  const auto v = view();
  const LibraryModel model(v);
  EXPECT_TRUE(model.isFavorite(entries[0]));  // by name
  EXPECT_TRUE(model.isFavorite(entries[1]));  // by its feed
  EXPECT_FALSE(model.isFavorite(entries[2]));
  // "by-feed" was a favourite through its feed alone, so clearing the feeds ends that while
  // "fav-done" would keep its own mark.
  settings.favoriteFeeds.clear();
  const auto after = view();
  EXPECT_FALSE(LibraryModel(after).isFavorite(entries[1]));
}

TEST_F(LibraryModelTest, CurrentFollowsTheStoredSuggestionUnlessTheFeedFilterHidesIt) {
  library({
      {.name = "w1", .feed = "weekly", .date = localDay(2026, 1, 1)},
      {.name = "d-new", .feed = "daily", .date = localDay(2026, 1, 9)},
      {.name = "d-old", .feed = "daily", .date = localDay(2026, 1, 2)},
  });
  // The fallback to another entry needs a stored suggestion that the feed filter hides. A name no
  // entry has gives no current puzzle, even though the list isn't empty.
  struct Case {
    const char* what;
    std::optional<std::string> suggestion;
    std::optional<std::string> feed;
    std::vector<std::string> done;
    std::optional<std::string> current;
  } cases[] = {
      {"stored", "w1", std::nullopt, {}, "w1"},
      {"nothing stored", std::nullopt, std::nullopt, {}, std::nullopt},
      {"a name no entry has", "gone", std::nullopt, {}, std::nullopt},
      {"stored and in the filtered feed", "d-old", "daily", {}, "d-old"},
      {"hidden by the filter: the first unfinished", "w1", "daily", {"d-new"}, "d-old"},
      {"hidden, everything done: the first", "w1", "daily", {"d-new", "d-old"}, "d-new"},
      {"hidden, the filtered list empty", "w1", "fr1", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    settings.suggestion = c.suggestion;
    feedFilter = c.feed;
    // Marks of the row before would change which entry counts as the first unfinished one. With
    // "d-new" done, the daily list of "d-new", "d-old" yields "d-old".
    settings.completed.clear();
    for (const auto& name : c.done) settings.completed.emplace(name, "2026-01-10");
    const auto v = view();
    // The pointer leads into the fixture's entries, so it stays good after the temporary model is
    // gone.
    const Entry* current = LibraryModel(v).current();
    EXPECT_EQ(current ? std::optional<std::string>(current->name) : std::nullopt, c.current)
        << c.what;
    EXPECT_EQ(settings.suggestion, c.suggestion) << c.what;  // never stored
  }
}

TEST_F(LibraryModelTest, RandomChoicesSkipDoneEntriesAndPreferAnotherPuzzle) {
  library({
      {.name = "a", .feed = "daily", .date = localDay(2026, 1, 3)},
      {.name = "b", .feed = "daily", .date = localDay(2026, 1, 2)},
      {.name = "c", .feed = "weekly", .date = localDay(2026, 1, 1)},
  });
  // The last candidate, after recording how many there were.
  std::size_t offered = 0;
  // Stands in for the random source: it gets the number of candidates and returns an index below
  // it. For 0 the subtraction would wrap round, so it suits a choice among at least one candidate.
  auto last = [&](std::size_t n) {
    offered = n;
    return n - 1;
  };
  auto name = [](const Entry* e) { return e ? std::optional<std::string>(e->name) : std::nullopt; };
  struct Case {
    const char* what;
    std::optional<std::string> suggestion;
    std::vector<std::string> done;
    std::optional<std::string> feed;
    int rating;
    // The two choices differ when the suggestion is the last one open: randomize then gives
    // nothing, while the choice from the list returns the suggestion itself. With all open and "a"
    // suggested, both choose among "b" and "c".
    std::optional<std::string> randomize;
    std::optional<std::string> fromList;
    std::size_t listOffered;
  } cases[] = {
      {"all open", "a", {}, std::nullopt, 0, "c", "c", 2},
      {"only the suggestion open", "a", {"b", "c"}, std::nullopt, 0, std::nullopt, "a", 1},
      {"everything done", "a", {"a", "b", "c"}, std::nullopt, 0, std::nullopt, std::nullopt, 0},
      {"filtered to the suggestion", "c", {}, "weekly", 0, std::nullopt, "c", 1},
      {"filtered feed", "a", {}, "daily", 0, "b", "b", 1},
      // Nothing passes the filters: randomize looks in the whole feed, the list has none.
      {"filters leave nothing", "a", {}, "daily", 5, "b", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    settings.suggestion = c.suggestion;
    feedFilter = c.feed;
    ratingFilter = c.rating;
    settings.completed.clear();
    for (const auto& n : c.done) settings.completed.emplace(n, "2026-01-10");
    const auto v = view();
    const LibraryModel model(v);
    EXPECT_EQ(name(model.randomize(last)), c.randomize) << c.what;
    // randomize has used the same lambda, so its count must go first; a list without candidates
    // then leaves 0.
    offered = 0;
    EXPECT_EQ(name(model.randomFromList(last)), c.fromList) << c.what;
    EXPECT_EQ(offered, c.listOffered) << c.what;
  }
}

TEST_F(LibraryModelTest, RowIdentitiesNameTheRowAnEntryIsScrolledTo) {
  // Two entries lie in both feeds, so they have a row under each when sorted by feed, and the
  // identity has to settle on one.
  library({
      {.name = "fav", .feed = "daily+weekly"},
      {.name = "two", .feed = "daily+weekly"},
      {.name = "mine", .feed = ""},
  });
  settings.favoritePuzzles.insert("fav");
  settings.librarySort = LibrarySort::feed;
  struct Case {
    const char* what;
    std::size_t entry;
    std::vector<std::string> favoriteFeeds;
    std::optional<std::string> feed;
    LibrarySort sort;
    // Group, slash and entry name when sorted by feed, the bare name otherwise. "two" stands under
    // "daily" until "weekly" becomes a favourite feed or the filter, which then decides the group.
    std::string id;
  } cases[] = {
      {"a favourite puzzle", 0, {}, std::nullopt, LibrarySort::feed, "*favorites/fav"},
      {"its first feed", 1, {}, std::nullopt, LibrarySort::feed, "daily/two"},
      {"a favourite feed first", 1, {"weekly"}, std::nullopt, LibrarySort::feed, "weekly/two"},
      {"the filtered feed", 1, {}, "weekly", LibrarySort::feed, "weekly/two"},
      {"own puzzles", 2, {}, std::nullopt, LibrarySort::feed, "own/mine"},
      {"not sorted by feed", 1, {"weekly"}, std::nullopt, LibrarySort::added, "two"},
  };
  for (const auto& c : cases) {
    settings.favoriteFeeds = c.favoriteFeeds;
    settings.librarySort = c.sort;
    feedFilter = c.feed;
    const auto v = view();
    EXPECT_EQ(LibraryModel(v).firstRowId(entries[c.entry]), c.id) << c.what;
  }
}

TEST_F(LibraryModelTest, AKeptIndexServesOnlyTheEntriesItWasBuiltFor) {
  library({{.name = "a", .feed = "daily", .title = "Apple"}});
  const LibraryIndex index(entries, FeedIndex(sources, test::kLibraryPath));
  search = "apple";
  auto v = view();
  v.index = &index;
  EXPECT_EQ(names(LibraryModel(v).shownRows()), Names{"a"});

  // A rescan gives new entries: the stale index is not used for them.
  library({{.name = "b", .feed = "weekly", .title = "Banana"}, {.name = "c", .title = "Apple"}});
  search = "apple";
  auto rescanned = view();
  rescanned.index = &index;
  // The old index knows its first entry as "Apple" of feed "daily". Read by position, it would let
  // "Banana" match the search and give it the wrong feed.
  EXPECT_EQ(names(LibraryModel(rescanned).shownRows()), Names{"c"});
  EXPECT_EQ(LibraryModel(rescanned).feedsOf(entries[0]), std::vector<std::string>{"weekly"});
}

// Done marks, favourites and played times are worked out for all entries at once from the
// settings' lists when those are shorter than the library, and entry by entry when they
// are longer: either way each entry gets the answer of its own name, key and feeds, and
// entries that share a name (and so a key) get the same one.
TEST_F(LibraryModelTest, DoneFavouriteAndPlayedAnswersHoldForShortAndLongSettingsLists) {
  const auto t0 = localDay(2026, 4, 1);
  using std::chrono::hours;
  // The two twins share a name and so a key, but have different dates; "both" lies in a second
  // feed, which is the one made a favourite below.
  library({
      {.name = "twin", .feed = "daily", .date = localDay(2026, 1, 1)},
      {.name = "solo", .feed = "weekly", .date = localDay(2026, 1, 2)},
      {.name = "twin", .feed = "daily", .date = localDay(2026, 1, 3)},
      {.name = "both", .feed = "daily+fr1", .date = localDay(2026, 1, 2)},
      {.name = "own", .feed = "", .title = "Own"},
      {.name = "late", .feed = "unof", .date = localDay(2026, 1, 9)},
  });
  struct Case {
    const char* what;
    // The library has six entries. Without extras the lists hold two done names, one favourite and
    // three summaries; with 40 more they are all longer than the library.
    int others;  // names and keys in the lists that no entry has
  } cases[] = {{"shorter lists", 0}, {"longer lists", 40}};
  for (const Case& c : cases) {
    settings.completed.clear();
    settings.favoritePuzzles.clear();
    summaries.clear();
    for (int i = 0; i < c.others; ++i) {
      settings.completed.emplace("gone-" + std::to_string(i), "2026-01-01");
      settings.favoritePuzzles.insert("gone-" + std::to_string(i));
      // These times run up to 39 hours after t0, past the latest real one at 7, so a summary given
      // to the wrong entry would show in the order.
      summaries["kgone-" + std::to_string(i)].updated = t0 + hours(i);
    }
    settings.completed.emplace("twin", "2026-02-01");
    settings.completed.emplace("own", "2026-02-01");
    settings.favoritePuzzles.insert("solo");
    // "nowhere" is no feed of the library and must make nothing a favourite.
    settings.favoriteFeeds = {"fr1", "nowhere"};
    summaries["ktwin"].updated = t0 + hours(3);
    summaries["kown"].updated = t0 + hours(3);
    summaries["klate"].updated = t0 + hours(7);
    for (const LibrarySort sort : {LibrarySort::played, LibrarySort::created}) {
      settings.librarySort = sort;
      const LibraryIndex kept(entries, FeedIndex(sources, test::kLibraryPath));
      auto v = view();
      v.index = &kept;
      const LibraryModel model(v);
      for (const Entry& entry : entries) {
        SCOPED_TRACE(std::string(c.what) + " " + entry.name);
        EXPECT_EQ(model.done(entry), entry.name == "twin" || entry.name == "own");
        EXPECT_EQ(model.isFavorite(entry), entry.name == "solo" || entry.name == "both");
      }
      // The played order as the library's own sort makes it from each entry's summary.
      std::vector<const Entry*> expected;
      for (const Entry& entry : entries) expected.push_back(&entry);
      // Gives the expected order independently of the model and its index. An entry without a
      // summary has no played time. The results are compared as pointers, so the twins can't be
      // mistaken for each other.
      library::sortEntryPointers(expected, sort, [&](const Entry& e) {
        const auto it = summaries.find(*e.key);
        return it == summaries.end() ? std::nullopt : std::optional(it->second.updated);
      });
      EXPECT_EQ(model.filtered(), expected) << c.what << " " << library_sort::name(sort);
    }
  }
  settings.librarySort = LibrarySort::played;
  // Summaries of the last round still hold: "late" at 7 hours, then the twins and "own" tied at 3
  // in created order, newer twin first and the undated "own" last. "both" and "solo" were never
  // played. This view has no kept index.
  EXPECT_EQ(names(LibraryModel(view()).filtered()),
            (Names{"late", "twin", "twin", "own", "both", "solo"}));
}

}  // namespace
