// HostSession: taking a guest's place when the host role moves to it, on the local network
// or through the relay connection the guest already has.

#include <algorithm>

#include "game/model/game.hpp"
#include "net/host/host_session.hpp"
#include "net/party_state/party_json.hpp"

namespace quillet {

void HostSession::takePlace(const std::string& id, PartyState state, const std::string& secret,
                            bool assists, const AssistRules& rules) {
  if (!editPlayers().empty()) editPlayers().front().id = id;
  setMyId(id);
  for (PartyPlayer& entry : state.roster) {
    entry.host = entry.id == id;
    entry.connected = entry.host;
  }
  party = std::move(state);
  rejoinSecret = secret;
  assistsOn = assists;
  assistRules = rules;
}

void HostSession::takeUpSaved(const std::string& id, PartyState state, const std::string& secret) {
  const std::int64_t saved = state.epoch;
  state.epoch = std::min(saved + 1, PartyState::maxEpoch);
  state.seq = 0;
  AssistRules rules;
  if (state.assistRules) {
    rules = *state.assistRules;
  } else {
    rules.checking = state.autocheck ? CheckMode::grid : CheckMode::off;
  }
  const bool assists = state.assists;
  takePlace(id, std::move(state), secret, assists, rules);
  // The guests come back with the edits this host numbered before it went; each is taken
  // once and in order, so that the board it kept catches up with what it had sent out.
  edits_.inherit(EditBaseline{saved, 0, {}});
}

void HostSession::inheritEdits(const EditBaseline& base, const std::vector<TaggedEdit>& own) {
  edits_.inherit(base);
  // Own letters are held only where they are on the board.
  Game* game = attached();
  if (!game) return;
  std::vector<TaggedEdit> onBoard = own;
  std::erase_if(onBoard,
                [&](const TaggedEdit& t) { return t.edit.i < 0 || t.edit.i >= game->cellCount(); });
  std::vector<CellEdit> holding = edits_.hold(onBoard, myId());
  for (CellEdit& e : holding) e.by = myId();
  if (!holding.empty()) game->applyRemote(std::span<const CellEdit>(holding));
}

void HostSession::_sendMoved(const OtherHost& other) {
  std::string moved = "{";
  party_json::str(moved, "t", "moved");
  party_json::str(moved, "address", other.address);
  party_json::num(moved, "port", other.port);
  party_json::num(moved, "epoch", other.epoch);
  moved.push_back('}');
  _broadcast(moved);
  // A joiner let in while the merge is under way would otherwise never hear of it: when
  // this host retires, it would take over on its own and split the party again.
  moved_ = std::move(moved);
}

void HostSession::adoptRelay(Wire wire, std::string roomCode, std::optional<std::string> resume,
                             const std::vector<std::pair<std::string, bool>>& joiners) {
  relay_ = wire;
  roomCode_ = roomCode;
  resumeToken_ = std::move(resume);
  code = roomCode;
  party.code = roomCode;
  for (const auto& [cid, claimed] : joiners) {
    if (!isConnectionId(cid) || relayLinkOf(cid)) continue;
    auto link = std::make_shared<RelayLink>(wire, cid, claimed);
    link->address = cid;
    relayLinks_.emplace_back(cid, std::move(link));
  }
  _listenRelay(std::move(wire), nullptr, nullptr).detach();
}

}  // namespace quillet
