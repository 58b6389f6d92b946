/*
 * Checks the helpers that turn solves, feed choices and settings into the texts, lists and streaks
 * of the statistics page. The helpers that build text read the one current language of L10n, so a
 * test sets it through a scoped object before it calls them. Solves come from JSON text read
 * straight into a store, while days and the time zone are passed in as fixed values. The expected
 * results therefore don't hang on the clock or the zone of the machine.
 */
#include "stats/page/stats_figures.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "home/state/home_state.hpp"
#include "l10n/l10n.hpp"
#include "library/library.hpp"
#include "settings/settings.hpp"
#include "sources/catalog/catalog.hpp"
#include "sources/state/feed_index.hpp"
#include "sources/state/state.hpp"
#include "stats/log/stats_store.hpp"

using namespace quillet;

namespace {

Day ymd(int y, unsigned m, unsigned d) {
  return Day(std::chrono::year(y), std::chrono::month(m), std::chrono::day(d));
}

// The first function maps milliseconds since 1970 to a day, the second maps a day to its first
// millisecond. Flooring matters before 1970: -1 ms belongs to 31 December 1969, where plain
// truncation towards zero would give 1 January 1970.
const stats::Zone utc{
    [](std::int64_t ms) {
      return Day(std::chrono::floor<std::chrono::days>(
          std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms))));
    },
    [](Day day) {
      // Widened before the multiplication, because a day count may be held in 32 bits: day 20,000
      // is already 1,728,000,000,000 ms.
      return static_cast<std::int64_t>(std::chrono::sys_days(day).time_since_epoch().count()) *
             86'400'000;
    }};

// The catalogue in a language for the life of the object; English again afterwards.
class InLanguage {
 public:
  explicit InLanguage(Locale locale) { L10n::setCurrent(locale); }
  // Sets English whatever was current before, so an object nested inside another language's scope
  // does not bring that language back.
  ~InLanguage() { L10n::setCurrent(Locale{"en", "US"}); }
};

// A failed parse is reported with EXPECT, since gtest's ASSERT macros can't be used in a function
// that returns a value. The test then goes on with whatever the store holds.
StatsStore storeOf(const std::string& text) {
  StatsStore store("/nonexistent/stats.json");
  EXPECT_TRUE(store.readText(text)) << text;
  return store;
}

TEST(StatsFigures, StreakLengthsTakeTheirKindsUnitAndPluralForm) {
  InLanguage english(Locale{"en", "US"});
  const AppLocalizations& m = L10n::current();
  struct Case {
    StreakKind kind;
    std::int64_t count;
    const char* text;
  };
  // Zero takes the plural, weekday streaks read the same for one and many, and a streak that is
  // off is still counted in days.
  for (Case c : {Case{StreakKind::daily, 1, "1 day"}, Case{StreakKind::daily, 0, "0 days"},
                 Case{StreakKind::daily, 12, "12 days"}, Case{StreakKind::weekly, 1, "1 week"},
                 Case{StreakKind::weekly, 3, "3 weeks"}, Case{StreakKind::weekday, 1, "1 in a row"},
                 Case{StreakKind::weekday, 5, "5 in a row"}, Case{StreakKind::off, 2, "2 days"}}) {
    EXPECT_EQ(stats_page::streakLength(m, c.kind, c.count), c.text);
  }
  // The English object is still alive here. Both end with the test, and each leaves English
  // behind, so their order does no harm. The catalogue is fetched again below because m was taken
  // while English was current.
  InLanguage german(Locale{"de", "DE"});
  EXPECT_EQ(stats_page::streakLength(L10n::current(), StreakKind::weekly, 1), "1 Woche");
}

