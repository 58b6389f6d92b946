/*
 * Checks that the cache asks its provider once per feed and again only after the stamp changes.
 * The provider counts its calls and works the count into its answer, so a stale value and a
 * repeated call both show.
 */
#include "home/model/streak_cache.hpp"

#include <gtest/gtest.h>

using namespace quillet::home_model;

namespace {

TEST(StreakCache, ComputesEachFeedOnceUntilTheStampChanges) {
  std::map<std::string, int> calls;
  const StreakCache<int>::Provider provider = [&](const std::string& feed) -> std::optional<int> {
    ++calls[feed];
    if (feed == "off") return std::nullopt;
    // The first call for "daily" gives 5 + 1 * 100 = 105, the second 205.
    return static_cast<int>(feed.size()) + calls[feed] * 100;
  };
  StreakCache<int> cache;
  StreakStamp stamp{
      .solves = 3, .preferenceTimes = 10, .entries = 40, .dayOfMonth = 5, .shown = true};
  EXPECT_EQ(cache.of("daily", stamp, provider), 105);
  EXPECT_EQ(cache.of("daily", stamp, provider), 105);
  EXPECT_EQ(cache.of("off", stamp, provider), std::nullopt);
  EXPECT_EQ(cache.of("off", stamp, provider), std::nullopt);  // none is cached too
  EXPECT_EQ(calls, (std::map<std::string, int>{{"daily", 1}, {"off", 1}}));

  // Each part of the stamp invalidates the cache.
  const std::function<void(StreakStamp&)> changes[] = {
      [](StreakStamp& s) { ++s.solves; },         [](StreakStamp& s) { s.preferenceTimes += 7; },
      [](StreakStamp& s) { ++s.entries; },        [](StreakStamp& s) { ++s.dayOfMonth; },
      [](StreakStamp& s) { s.shown = !s.shown; },
  };
  int expected = 1;
  for (const auto& change : changes) {
    // The changes add up on one stamp, so each step differs from the last in a single part and
    // costs exactly one more call.
    change(stamp);
    ++expected;
    EXPECT_EQ(cache.of("daily", stamp, provider), 5 + expected * 100);
    EXPECT_EQ(calls["daily"], expected);
  }
  EXPECT_EQ(stamp.text(), "4/17/41/6/false");
}

}  // namespace
