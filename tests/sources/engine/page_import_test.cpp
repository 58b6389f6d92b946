/*
 * Checks how puzzles are found in page text, without a server: a link in an attribute or a query,
 * an ipuz script inside the page, or the address of the page itself. The tests hand addresses and
 * bytes directly to the functions that an import calls after downloading. Three kinds of outcome
 * are kept apart: a find, an empty result when the page holds nothing, and a UserMessage when the
 * page cannot be used or the choice is not clear. The last part covers the feed source made from a
 * pasted link.
 */
#include "sources/engine/page_import.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/user_message.hpp"
#include "support/ipuz_support.hpp"

using namespace quillet;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// ---------------------------------------------------------------------------------------
// Pages

std::string messageOf(const std::function<void()>& f) {
  // Returns an empty text when nothing is thrown, so a call that unexpectedly succeeds fails the
  // comparison. Other exceptions pass through.
  try {
    f();
  } catch (const UserMessage& m) {
    return m.what();
  }
  return "";
}

TEST(PageImportTest, PuzzleFileLinksInTextsAndQueries) {
  const std::string base = "https://s.example/dir/page";
  // Encodes just the characters that would end or split a query value, so a whole address can be
  // nested inside another one. A colon is 0x3A: the high half gives 3 and the low half A, so
  // "%3A".
  auto escape = [](std::string s) {
    std::string out;
    for (char c : s) {
      if (c == ':' || c == '/' || c == '?' || c == '=' || c == '&') {
        static const char* hex = "0123456789ABCDEF";
        out += '%';
        out += hex[(c >> 4) & 15];
        out += hex[c & 15];
      } else {
        out += c;
      }
    }
    return out;
  };
  // The file is named in the query of this address, and the next line wraps it once more, which
  // gives links of different depth for the cases below.
  const std::string inner = "https://s.example/viewer?file=/files/deep.puz";
  const std::string deeper = "https://s.example/a?url=" + escape(inner);
  struct Case {
    std::string text;
    std::optional<std::string> want;
  } cases[] = {
      {"/files/today.puz", "https://s.example/files/today.puz"},
      {"  x.IPUZ#frag ", "https://s.example/dir/x.IPUZ"},
      {"a.jpz?x=1&amp;y=2", "https://s.example/dir/a.jpz?x=1&y=2"},
      {"b.xd", "https://s.example/dir/b.xd"},
      {"c.exolve", "https://s.example/dir/c.exolve"},
      {"c.pdf", std::nullopt},
      {"ftp://s.example/x.puz", std::nullopt},
      {"?puzzle=/files/q.puz", "https://s.example/files/q.puz"},
      {"/v?url=" + escape(inner), "https://s.example/files/deep.puz"},
      {"/w?src=" + escape(deeper), std::nullopt},  // three levels down
      {"", std::nullopt},
      {"/" + std::string(2001, 'a') + ".puz", std::nullopt},
  };
  // Relative links are resolved against the page, entities decoded, fragments and outer blanks
  // removed, and the extension compared without regard to case. The link "/v?url=" holds the
  // viewer address, whose own query names deep.puz, and is still followed; one more wrapping is
  // not. Other schemes, other file types and overlong links give nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(crosswordFileIn(c.text, base), c.want);
  }
}

TEST(PageImportTest, WhatAPageHolds) {
  const auto& l10n = L10n::current();
  const std::string base = "https://s.example/page";
  // Reduces the result to one text, so a table can hold all outcomes: no find, the address of a
  // link, or "puzzle" for one contained in the page.
  auto linkOf = [](const std::optional<PageFind>& found) -> std::string {
    if (!found) return "none";
    if (auto* link = std::get_if<PageLink>(&*found)) return link->link;
    return "puzzle";
  };
  const std::string ipuzText = [] {
    const Bytes b = quillet::testing::fixtureBytes("ipuz/daily.ipuz");
    return std::string(b.begin(), b.end());
  }();
  std::string noDomain = ipuzText;
  // Both names have eight characters and the new one does not contain the old, so the JSON stays
  // well formed and the search runs out. Only the domain is missing then, which shows that a
  // script is recognised by it.
  for (std::size_t at = noDomain.find("ipuz.org"); at != std::string::npos;
       at = noDomain.find("ipuz.org")) {
    noDomain.replace(at, 8, "ipuz.net");
  }
  struct Case {
    std::string what;
    std::string address;
    std::string page;
    std::string want;
  } cases[] = {
      {"the address names the file", base + "?puzzle=/files/today.puz",
       "<html><a href='/other.puz'></a><a href='/third.puz'></a>",
       "https://s.example/files/today.puz"},
      {"the same file twice", base,
       R"(<html><a href="/f/a.puz">a</a><img src='/f/a.puz'><div data-file="/f/a.puz#x">)",
       "https://s.example/f/a.puz"},
      {"no puzzle", base, "<html><a href='/f/a.pdf'>a</a></html>", "none"},
      {"an ipuz script", base,
       "<html><script type=\"application/json\">\n" + ipuzText + "\n</script>", "puzzle"},
      {"an ipuz script without the domain", base, "<html><script>" + noDomain + "</script>",
       "none"},
      {"an unclosed script", base, "<html>" + std::string(2000, 'x') + "<script>" + ipuzText,
       "none"},
  };
  // In the first row the address decides, so the two links in the page do not count as a choice to
  // make. In the second, three attributes name one file, one of them with a fragment, and this
  // counts as a single find.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(linkOf(findInPage(c.address, bytes(c.page))), c.want);
  }

  EXPECT_EQ(
      messageOf([&] { findInPage(base, bytes("<a href='/a.puz'></a><a href='/b.puz'></a>")); }),
      l10n.fetchPageManyPuzzles(2));
  // One byte more than 4 MiB is already refused.
  EXPECT_EQ(messageOf([&] { findInPage(base, Bytes((4u << 20) + 1, ' ')); }),
            l10n.fetchPageTooLarge());
  // The script names the ipuz domain, so it is taken for a crossword, but its dimensions are
  // empty. That is reported to the user and not treated as a page without a puzzle. Only the start
  // of the message is compared, as the details follow it.
  const std::string broken =
      "<html><script>{\"version\":\"http://ipuz.org/v2\",\"kind\":"
      "[\"http://ipuz.org/crossword#1\"],\"dimensions\":{}}</script>";
  EXPECT_TRUE(messageOf([&] {
                findInPage(base, bytes(broken));
              }).starts_with(l10n.fetchPageCrosswordUnreadable("")));
}