TEST(StatsFigures, NumbersFollowTheLanguagesGrouping) {
  struct Case {
    Locale locale;
    std::int64_t value;
    const char* text;
  };
  for (const Case& c : {Case{{"en", "US"}, 0, "0"}, Case{{"en", "US"}, 1234, "1,234"},
                        Case{{"en", "US"}, 1234567, "1,234,567"}, Case{{"de", "DE"}, 1234, "1.234"},
                        Case{{"de", "DE"}, 999, "999"}}) {
    // Set anew for each case, since statNumber takes no locale and must find it in the current
    // language.
    InLanguage language(c.locale);
    EXPECT_EQ(stats_page::statNumber(c.value), c.text) << c.locale.toString();
  }
}

TEST(StatsFigures, TheStreakCountMustBeAWholeNumberUpToAHundredThousand) {
  struct Case {
    const char* typed;
    std::optional<std::int64_t> count;
  };
  // Spaces are dropped at the ends but not between digits, leading zeros are harmless, and 100000
  // itself is still accepted. A sign of either kind is refused, and so are digits outside ASCII.
  // The long run of nines doesn't fit in 64 bits and must give no value, not a wrapped one. An
  // empty optional means refused, which differs from a valid 0.
  const Case cases[] = {
      {"12", 12},
      {"  12 ", 12},
      {"0", 0},
      {"100000", 100000},
      {"0012", 12},
      {"100001", {}},
      {"-1", {}},
      {"", {}},
      {"   ", {}},
      {"12a", {}},
      {"1 2", {}},
      {"1.5", {}},
      {"99999999999999999999999", {}},
      {"+3", {}},
      {"١٢", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(stats_page::parseStreakCount(c.typed), c.count) << c.typed;
}

TEST(StatsFigures, CleanSharesAreRoundedEachOnItsOwn) {
  struct Case {
    std::int64_t clean, helped;
    int cleanPercent, helpedPercent;
  };
  // With 1 and 7 the shares are 12.5 and 87.5; both round up, so the pair adds up to 101. With no
  // solves at all both are 0, a case that would otherwise divide by zero.
  for (Case c : {Case{2, 1, 67, 33}, Case{1, 2, 33, 67}, Case{0, 3, 0, 100}, Case{3, 0, 100, 0},
                 Case{1, 1, 50, 50}, Case{0, 0, 0, 0}, Case{1, 7, 13, 88}}) {
    EXPECT_EQ(stats_page::cleanPercents(c.clean, c.helped),
              (std::pair<int, int>{c.cleanPercent, c.helpedPercent}))
        << c.clean << ":" << c.helped;
  }
  InLanguage english(Locale{"en", "US"});
  EXPECT_EQ(stats_page::percentText(67), "67%");
  InLanguage german(Locale{"de", "DE"});
  // German puts a no-break space before the sign, so a comparison with an ordinary space would
  // fail.
  EXPECT_EQ(stats_page::percentText(33), "33\u00a0%");
}

TEST(StatsFigures, TheTopFeedsAreTheTenWithTheMostSolves) {
  std::map<std::string, std::int64_t> counts;
  // Gives feed0 to feed5 the counts 1 to 6 and feed6 to feed10 the counts 1 to 5. Ids compare as
  // text, which is why feed10 comes before feed4 at five solves.
  for (int i = 0; i < 11; ++i) counts["feed" + std::to_string(i)] = i % 6 + 1;
  // Counts 6, 5, 5, 4, 4 …: equal counts in id order, and of the two feeds with one solve
  // the later id is left out.
  EXPECT_EQ(stats_page::topFeeds(counts),
            (std::vector<std::pair<std::string, std::int64_t>>{{"feed5", 6},
                                                               {"feed10", 5},
                                                               {"feed4", 5},
                                                               {"feed3", 4},
                                                               {"feed9", 4},
                                                               {"feed2", 3},
                                                               {"feed8", 3},
                                                               {"feed1", 2},
                                                               {"feed7", 2},
                                                               {"feed0", 1}}));
  EXPECT_EQ(stats_page::topFeeds(counts, 2).size(), 2u);
}

TEST(StatsFigures, TheFeedListHoldsSolvedAndPreferredFeedsByName) {
  // The feeds come from the solves and from the streak choices together: "mid" has a choice but no
  // solve, and "zed" has both yet is listed once.
  auto store = storeOf(R"({"solves":[
      {"k":"a","day":"2026-03-01","f":["zed","alpha"]},
      {"k":"b","day":"2026-03-02","f":["alpha"]}],
    "streaks":{"mid":{"v":{"kind":"weekly"},"t":5},"zed":{"v":{},"t":1}}})");
  const std::map<std::string, std::string> names{
      {"zed", "Amber Daily"}, {"alpha", "Zulu Weekly"}, {"mid", "\u00c9clair"}};
  // Throws on an id that isn't in the map, so the list may ask only for names of the feeds above.
  auto nameOf = [&](std::string_view id) { return names.at(std::string(id)); };
  // Code-unit order: "A" < "Z" < "É".
  EXPECT_EQ(stats_page::feedList(store, nameOf), (std::vector<std::string>{"zed", "alpha", "mid"}));
  StatsStore empty("/nonexistent/stats.json");
  EXPECT_TRUE(stats_page::feedList(empty, nameOf).empty());
}

