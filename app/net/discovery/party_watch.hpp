#pragma once

// A Wi-Fi host's watch for other hosts of its own party on the LAN: it listens on the
// discovery port and reports every current-form announcement of the same party from
// another host.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/discovery/discovery.hpp"
#include "platform/async.hpp"

namespace quillet {

class UdpSocket;

class PartyWatch {
 public:
  // The other host's address and port, its party's epoch, its rank and its announcement id.
  using OnOther = std::function<void(const std::string& address, int port, std::int64_t epoch,
                                     std::int64_t rank, const std::string& id)>;
  struct Options {
    std::string bindAddress = "0.0.0.0";
    int port = discovery::port;
  };

  PartyWatch(std::string party, std::string selfId, OnOther onOther);
  PartyWatch(std::string party, std::string selfId, OnOther onOther, Options options);
  ~PartyWatch();
  PartyWatch(const PartyWatch&) = delete;
  PartyWatch& operator=(const PartyWatch&) = delete;

  // Completes once listening, or once binding failed (then the watch does nothing).
  Task<void> start();
  void stop();
  bool listening() const;

  // Hands one datagram to the watch as if it had arrived from `from`.
  void receive(std::string_view datagram, const std::string& from);

 private:
  std::string party_;
  std::string selfId_;
  OnOther onOther_;
  Options options_;
  std::unique_ptr<UdpSocket> socket_;
};

}  // namespace quillet
