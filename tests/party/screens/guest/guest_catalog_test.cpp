#include "party/screens/guest/guest_catalog.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"

using namespace quillet;
using namespace quillet::guest_library;

namespace {

CatalogRow row(const std::string& key, const std::string& title, const std::string& author,
               const std::string& date, bool done, std::vector<std::string> feeds) {
  CatalogRow r;
  r.key = std::string(16 - key.size(), '0') + key;
  r.title = title;
  r.author = author;
  r.date = date;
  r.done = done;
  r.feeds = std::move(feeds);
  return r;
}

// Six rows: one without feeds (the host's own), one in two feeds, two done.
GuestCatalog sample() {
  return GuestCatalog({
      row("a", "Sunday Special", "Ann Lee", "2024-01-07", false, {"Daily"}),
      row("b", "Mini", "Bob Roe", "2023-05-02", true, {"Daily", "Weekly"}),
      row("c", "My own grid", "Me", "", false, {}),
      row("d", "Big Weekly", "Ann Lee", "2023-12-30", false, {"Weekly"}),
      row("e", "Old one", "Cy", "2020-02-02", true, {"Weekly"}),
      row("f", "Weekday", "Dee", "2024-01-08", false, {"Daily"}),
  });
}

std::string titles(const GuestCatalog& c, const std::vector<std::size_t>& rows) {
  std::string out;
  for (std::size_t i : rows) out += (out.empty() ? "" : "|") + c.rows()[i].title;
  return out;
}

// The items as one text: "[feed count/done]" for a header, the title for a row.
std::string itemsText(const std::vector<Item>& items) {
  std::string out;
  for (const Item& it : items) {
    if (!out.empty()) out += " ";
    if (it.row) {
      out += it.row->title;
    } else {
      out += "[" + it.feed + " " + std::to_string(it.count) + "/" + std::to_string(it.done) + "]";
    }
  }
  return out;
}

}  // namespace

TEST(GuestCatalog, FeedsAreNamedInOrderWithTheHostsOwnLast) {
  const GuestCatalog c = sample();
  EXPECT_EQ(c.feedNames(), (std::vector<std::string>{"Daily", "Weekly", "Added by you"}));
  EXPECT_EQ(c.feedsOf(2), (std::vector<std::string>{"Added by you"}));
  L10n::setCurrent(L10n::resolve("en_US"));
  const AppLocalizations& m = L10n::current();
  EXPECT_EQ(feedLabel("Added by you", m), m.guestLibraryOwnFeed());
  EXPECT_EQ(feedLabel("Daily", m), "Daily");
}

TEST(GuestCatalog, SearchFeedAndHideDoneNarrowTheRows) {
  const GuestCatalog c = sample();
  struct Case {
    Filter filter;
    const char* want;
  };
  const std::vector<Case> cases = {
      {{"", false, {}}, "Sunday Special|Mini|My own grid|Big Weekly|Old one|Weekday"},
      // Two words in any order and case: one in the author, one in the date's year.
      {{"2024 LEE", false, {}}, "Sunday Special"},
      {{"  lee   2023 ", false, {}}, "Big Weekly"},
      {{"lee 2022", false, {}}, ""},
      {{"week", false, {}}, "Big Weekly|Weekday"},
      {{"", true, {}}, "Sunday Special|My own grid|Big Weekly|Weekday"},
      {{"", false, "Weekly"}, "Mini|Big Weekly|Old one"},
      {{"", true, "Weekly"}, "Big Weekly"},
      {{"", false, "Added by you"}, "My own grid"},
      {{"01-0", false, {}}, "Sunday Special|Weekday"},  // the unformatted date
      {{"", false, "Gone"}, ""},
  };
  for (const Case& k : cases) EXPECT_EQ(titles(c, c.visible(k.filter)), k.want) << k.filter.search;
}

