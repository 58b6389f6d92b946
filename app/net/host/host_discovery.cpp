/*
 * Implements `HostDiscovery` on the local network by forwarding to one announcer, which lives as
 * long as the object, and to a party watch that each `watch` call builds anew.
 */
#include "net/host/host_discovery.hpp"

#include "net/discovery/announcer.hpp"
#include "platform/udp.hpp"

namespace quillet {

namespace {

class LanDiscovery : public HostDiscovery {
 public:
  std::vector<std::string> localAddresses() override { return discovery::localAddresses(); }

  Task<void> announce(std::string id, discovery::PartyStamp stamp, int port) override {
    try {
      co_await announcer_.start(std::move(id), std::move(stamp), port);
    } catch (const UdpError&) {
      // Without a broadcast socket the party is still reachable by address.
    }
  }
  void stopAnnouncing() override { announcer_.stop(); }

  Task<void> watch(std::string party, std::string selfId, PartyWatch::OnOther onOther) override {
    // The earlier watch is stopped before the new one takes its place.
    if (watch_) watch_->stop();
    watch_ = std::make_unique<PartyWatch>(std::move(party), std::move(selfId), std::move(onOther));
    co_await watch_->start();
  }
  void stopWatching() override {
    // Null until the first `watch`, so stopping early does nothing.
    if (watch_) watch_->stop();
  }

 private:
  Announcer announcer_;
  std::unique_ptr<PartyWatch> watch_;
};

}  // namespace

std::unique_ptr<HostDiscovery> HostDiscovery::onLan() {
  return std::make_unique<LanDiscovery>();
}

}  // namespace quillet
