/*
 * Checks what the library says about a single puzzle: its progress text, whether it can be
 * restarted, when its stars show, and whether it counts as started or finished. Each test walks a
 * table, sets the saved state for a case and builds a new view and model from it before asking.
 * Progress summaries are stored under "k" plus the puzzle's name, while done marks and ratings use
 * the bare name.
 */
#include "home/model/puzzle_status.hpp"

#include <gtest/gtest.h>

#include "home/model/library_fixture.hpp"
#include "home/model/library_model.hpp"

using namespace quillet;
using namespace quillet::home_model;

namespace {

class PuzzleStatusTest : public test::LibraryFixture {};

TEST_F(PuzzleStatusTest, StatusTextAndRestart) {
  library({{.name = "p", .feed = "daily"}});
  struct Case {
    const char* what;
    // The summary starts with the solved fraction and the seconds played. For {0.424, 185} the
    // text is "42%" and 185 = 3 * 60 + 5, so "3:05". A zero part is left out, and the percentage
    // is also dropped once the puzzle is complete or marked done. 0.999 rounds to "100%" but is
    // still in progress, so its percentage stays.
    std::optional<SolveSummary> summary;
    bool done;
    std::string status;
    // True as soon as there is a solved fraction, time played or a done mark; merely having opened
    // the puzzle is not enough.
    bool restartable;
  } cases[] = {
      {"never played", std::nullopt, false, "", false},
      {"opened, nothing typed", SolveSummary{0.0, 0, {}}, false, "", false},
      {"two seconds, no letters", SolveSummary{0.0, 2, {}}, false, "0:02", true},
      {"under a second of play", SolveSummary{0.25, 0, {}}, false, "25%", true},
      {"in progress", SolveSummary{0.424, 185, {}}, false, "42% · 3:05", true},
      {"a half rounds up", SolveSummary{0.125, 60, {}}, false, "13% · 1:00", true},
      {"almost complete", SolveSummary{0.999, 3600, {}}, false, "100% · 1:00:00", true},
      {"complete", SolveSummary{1.0, 61, {}}, false, "1:01", true},
      {"marked done", SolveSummary{0.5, 61, {}}, true, "1:01", true},
      {"marked done, never played", std::nullopt, true, "", true},
  };
  for (const auto& c : cases) {
    summaries.clear();
    if (c.summary) summaries["kp"] = *c.summary;
    settings.completed.clear();
    if (c.done) settings.completed.emplace("p", "2026-01-01");
    const auto v = view();
    const LibraryModel model(v);
    EXPECT_EQ(status(model, entries[0]), c.status) << c.what;
    EXPECT_EQ(restartable(model, entries[0]), c.restartable) << c.what;
  }
}

TEST_F(PuzzleStatusTest, OwnStarsShowOnlyOnDonePuzzlesOutsideAParty) {
  library({{.name = "p", .feed = "daily"}});
  struct Case {
    int rating;
    bool done;
    bool guest;
    bool shows;
  } cases[] = {{4, true, false, true},
               {4, false, false, false},
               {4, true, true, false},
               {0, true, false, false}};
  for (const auto& c : cases) {
    settings.ratings.clear();
    // No rating is stored as a missing entry, and stars() then gives 0. The stored rating is
    // returned whether or not the puzzle is done; only showsYourStars looks at that and at the
    // guest flag.
    if (c.rating) settings.ratings.emplace("p", c.rating);
    settings.completed.clear();
    if (c.done) settings.completed.emplace("p", "2026-01-01");
    const auto v = view();
    const LibraryModel model(v);
    EXPECT_EQ(home_model::stars(model, entries[0]), c.rating);
    EXPECT_EQ(showsYourStars(model, entries[0], c.guest), c.shows) << c.rating << c.done << c.guest;
  }
}

// Being the suggestion makes a puzzle count as started and cancels a done mark: "marked" is
// finished until it is suggested. Full progress outweighs that, so "solved" stays finished either
// way.
TEST_F(PuzzleStatusTest, KeepRulesSpareTheSuggestionUnlessItsProgressIsComplete) {
  library({{.name = "open", .feed = "daily"},
           {.name = "started", .feed = "daily"},
           {.name = "solved", .feed = "daily"},
           {.name = "marked", .feed = "daily"}});
  summaries["kstarted"] = {0.3, 40, {}};
  summaries["ksolved"] = {1.0, 40, {}};
  settings.completed.emplace("marked", "2026-01-01");
  // There is no entry of this name, so the mark alone must make it finished; "missing" has neither
  // and is neither.
  settings.completed.emplace("nofile", "2026-01-01");
  struct Case {
    std::string name;
    std::optional<std::string> suggestion;
    bool started;
    bool finished;
  } cases[] = {
      {"open", std::nullopt, false, false},    {"started", std::nullopt, true, false},
      {"solved", std::nullopt, true, true},    {"marked", std::nullopt, false, true},
      {"marked", "marked", true, false},       {"solved", "solved", true, true},
      {"open", "open", true, false},           {"nofile", std::nullopt, false, true},
      {"missing", std::nullopt, false, false},
  };
  // Built once because the entries stay the same; only the suggestion varies, and the model is
  // rebuilt for it.
  const auto byName = entriesByName(entries);
  for (const auto& c : cases) {
    settings.suggestion = c.suggestion;
    const auto v = view();
    const LibraryModel model(v);
    EXPECT_EQ(isStarted(model, byName, c.name), c.started) << c.name;
    EXPECT_EQ(isFinished(model, byName, c.name), c.finished) << c.name;
  }
}

}  // namespace
