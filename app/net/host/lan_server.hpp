#pragma once

// A Wi-Fi host's listener: one HTTP server (libsoup) on which joiners open WebSockets and
// plain requests get a small identity answer. Requests from addresses that a predicate
// refuses get 403 before anything else happens.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "net/wire/wire_io.hpp"

namespace quillet {

// One accepted WebSocket. Its events arrive on the main loop through `onMessage` and
// `onClosed`, which the owner sets once; the socket may be let go inside either.
class LanSocket : public std::enable_shared_from_this<LanSocket> {
 public:
  virtual ~LanSocket() = default;
  std::function<void(const WireMessage&)> onMessage;
  std::function<void()> onClosed;

  virtual void sendText(std::string_view text) = 0;
  virtual void sendBinary(std::span<const std::uint8_t> bytes) = 0;
  // Starts the closing handshake; `onClosed` follows.
  virtual void close() = 0;
  virtual bool open() const = 0;
  // The bytes sent that the peer has not yet acknowledged. Past the party's limit the peer
  // counts as gone and the socket is dropped.
  virtual std::uint64_t unsent() { return 0; }
};

class LanServer {
 public:
  enum class Bind { anyIpv4, loopback };
  struct Handlers {
    // Whether a request from this remote address is served at all.
    std::function<bool(const std::string& address)> allow;
    // The body of the JSON answer to a plain request.
    std::function<std::string()> identity;
    // A WebSocket was accepted from this address.
    std::function<void(std::shared_ptr<LanSocket>, const std::string& address)> onSocket;
  };

  // `maxIncoming`: the largest frame the library takes; a longer one closes the socket.
  LanServer(Handlers handlers, std::size_t maxIncoming);
  ~LanServer();
  LanServer(const LanServer&) = delete;
  LanServer& operator=(const LanServer&) = delete;

  // Listens on `port` (0: the system chooses). Throws WireFailed with the system's
  // description of the failure.
  void listen(Bind bind, int port);
  int port() const { return port_; }
  // Stops listening and drops the open HTTP connections.
  void disconnect();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace quillet
