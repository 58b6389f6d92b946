#pragma once

// A Wi-Fi host's announcer: once started, it broadcasts the party's announcement, with the
// notice for older programs, to every target on the discovery port every second.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/discovery/discovery.hpp"
#include "platform/async.hpp"

namespace quillet {

class UdpSocket;

class Announcer {
 public:
  struct Options {
    // The port announcements go to.
    int port = discovery::port;
    // Where they go, worked out once per start; by default `broadcastTargets` of the
    // machine's interfaces.
    std::function<std::vector<std::string>()> targets;
  };

  Announcer();
  explicit Announcer(Options options);
  ~Announcer();
  Announcer(const Announcer&) = delete;
  Announcer& operator=(const Announcer&) = delete;

  // Binds a broadcast socket, sends at once and then every second. Throws UdpError when
  // the socket cannot be made. Starting again restarts with the new values.
  Task<void> start(std::string id, discovery::PartyStamp stamp, int port);
  // Cancels the timer and closes the socket; any time, also twice.
  void stop();

  bool running() const;
  // The targets of the current start (empty until it starts).
  const std::vector<std::string>& targets() const { return targets_; }

 private:
  void sendAll();

  Options options_;
  std::unique_ptr<UdpSocket> socket_;
  discovery::RepeatingTimer timer_;
  std::vector<std::string> targets_;
  std::string current_;
  std::string notice_;
};

}  // namespace quillet
