/*
 * Checks the parts of feed handling that need no server: the links and days of dated feeds, the
 * links and titles read out of listing pages, and the language mark and size cap of a puzzle file.
 * Each feed is a PuzzleSource built in place with designated initializers, so a field left out
 * keeps its default, and some expectations rest on that, such as a feed with no base date.
 * Functions that depend on the present take a fixed moment as an argument, so the date of the test
 * run does not matter. In the tables of cases, SCOPED_TRACE names the row that failed.
 */
#include "sources/engine/fetcher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "puzzle/puz_file.hpp"
#include "puzzle/puz_writer.hpp"
#include "shell/dates.hpp"
#include "support/ipuz_support.hpp"
#include "support/puz_builder.hpp"

using namespace quillet;
using namespace std::chrono;

namespace {

using Bytes = std::vector<std::uint8_t>;

Day ymd(int y, unsigned m, unsigned d) {
  return Day{year(y), month(m), day(d)};
}

// A moment of a local day.
StateTime at(Day day, int hour = 12, int minute = 0) {
  return localMidnight(day) + hours(hour) + minutes(minute);
}

std::vector<std::string> titles(const std::vector<FeedItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.title);
  return out;
}

std::vector<std::string> links(const std::vector<FeedItem>& items) {
  std::vector<std::string> out;
  // Flattens the links of all items into one list, in item order and then link order, so a
  // comparison checks the sorting as well as the contents. An item with several links gives
  // several entries here but one entry in titles.
  for (const auto& item : items) out.insert(out.end(), item.links.begin(), item.links.end());
  return out;
}

// ---------------------------------------------------------------------------------------
// Dated feeds

TEST(DatedLinkTest, ReplacesTheTokensOfTheDay) {
  struct Case {
    std::string url;
    bool daily;
    std::string want;
  } cases[] = {
      {"https://p.example/{yyyy}/{mm}/{dd}.puz", false, "https://p.example/2024/03/05.puz"},
      {"https://p.example/{yy}{m}{d}", false, "https://p.example/2435"},
      {"https://p.example/x{yyyy}{yy}", false, "https://p.example/x202424"},
      {"https://p.example/n{n}", false, "https://p.example/n{n}"},  // no base date
      {"https://p.example/today#latest", true, "https://p.example/today#2024-03-05"},
      {"https://p.example/{yyyy}", true, "https://p.example/{yyyy}#2024-03-05"},
  };
  // For 5 March 2024, {yy}{m}{d} gives 24, 3 and 5 without padding, hence "2435". A token that
  // cannot be worked out stays in the link as it stands. A daily feed keeps one address for every
  // day, so its tokens are left alone and the date goes into the fragment, replacing one that is
  // already there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    PuzzleSource feed{.kind = SourceKind::dated, .url = c.url, .daily = c.daily};
    EXPECT_EQ(datedLink(feed, ymd(2024, 3, 5)), c.want);
  }
}

// Days run from 1 for Monday, and only publishing days move the number. Monday 4 to Saturday 9
// March are 100 to 105, so Monday 11 March is 106, and Sunday 10 March keeps 105. It also counts
// backwards: Saturday 2 March is 99 and Saturday 24 February is 93, six numbers earlier. 1 April
// is four weeks of six numbers after the base, so 124.
TEST(DatedLinkTest, NumbersCountPublishingDaysFromTheBase) {
  // Base 100 on Monday 4 March 2024, published Monday to Saturday.
  PuzzleSource feed{.kind = SourceKind::dated,
                    .url = "https://p.example/{n}.puz",
                    .days = {1, 2, 3, 4, 5, 6},
                    .base_number = 100,
                    .base_date = ymd(2024, 3, 4)};
  struct Case {
    Day day;
    std::int64_t want;
  } cases[] = {
      {ymd(2024, 3, 4), 100}, {ymd(2024, 3, 5), 101},  {ymd(2024, 3, 11), 106},
      {ymd(2024, 3, 2), 99},  {ymd(2024, 3, 10), 105},  // a Sunday: the Saturday's number
      {ymd(2024, 3, 9), 105}, {ymd(2024, 2, 24), 93},  {ymd(2024, 4, 1), 124},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(main::isoDate(c.day));
    EXPECT_EQ(puzzleNumber(feed, c.day), c.want);
  }
  EXPECT_EQ(datedLink(feed, ymd(2024, 3, 11)), "https://p.example/106.puz");

  // With no days listed, each calendar day counts: 11 March is seven days after the base, so 107,
  // and 26 February is seven days before it, so 93.
  feed.days.clear();
  EXPECT_EQ(puzzleNumber(feed, ymd(2024, 3, 11)), 107);
  EXPECT_EQ(puzzleNumber(feed, ymd(2024, 2, 26)), 93);
}

