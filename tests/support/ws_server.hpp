#pragma once

// A WebSocket server on 127.0.0.1 (libsoup) for the tests of the party wire. It runs on the
// test's main loop; each test scripts what it does with every message that arrives.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/wire/wire_io.hpp"

namespace quillet::testing_support {

class TestWsServer {
 public:
  // One accepted connection, as the server's script sees it.
  class Peer {
   public:
    virtual ~Peer() = default;
    virtual void sendText(const std::string& text) = 0;
    virtual void sendBinary(const std::vector<std::uint8_t>& bytes) = 0;
    virtual void close() = 0;
  };
  // Called for every message that arrives on any connection.
  using Script = std::function<void(Peer& from, const WireMessage& message)>;

  // `maxIncoming`: the largest frame the server takes.
  explicit TestWsServer(Script script, std::size_t maxIncoming = 4 << 20);
  ~TestWsServer();
  TestWsServer(const TestWsServer&) = delete;
  TestWsServer& operator=(const TestWsServer&) = delete;

  int port() const;
  std::string url() const;  // "ws://127.0.0.1:<port>/"

  // Every message that arrived, in order, and how many connections were accepted and have
  // closed.
  const std::vector<WireMessage>& received() const;
  int accepted() const;
  int closed() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::testing_support
