/*
 * Checks, on states built in memory, which feed refFor names for a puzzle key, and when
 * puzzleWithdrawn and refWithdrawn call a puzzle or a reference withdrawn. Tests mostly record the
 * key through follow(), which stores it together with its item, and then ask about that key. The
 * withdrawn list is shared by the process, so the fixture clears it after each test.
 */
#include "sources/state/feed_ref.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/json.hpp"
#include "sources/state/state.hpp"

using namespace quillet;

namespace {

const std::string kKey = "0123456789abcdef";

// The host comes from the id, so "off" lives at off.example and a withdrawal of that host reaches
// it.
PuzzleSource source(const std::string& id, bool unofficial = false) {
  PuzzleSource s;
  s.id = id;
  s.name = "Feed " + id;
  s.url = "https://" + id + ".example/feed.xml";
  s.unofficial = unofficial;
  return s;
}

Withdrawn withdrawnOf(const std::string& json) {
  return *Withdrawn::fromJson(Json::parse(json));
}

// Directory feeds "off" (official) and "unof" (unofficial), both followed.
class FeedRefTest : public testing::Test {
 protected:
  // Only lists the two feeds; following them is left to follow().
  void SetUp() override {
    state.directory =
        std::vector<DirectoryCategory>{DirectoryCategory{"c", "C", "", {source("off")}}};
    state.unofficial = std::vector<PuzzleSource>{source("unof", true)};
  }
  void TearDown() override { withdrawnNow() = Withdrawn(); }

  void follow(const std::string& id, bool unofficial, const std::string& item) {
    state.addFromDirectory(source(id, unofficial));
    state.of(id).addKey(kKey, item);
  }

  SourcesState state;
};

TEST_F(FeedRefTest, TheOfficialFeedsReferenceWinsWhateverTheOrder) {
  for (bool unofficialFirst : {true, false}) {
    SCOPED_TRACE(unofficialFirst);
    state = SourcesState();
    // The new state has no directory, so the setup is run again by hand. Without the fresh state
    // the second round would still hold the first round's feeds.
    SetUp();
    if (unofficialFirst) follow("unof", true, "https://unof.example/1.puz");
    follow("off", false, "2024-03-05");
    if (!unofficialFirst) follow("unof", true, "https://unof.example/1.puz");
    EXPECT_EQ(refFor(state, kKey), (PuzzleRef{"off", "2024-03-05", kKey, false, "Feed off"}));
  }
}

TEST_F(FeedRefTest, ReferencesComeOnlyFromFollowedDirectoryFeeds) {
  follow("unof", true, "https://unof.example/1.puz");
  EXPECT_EQ(refFor(state, kKey),
            (PuzzleRef{"unof", "https://unof.example/1.puz", kKey, true, "Feed unof"}));
  EXPECT_FALSE(refFor(state, "ffffffffffffffff"));

  // The user's own feeds give none, nor does a key recorded without its item.
  SourcesState own;
  PuzzleSource mine = source("mine");
  mine.custom = true;
  own.custom.push_back(mine);
  own.of("mine").on = true;
  own.of("mine").addKey(kKey, "https://mine.example/1.puz");
  EXPECT_FALSE(refFor(own, kKey));
  SourcesState keyOnly;
  keyOnly.directory = state.directory;
  keyOnly.addFromDirectory(source("off"));
  // Put into the set directly, past addKey, so the key has no item to say which puzzle of the feed
  // is meant.
  keyOnly.of("off").keys.insert(kKey);
  EXPECT_FALSE(refFor(keyOnly, kKey));
}

TEST_F(FeedRefTest, WithdrawnPuzzles) {
  // A live directory feed still carries it, although a withdrawn one also recorded it.
  follow("off", false, "2024-03-05");
  PuzzleSource old = source("old");
  old.custom = true;
  state.custom.push_back(old);
  state.of("old").keys.insert(kKey);
  state.setWithdrawn(withdrawnOf(R"([{"id":"old"}])"));
  EXPECT_FALSE(puzzleWithdrawn(state, kKey));

  // Drops the feed's record with its keys, which leaves the withdrawn "old" as the one feed that
  // has the puzzle.
  state.removeFromDirectory("off");
  EXPECT_TRUE(puzzleWithdrawn(state, kKey));

  // A puzzle imported from a page: the page's site decides.
  const std::string other = "1111111111111111";
  state.rememberPage(other, "https://pages.example/puzzle");
  EXPECT_FALSE(puzzleWithdrawn(state, other));
  state.setWithdrawn(withdrawnOf(R"([{"host":"pages.example"}])"));
  EXPECT_TRUE(puzzleWithdrawn(state, other));
  EXPECT_FALSE(puzzleWithdrawn(state, "2222222222222222"));
}

TEST_F(FeedRefTest, WithdrawnReferences) {
  follow("off", false, "2024-03-05");
  const PuzzleRef ref{"off", "2024-03-05", kKey, false, "Feed off"};
  // An id counts even for a feed the state has never seen, as with "nowhere". A host needs a
  // followed feed's address: "unof" is listed at unof.example but not followed here, so its row
  // stays false.
  struct Case {
    const char* withdrawn;
    PuzzleRef ref;
    bool expected;
  } cases[] = {
      {"[]", ref, false},
      {R"([{"id":"off"}])", ref, true},
      // Withdrawn by its host: found through the followed feed's stored description.
      {R"([{"host":"off.example"}])", ref, true},
      {R"([{"id":"nowhere"}])", PuzzleRef{"nowhere", "", kKey, false, ""}, true},
      {"[]", PuzzleRef{"unknown", "", kKey, false, ""}, false},
      {R"([{"host":"unof.example"}])", PuzzleRef{"unof", "", kKey, true, ""}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.withdrawn);
    state.setWithdrawn(withdrawnOf(c.withdrawn));
    EXPECT_EQ(refWithdrawn(state, c.ref), c.expected) << c.ref.feed;
  }
}

}  // namespace
