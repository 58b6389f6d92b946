#pragma once

// A LAN host's side of information requests, as the discovery tests script it: it answers
// the joiner's plain hello with its key offer, opens the sealed {"t":"info"} request and
// answers it with one sealed text.

#include <map>
#include <optional>
#include <string>

#include "net/link/secure_link.hpp"
#include "support/ws_server.hpp"

namespace quillet::testing_support {

class InfoHost {
 public:
  // After the key answer: send `answer` sealed and close, say nothing, or close at once.
  enum class Reply { answer, silent, hangUp };

  explicit InfoHost(std::string answer,
                    TestWsServer::Listen listen = TestWsServer::Listen::loopback);

  int port() const { return server_.port(); }
  // How many sealed information requests arrived, and how many connections closed.
  int requests() const { return requests_; }
  int closed() const { return server_.closed(); }
  int accepted() const { return server_.accepted(); }

  std::string answer;
  Reply reply = Reply::answer;

 private:
  void onMessage(TestWsServer::Peer& peer, const WireMessage& message);

  std::map<TestWsServer::Peer*, SecureChannel> channels_;
  int requests_ = 0;
  TestWsServer server_;
};

}  // namespace quillet::testing_support