// A stored kind wins over the automatic streak's kind, and with neither the answer is daily.
TEST(StatsFigures, TheControlsShowTheStoredKindElseTheAutomaticOne) {
  StreakPrefs none;
  StreakPrefs weekday;
  weekday.kind = StreakKind::weekday;
  StreamStreak weekly{"f", StreakKind::weekly, {}, {}};
  EXPECT_EQ(stats_page::shownKind(none, std::nullopt), StreakKind::daily);
  EXPECT_EQ(stats_page::shownKind(none, weekly), StreakKind::weekly);
  EXPECT_EQ(stats_page::shownKind(weekday, weekly), StreakKind::weekday);
  InLanguage english(Locale{"en", "US"});
  EXPECT_EQ(stats_page::kindName(L10n::current(), StreakKind::weekly), "One puzzle a week");
  EXPECT_EQ(stats_page::kindName(L10n::current(), StreakKind::off), "No streak for this feed");
}

// Weekdays are numbered from 1 for Monday to 7 for Sunday.
TEST(StatsFigures, WeekdayNamesAndDatesFollowTheLanguage) {
  {
    InLanguage english(Locale{"en", "US"});
    EXPECT_EQ(stats_page::weekdayName(1), "Mon");
    EXPECT_EQ(stats_page::weekdayName(7), "Sun");
    EXPECT_EQ(stats_page::mediumDate(ymd(2026, 3, 5)), "Mar 5, 2026");
  }
  InLanguage german(Locale{"de", "DE"});
  EXPECT_EQ(stats_page::weekdayName(6), "Sa");
  EXPECT_EQ(stats_page::mediumDate(ymd(2026, 3, 5)), "5. M\u00e4rz 2026");
}

