#pragma once

// The solve that a finished game adds to the solve log.

#include <cstdint>
#include <string>
#include <vector>

#include "stats/log/solve.hpp"

namespace quillet {

class Game;
struct Entry;

namespace stats {

// The solve of `game` finished at `now` (ms since the epoch), as the log keeps it: the
// entry's puzzle key (the game's own key when the entry has none), the entry's puzzle
// date and arrival day, and the time and cleanness of a puzzle that can be checked
// (none for one without answers).
Solve solveOf(const Game& game, const Entry& entry, std::vector<std::string> feeds, bool party,
              std::int64_t now = nowMs(), const Zone& zone = localZone());

// Adds the finish of `game` to the live solve log, with the entry's statistics feeds
// under the library folder `libraryPath` ("" when none is set). Throws when the log
// cannot be written; the solve then stays in memory for the next save.
void recordFinish(const Game& game, const Entry& entry, const std::string& libraryPath, bool party);

}  // namespace stats

}  // namespace quillet
