/*
 * Builds a solve from a finished game and its library entry, then passes it to the live store,
 * which saves it at once.
 */
#include "stats/log/stats_finish.hpp"

#include "game/model/game.hpp"
#include "library/library.hpp"
#include "sources/state/feed_index.hpp"
#include "sources/state/state.hpp"
#include "stats/log/stats_backfill.hpp"
#include "stats/log/stats_store.hpp"

namespace quillet::stats {

Solve solveOf(const Game& game, const Entry& entry, std::vector<std::string> feeds, bool party,
              std::int64_t now, const Zone& zone) {
  const PuzFile& puzzle = game.puz();
  Solve solve;
  solve.key = entry.key ? *entry.key : puzzle.key();
  solve.day = zone.dayOf(now);
  solve.feeds = std::move(feeds);
  solve.date = dayOf(entry.date, zone);
  solve.added = dayOf(entry.modified, zone);
  // The same `now` gives the day and the moment, so they agree; the moment also keeps two finishes
  // of a puzzle on one day apart.
  solve.at = now;
  // Without seconds the store counts this as an untimed finish, which a later timed solve of the
  // same key replaces.
  if (!puzzle.extras().unchecked) {
    solve.seconds = game.elapsedSeconds();
    solve.clean = !game.helped();
  }
  solve.width = puzzle.width();
  solve.height = puzzle.height();
  solve.party = party;
  return solve;
}

void recordFinish(const Game& game, const Entry& entry, const std::string& libraryPath,
                  bool party) {
  const FeedIndex index(*SourcesState::live(), libraryPath);
  StatsStore::live().record(solveOf(game, entry, statFeedsOf(index, entry), party));
}

}  // namespace quillet::stats
