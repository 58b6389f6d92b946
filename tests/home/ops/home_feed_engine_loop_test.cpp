#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "home/state/home_state.hpp"
#include "sources/engine/fetcher.hpp"
#include "support/feed_server.hpp"
#include "support/loop_support.hpp"

using namespace quillet;
using namespace testing_support;

namespace {

class HomeFeedEngineTest : public FeedLoopTest {};

// The program's check hook hands the page's request to the feed engine whole: the feeds it
// names, the progress lines, the library folder, and the count of what was saved.
TEST_F(HomeFeedEngineTest, TheProgramsHookRunsTheEnginesCheckOnThePagesRequest) {
  const PuzzleSource daily = rssFeed("daily", "Daily Feed");
  const PuzzleSource weekly = rssFeed("weekly", "Weekly Feed");
  serveCatalog({daily, weekly});
  serveItems("daily", 3);
  serveItems("weekly", 2);

  std::vector<std::string> lines;
  FeedCheckRequest request;
  request.libraryPath = library;
  request.sources = state;
  request.isFinished = finished;
  request.isStarted = started;
  request.status = [&](const std::string& line) { lines.push_back(line); };
  request.only = std::set<std::string>{"daily"};

  const FeedCheckReport report = awaitTask(checkWithFeedEngine(std::move(request)));
  EXPECT_EQ(report.added, 3);
  EXPECT_EQ(report.deleted, 0);
  EXPECT_TRUE(report.errors.empty());
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(filesIn("Sources/Daily Feed").size(), 3u);
  EXPECT_EQ(puzzleHits("weekly", 2), 0);
  EXPECT_TRUE(filesIn("Sources/Weekly Feed").empty());
}

// A failing feed comes back as the report's error line, not as a thrown failure.
TEST_F(HomeFeedEngineTest, AFailingFeedIsReportedAsAnErrorLine) {
  const PuzzleSource gone = rssFeed("gone", "Gone Feed");
  serveCatalog({gone});
  server.serve("/gone.xml", "no", 404);

  FeedCheckRequest request;
  request.libraryPath = library;
  request.sources = state;
  request.isFinished = finished;
  request.isStarted = started;
  const FeedCheckReport report = awaitTask(checkWithFeedEngine(std::move(request)));
  EXPECT_EQ(report.added, 0);
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_NE(report.errors.front().find("Gone Feed"), std::string::npos);
}

}  // namespace
