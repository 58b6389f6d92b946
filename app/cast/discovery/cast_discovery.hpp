#pragma once

// The search for Cast devices: mDNS questions on every usable interface on a fixed
// schedule with the answers merged by device id, and the subnet scan that tries a TLS
// connection to port 8009 of every host of the computer's private /24 networks.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cast/caster/cast_timer.hpp"
#include "cast/caster/caster.hpp"
#include "cast/discovery/cast_device.hpp"
#include "platform/async.hpp"

namespace quillet {

class UdpSocket;

namespace cast {

// An interface's usable IPv4 address and its netmask.
struct CastInterface {
  std::string address;
  std::optional<std::string> netmask;
};

// The usable interface addresses of the computer; empty when listing fails.
std::vector<CastInterface> castInterfaces();

// True when `address` lies in the subnet of one of `interfaces` (a /24 when the netmask
// is unknown).
bool onInterfaceSubnet(const std::string& address, const std::vector<CastInterface>& interfaces);

// Where and when discovery asks; tests point it elsewhere and shorten the waits.
struct DiscoveryOptions {
  std::function<std::vector<CastInterface>()> interfaces = castInterfaces;
  std::string group = mdnsGroup;
  int port = mdnsPort;
  // The waits after the first, second and third question, then between later ones.
  std::vector<std::chrono::milliseconds> schedule = {
      std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)};
  std::chrono::milliseconds every = std::chrono::seconds(15);
  // The most devices one search keeps.
  std::size_t maxDevices = 64;
};

// The scan's targets and waits.
struct ScanOptions {
  // The addresses to probe; by default the /24 networks of the computer's addresses.
  std::function<std::vector<std::string>()> targets;
  int port = castPort;
  std::size_t batch = 64;
  std::chrono::milliseconds deadline{1500};
  // A batch's probes start a few at a time, this far apart, so that their connections and
  // handshakes do not all come due in one turn of the loop.
  std::size_t startTogether = 8;
  std::chrono::milliseconds startApart{2};
};

}  // namespace cast

class CastDiscovery : public CastSearch {
 public:
  using OnDevices = std::function<void(std::vector<CastDevice>)>;

  static Task<std::shared_ptr<CastDiscovery>> start(OnDevices onDevices,
                                                    cast::DiscoveryOptions options = {});
  ~CastDiscovery() override;

  void askAgain() override;
  void stop() override;
  // All found devices, sorted by lower-case name.
  std::vector<CastDevice> devices() const;
  int asked() const { return asked_; }

 private:
  CastDiscovery(OnDevices onDevices, cast::DiscoveryOptions options);
  void listen(UdpSocket& socket);
  void ask();
  void heard(std::vector<CastDevice> list);

  OnDevices onDevices_;
  cast::DiscoveryOptions options_;
  std::map<std::string, CastDevice> found_;
  std::vector<std::unique_ptr<UdpSocket>> sockets_;
  std::vector<cast::CastInterface> interfaces_;
  CastTimer timer_;
  int asked_ = 0;
  bool stopped_ = false;
};

// Probes the scan's targets in batches, each probe a TLS connection within the deadline.
Task<std::vector<CastDevice>> scanForCastDevices(cast::ScanOptions options = {});

}  // namespace quillet
