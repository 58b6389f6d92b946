// What the add-puzzles page works out apart from its widgets: the feed lists by kind and
// language, the rows' status and menus, the check summary, which feeds a change touched
// and how picked files split into PDFs and the rest.
#include "sources/add/add_puzzles_model.hpp"

#include <gtest/gtest.h>

#include "l10n/app_localizations.hpp"

using namespace quillet;
using namespace quillet::add_puzzles;

namespace {

// The static keeps the catalogue alive until the program ends, so the returned reference stays
// valid in every test.
const AppLocalizations& en() {
  static const auto messages = lookupAppLocalizations("en");
  return *messages;
}

// Without further arguments this is an official English RSS feed. It leaves the custom flag alone,
// so tests that need a user's own feed set that themselves.
PuzzleSource feed(const std::string& id, const std::string& lang = "en", bool unofficial = false,
                  SourceKind kind = SourceKind::rss) {
  return PuzzleSource{.id = id,
                      .name = "Feed " + id,
                      .kind = kind,
                      .url = "http://127.0.0.1/" + id + ".xml",
                      .unofficial = unofficial,
                      .lang = lang};
}

// Writes the entries as ids in list order, with a plus sign after those that can be unfollowed:
// the catalogue's feed reads "featured", one followed from the directory "london+".
std::vector<std::string> ids(const std::vector<FeedEntry>& entries) {
  std::vector<std::string> out;
  for (const FeedEntry& entry : entries)
    out.push_back(entry.source.id + (entry.unfollowable ? "+" : ""));
  return out;
}

TEST(AddPuzzlesLists, SplitsFollowedFeedsByKindAndGroupsOtherLanguagesOnlyWhenTheySpan) {
  SourcesState state;
  state.catalog = std::vector<PuzzleSource>{feed("featured")};
  state.addFromDirectory(feed("paris", "fr"));
  state.addFromDirectory(feed("london"));
  state.addFromDirectory(feed("wien", "de", true));
  PuzzleSource own = feed("custom-1", "fi");
  own.custom = true;
  state.custom.push_back(own);

  // With the French feed the page spans languages; the user's own feed never moves into a
  // language group, and a resting unofficial feed does not count.
  const FeedLists lists = feedLists(state, "en", false, en());
  // The third argument is the unofficial switch, off here. French against the page's English is
  // what makes the lists span.
  EXPECT_TRUE(lists.spans);
  // The order is part of the check: catalogue, then directory, then the user's own. The own feed
  // is Finnish and still stays in this list.
  EXPECT_EQ(ids(lists.main.same), (std::vector<std::string>{"featured", "london+", "custom-1+"}));
  ASSERT_EQ(lists.main.groups.size(), 1u);
  EXPECT_EQ(lists.main.groups[0].code, "fr");
  EXPECT_EQ(lists.main.groups[0].name, "French");
  EXPECT_EQ(ids(lists.main.groups[0].feeds), std::vector<std::string>{"paris+"});
  // The German feed is listed even while unofficial feeds are off; the switch decides only whether
  // it counts towards spanning.
  ASSERT_EQ(lists.unofficial.size(), 1u);
  EXPECT_EQ(lists.unofficialSplit.groups.size(), 1u) << "grouped like the rest once spanning";

  // Without the French feed: a resting German unofficial feed alone does not make the page
  // span, but once unofficial feeds are on it does.
  state.removeFromDirectory("paris");
  // What is left is English, apart from the Finnish own feed and the German resting one, and
  // neither of those makes the page span.
  EXPECT_FALSE(feedLists(state, "en", false, en()).spans);
  const FeedLists on = feedLists(state, "en", true, en());
  EXPECT_TRUE(on.spans);
  EXPECT_TRUE(on.unofficialSplit.same.empty());
  ASSERT_EQ(on.unofficialSplit.groups.size(), 1u);
  EXPECT_EQ(on.unofficialSplit.groups[0].code, "de");

  SourcesState none;
  // An empty catalogue is set on purpose, rather than leaving the value unset.
  none.catalog = std::vector<PuzzleSource>{};
  EXPECT_TRUE(feedLists(none, "en", true, en()).empty());
}

TEST(AddPuzzlesRow, StatusFollowsStateSwitchAndUnofficialSetting) {
  const auto checked = std::chrono::system_clock::now();
  struct Case {
    std::string what;
    bool unofficial;
    bool onByDefault;
    // With no value, onByDefault decides: the first case is active, the second reads "Off". A
    // stored value wins over the default, as in the third case, where false beats a default of
    // true.
    std::optional<bool> on;
    bool unofficialOn;
    // An error replaces the library count in the status and marks the row as failing, but only
    // while the feed is active: the resting feed keeps its old error, and neither its text nor its
    // failing flag shows it.
    std::optional<std::string> error;
    bool wasChecked;
    int files;
    std::string keep;
    std::string status;
    bool active, failing;
  } cases[] = {
      {"default feed, no value yet",
       false,
       true,
       std::nullopt,
       true,
       {},
       false,
       0,
       "all",
       "Not checked yet · Keep all",
       true,
       false},
      {"not a default feed, no value yet",
       false,
       false,
       std::nullopt,
       true,
       {},
       false,
       0,
       "all",
       "Off",
       false,
       false},
      {"turned off", false, true, false, true, {}, true, 3, "all", "Off", false, false},
      {"checked, two files",
       false,
       false,
       true,
       true,
       {},
       true,
       2,
       "newest:10",
       "2 in your library · Keep the newest 10",
       true,
       false},
      {"last check failed", false, false, true, true, "Couldn't reach it", true, 1, "days:7",
       "Couldn't reach it · Delete after a week", true, true},
      {"unofficial while off", true, false, true, false, "old error", true, 1, "all",
       "Resting: Unofficial feeds is off", false, false},
      {"unofficial while on",
       true,
       false,
       true,
       true,
       {},
       true,
       0,
       "finished",
       "0 in your library · Delete when finished",
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PuzzleSource source = feed("f", "en", c.unofficial);
    source.onByDefault = c.onByDefault;
    SourceState state;
    state.on = c.on;
    if (c.error) state.lastError = Message::text(*c.error);
    if (c.wasChecked) state.lastChecked = checked;
    // The index makes every path different, so the number of entries equals the case's count: two
    // files read "2 in your library".
    for (int i = 0; i < c.files; ++i)
      state.files.set("Sources/F/" + std::to_string(i) + ".puz", checked);
    // The rule is given in its stored form and comes back as words: "days:7" reads "Delete after a
    // week".
    state.keep = Retention::parse(c.keep);
    const RowFacts facts = rowFacts(source, state, c.unofficialOn);
    EXPECT_EQ(statusText(en(), facts, state), c.status);
    EXPECT_EQ(facts.active, c.active);
    EXPECT_EQ(facts.failing, c.failing);
    // Saved files count whatever the switch says: the feed turned off with 3 files reads just
    // "Off" but still has files.
    EXPECT_EQ(facts.hasFiles, c.files > 0);
  }
}

// Puts a whole menu on one line, so that a case checks order, presence and the enabled state
// together. A disabled item gets "(off)" and stays in its place.
std::string menuText(const std::vector<MenuItem>& items) {
  std::string out;
  for (const MenuItem& item : items) {
    out += (out.empty() ? "" : " ") + item.value + (item.enabled ? "" : "(off)");
  }
  return out;
}

// An item is either left out or shown disabled, and the table tells the two apart. Browse is
// missing for a latest feed or when there is no page to open, but disabled for a resting feed.
// Check is disabled when the feed is off or resting, or when canCheck is false. Website and
// support appear only with their links.
TEST(AddPuzzlesRow, MenuOffersWhatTheFeedAllows) {
  struct Case {
    std::string what;
    SourceKind kind;
    bool unofficial, unofficialOn, on, files, canCheck, unfollowable, canBrowse;
    std::string homepage, support;
    std::string menu;
  } cases[] = {
      {"featured rss feed, nothing saved", SourceKind::rss, false, true, true, false, true, false,
       true, "", "", "browse check keep delete(off)"},
      {"followed dated feed with links", SourceKind::dated, false, true, true, true, true, true,
       true, "https://a.example", "https://b.example",
       "browse check keep delete website support unfollow"},
      {"latest feed has no browse item", SourceKind::latest, false, true, true, true, true, true,
       true, "", "", "check keep delete unfollow"},
      {"resting unofficial feed", SourceKind::listing, true, false, true, true, true, true, true,
       "", "", "browse(off) check(off) keep delete unfollow"},
      {"turned off", SourceKind::rss, false, true, false, false, true, true, true, "", "",
       "browse check(off) keep delete(off) unfollow"},
      {"a check runs", SourceKind::rss, false, true, true, false, false, true, true, "", "",
       "browse check(off) keep delete(off) unfollow"},
      {"no browse page to open", SourceKind::rss, false, true, true, false, true, true, false, "",
       "", "check keep delete(off) unfollow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PuzzleSource source = feed("f", "en", c.unofficial, c.kind);
    source.homepage = c.homepage;
    source.support = c.support;
    SourceState state;
    state.on = c.on;
    // One link is enough to enable delete; the list of files stays empty in these cases.
    if (c.files) state.links.set("https://a.example/1", "Sources/F/1.puz");
    const RowFacts facts = rowFacts(source, state, c.unofficialOn);
    EXPECT_EQ(
        menuText(rowMenu(en(), source, facts, state, c.canCheck, c.unfollowable, c.canBrowse)),
        c.menu);
  }
  // The labels: a dated feed's browse item, the keep rule and the support name.
  PuzzleSource dated = feed("d", "en", false, SourceKind::dated);
  dated.by = "The Daily";
  dated.support = "https://support.example";
  SourceState state;
  state.keep = Retention::parse("days:30");
  // Not unfollowable and without a homepage, this feed gets browse, check, keep, delete and
  // support. That puts the keep rule at index 2 and support last.
  const auto items = rowMenu(en(), dated, rowFacts(dated, state, true), state, true, false);
  EXPECT_EQ(items.front().label, "Get past puzzles");
  EXPECT_EQ(items[2].label, "Old puzzles: Delete after a month");
  EXPECT_EQ(items.back().label, "Support The Daily");
}

// A feed row's detail line is the directory's (its table is in directory_feeds_test).
TEST(AddPuzzlesRow, SavedCount) {
  SourceState state;
  const auto at = std::chrono::system_clock::now();
  state.files.set("a.puz", at);
  state.files.set("b.puz", at);
  state.links.set("https://x/1", "a.puz");
  state.links.set("https://x/2", "c.puz");
  // The files give a and b, the links a and c. Adding up the entries would give 4, but a.puz is in
  // both, so the union is 3.
  EXPECT_EQ(savedCount(state), 3) << "each library path once";
}

// The sentence about new puzzles is there even at zero, while the other two are left out when
// their count is zero. Each count picks its own singular or plural, so 3, 4 and 1 mix both in one
// text.
TEST(AddPuzzlesCheck, SummaryCountsAddedClearedAndUnreachable) {
  struct Case {
    int added, deleted, unreachable;
    std::string text;
  } cases[] = {
      {0, 0, 0, "No new puzzles."},
      {1, 0, 0, "1 new puzzle."},
      {2, 0, 0, "2 new puzzles."},
      {0, 1, 0, "No new puzzles. 1 old one cleared out."},
      {3, 4, 1, "3 new puzzles. 4 old ones cleared out. 1 puzzle feed couldn't be reached."},
      {0, 0, 2, "No new puzzles. 2 puzzle feeds couldn't be reached."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checkSummary(en(), c.added, c.deleted, c.unreachable), c.text);
  }
}

TEST(AddPuzzlesChanges, NameTheFeedsWhoseFollowingSwitchOrKeepRuleChanged) {
  SourcesState state;
  state.addFromDirectory(feed("a"));
  state.addFromDirectory(feed("b"));
  state.of("c").on = true;
  // Taken before the edits below and not touched by them, so it can serve as the old side of the
  // comparison.
  const FeedSettings before = feedSettings(state);
  EXPECT_TRUE(changedFeeds(before, feedSettings(state)).empty());

  state.of("a").on = false;
  state.of("c").keep = Retention::parse("newest:30");
  // Feed b is now only in the old settings and custom-x only in the new ones. A feed found on one
  // side alone counts as changed, just like a, whose switch moved, and c, whose keep rule did.
  state.removeFromDirectory("b");
  PuzzleSource own = feed("custom-x");
  own.custom = true;
  state.custom.push_back(own);
  // What a check records does not count as a change of settings.
  state.of("a").lastChecked = std::chrono::system_clock::now();
  EXPECT_EQ(changedFeeds(before, feedSettings(state)),
            (std::set<std::string>{"a", "b", "c", "custom-x"}));
}

TEST(AddPuzzlesPicked, PdfsAreTheNamesEndingInPdfInAnyCase) {
  struct Case {
    std::vector<std::string> names;
    // These are positions in names, in rising order, not the names themselves: "x.pdf.zip",
    // "y.Pdf", "z" give 1 for the PDFs and 0 and 2 for the rest. The bare name "pdf" has no dot
    // and goes to the rest.
    std::vector<std::size_t> pdfs, others;
    bool allPdfs;
  } cases[] = {
      {{"a.pdf", "b.PDF"}, {0, 1}, {}, true},
      {{"a.pdf", "b.puz"}, {0}, {1}, false},
      {{"x.pdf.zip", "y.Pdf", "z"}, {1}, {0, 2}, false},
      {{"pdf", "a.ipuz"}, {}, {0, 1}, false},
      {{}, {}, {}, false},
  };
  for (const Case& c : cases) {
    const PickedSplit split = splitPicked(c.names);
    EXPECT_EQ(split.pdfs, c.pdfs);
    EXPECT_EQ(split.others, c.others);
    // Picking nothing gives false, although no other file is present either.
    EXPECT_EQ(split.allPdfs, c.allPdfs);
  }
}

}  // namespace