TEST(DatedLinkTest, TheRangeOfOfferedDays) {
  const StateTime now = at(ymd(2024, 3, 15), 9);
  PuzzleSource feed{.kind = SourceKind::dated, .url = "https://p.example/{yyyy}{mm}{dd}"};
  EXPECT_EQ(datedLastDay(feed, now), ymd(2024, 3, 15));
  // With neither archive_days nor since set, the range still has a start: the first of the month,
  // thirty years back.
  EXPECT_EQ(datedFirstDay(feed, now), ymd(1994, 3, 1));

  // Sixty days back from 15 March 2024 is 15 January, as February has 29 days that year.
  feed.archive_days = 60;
  EXPECT_EQ(datedFirstDay(feed, now), ymd(2024, 1, 15));
  feed.since = ymd(2024, 2, 1);
  EXPECT_EQ(datedFirstDay(feed, now), ymd(2024, 2, 1));  // the later of the two

  // A delay of one day moves the end of the range, so on 15 March the newest day on offer is the
  // 14th. Marking that day missing in the state, by its ISO date, then withdraws it although it is
  // still in range.
  PuzzleSource late{.kind = SourceKind::dated, .url = feed.url, .delay_days = 1};
  SourceState state;
  EXPECT_FALSE(datedOffers(late, state, ymd(2024, 3, 15), now));
  EXPECT_TRUE(datedOffers(late, state, ymd(2024, 3, 14), now));
  state.markMissing("2024-03-14");
  EXPECT_FALSE(datedOffers(late, state, ymd(2024, 3, 14), now));

  // An end date before today caps the range, so the last day stays 31 January however far now has
  // moved on.
  PuzzleSource ended{.kind = SourceKind::dated, .url = feed.url, .until = ymd(2024, 1, 31)};
  EXPECT_EQ(datedLastDay(ended, now), ymd(2024, 1, 31));
  EXPECT_FALSE(datedOffers(ended, SourceState(), ymd(2024, 2, 1), now));

  // 11 and 18 March are both Mondays and 12 March is a Tuesday, so the last two refusals have
  // different causes: the wrong weekday, and a day after today.
  PuzzleSource mondays{.kind = SourceKind::dated, .url = feed.url, .days = {1}};
  EXPECT_TRUE(datedOffers(mondays, SourceState(), ymd(2024, 3, 11), now));
  EXPECT_FALSE(datedOffers(mondays, SourceState(), ymd(2024, 3, 12), now));
  EXPECT_FALSE(datedOffers(mondays, SourceState(), ymd(2024, 3, 18), now));  // future
}

TEST(DatedLinkTest, FutureIsByCalendarDateOnly) {
  // One minute past midnight is the sharpest case: 23:59 of the same day is almost a full day
  // ahead and still not future, while 00:00 of the next day is. Both overloads, for a moment and
  // for a Day, must agree on this.
  const StateTime earlyToday = at(ymd(2024, 3, 5), 0, 1);
  EXPECT_FALSE(isFuture(at(ymd(2024, 3, 5), 23, 59), earlyToday));
  EXPECT_TRUE(isFuture(at(ymd(2024, 3, 6), 0, 0), earlyToday));
  EXPECT_FALSE(isFuture(ymd(2024, 3, 4), earlyToday));
  EXPECT_TRUE(isFuture(ymd(2024, 3, 6), earlyToday));
}

// ---------------------------------------------------------------------------------------
// Listings

constexpr const char* kListingPage = R"(<html><body>
<a href="/puzzle/12.puz">Twelve</a>
<a href='https://other.example/puzzle/14.puz'>Elsewhere</a>
<a href="/puzzle/13.puz#top">13</a>
<a href="/puzzle/12.puz">again</a>
<a href="/puzzle/extra.puz">Extra</a>
<a href="/about">About</a>
</body></html>)";

