#pragma once

// The party rules: who may start a suggested puzzle and who may withdraw a suggestion.
// Every party is created under "host-decides"; another rule is in force only when a party
// state read from another host names it.

#include <string>
#include <string_view>

namespace quillet {

struct PartyState;
struct Suggestion;

class PartyRule {
 public:
  virtual ~PartyRule() = default;
  virtual std::string_view id() const = 0;
  // Whether the player may start the suggested puzzle.
  virtual bool mayStart(const PartyState& state, std::string_view playerId,
                        const Suggestion& suggestion) const = 0;
  // The same for every rule: the suggestion's author, or the host of the roster.
  bool mayWithdraw(const PartyState& state, std::string_view playerId,
                   const Suggestion& suggestion) const;
};

class HostDecides : public PartyRule {
 public:
  std::string_view id() const override { return "host-decides"; }
  bool mayStart(const PartyState& state, std::string_view playerId,
                const Suggestion& suggestion) const override;
};

class AnyoneStarts : public PartyRule {
 public:
  std::string_view id() const override { return "anyone-starts"; }
  bool mayStart(const PartyState& state, std::string_view playerId,
                const Suggestion& suggestion) const override;
};

class Majority : public PartyRule {
 public:
  std::string_view id() const override { return "majority"; }
  // The host, once twice the suggestion's backers exceed the connected roster players.
  bool mayStart(const PartyState& state, std::string_view playerId,
                const Suggestion& suggestion) const override;
  // How many distinct players suggested the suggestion's puzzle.
  static int backers(const PartyState& state, const Suggestion& suggestion);
};

namespace party_rules {

// The rule with this id; any other text gives host-decides.
const PartyRule& ruleFor(std::string_view id);

}  // namespace party_rules

}  // namespace quillet