TEST(PageImportTest, HostilePagesEnd) {
  const std::string base = "https://s.example/page";
  // Thousands of scripts open and none closes, each with the text that marks an ipuz puzzle. A
  // piece has 17 characters, so the loop stops at 4 MiB at the latest, and the size limit does not
  // end the search early.
  std::string scripts = "<html>";
  while (scripts.size() < (4u << 20) - 16) scripts += "<script>{ipuz.org";
  EXPECT_FALSE(findInPage(base, bytes(scripts)).has_value());

  // Each link has a query that must be looked into, but its value "z" is no puzzle file. The src
  // opens a quote that only the next one ends.
  std::string hrefs = "<html>";
  while (hrefs.size() < (4u << 20) - 32) hrefs += "<a href=\"/x/y?file=z\" src='";
  EXPECT_FALSE(findInPage(base, bytes(hrefs)).has_value());
}

TEST(PageImportTest, PagesByTheirStart) {
  struct Case {
    std::string head;
    bool page;
  } cases[] = {
      {"  <!DOCTYPE html><p>", true}, {"<HTML lang=en>", true},
      {"<?xml?><x><head>", true},     {"\n<div><BODY>", true},
      {"{\"version\":1}", false},     {std::string(1100, ' ') + "<html>", false},
  };
  // The tags are found in either case and after other markup, but only near the start: 1100 blanks
  // before the tag are too many.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    EXPECT_EQ(looksLikePage(bytes(c.head)), c.page);
  }
}

TEST(PageImportTest, FollowableFeedsHaveAStableIdOfTheTypedLink) {
  const Feed titled{"Weekly", {}};
  // The first address is the one the user typed and the second the one it led to. Id and url come
  // from the first, the homepage from the second, so a feed that moves to another host keeps its
  // id.
  const PuzzleSource a = _followable("https://f.example/rss", "https://cdn.example/x.xml", titled);
  const PuzzleSource b = _followable("https://f.example/rss", "https://elsewhere.example/", titled);
  EXPECT_EQ(a.id, b.id);
  EXPECT_TRUE(a.id.starts_with("custom-"));
  // The search starts at 7, the length of "custom-", so only the part after the prefix has to be
  // hexadecimal.
  EXPECT_EQ(a.id.find_first_not_of("0123456789abcdef", 7), std::string::npos);
  EXPECT_NE(a.id, _followable("https://f.example/rss2", "https://f.example/", titled).id);
  // FNV-1a of the text: the same in every build.
  EXPECT_EQ(_followable("a", "https://f.example/", titled).id, "custom-e40c292c");
  EXPECT_EQ(a.name, "Weekly");
  EXPECT_EQ(a.url, "https://f.example/rss");
  EXPECT_EQ(a.homepage, "https://cdn.example");
  EXPECT_TRUE(a.custom);
  EXPECT_EQ(a.kind, SourceKind::rss);
  // With no title in the feed, the name is the host the link led to, not the host that was typed.
  EXPECT_EQ(_followable("https://f.example/rss", "https://cdn.example/x", Feed{}).name,
            "cdn.example");

  EXPECT_EQ(messageOf([] { _webLink("not a link"); }), L10n::current().fetchNotAWebLink());
  // Blanks around a pasted link are removed before it is used.
  EXPECT_EQ(_webLink("  https://f.example/x "), "https://f.example/x");
}

}  // namespace