TEST(ListingTest, OrdersNumberedLinksOfTheOwnSite) {
  struct Case {
    std::string order;
    std::string pattern;
    std::vector<std::string> want;
  } cases[] = {
      {"number",
       R"(^/puzzle/(\w+)\.puz$)",
       {"https://p.example/puzzle/13.puz", "https://p.example/puzzle/12.puz"}},
      {"first",
       R"(^/puzzle/(\w+)\.puz$)",
       {"https://p.example/puzzle/12.puz", "https://p.example/puzzle/13.puz",
        "https://p.example/puzzle/extra.puz"}},
      {"last",
       R"(^/puzzle/(\w+)\.puz$)",
       {"https://p.example/puzzle/extra.puz", "https://p.example/puzzle/13.puz",
        "https://p.example/puzzle/12.puz"}},
      {"number", R"(/puzzle/\w+\.puz)", {}},  // no group: nothing has a number
      {"number", R"(/puzzle/(\d+)", {}},      // does not compile
      // An empty pattern matches every path of the site; only by number is nothing left.
      {"first",
       "",
       {"https://p.example/puzzle/12.puz", "https://p.example/puzzle/13.puz",
        "https://p.example/puzzle/extra.puz", "https://p.example/about"}},
      {"last",
       "",
       {"https://p.example/about", "https://p.example/puzzle/extra.puz",
        "https://p.example/puzzle/13.puz", "https://p.example/puzzle/12.puz"}},
      {"number", "", {}},
  };
  // Rules that hold across the rows: links to another host are dropped, fragments are cut off, and
  // a repeated link counts once, at its first place on the page. That is why "last" ends with
  // 12.puz although the page links it again after 13.puz. By number, the highest comes first and
  // "extra" falls out, as its captured text is not a number.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order + " " + c.pattern);
    PuzzleSource feed{.name = "Daily",
                      .kind = SourceKind::listing,
                      .url = "https://p.example/list",
                      .pattern = c.pattern,
                      .order = c.order};
    EXPECT_EQ(links(listingItems(feed, kListingPage, "https://p.example/list")), c.want);
  }
}

TEST(ListingTest, TitlesFromNumbersAnchorTextsAndPaths) {
  // The group in the pattern is optional, so /p/7 has a number and the other paths match without
  // one. Those take the anchor text, with tags removed and entities decoded, if it has several
  // words. "Link" and the blank text do not qualify, so the title is made from the last path
  // segment.
  PuzzleSource feed{.name = "Daily",
                    .kind = SourceKind::listing,
                    .url = "https://old.example/list",
                    .pattern = R"(^/p/(\d+)?)",
                    .order = "first"};
  const std::string page = R"(<a href="/p/7">7</a>
<a class="x" href="/p/big-one">Big <b>Sunday</b> &amp; more</a>
<a href="/p/cross_word-12.html">Link</a>
<A
 href="/p/x+y_z">  </a>)";
  // The page moved to another host: its own links count.
  EXPECT_EQ(
      titles(listingItems(feed, page, "https://new.example/list")),
      (std::vector<std::string>{"Daily No. 7", "Big Sunday & more", "Cross word 12", "X y z"}));
}

TEST(ListingTest, LinkTextNeedsAnAnchorAndSeveralWords) {
  struct Case {
    std::string page;
    std::string want;
  } cases[] = {
      {R"(<a href="x">Two words</a>)", "Two words"},
      {R"(<a href="x">Oneword</a>)", ""},
      {R"(<a href="x">A b</a>)", ""},  // under 6 characters
      {R"(<link href="x">Two words</link>)", ""},
      {R"(<a href="x">Two words)", ""},  // no end tag
      {R"(<a href="x">)" + std::string(130, 'w') + " w</a>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    // The two offsets enclose the attribute href="x", which is eight characters long. The function
    // looks back from the first for the opening tag and on from the second for the text.
    const std::size_t start = c.page.find("href");
    EXPECT_EQ(linkText(c.page, start, start + 8), c.want);
  }
}

TEST(ListingTest, SlugTitles) {
  struct Case {
    std::string segment;
    std::string want;
  } cases[] = {
      {"cross_word-12.html", "Cross word 12"},
      {"puzzle", "Puzzle"},
      {"a--b__c++d.puz", "A b c d"},
      {"archive.tar5", "Archive.tar5"},
      {".html", ""},
      {"", ""},
      {"élan-vital", "Élan vital"},
  };
  // Runs of separators become one space, and a known extension is cut while an unknown one such as
  // .tar5 stays. The first letter is raised even when it takes more than one byte in UTF-8, as é
  // does. A segment that is only an extension leaves nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.segment);
    EXPECT_EQ(slugTitle(c.segment), c.want);
  }
}

TEST(ListingTest, FixedFeedsAndCollectionIds) {
  PuzzleSource fixed{
      .name = "Set",
      .kind = SourceKind::fixed,
      .items = {"https://p.example/a.puz", "https://p.example/b.puz", "https://p.example/c.puz"}};
  const auto items = fixedItems(fixed);
  EXPECT_EQ(titles(items), (std::vector<std::string>{"Set No. 3", "Set No. 2", "Set No. 1"}));
  // The links keep the order of the list while the titles count down, so the first of three
  // entries is No. 3.
  EXPECT_EQ(links(items), fixed.items);

  struct Case {
    std::string link;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"https://c.example/all.js#id=42", 42},
      {"https://c.example/all.js#id=123456789", 123456789},
      {"https://c.example/all.js#id=1234567890", std::nullopt},
      {"https://c.example/all.js#id=", std::nullopt},
      {"https://c.example/all.js#id=4a", std::nullopt},
      {"https://c.example/all.js#xid=4", std::nullopt},
      {"https://c.example/all.js", std::nullopt},
  };
  // An id is one to nine digits filling the whole fragment after "id=". A tenth digit, a letter
  // among the digits or another key gives no id instead of a shortened one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(collectionItemId(c.link), c.want);
  }
}

