#pragma once

// What bringing a TV into the party needs of the party host: claiming a screen code, and a
// room code with a one-time ticket that a TV presents to the relay by itself. The party's
// host session implements it; the cast dialog builds the caster's claim and ticket steps
// from it.

#include <optional>
#include <string>

#include "platform/async.hpp"

namespace quillet {

struct TvTicket {
  std::string room;
  std::string ticket;
};

class TvPartyHost {
 public:
  virtual ~TvPartyHost() = default;
  // None when the relay attached the TV that shows `code`; otherwise a message to show.
  virtual Task<std::optional<std::string>> claimTv(std::string code) = 0;
  // A room code and ticket for a TV; throws a UserMessage when none can be had.
  virtual Task<TvTicket> tvTicket() = 0;
};

}  // namespace quillet
