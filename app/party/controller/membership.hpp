#pragma once

// The saved party membership: what this device needs to find its party again after the
// program was closed or crashed (the party's id, online or Wi-Fi, whether it hosted, the
// join code, its player id and rejoin secret, the host's local addresses; for the host of
// an online party also the relay room's resume token and the party state, with which it
// takes its room back), kept as a JSON object under the settings key "party" and valid for
// two hours after it was last seen connected.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/json_fwd.hpp"

namespace quillet {

struct PartyMembership {
  using Clock = std::chrono::system_clock;
  using Millis = std::chrono::duration<std::int64_t, std::milli>;

  // The bounds of what is read back.
  static constexpr std::size_t maxPeers = 16;
  static constexpr std::size_t maxAddress = 45;
  static constexpr std::size_t maxTeam = 32;
  // How long after "seen" the membership may be resumed.
  static constexpr std::chrono::seconds lifetime{7200};
  // Times are representable within this many milliseconds of 1970.
  static constexpr std::int64_t maxMillis = 8640000000000000;

  struct Peer {
    std::string address;
    int port = 0;
    bool operator==(const Peer&) const = default;
  };

  std::string partyId;
  bool online = false;
  bool host = false;
  std::string code;
  std::string team;
  std::string id;
  std::string secret;
  std::vector<Peer> peers;
  // The host of an online party: the relay room's resume token (24 lower-case hexadecimal
  // digits) and the party state's private JSON text, both empty when not known.
  std::string resume;
  std::string state;
  // Milliseconds since 1970-01-01 UTC.
  std::optional<std::int64_t> seen;

  // The object, its keys in the saved order; "resume" and "state" only when not empty,
  // "seen" only when set.
  Json toJson() const;
  // None unless the value is an object with a usable "partyId", "id", "secret", "code",
  // "online" and "host"; the other keys never make it unreadable.
  static std::optional<PartyMembership> parse(const Json& value);
  // More than two hours lie between "seen" and `now`; never without "seen" or when "seen"
  // is later than `now`.
  bool expiredAt(Clock::time_point now) const;

  static std::int64_t millisOf(Clock::time_point time);

  bool operator==(const PartyMembership&) const = default;
};

}  // namespace quillet