TEST(GuestCatalog, ItemsGroupRowsUnderEachOfTheirFeeds) {
  const GuestCatalog c = sample();
  struct Case {
    Filter filter;
    std::set<std::string> collapsed;
    const char* want;
  };
  const std::vector<Case> cases = {
      // A row in two feeds is listed under both headers.
      {{},
       {},
       "[Daily 3/1] Sunday Special Mini Weekday [Weekly 3/2] Mini Big Weekly Old one "
       "[Added by you 1/0] My own grid"},
      // Hiding done rows: the headers count only the rest, none of them done.
      {{"", true, {}},
       {},
       "[Daily 2/0] Sunday Special Weekday [Weekly 1/0] Big Weekly [Added by you 1/0] My own grid"},
      // A collapsed feed keeps its header and count.
      {{},
       {"Weekly"},
       "[Daily 3/1] Sunday Special Mini Weekday [Weekly 3/2] [Added by you 1/0] My own grid"},
      {{"", false, "Weekly"}, {}, "[Weekly 3/2] Mini Big Weekly Old one"},
      {{"nothing matches", false, {}}, {}, ""},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(itemsText(c.items(c.visible(k.filter), k.filter.feed, k.collapsed)), k.want);
  }
  // Counted once although listed twice.
  L10n::setCurrent(L10n::resolve("en_US"));
  const AppLocalizations& m = L10n::current();
  EXPECT_EQ(countText(c.visible({}).size(), c.rows().size(), m), "6 shown");
  EXPECT_EQ(countText(c.visible({"", true, {}}).size(), c.rows().size(), m), "4 of 6 shown");
  EXPECT_EQ(countText(1, 6, m), "1 of 6 shown");
  EXPECT_EQ(countText(1, 1, m), "1 shown");
}

TEST(GuestCatalog, TheFeaturedPuzzleFollowsThePickAndTheFeed) {
  GuestCatalog c({
      row("1", "Done first", "", "", true, {"A"}),
      row("2", "Open", "", "", false, {"A"}),
      row("3", "Other feed", "", "", false, {"B"}),
      row("4", "All done B", "", "", true, {"C"}),
  });
  auto title = [](const CatalogRow* r) { return r ? r->title : std::string("(none)"); };
  struct Case {
    std::optional<std::string> feed;
    std::optional<std::string> selected;
    const char* want;
  };
  const std::vector<Case> cases = {
      {{}, {}, "Open"},                         // the first not done
      {{}, "0000000000000001", "Done first"},   // the pick, done or not
      {"A", "0000000000000001", "Done first"},  // a feed holding the pick keeps it
      {"B", "0000000000000001", "Other feed"},  // another feed: its first unfinished
      {"C", {}, "All done B"},                  // all done: its first
      {"D", {}, "(none)"},
      {{}, "ffffffffffffffff", "Open"},  // a pick no longer listed
  };
  for (const Case& k : cases) EXPECT_EQ(title(c.current(k.feed, k.selected)), k.want);
  EXPECT_EQ(GuestCatalog().current({}, {}), nullptr);
}

TEST(GuestCatalog, TheRandomPickSkipsDoneRowsAndTheCurrentOne) {
  const GuestCatalog c = sample();
  std::mt19937 random(7);
  const std::vector<std::size_t> all = c.visible({});
  const CatalogRow* current = c.current({}, {});
  ASSERT_EQ(current->title, "Sunday Special");
  std::map<std::string, int> seen;
  for (int i = 0; i < 400; ++i) seen[c.randomPick(all, current, random)->title]++;
  EXPECT_EQ(seen.size(), 3u);  // own grid, big weekly, weekday
  EXPECT_FALSE(seen.count("Sunday Special"));
  EXPECT_FALSE(seen.count("Mini"));
  EXPECT_FALSE(seen.count("Old one"));
  // The current one is picked when it is the only candidate.
  const std::vector<std::size_t> one = c.visible({"sunday", false, {}});
  EXPECT_EQ(c.randomPick(one, current, random), current);
  // Only done rows: nothing.
  const std::vector<std::size_t> done = c.visible({"old", false, {}});
  EXPECT_EQ(c.randomPick(done, current, random), nullptr);
}

TEST(GuestCatalog, DatesAreShownByTheLocale) {
  L10n::setCurrent(L10n::resolve("en_US"));
  EXPECT_EQ(formatDate("2024-01-07"), "Jan 7, 2024");
  for (const char* bad : {"", "2024-1-07", "2024-13-01", "2024-02-30", "abcd-ef-gh"}) {
    EXPECT_EQ(formatDate(bad), "") << bad;
  }
}
