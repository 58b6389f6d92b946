/*
 * Runs the import of pasted links and feeds end to end against a local test server, with an event
 * loop driving the tasks. Each test first serves the files it needs, then waits for one task at a
 * time, and checks the returned variant, the files in the Added folder, the shared state and the
 * server's hit counts. Library and state live on within a test, so steps build on each other: a
 * file added by an earlier look is still counted by later ones, and the order of the blocks
 * matters.
 */
#include "sources/engine/page_import.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import/zip_aes.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/json.hpp"
#include "platform/user_message.hpp"
#include "puzzle/puz_file.hpp"
#include "sources/engine/fetcher.hpp"
#include "support/feed_server.hpp"
#include "support/loop_support.hpp"
#include "support/zip_builder.hpp"

using namespace quillet;
using namespace quillet::testing_support;
using namespace std::chrono;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class PageImportLoopTest : public FeedLoopTest {};

// ---------------------------------------------------------------------------------------
// Links

TEST_F(PageImportLoopTest, WhatALinkLeadsTo) {
  auto look = [&](const std::string& text) {
    return awaitTask(lookAtLink(library, text, {}, std::nullopt, state));
  };
  // Turns a refusal into its text, and any success into "ok". Exceptions other than UserMessage
  // are not caught here and fail the test.
  auto messageOf = [&](const std::string& text) -> std::string {
    try {
      look(text);
      return "ok";
    } catch (const UserMessage& m) {
      return m.what();
    }
  };
  // The 3 MiB of blanks stand inside a channel that starts like any feed, so the answer is the
  // message for feeds that are too large and not the one for pages without a puzzle.
  server.serve("/huge.xml",
               "<rss version=\"2.0\"><channel>" + std::string(3u << 20, ' ') + "</channel></rss>");
  server.serve("/empty.xml", rss({}));
  server.serve("/nothing.html", "<html><body>Hello</body></html>", 200, "text/html");
  server.serve("/two.html", "<html><a href='/a.puz'></a><a href='/b.puz'></a>", 200, "text/html");
  server.serve("/plain.txt", "just text");
  EXPECT_EQ(messageOf("not a link"), t().fetchNotAWebLink());
  EXPECT_EQ(messageOf(server.url("/huge.xml")), t().fetchFeedTooLarge());
  EXPECT_EQ(messageOf(server.url("/empty.xml")), t().fetchFeedEmpty());
  EXPECT_EQ(messageOf(server.url("/nothing.html")), t().fetchLinkHasNoPuzzle());
  EXPECT_EQ(messageOf(server.url("/plain.txt")), t().fetchLinkHasNoPuzzle());
  EXPECT_EQ(messageOf(server.url("/two.html")), t().fetchPageManyPuzzles(2));
  // Nothing is served at this path, so the server answers 404 and the status goes into the
  // message.
  EXPECT_EQ(messageOf(server.url("/none.html")), t().netDownloadHttpError(404));

  // A feed: the same id however often it is pasted, wherever it redirects.
  server.serve("/feed.xml", rss({{"One", now, {server.url("/one.puz")}}}, "Weekly"));
  server.redirect("/go", {server.url("/feed.xml")});
  // The pasted address stays the identity of the feed: both looks are redirected to /feed.xml, yet
  // the source keeps /go as its url, and the id does not change between them. The name comes from
  // the title of the channel.
  const auto first = look(server.url("/go"));
  const auto second = look(server.url("/go"));
  ASSERT_TRUE(std::holds_alternative<LinkFeed>(first));
  EXPECT_EQ(std::get<LinkFeed>(first).source.id, std::get<LinkFeed>(second).source.id);
  EXPECT_EQ(std::get<LinkFeed>(first).source.url, server.url("/go"));
  EXPECT_EQ(std::get<LinkFeed>(first).source.name, "Weekly");

  // PDFs are named by the path.
  server.serve("/get/download", "%PDF-1.4\n%%EOF\n");
  server.serve("/get/Puzzle.PDF", "%PDF-1.4\n%%EOF\n");
  // Neither path decides that this is a PDF, since "download" has no extension. One is added
  // there, while an existing one is kept in its own case.
  EXPECT_EQ(std::get<LinkPdf>(look(server.url("/get/download"))).name, "download.pdf");
  EXPECT_EQ(std::get<LinkPdf>(look(server.url("/get/Puzzle.PDF"))).name, "Puzzle.PDF");

  // A puzzle file itself, then a page that links one.
  server.serve("/files/today.puz", asText(numberedPuzzle(11)));
  // The link leads straight to a puzzle, so there is no page to remember and the page field stays
  // empty.
  const auto file = look(server.url("/files/today.puz"));
  ASSERT_TRUE(std::holds_alternative<LinkPuzzles>(file));
  EXPECT_EQ(std::get<LinkPuzzles>(file).result.added, 1);
  EXPECT_FALSE(std::get<LinkPuzzles>(file).page.has_value());

  server.serve("/files/other.puz", asText(numberedPuzzle(12)));
  server.serve("/page.html", "<html><a href=\"/files/other.puz\">Get it</a></html>", 200,
               "text/html");
  const auto paged = look(server.url("/page.html"));
  ASSERT_TRUE(std::holds_alternative<LinkPuzzles>(paged));
  EXPECT_EQ(std::get<LinkPuzzles>(paged).result.added, 1);
  EXPECT_EQ(std::get<LinkPuzzles>(paged).page,
            std::optional<std::string>(server.url("/page.html")));
  // The state files the page address under the key of the puzzle, so the key is worked out here
  // from the same bytes that the server sent.
  const std::string key = PuzFile::parse(numberedPuzzle(12)).key();
  ASSERT_NE(state->pages.find(key), nullptr);
  EXPECT_EQ(*state->pages.find(key), server.url("/page.html"));
  EXPECT_EQ(filesIn("Added").size(), 2u);

  // The address names the puzzle: the page is not read for links.
  const int pageHits = server.hits("/two.html");
  // Without the query this page is refused for its two links, as checked above. The query names
  // today.puz, which was already added once; it is written again as a third file, so a repeated
  // look does not skip known puzzles. The page itself is still requested once, hence one more hit.
  const auto named = look(server.url("/two.html?puzzle=/files/today.puz"));
  EXPECT_EQ(std::get<LinkPuzzles>(named).result.added, 1);
  EXPECT_EQ(filesIn("Added").size(), 3u);
  EXPECT_EQ(server.hits("/two.html"), pageHits + 1);
}

