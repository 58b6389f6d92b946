/*
 * Holds the single table of limits that the party code reads and changes it in place, so a
 * reference from current() shows later changes too.
 */
#include "net/wire/party_timing.hpp"

#include <algorithm>

namespace quillet {

namespace {
PartyTiming& table() {
  static PartyTiming timing;
  return timing;
}
}  // namespace

const PartyTiming& PartyTiming::current() {
  return table();
}

void PartyTiming::scaleDown(int divisor) {
  // Scaling starts from fresh defaults, not the table in force, so calls do not compound:
  // scaleDown(100) followed by scaleDown(10) leaves ping at 2000 ms, not 20.
  const PartyTiming base;
  PartyTiming& t = table();
  // A divisor of 0 or less counts as 1, and 200 ms divided by 1000 gives 1 ms, not 0.
  auto scaled = [divisor](ms value) { return std::max(ms(1), value / std::max(divisor, 1)); };
  t.ping = scaled(base.ping);
  t.connect = scaled(base.connect);
  t.firstAnswer = scaled(base.firstAnswer);
  t.beat = scaled(base.beat);
  t.silence = scaled(base.silence);
  t.waitingJoiner = scaled(base.waitingJoiner);
  t.joinAnswer = scaled(base.joinAnswer);
  t.info = scaled(base.info);
  t.reconnect = scaled(base.reconnect);
  t.reconnectStep = scaled(base.reconnectStep);
  t.succession = scaled(base.succession);
  t.perPosition = scaled(base.perPosition);
  t.candidateJoin = scaled(base.candidateJoin);
  t.successionPause = scaled(base.successionPause);
  t.movedJoin = scaled(base.movedJoin);
  t.mergeRetire = scaled(base.mergeRetire);
  t.onlineRejoin = scaled(base.onlineRejoin);
  t.lanPeer = scaled(base.lanPeer);
  t.announce = scaled(base.announce);
  t.forget = scaled(base.forget);
}

void PartyTiming::reset() {
  table() = PartyTiming();
}

}  // namespace quillet