TEST(StatsFigures, ArrivalsAreTheModificationDaysOfEachFeedsEntries) {
  EXPECT_TRUE(stats_page::statsArrivals(nullptr, utc).empty());

  auto sources = std::make_shared<SourcesState>();
  PuzzleSource one;
  one.id = "one";
  one.name = "One";
  one.url = "https://one.example/feed.xml";
  sources->catalog = std::vector<PuzzleSource>{one};
  sources->of("one").keys.insert("aaaaaaaaaaaaaaaa");
  sources->of("one").keys.insert("cccccccccccccccc");
  auto entry = [](std::string name, std::string key, std::optional<Day> modified) {
    Entry e;
    e.name = name;
    e.key = key;
    e.puzPath = "/lib/Added/" + name + ".puz";
    // Eight in the evening UTC stays on the same day in the zone used here; a zone four or more
    // hours ahead would move it to the next day.
    if (modified) e.modified = std::chrono::sys_days(*modified) + std::chrono::hours(20);
    return e;
  };
  main::LibraryView view;
  view.sources = sources;
  view.libraryPath = "/lib";
  view.entries = {entry("a", "aaaaaaaaaaaaaaaa", ymd(2026, 3, 2)),
                  entry("own", "bbbbbbbbbbbbbbbb", ymd(2026, 3, 3)),
                  entry("c", "cccccccccccccccc", ymd(2026, 3, 2)),
                  entry("undated", "aaaaaaaaaaaaaaaa", std::nullopt)};
  const auto arrivals = stats_page::statsArrivals(&view, utc);
  // One day per entry, so a day with two arrivals is there twice; the own puzzle counts
  // for no feed and an entry without a time for none.
  ASSERT_EQ(arrivals.size(), 1u);
  EXPECT_EQ(arrivals.at("one"), (std::vector<Day>{ymd(2026, 3, 2), ymd(2026, 3, 2)}));
}

TEST(StatsFigures, TheSourceLookupNamesFeedsAsTheLibraryDoes) {
  SourcesState state;
  PuzzleSource one;
  one.id = "one";
  one.name = "The One";
  one.url = "https://one.example/feed.xml";
  state.custom = {one};
  const stats_page::SourceLookup lookup(state);
  const FeedIndex index(state, "");
  // Compared with the index's own answer, not with fixed text, so the two must also agree on ids
  // that no source in the state has.
  for (const char* id : {"one", "own", "gone", "missing"}) {
    EXPECT_EQ(lookup.nameOf(id), index.nameOf(id)) << id;
  }
  EXPECT_EQ(lookup.nameOf("one"), "The One");
  ASSERT_NE(lookup("one"), nullptr);
  EXPECT_EQ(lookup("one")->url, one.url);
  EXPECT_EQ(lookup("missing"), nullptr);
}

// 18 March 2026 is a Wednesday. The three solves of "on" fall on the Monday and Tuesday before it,
// so they make one week and a count of 1, not 3. Those of "broken" lie six weeks back. "muted" was
// solved the day before, so only its kind can silence it.
TEST(StatsFigures, ALiveStreakIsOneThatCountsToday) {
  const Day today = ymd(2026, 3, 18);
  auto store = storeOf(R"({"solves":[
      {"k":"a","day":"2026-03-16","f":["on"]},
      {"k":"b","day":"2026-03-17","f":["on"]},
      {"k":"c","day":"2026-03-17","f":["on"]},
      {"k":"d","day":"2026-02-02","f":["broken"]},
      {"k":"e","day":"2026-02-03","f":["broken"]},
      {"k":"f","day":"2026-03-17","f":["muted"]}],
    "streaks":{"on":{"v":{"kind":"weekly"}},"broken":{"v":{"kind":"weekly"}},
               "muted":{"v":{"kind":"off"}}}})");
  Settings settings;
  const StatsSummary::ArrivalDays none;
  // Holds the settings by reference, so the changes made further down count from the next call on.
  auto live = [&](const std::string& feed) {
    return stats_page::liveStreakOf(settings, store, feed, none, nullptr, today);
  };
  ASSERT_TRUE(live("on"));
  EXPECT_EQ(live("on")->result.current, 1);
  EXPECT_EQ(live("on")->kind, StreakKind::weekly);
  // A broken streak has a best but no current count; a feed with its streak off has none.
  EXPECT_FALSE(live("broken"));
  EXPECT_FALSE(live("muted"));
  EXPECT_FALSE(live("unknown"));
  // Hidden streaks, or all stats off: none for every feed.
  settings.statsOff.insert("streaks");
  EXPECT_FALSE(live("on"));
  // Cleared first, so that the main switch alone has to hide the streak.
  settings.statsOff.clear();
  settings.statsOn = false;
  EXPECT_FALSE(live("on"));
}

}  // namespace
