#pragma once

// How a Wi-Fi host is found and finds others of its party on the local network: the
// announcer, the watch for other hosts of the same party and the machine's addresses.
// The host session speaks to this interface, so that tests can host without broadcasting.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/discovery/discovery.hpp"
#include "net/discovery/party_watch.hpp"
#include "platform/async.hpp"

namespace quillet {

class HostDiscovery {
 public:
  virtual ~HostDiscovery() = default;
  // The machine's addresses, without loopback and link-local ones.
  virtual std::vector<std::string> localAddresses() = 0;
  // Announces the party every second until `stopAnnouncing`.
  virtual Task<void> announce(std::string id, discovery::PartyStamp stamp, int port) = 0;
  virtual void stopAnnouncing() = 0;
  // Reports other hosts that announce `party`, leaving out `selfId`, until `stopWatching`.
  virtual Task<void> watch(std::string party, std::string selfId, PartyWatch::OnOther onOther) = 0;
  virtual void stopWatching() = 0;

  // The machine's own: UDP broadcasts on the discovery port.
  static std::unique_ptr<HostDiscovery> onLan();
};

}  // namespace quillet
