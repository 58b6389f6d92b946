/*
 * Feeds text to the feed reader and checks the titles, dates, credits and puzzle links that come
 * out, or the error raised for a document it refuses. Most tests wrap their items with rss() and
 * read them with parse(), which resolves links against one fixed address. The date reader and the
 * quick check for a feed's opening are called directly. The tests share only constants and
 * helpers, so each stands alone.
 */
#include "sources/engine/feed.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/model/local_time.hpp"
#include "puzzle/read_problem.hpp"

using namespace quillet;
using namespace std::chrono;

namespace {

// Relative links resolve against this address: "x.ipuz" lands in /feeds/, "../files/g.JPZ" in
// /files/, and "/a/1.puz" starts at the host's root.
const std::string kBase = "https://news.example/feeds/crosswords.xml";

// The span borrows the string's memory, so the string must outlive every use of it.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Feed parse(const std::string& text) {
  return parseFeed(bytesOf(text), kBase);
}

// Both texts go in as they are, without escaping, so a caller can pass markup but has to escape
// whatever should be read as text.
std::string rss(const std::string& items, const std::string& title = "Daily Grids") {
  return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title + "</title>" +
         items + "</channel></rss>";
}

// The sum is built in minutes and turned into the clock's finer unit only on return, so a moment
// just inside the clock's range can be written here.
system_clock::time_point utc(int y, unsigned m, unsigned d, int h = 0, int min = 0) {
  return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min};
}

