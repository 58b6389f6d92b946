/*
 * Checks how the list of withdrawn feeds is read from JSON, written back and matched against ids,
 * hosts and addresses. Entries are normalised while they are read, so the lookups work on cleaned
 * values: ids must match exactly, hosts match without regard to case and cover their subdomains. A
 * last test covers the replaceable question about unofficial feeds and the texts that go with it.
 */
#include "sources/catalog/withdrawn.hpp"

#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "sources/catalog/unofficial.hpp"
#include "support/scoped_env.hpp"

using namespace quillet;

namespace {

// The text must hold an array, since fromJson gives no value for an object.
Withdrawn listOf(const std::string& json) {
  return Withdrawn::fromJson(Json::parse(json)).value();
}

TEST(WithdrawnTest, ReadsEntriesAsTheTableSays) {
  // A bad field is blanked, and an entry goes only when neither id nor host is left. "has space"
  // loses both, while "ok_id.2" stays on its id alone; the id of 61 letters is too long.
  Withdrawn list = listOf(R"([
    {"id": "daily-cross", "host": "  *.Puzzles.Example.COM ", "since": "2025-01-31", "reason": "  Asked  to stop  "},
    {"id": "has space", "host": "localhost"},
    {"id": "ok_id.2", "host": "one-label", "since": "31.01.2025", "reason": 5},
    {"host": "news.example.org"},
    "not an object",
    {"id": ")" + std::string(61, 'a') +
                          R"("}
  ])");
  ASSERT_EQ(list.entries().size(), 3u);
  EXPECT_EQ(list.entries()[0],
            (WithdrawnEntry{"daily-cross", "puzzles.example.com", "2025-01-31", "Asked to stop"}));
  EXPECT_EQ(list.entries()[1], (WithdrawnEntry{"ok_id.2", "", "", ""}));
  EXPECT_EQ(list.entries()[2], (WithdrawnEntry{"", "news.example.org", "", ""}));
  // The written form holds only the fields that are set.
  EXPECT_EQ(
      list.toJson().dump(),
      R"([{"id":"daily-cross","host":"puzzles.example.com","since":"2025-01-31","reason":"Asked to stop"},)"
      R"({"id":"ok_id.2"},{"host":"news.example.org"}])");
}

TEST(WithdrawnTest, OnlyAnArrayIsAListAndOnlyItsFirst500ElementsCount) {
  EXPECT_FALSE(Withdrawn::fromJson(Json::object()).has_value());
  EXPECT_TRUE(Withdrawn::fromJson(Json::array())->isEmpty());
  Json many = Json::array();
  // The ids run from feed-0, so feed-499 is the 500th element and the last one kept.
  for (int i = 0; i < 600; ++i) many.push_back({{"id", "feed-" + std::to_string(i)}});
  Withdrawn list = *Withdrawn::fromJson(many);
  EXPECT_EQ(list.entries().size(), 500u);
  EXPECT_TRUE(list.hasId("feed-499"));
  EXPECT_FALSE(list.hasId("feed-500"));
}

TEST(WithdrawnTest, HostsBlockThemselvesAndWhatLiesBelowThem) {
  // Names the product's own site. It is set before the list is built, so it holds both while
  // entries are read and while hosts are matched.
  testing_support::ScopedEnv site("QUILLET_SITE", "https://quillet.example");
  Withdrawn list = listOf(
      R"([{"host": "example.com"}, {"host": "quillet.example"}, {"host": "cdn.quillet.example"}, {"id": ""}])");
  EXPECT_TRUE(list.hasHost("example.com"));
  EXPECT_TRUE(list.hasHost("WWW.Example.com"));
  // A match needs a dot before the listed host: "badexample.com" merely ends in the same letters,
  // and the next one has the host at the front.
  EXPECT_FALSE(list.hasHost("badexample.com"));
  EXPECT_FALSE(list.hasHost("example.com.evil.org"));
  EXPECT_FALSE(list.hasHost(""));
  // The product's own site is never withdrawn.
  EXPECT_FALSE(list.hasHost("quillet.example"));
  EXPECT_FALSE(list.hasHost("cdn.quillet.example"));
  EXPECT_TRUE(list.blocksUri("https://puzzles.example.com/daily.puz"));
  EXPECT_FALSE(list.blocksUri("https://quillet.example/sources.json"));
}

TEST(WithdrawnTest, FeedsAreBlockedByIdOrByHost) {
  Withdrawn list = listOf(R"([{"id": "gone"}, {"host": "old.example.org"}])");
  EXPECT_TRUE(list.blocksFeed("gone", "not a url"));
  // An address without a readable host does not block a feed by itself.
  EXPECT_FALSE(list.blocksFeed("other", "not a url"));
  EXPECT_TRUE(list.blocksFeed("other", "https://old.example.org/feed.xml"));
  // The host-only entry has an empty id, which must not match an empty query.
  EXPECT_FALSE(list.hasId(""));
  EXPECT_FALSE(list.hasId("GONE"));
}

TEST(UnofficialTest, TheQuestionIsReplaceableAndTheTextsAreTranslated) {
  // The question is a function shared by the whole process, so a copy is kept and put back for
  // later tests. The check in between is an EXPECT, which lets the test go on to the restoring
  // line when it fails.
  auto saved = unofficial::unofficialAllowed();
  unofficial::unofficialAllowed() = [] { return true; };
  EXPECT_TRUE(unofficial::unofficialAllowed()());
  unofficial::unofficialAllowed() = saved;
  EXPECT_EQ(unofficial::unofficialSwitchTitle(), "Unofficial feeds");
  EXPECT_EQ(unofficial::unofficialSwitchLine(), "Puzzles from other sources, as-is.");
  EXPECT_EQ(unofficial::unofficialHeadingNote(), "Not affiliated with QUILLET.");
}

}  // namespace
