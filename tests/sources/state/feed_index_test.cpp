/*
 * Checks how `FeedIndex` ties library entries to the feeds they came from: by recorded key, by the
 * feed's folder under Sources, or by the feed's own file list. Entries that match no followed feed
 * fall to "gone" or "own". The fixture fills one `SourcesState` that the index reads, and the
 * tests change that state and ask again. Migration and the chips shown for a set of entries build
 * on the same matching.
 */
#include "sources/state/feed_index.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "sources/state/state.hpp"

using namespace quillet;

namespace {

constexpr const char* kLibrary = "/home/u/Crosswords";
// In the fixture, A is recorded by "one" and "two" and B by the unfollowed "old", while C is
// unknown until a test records it.
const std::string kKeyA = "aaaaaaaaaaaaaaaa";
const std::string kKeyB = "bbbbbbbbbbbbbbbb";
const std::string kKeyC = "cccccccccccccccc";

// Most fields are derived from the id, so an expected value such as "By one" shows which source it
// came from.
PuzzleSource source(const std::string& id, const std::string& name, bool unofficial = false) {
  PuzzleSource s;
  s.id = id;
  s.name = name;
  s.url = "https://" + id + ".example/feed.xml";
  s.by = "By " + id;
  s.lang = "fr";
  s.country = "fr";
  s.support = "https://give.example/" + id;
  s.unofficial = unofficial;
  return s;
}

// Either part may be missing: an entry without a key can be matched by its path only, and one
// without a path by its key only.
Entry entry(std::optional<std::string> key, std::optional<std::string> path) {
  Entry e;
  e.key = std::move(key);
  e.puzPath = std::move(path);
  return e;
}

// Followed: the featured "one", the directory feeds "two" and "unof" (unofficial) and
// the user's own "mine"; "old" has a state but is no longer followed.
class FeedIndexTest : public testing::Test {
 protected:
  void SetUp() override {
    state.catalog = std::vector<PuzzleSource>{source("one", "Daily: One")};
    state.unofficial = std::vector<PuzzleSource>{source("unof", "Unof", true)};
    state.directory =
        std::vector<DirectoryCategory>{DirectoryCategory{"c", "C", "", {source("two", "Two")}}};
    // "unof" is added before "two", although the chips test expects it after "two" and "mine".
    state.addFromDirectory(source("unof", "Unof", true));
    state.addFromDirectory(source("two", "Two"));
    PuzzleSource mine = source("mine", "Mine");
    mine.custom = true;
    state.custom.push_back(mine);
    state.of("one").keys.insert(kKeyA);
    state.of("two").keys.insert(kKeyA);
    // Listed by its path relative to the library, with no key recorded, so only the file list can
    // lead to "mine".
    state.of("mine").files.set("Added/m.puz", std::chrono::system_clock::now());
    state.of("old").keys.insert(kKeyB);
  }