TEST_F(PageImportLoopTest, ARunWithThePassphraseDoesNotWriteAgainWhatTheRunThatAskedWrote) {
  std::vector<quillet::testing::ZipItem> items = {{"open.puz", numberedPuzzle(1)},
                                                  {"locked.puz", numberedPuzzle(2)}};
  // Only the second entry is locked, so a run without the passphrase can finish part of the
  // archive before it has to ask.
  items[1].password = "sesame";
  const auto zip = quillet::testing::buildZip(items);
  server.serve("/pack.zip", std::string(zip.begin(), zip.end()), 200, "application/zip");
  // All three runs must share this one object, as it carries what was already written from one run
  // to the next.
  auto resume = std::make_shared<ImportResume>();
  auto look = [&](std::optional<std::string> passphrase) {
    return awaitTask(
        lookAtLink(library, server.url("/pack.zip"), {}, std::move(passphrase), state, resume));
  };
  // The exception comes after open.puz has been written, not before. The caller then asks for the
  // passphrase and starts over with the same resume.
  EXPECT_THROW(look(std::nullopt), ZipPasswordNeeded);
  EXPECT_EQ(filesIn("Added"), std::vector<std::string>{"open.puz"});
  EXPECT_THROW(look("wrong"), ZipPasswordWrong);
  const auto done = look("sesame");
  ASSERT_TRUE(std::holds_alternative<LinkPuzzles>(done));
  // The count covers the whole import, so open.puz is included although an earlier run wrote it.
  // The folder shows that it was not written a second time: two files, not three.
  EXPECT_EQ(std::get<LinkPuzzles>(done).result.added, 2);
  EXPECT_EQ(filesIn("Added"), (std::vector<std::string>{"locked.puz", "open.puz"}));
}

