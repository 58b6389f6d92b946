/*
 * Checks how a finished game and its library entry are combined into one solve. Each case plays a
 * small puzzle with a fixed clock and a fixed zone two hours ahead of UTC, so that a day taken
 * from the UTC date instead of the zone shows up as a wrong day. The last part passes an empty
 * entry, to see what is left out and where the key then comes from.
 */
#include "stats/log/stats_finish.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "game/model/game.hpp"
#include "library/library.hpp"
#include "support/game_support.hpp"

using namespace quillet;

namespace {

Day ymd(int y, unsigned m, unsigned d) {
  return Day(std::chrono::year(y), std::chrono::month(m), std::chrono::day(d));
}

// Days begin at 22:00 UTC here, so that a moment's day is not its UTC date.
const stats::Zone twoHoursAhead{
    [](std::int64_t ms) {
      // Shifting by two hours before the floor moves the day's start: 4 March 23:30 UTC becomes 5
      // March 01:30, hence the 5th.
      return Day(
          std::chrono::floor<std::chrono::days>(std::chrono::sys_time<std::chrono::milliseconds>(
              std::chrono::milliseconds(ms + 7'200'000))));
    },
    [](Day day) {
      // The inverse of the shift above: midnight of 5 March is 4 March 22:00 UTC.
      return static_cast<std::int64_t>(std::chrono::sys_days(day).time_since_epoch().count()) *
                 86'400'000 -
             7'200'000;
    }};

std::chrono::system_clock::time_point utcAt(Day day, int hour) {
  return std::chrono::sys_days(day) + std::chrono::hours(hour);
}

TEST(StatsFinish, TheSolveOfAFinishedGameTakesItsDaysKeyTimeAndHelpFromWhereTheyStand) {
  const std::vector<std::string> rows = {"CAT", "A.O", "BEE"};
  // 2026-03-04 23:30 UTC: already the 5th in this zone.
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(
          utcAt(ymd(2026, 3, 4), 23).time_since_epoch() + std::chrono::minutes(30))
          .count();
  struct Case {
    const char* name;
    bool unchecked;
    bool helped;
    std::optional<std::string> entryKey;
    bool party;
  };
  // Help and party vary together in the second case; the last case is also helped, to show that a
  // puzzle without answers gets no clean flag at all, rather than false.
  const Case cases[] = {
      {"clean, keyed entry", false, false, "00000000000000e1", false},
      {"helped, in a party", false, true, "00000000000000e1", true},
      {"entry without a key", false, false, std::nullopt, false},
      {"no answers", true, true, "00000000000000e1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The puzzle's key differs from the entry's, so the check on solve.key tells which of the two
    // was used.
    Game game(quillet::testing::gridPuzzle(
        rows, {}, GridExtras{.key = "00000000000000f2", .unchecked = c.unchecked}));
    game.setElapsedSeconds(321);
    // Revealing a single square is enough to make the solve not clean.
    if (c.helped) game.reveal(Scope::square);
    Entry entry;
    entry.name = "cat";
    entry.key = c.entryKey;
    entry.date = utcAt(ymd(2026, 2, 28), 23);     // 1 March in this zone
    entry.modified = utcAt(ymd(2026, 3, 2), 12);  // the 2nd either way
    const Solve solve = stats::solveOf(game, entry, {"daily-feed"}, c.party, now, twoHoursAhead);

    // The entry's key wins; the puzzle's own is the fallback when the entry has none.
    EXPECT_EQ(solve.key, c.entryKey.value_or("00000000000000f2"));
    EXPECT_EQ(solve.day, ymd(2026, 3, 5));
    EXPECT_EQ(solve.at, now);
    EXPECT_EQ(solve.date, ymd(2026, 3, 1));
    EXPECT_EQ(solve.added, ymd(2026, 3, 2));
    EXPECT_EQ(solve.feeds, std::vector<std::string>{"daily-feed"});
    EXPECT_EQ(solve.width, 3);
    EXPECT_EQ(solve.height, 3);
    EXPECT_EQ(solve.party, c.party);
    EXPECT_FALSE(solve.backfilled);
    // Although 321 seconds have been set on the game, a puzzle that cannot be checked yields
    // neither a time nor a clean flag.
    if (c.unchecked) {
      EXPECT_FALSE(solve.seconds.has_value());
      EXPECT_FALSE(solve.clean.has_value());
    } else {
      EXPECT_EQ(solve.seconds, 321);
      EXPECT_EQ(solve.clean, !c.helped);
    }
  }
  // Without dates on the entry, none on the solve.
  Game game(quillet::testing::gridPuzzle(rows));
  const Solve bare = stats::solveOf(game, Entry{}, {}, false, now, twoHoursAhead);
  EXPECT_FALSE(bare.date.has_value());
  EXPECT_FALSE(bare.added.has_value());
  EXPECT_EQ(bare.key, game.puz().key());
}

}  // namespace