TEST(ListingTest, HostilePagesAndPatternsEnd) {
  PuzzleSource feed{.name = "Daily",
                    .kind = SourceKind::listing,
                    .url = "https://p.example/list",
                    .pattern = R"(^/p/(\d+)$)",
                    .order = "first"};
  // Endless attributes, none closed by a tag end.
  std::string hrefs;
  while (hrefs.size() < (4u << 20)) hrefs += "<a href=\"/p/" + std::to_string(hrefs.size()) + "\" ";
  // Each path carries the length of the text so far, so the links are all different and only the
  // cap of 1000 items can end the list. The first is /p/0, as the text was still empty then.
  const auto items = listingItems(feed, hrefs, "https://p.example/list");
  EXPECT_EQ(items.size(), 1000u);
  EXPECT_EQ(items.front().links.front(), "https://p.example/p/0");

  // A quote that never closes gives no link, even with 4 MiB of text after it.
  std::string open = "href=\"" + std::string(4u << 20, 'a');
  EXPECT_TRUE(listingItems(feed, open, "https://p.example/list").empty());

  // A pattern that backtracks without bound is stopped.
  EXPECT_NE(_patternFinds("(a+)+$", std::string(5000, 'a') + "!"), std::optional<bool>(true));
  // The result has three states: true for a match, false for none, and nullopt when there is no
  // answer, as for a pattern that does not compile. The check above accepts both false and
  // nullopt, since the "!" at the end rules out a match anyway.
  EXPECT_EQ(_patternFinds("^/p/\\d+$", "/p/12"), std::optional<bool>(true));
  EXPECT_EQ(_patternFinds("(", "/p/12"), std::nullopt);
}

// ---------------------------------------------------------------------------------------
// Languages and caps

Bytes smallPuzzle(std::optional<std::string> lang = std::nullopt) {
  // A 3 by 3 grid in row order, with nullopt for the block in the middle. Extras are set only when
  // a language is passed, so the plain file carries no language at all.
  PuzContent content{.width = 3,
                     .height = 3,
                     .cells = {"C", "A", "T", "O", std::nullopt, "E", "W", "E", "D"},
                     .circles = std::vector<bool>(9, false),
                     .title = "Small",
                     .clues = {"Pet", "Bovine", "Colour", "Married"}};
  if (lang) content.extras = GridExtras{.lang = lang};
  return ipuz::writePuz(content);
}

TEST(WithLanguageTest, RecordsTheFeedLanguageOnlyWhereNoneIs) {
  const Bytes plain = smallPuzzle();
  const Bytes french = withLanguage(plain, "fr");
  EXPECT_EQ(PuzFile::parse(french).extras().lang, std::optional<std::string>("fr"));
  // The key must not change with the language, or a puzzle marked this way would count as a
  // different one.
  EXPECT_EQ(PuzFile::parse(french).key(), PuzFile::parse(plain).key());
  // English and an empty language add nothing, so the bytes come back identical and not merely
  // equal in meaning.
  EXPECT_EQ(withLanguage(plain, "en"), plain);
  EXPECT_EQ(withLanguage(plain, ""), plain);

  // A language the file already states wins over that of the feed.
  const Bytes german = smallPuzzle("de");
  EXPECT_EQ(withLanguage(german, "fr"), german);

  const Bytes scrambled =
      quillet::testing::buildPuz(quillet::testing::scrambledPuz("CATO.EWED", 3, 3, 1234));
  EXPECT_EQ(withLanguage(scrambled, "fr"), scrambled);
}

TEST(WithLanguageTest, PageFormatsMayBeLarger) {
  for (SourceFormat format : {SourceFormat::guardian, SourceFormat::raetselzentrale,
                              SourceFormat::przekroj, SourceFormat::crosswordCompiler,
                              SourceFormat::giocaCruciverba, SourceFormat::crosswordLabs}) {
    // 4 MiB for these formats and 2 MiB for the ones below. The format id is printed on failure
    // because the loop has no trace of its own.
    EXPECT_EQ(_maxFile(PuzzleSource{.format = format}), 4'194'304u) << formatId(format);
  }
  for (SourceFormat format : {SourceFormat::auto_, SourceFormat::tca, SourceFormat::brainsonly,
                              SourceFormat::coquetel, SourceFormat::montevideo}) {
    EXPECT_EQ(_maxFile(PuzzleSource{.format = format}), 2'097'152u) << formatId(format);
  }
}

}  // namespace