TEST_F(PageImportLoopTest, APageOffersItsSitesUnofficialFeed) {
  Json catalog = Json::object();
  catalog["sources"] = Json::array();
  // Both feeds belong to the same host and differ in their patterns, and this one, listed first,
  // has a pattern that none of the addresses below match.
  PuzzleSource first{.id = "u1",
                     .name = "U1",
                     .kind = SourceKind::listing,
                     .url = server.url("/list1"),
                     .unofficial = true,
                     .pattern = "^/nomatch/"};
  PuzzleSource second{.id = "u2",
                      .name = "U2",
                      .kind = SourceKind::listing,
                      .url = server.url("/list2"),
                      .unofficial = true,
                      .pattern = "^/games/"};
  catalog["unofficial"] = Json::array({first.toJson(), second.toJson()});
  server.serve("/sources.json", catalog.dump());
  // The feeds reach the state only through this refresh, so it has to finish before the lookups.
  awaitTask(refreshCatalog(state, seconds::zero(), false));
  ASSERT_EQ(state->unofficialSources().size(), 2u);
  // A feed whose pattern matches the path wins over an earlier one of the same site. If none
  // matches, the first feed of the site is offered: /other/today gives u1. Another host gets
  // nothing, even with a path that would match.
  EXPECT_EQ(unofficialFeedFor(*state, server.url("/games/today"))->id, "u2");
  EXPECT_EQ(unofficialFeedFor(*state, server.url("/other/today"))->id, "u1");
  EXPECT_FALSE(unofficialFeedFor(*state, "https://elsewhere.example/games/x").has_value());
}

TEST_F(PageImportLoopTest, AFeedTakenOnceFetchesAtMostTwoHundredLinks) {
  Feed feed{"Many", {}};
  for (int n = 0; n < 250; ++n) {
    const std::string path = "/once/file-" + std::to_string(n) + ".puz";
    server.serve(path, asText(numberedPuzzle(300 + n, "-")));
    feed.items.push_back(FeedItem{"", localMidnight(ymd(2024, 3, 1)), "", {server.url(path)}});
  }
  // Replaces the link of file-1, so that file is served but never asked for, and one of the early
  // links fails.
  feed.items[1].links = {server.url("/once/missing.puz")};
  const ImportResult result = awaitTask(importFeedPuzzles(library, feed, {}), seconds(60));
  int hits = 0;
  for (int n = 0; n < 250; ++n) hits += server.hits("/once/file-" + std::to_string(n) + ".puz");
  // The failed link uses up one of the 200 places: 199 files and one missing make 200 requests,
  // and the other 50 items are not fetched.
  EXPECT_EQ(hits + server.hits("/once/missing.puz"), 200);
  EXPECT_EQ(result.added, 199);
  ASSERT_EQ(result.skips.size(), 1u);
  // A failed link does not stop the run. It is reported by the last segment of its path, together
  // with the reason.
  EXPECT_EQ(result.skips[0].name, "missing.puz");
  EXPECT_EQ(std::get<Why>(result.skips[0].reason), Why::notDownloadableAsCrossword);
  const auto added = filesIn("Added");
  // Named after the link's file name, as the item has no title.
  EXPECT_NE(std::find(added.begin(), added.end(), "2024-03-01 - file-0.puz.puz"), added.end())
      << ::testing::PrintToString(std::vector<std::string>(added.begin(), added.begin() + 3));
}

}  // namespace
