/*
 * Decides who may start or withdraw a suggested puzzle, from nothing but the party state passed
 * in. A rule id is turned into one of three rule objects without state of their own, whose
 * mayStart then looks the player up in the roster.
 */
#include "net/party/party_rules.hpp"

#include <algorithm>
#include <set>

#include "net/party_state/party_state.hpp"

namespace quillet {

namespace {

bool isRosterHost(const PartyState& state, std::string_view playerId) {
  const PartyPlayer* p = state.player(playerId);
  return p && p->host;
}

}  // namespace

bool PartyRule::mayWithdraw(const PartyState& state, std::string_view playerId,
                            const Suggestion& suggestion) const {
  return suggestion.by == playerId || isRosterHost(state, playerId);
}

bool HostDecides::mayStart(const PartyState& state, std::string_view playerId,
                           const Suggestion&) const {
  return isRosterHost(state, playerId);
}

bool AnyoneStarts::mayStart(const PartyState& state, std::string_view playerId,
                            const Suggestion&) const {
  return state.player(playerId) != nullptr;
}

bool Majority::mayStart(const PartyState& state, std::string_view playerId,
                        const Suggestion& suggestion) const {
  if (!isRosterHost(state, playerId)) return false;
  const auto connected = std::count_if(state.roster.begin(), state.roster.end(),
                                       [](const PartyPlayer& p) { return p.connected; });
  // A strict majority: with 4 connected, 2 backers give 4 > 4 and fail, while 3 give 6 > 4 and
  // pass.
  return 2 * backers(state, suggestion) > connected;
}

// The set makes a player's repeated suggestions of one puzzle count once.
int Majority::backers(const PartyState& state, const Suggestion& suggestion) {
  std::set<std::string_view> by;
  for (const Suggestion& s : state.suggestions) {
    if (s.key == suggestion.key) by.insert(s.by);
  }
  return static_cast<int>(by.size());
}

// The rules are function statics, so the returned reference stays valid while the program runs.
const PartyRule& party_rules::ruleFor(std::string_view id) {
  static const HostDecides hostDecides;
  static const AnyoneStarts anyoneStarts;
  static const Majority majority;
  for (const PartyRule* rule :
       std::initializer_list<const PartyRule*>{&hostDecides, &anyoneStarts, &majority}) {
    if (rule->id() == id) return *rule;
  }
  return hostDecides;
}

}  // namespace quillet