  SourcesState state;
  // Declared after `state`, which it is built from. It is created while the state is still empty,
  // so the tests pass only because it looks at the state when asked and not at a copy taken here.
  FeedIndex index{state, kLibrary};
};

// Separators are compared alike, so a library written with backslashes contains a path written
// with slashes. A path that is already relative stays as it is; a path outside the library, an
// empty library or a missing path gives none.
TEST_F(FeedIndexTest, RelativePaths) {
  struct Case {
    std::string library;
    Entry entry;
    std::optional<std::string> path;
  } cases[] = {
      {kLibrary, entry(kKeyA, std::string(kLibrary) + "/Sources/One/a.puz"), "Sources/One/a.puz"},
      {"C:\\Users\\u\\Crosswords", entry(kKeyA, "C:/Users/u/Crosswords/Added/a.puz"),
       "Added/a.puz"},
      {kLibrary, entry(kKeyA, "/elsewhere/a.puz"), std::nullopt},
      {kLibrary, entry(kKeyA, "Added/a.puz"), "Added/a.puz"},
      {"", entry(kKeyA, "/home/u/Crosswords/a.puz"), std::nullopt},
      {kLibrary, entry(kKeyA, std::nullopt), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FeedIndex(state, c.library).relativePath(c.entry), c.path) << c.library;
  }
  Entry pdfOnly;
  // With no puzzle path, the official PDF's path is used instead.
  pdfOnly.officialPdfPath = std::string(kLibrary) + "/x official-pdf/x.pdf";
  EXPECT_EQ(index.relativePath(pdfOnly), "x official-pdf/x.pdf");
}

// A key can name several feeds at once. The folder of "Daily: One" is "Daily One", without the
// colon, and a folder counts only inside the library: "/tmp/Sources/Two" does not.
TEST_F(FeedIndexTest, FeedsOfEntries) {
  const std::string lib = kLibrary;
  struct Case {
    const char* what;
    Entry entry;
    std::vector<std::string> feeds;
  } cases[] = {
      {"a key recorded by two feeds", entry(kKeyA, lib + "/Added/a.puz"), {"one", "two"}},
      {"a file in a feed's folder", entry(kKeyC, lib + "/Sources/Daily One/c.puz"), {"one"}},
      {"a file a feed lists", entry(std::nullopt, lib + "/Added/m.puz"), {"mine"}},
      {"a key only an unfollowed feed knows", entry(kKeyB, lib + "/Added/b.puz"), {"gone"}},
      {"nothing matches", entry(kKeyC, lib + "/Added/c.puz"), {"own"}},
      {"outside the library, by key only", entry(kKeyA, "/tmp/a.puz"), {"one", "two"}},
      {"outside the library, no key", entry(std::nullopt, "/tmp/Sources/Two/x.puz"), {"own"}},
  };
  for (const auto& c : cases) EXPECT_EQ(index.feedsOf(c.entry), c.feeds) << c.what;
  // The batch gives every entry the same answer, in order.
  std::vector<Entry> all;
  for (const auto& c : cases) all.push_back(c.entry);
  const auto each = index.feedsOfEach(all);
  ASSERT_EQ(each.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(each[i], cases[i].feeds) << cases[i].what;

  // A folder of a feed that is no longer followed, whose key it never recorded, is own.
  state.removeFromDirectory("two");
  EXPECT_EQ(index.feedsOf(entry(kKeyC, lib + "/Sources/Two/c.puz")),
            std::vector<std::string>{"own"});
  // Key A was recorded by both "one" and "two"; with "two" removed, only "one" is left.
  const std::vector<Entry> unfollowed = {entry(kKeyC, lib + "/Sources/Two/c.puz"),
                                         entry(kKeyA, lib + "/Added/a.puz")};
  EXPECT_EQ(index.feedsOfEach(unfollowed),
            (std::vector<std::vector<std::string>>{{"own"}, {"one"}}));
}

TEST_F(FeedIndexTest, MigrateRecordsKeysOfFilesInAFeedsFolder) {
  const std::string lib = kLibrary;
  // One key to record, one file without a key, which gives nothing to record, and one key that
  // "two" already has.
  std::vector<Entry> entries = {entry(kKeyC, lib + "/Sources/Two/c.puz"),
                                entry(std::nullopt, lib + "/Sources/Two/nokey.puz"),
                                entry(kKeyA, lib + "/Sources/Two/a.puz")};
  EXPECT_TRUE(index.migrate(entries));
  EXPECT_TRUE(state.find("two")->keys.contains(kKeyC));
  // A second pass finds nothing new and reports no change.
  EXPECT_FALSE(index.migrate(entries));
  // Moved to Added/, the file keeps its feed.
  EXPECT_EQ(index.feedsOf(entry(kKeyC, lib + "/Added/c.puz")), std::vector<std::string>{"two"});
}

TEST_F(FeedIndexTest, MigrateKeepsTheKeysWithinTheirCap) {
  // A feed that already recorded 20,000 keys, then finds two more files in its folder.
  auto hexKey = [](std::size_t n) {
    // Sixteen hex digits and the closing zero; 50,000 becomes "000000000000c350".
    char text[17];
    std::snprintf(text, sizeof text, "%016zx", n);
    return std::string(text);
  };
  SourceState& two = state.of("two");
  // The fixture's key A would take up one of the 20,000 places and shift the positions checked
  // below.
  two.keys.clear();
  for (std::size_t i = 0; i < 20'000; ++i) two.keys.insert(hexKey(i));
  const std::string lib = kLibrary;
  const std::vector<Entry> entries = {entry(hexKey(50'000), lib + "/Sources/Two/x.puz"),
                                      entry(hexKey(50'001), lib + "/Sources/Two/y.puz"),
                                      entry(hexKey(7), lib + "/Sources/Two/known.puz")};
  EXPECT_TRUE(index.migrate(entries));
  EXPECT_EQ(two.keys.size(), 20'000u);
  // The oldest two went; the known key kept its place; the new ones are the newest.
  EXPECT_FALSE(two.keys.contains(hexKey(0)));
  EXPECT_FALSE(two.keys.contains(hexKey(1)));
  EXPECT_EQ(two.keys.items().front(), hexKey(2));
  // Keys 0 and 1 are gone, so key 7 stands at index 7 - 2 = 5; had it been recorded anew, it would
  // be near the end.
  EXPECT_EQ(two.keys.items()[5], hexKey(7));
  EXPECT_EQ(two.keys.items().back(), hexKey(50'001));
  EXPECT_TRUE(two.keys.contains(hexKey(50'000)));
  // Written and read back, the state keeps the keys just recorded.
  auto document = JsonDocument::parse(state.toJson().dump(), 64 << 20);
  ASSERT_TRUE(document.has_value());
  const SourcesState again = SourcesState::fromJson(document->root());
  const SourceState* read = again.find("two");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->keys, two.keys);
}

TEST_F(FeedIndexTest, NamesAndChips) {
  const AppLocalizations& t = L10n::current();
  EXPECT_EQ(index.nameOf("one"), "Daily: One");
  EXPECT_EQ(index.nameOf("own"), t.feedsOwnFeedName());
  EXPECT_EQ(index.nameOf("gone"), t.feedsGoneFeedName());
  // "old" still has a state, but no followed source gives it a name.
  EXPECT_EQ(index.nameOf("old"), t.feedsUnknownFeedName());

  const std::string lib = kLibrary;
  // Makes the entry c.puz below belong to the unofficial feed.
  state.of("unof").keys.insert(kKeyC);
  // In turn these belong to "own", "gone", "unof" and "mine", and the last to both "one" and
  // "two". The chips come in an order of their own, not in that of the entries.
  auto chips = index.feedsIn({entry(std::nullopt, lib + "/Added/x.puz"),
                              entry(kKeyB, lib + "/b.puz"), entry(kKeyC, lib + "/c.puz"),
                              entry(std::nullopt, lib + "/Added/m.puz"), entry(kKeyA, "a.puz")});
  std::vector<std::string> ids;
  for (const auto& chip : chips) ids.push_back(chip.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"one", "two", "mine", "unof", "gone", "own"}));
  EXPECT_EQ(chips[0].by, "By one");
  EXPECT_EQ(chips[0].language, "fr");
  // The source does have a support link, but the chip carries it only for the unofficial feed
  // below.
  EXPECT_EQ(chips[0].support, "");
  EXPECT_FALSE(chips[2].language.has_value());  // the user's own feed
  EXPECT_TRUE(chips[3].unofficial);
  EXPECT_EQ(chips[3].support, "https://give.example/unof");
  EXPECT_EQ(chips[4].name, t.feedsGoneFeedName());
  EXPECT_EQ(chips[5].name, t.feedsOwnFeedName());
  EXPECT_EQ(chips[5].by, "");
}

}  // namespace
