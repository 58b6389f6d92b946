/*
 * Tests when a puzzle counts as solved here and what changeRating does with a star rating: it goes
 * into the settings in each case tried, and is queued for the relay only if sharing is on, a store
 * is given and the solve qualifies. The relay refuses each upload, so after flush() the queue
 * still shows what was to be sent.
 */
#include <gtest/gtest.h>

#include "home/card/card_facts.hpp"
#include "settings/settings.hpp"
#include "stats/ratings/ratings.hpp"
#include "support/home_support.hpp"
#include "support/http_server.hpp"
#include "support/loop_support.hpp"

using namespace quillet;
using testing_support::awaitTask;
using testing_support::entryOf;

namespace {

const std::string key = "a1b2c3d4e5f60718";

class CardRatingTest : public testing_support::HomeStateTest {
 protected:
  // A store that sends to a loopback relay which refuses every upload, so whatever was
  // sent stays in its queue for the test to read.
  std::unique_ptr<Ratings> store() {
    server.serve("/ratings", "", 500, "text/plain");
    Ratings::Options options;
    options.relay = "ws" + server.origin().substr(4);
    options.timeLimit = std::chrono::milliseconds(1500);
    return std::make_unique<Ratings>(std::filesystem::path(), options);
  }
  // Replaces the whole entry list, so the returned reference is good only until the next add().
  const Entry& add(double progress, int seconds) {
    home().entries = {entryOf("p", "Pines", key)};
    home().summaries[key] = SolveSummary{progress, seconds, {}};
    return home().entries[0];
  }
  testing_support::TestHttpServer server;
};

// The cases sit on both sides of the limits: 30 seconds count and 29 do not, and 0.99 does not
// count however long it took. A name in solvedHere counts even with no play at all.
TEST_F(CardRatingTest, SolvedHereByNameOrByAFullSolveOfHalfAMinute) {
  struct Case {
    const char* what;
    bool named;
    double progress;
    int seconds;
    bool solvedHere;
  } cases[] = {
      {"named, never played", true, 0, 0, true},
      {"complete in 30 s", false, 1, 30, true},
      {"complete in 29 s", false, 1, 29, false},
      {"nearly complete after an hour", false, 0.99, 3600, false},
      {"nothing", false, 0, 0, false},
  };
  for (const Case& c : cases) {
    settings->solvedHere = {};
    if (c.named) settings->solvedHere.insert("p");
    const Entry& entry = add(c.progress, c.seconds);
    EXPECT_EQ(home_card::solvedHere(home(), entry), c.solvedHere) << c.what;
  }
}

TEST_F(CardRatingTest, ARatingIsStoredAlwaysAndSharedOnlyWhenAllowed) {
  struct Case {
    const char* what;
    bool share;
    bool named;
    double progress;
    int seconds;
    bool withStore;
    bool sent;
  } cases[] = {
      {"solved here, sharing", true, true, 1, 100, true, true},
      {"a full solve of 30 s", true, false, 1, 30, true, true},
      {"solved elsewhere in 20 s", true, false, 1, 20, true, false},
      {"not sharing", false, true, 1, 100, true, false},
      {"not finished", true, false, 0.5, 100, true, false},
      {"no ratings store", true, true, 1, 100, false, false},
      {"named but 20 s: the store refuses the time", true, true, 1, 20, true, false},
  };
  for (const Case& c : cases) {
    settings->shareRatings = c.share;
    settings->solvedHere = {};
    if (c.named) settings->solvedHere.insert("p");
    settings->ratings.clear();
    const Entry& entry = add(c.progress, c.seconds);
    // A new store for each case, so the queue starts empty and its size speaks for this rating
    // alone.
    auto ratings = c.withStore ? store() : nullptr;
    home_card::changeRating(home(), entry, 4, ratings.get());
    EXPECT_EQ(settings->ratings.find("p")->second, 4) << c.what;
    // Without a store only the rating in the settings can be checked; changeRating has to accept
    // the null pointer.
    if (!ratings) continue;
    // The upload has been tried and refused once this returns, so a shared rating is still in the
    // queue.
    awaitTask(ratings->flush());
    ASSERT_EQ(ratings->queue().size(), c.sent ? 1u : 0u) << c.what;
    if (c.sent) {
      EXPECT_EQ(ratings->queue()[0].puzzle, key) << c.what;
      EXPECT_EQ(ratings->queue()[0].stars, 4) << c.what;
      EXPECT_EQ(ratings->queue()[0].seconds, c.seconds) << c.what;
    }
  }
}

TEST_F(CardRatingTest, NoStarsTakeTheRatingOffAndSendNone) {
  settings->solvedHere.insert("p");
  const Entry& entry = add(1, 100);
  auto ratings = store();
  home_card::changeRating(home(), entry, 5, ratings.get());
  // Zero stars mean "no rating": the stored entry is erased rather than set to 0.
  home_card::changeRating(home(), entry, 0, ratings.get());
  EXPECT_FALSE(settings->ratings.contains("p"));
  awaitTask(ratings->flush());
  // The newer rating replaced the unsent one: a finish without stars.
  ASSERT_EQ(ratings->queue().size(), 1u);
  EXPECT_FALSE(ratings->queue()[0].stars);
  // The settings file holds the change.
  settings->ratings.emplace("p", 2);  // only the file can say "none" now
  EXPECT_FALSE(Settings::load()->ratings.contains("p"));
}

}  // namespace