// A file named twice gives one link. The ampersand in the second case is escaped twice, once for
// XML and once for HTML, and both layers come off. The viewer's parameter is percent-decoded and
// resolved against the viewer's own address, not the feed's. In the file-sharing link dl=0 becomes
// dl=1 while the other parameter stays.
TEST(FeedTest, FindsCrosswordLinksWhereverAnItemPutsThem) {
  struct Case {
    const char* what;
    std::string item;
    std::vector<std::string> links;
  } cases[] = {
      {"enclosure and link to the same file",
       R"(<item><enclosure url="https://news.example/p/1.puz"/><link> https://news.example/p/1.puz </link></item>)",
       {"https://news.example/p/1.puz"}},
      {"relative anchor with an escaped ampersand in the description",
       R"(<item><description>&lt;a href="../files/g.JPZ?a=1&amp;amp;b=2"&gt;Play&lt;/a&gt;</description></item>)",
       {"https://news.example/files/g.JPZ?a=1&b=2"}},
      {"anchors in a CDATA section, single quotes and spaces around the sign",
       R"(<item><encoded><![CDATA[<a HREF = 'x.ipuz'>x</a> <a href="y.xd">y</a> <a href="z.pdf">z</a>]]></encoded></item>)",
       {"https://news.example/feeds/x.ipuz", "https://news.example/feeds/y.xd"}},
      {"a viewer page passing the file on",
       R"(<item><link>https://viewer.example/play?file=puzzles%2Fa.ipuz&amp;x=1</link></item>)",
       {"https://viewer.example/puzzles/a.ipuz"}},
      {"a viewer page passing a PDF on",
       R"(<item><link>https://viewer.example/play?file=a.pdf</link></item>)",
       {}},
      {"only a page link", R"(<item><link>https://news.example/today.html</link></item>)", {}},
      {"not the web", R"(<item><enclosure url="ftp://news.example/a.puz"/></item>)", {}},
      {"a shared file on the file-sharing service",
       R"(<item><enclosure url="https://www.dropbox.com/s/abc/a.puz?dl=0&amp;x=2"/></item>)",
       {"https://www.dropbox.com/s/abc/a.puz?dl=1&x=2"}},
      {"an address over 2000 characters in an anchor",
       "<item><description>&lt;a href=\"" + std::string(2001, 'a') +
           ".puz\"&gt;</description></item>",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Feed feed = parse(rss(c.item));
    // An item without a puzzle link is dropped altogether, not kept with an empty list.
    if (c.links.empty()) {
      EXPECT_TRUE(feed.items.empty());
    } else {
      ASSERT_EQ(feed.items.size(), 1u);
      EXPECT_EQ(feed.items[0].links, c.links);
    }
  }
}

TEST(FeedTest, AtomEntriesTitlesDatesAndCredits) {
  Feed feed = parse(R"(<feed xmlns="http://www.w3.org/2005/Atom"><title>  Atom   Grids </title>
    <entry><title>First</title><updated></updated><published>2024-03-05T06:00:00Z</published>
      <link rel="alternate" href="/a/1.puz"/></entry>
    <entry><title>Second</title><updated>2024-03-06T06:00:00Z</updated>
      <link rel="enclosure" href="https://news.example/a/2.puz"/>
      <summary>By &lt;b&gt;Ann&lt;/b&gt;, &lt;i&gt;easy</summary></entry>
    <entry><title>Undated</title><link href="3.puz"/></entry>
  </feed>)");
  EXPECT_EQ(feed.title, "Atom Grids");
  ASSERT_EQ(feed.items.size(), 3u);
  // The second entry comes first because its date is a day later.
  EXPECT_EQ(feed.items[0].title, "Second");
  EXPECT_EQ(feed.items[0].date, utc(2024, 3, 6, 6));
  // Each tag turns into a space and runs of spaces shrink to one, hence the space before the
  // comma. The unclosed tag does no harm.
  EXPECT_EQ(feed.items[0].credit, "By Ann , easy");
  EXPECT_EQ(feed.items[1].title, "First");
  // The empty <updated> is passed over and <published> supplies the date.
  EXPECT_EQ(feed.items[1].date, utc(2024, 3, 5, 6));
  EXPECT_EQ(feed.items[1].links, std::vector<std::string>{"https://news.example/a/1.puz"});
  EXPECT_EQ(feed.items[1].credit, "");
  EXPECT_EQ(feed.items[2].title, "Undated");
  EXPECT_FALSE(feed.items[2].date);
  EXPECT_EQ(feed.items[2].links, std::vector<std::string>{"https://news.example/feeds/3.puz"});
}

TEST(FeedTest, RdfFeedsAndDublinCoreDates) {
  Feed feed = parse(R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
      xmlns="http://purl.org/rss/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/">
    <channel><title>RDF</title></channel>
    <item><title>A</title><link>https://news.example/a.puz</link><dc:date>2024-03-05</dc:date></item>
  </rdf:RDF>)");
  EXPECT_EQ(feed.title, "RDF");
  ASSERT_EQ(feed.items.size(), 1u);
  // The expected value comes from parseIso itself, so this checks that the namespaced date is
  // found and read that way, not which moment a bare date stands for.
  EXPECT_EQ(feed.items[0].date, quillet::local_time::parseIso("2024-03-05"));
}

TEST(FeedTest, Dates) {
  // The offset in the first case is not applied: 06:00 +0100 is expected as 06:00 UTC. Month names
  // match in either case and "Sept" is accepted, while an unknown month gives no date at all.
  struct Case {
    std::string text;
    std::optional<system_clock::time_point> date;
  } cases[] = {
      {"Tue, 5 Mar 2024 06:00:00 +0100", utc(2024, 3, 5, 6)},
      {"5 Sept 2024", utc(2024, 9, 5)},
      {"  05 mar 2024 7:30", utc(2024, 3, 5, 7, 30)},
      {"2024-03-05T06:00:00Z", utc(2024, 3, 5, 6)},
      {"105 Mar 2024", utc(2024, 3, 5)},
      {"5 Foo 2024", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(feed::parseDate(c.text), c.date) << c.text;
}

// A date the clock cannot hold, in either form, leaves its item undated.
TEST(FeedTest, DatesOutsideTheClocksRangeLeaveTheItemUndated) {
  // A clock that counts nanoseconds from 1970 in 64 signed bits ends at 23:47:16 UTC on 11 April
  // 2262, so 23:47 fits and 23:48 does not. It begins in 1677, which rules out 1600.
  Feed feed = parse(rss(R"(
    <item><title>iso</title><pubDate>2263-01-01T00:00:00Z</pubDate><link>https://n.example/1.puz</link></item>
    <item><title>mail</title><pubDate>Mon, 01 Jan 3000 00:00:00 GMT</pubDate><link>https://n.example/2.puz</link></item>
    <item><title>early</title><pubDate>1 Jan 1600</pubDate><link>https://n.example/3.puz</link></item>
    <item><title>far</title><pubDate>31 Dec 9999 23:59</pubDate><link>https://n.example/4.puz</link></item>
    <item><title>edge</title><pubDate>11 Apr 2262 23:47</pubDate><link>https://n.example/5.puz</link></item>
    <item><title>past</title><pubDate>11 Apr 2262 23:48</pubDate><link>https://n.example/6.puz</link></item>)"));
  std::vector<std::pair<std::string, std::optional<system_clock::time_point>>> read;
  for (const auto& item : feed.items) read.emplace_back(item.title, item.date);
  // Only "edge" has a date and so moves to the front; the undated items keep the order of the
  // document.
  const std::vector<std::pair<std::string, std::optional<system_clock::time_point>>> expected = {
      {"edge", utc(2262, 4, 11, 23, 47)},
      {"iso", std::nullopt},
      {"mail", std::nullopt},
      {"early", std::nullopt},
      {"far", std::nullopt},
      {"past", std::nullopt}};
  EXPECT_EQ(read, expected);
}

TEST(FeedTest, ItemsSortNewestFirstWithUndatedLast) {
  Feed feed = parse(rss(R"(
    <item><title>old</title><pubDate>1 Jan 2020</pubDate><link>https://n.example/1.puz</link></item>
    <item><title>none</title><link>https://n.example/2.puz</link></item>
    <item><title>new</title><pubDate>1 Jan 2024</pubDate><link>https://n.example/3.puz</link></item>)"));
  std::vector<std::string> titles;
  for (const auto& item : feed.items) titles.push_back(item.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"new", "old", "none"}));
}

TEST(FeedTest, RefusedDocuments) {
  // The limit is 2 MiB, 2 * 1024 * 1024 = 2,097,152 bytes, and the first case is one byte longer.
  // The web page is well-formed, so it gets past the XML reader and fails on its root element
  // instead.
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"too large", std::string(2'097'153, ' '), "The feed is too large"},
      {"not XML", "<rss><channel>", "Not a readable feed"},
      {"entities", "<!DOCTYPE rss [<!ENTITY a \"b\">]><rss/>", "Not a readable feed"},
      {"a web page", "<html><body><p>rss</p></body></html>", "Not an RSS or Atom feed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      parse(c.text);
      // Reached only when nothing was thrown.
      ADD_FAILURE() << "read";
    } catch (const FormatError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // At the limit the document is read.
  std::string atLimit = rss("");
  // Pads with spaces after the root element, where XML allows them, to exactly 2,097,152 bytes.
  atLimit += std::string(2'097'152 - atLimit.size(), ' ');
  EXPECT_NO_THROW(parse(atLimit));
}

// The limit counts items read, not items kept: a thousand items without a puzzle use it up, and
// the puzzle in the next one is not found.
TEST(FeedTest, OnlyTheFirstThousandItemsAreRead) {
  std::string items;
  for (int i = 0; i < 1000; ++i) items += "<item><link>https://n.example/page.html</link></item>";
  items += "<item><link>https://n.example/1001.puz</link></item>";
  EXPECT_TRUE(parse(rss(items)).items.empty());
}

// The texts need not be complete documents. White space, an XML declaration and a byte order mark
// may come before the feed's root tag, but other text or another element may not.
TEST(FeedTest, LooksLikeFeed) {
  struct Case {
    std::string text;
    bool feed;
  } cases[] = {
      {"  \n<?xml version=\"1.0\"?><rss version=\"2.0\">", true},
      {"<feed xmlns=\"http://www.w3.org/2005/Atom\">", true},
      {"<rdf:RDF>", true},
      {"\xEF\xBB\xBF<rss>", true},
      {"<html>" + std::string(3000, ' ') + "<rss>", false},
      {"rss <rss>", false},
      {"<html><body>", false},
  };
  for (const auto& c : cases) EXPECT_EQ(looksLikeFeed(bytesOf(c.text)), c.feed) << c.text;
}

TEST(FeedTest, HostileDescriptionsEndPromptly) {
  // Endless attribute starts and unclosed tags inside one description, and one address
  // text of half a megabyte: each is scanned once.
  std::string hrefs;
  while (hrefs.size() < 700'000) hrefs += "href = 'x href=\"<";
  // About 700,000 + 700,000 + 500,000 bytes in all, which stays under the size limit, so the
  // document is really scanned and not refused at the door.
  std::string tags(700'000, '<');
  Feed feed = parse(rss("<item><enclosure url=\"a.puz\"/><description><![CDATA[" + hrefs + tags +
                        "]]></description><link>" + std::string(500'000, 'f') + "</link></item>"));
  // The enclosure keeps the item alive, since the half-megabyte link names no puzzle file.
  ASSERT_EQ(feed.items.size(), 1u);
  // size() counts bytes and a UTF-8 character takes up to four, hence the factor.
  EXPECT_LE(feed.items[0].credit.size(), 601u * 4);
}

}  // namespace
