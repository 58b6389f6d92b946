#pragma once

// A TCP relay on 127.0.0.1 for tests of peers that stop reading: each connection made to it
// is carried both ways to a server on 127.0.0.1 until the test stalls one direction; from
// then on nothing more is taken from that side, which sees a peer that stopped reading
// (small receive buffers make it show soon), while the other direction still flows. It runs
// on a thread of its own, so the test's main loop can drive both ends.

#include <memory>

namespace quillet::testing_support {

class StallProxy {
 public:
  explicit StallProxy(int serverPort);
  ~StallProxy();
  StallProxy(const StallProxy&) = delete;
  StallProxy& operator=(const StallProxy&) = delete;

  int port() const;
  enum class Side { server, client };
  // Stops reading from one side on every connection open now; later ones flow.
  void stall(Side side = Side::server);
  // How many connections have been carried, and how many of them have ended.
  int connections() const;
  int ended() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::testing_support
