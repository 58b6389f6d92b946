#pragma once

// Every time limit of the party protocol, and how far a peer may lag, in one table, so that tests
// can run the same code with the limits scaled down. The program never changes it.

#include <chrono>
#include <cstddef>

namespace quillet {

struct PartyTiming {
  using ms = std::chrono::milliseconds;
  ms ping{20000};            // every party WebSocket pings this often
  ms connect{10000};         // opening a connection
  ms firstAnswer{10000};     // the other side's first answer
  ms beat{5000};             // a Wi-Fi host's beat after this long without broadcasts
  ms silence{15000};         // a guest closes a direct link after this much silence
  ms waitingJoiner{135000};  // a joiner told to wait
  ms joinAnswer{120000};     // the host user's answer to a join request
  ms info{5000};             // a game information request
  ms reconnect{50000};       // the host's reconnects to the relay server
  ms reconnectStep{8000};    // the longest wait between two of them (1, 2, 4, 8, 8 …)
  ms succession{60000};      // Wi-Fi succession as a whole
  ms perPosition{8000};      // each position in the succession line
  ms candidateJoin{2000};    // one join of a candidate host during succession
  ms successionPause{2000};  // between two rounds of succession
  ms movedJoin{6000};        // one join of the host a "moved" message named
  ms mergeRetire{200};       // a merging host's last words before it retires
  ms onlineRejoin{12000};    // resuming a saved online membership
  ms lanPeer{4000};          // each saved LAN peer when resuming
  ms announce{1000};         // the LAN announcer's period and the browser's sweep
  ms forget{4000};           // a browser forgets a game not heard for this long

  // A peer that lags this many bytes behind what a connection sent it has stopped reading:
  // the connection is dropped as a dead one (not scaled with the times).
  std::size_t maxUnsent = std::size_t{4} << 20;

  // The table in force.
  static const PartyTiming& current();
  // Every limit divided by `divisor` (at least 1 ms each); for tests only.
  static void scaleDown(int divisor);
  // The program's own table again.
  static void reset();
};

}  // namespace quillet
