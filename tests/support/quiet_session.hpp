#pragma once

// A session that sends nothing anywhere, for tests of what screens read from a session.

#include "net/session/session.hpp"

namespace quillet::testing_support {

class QuietSession : public Session {
 public:
  using Session::setPlayers;
  void close() override {}

 protected:
  void _sendEdit(const CellEdit&) override {}
  void _sendMarker(const std::string&, ClueMarker, bool, const std::string&,
                   const std::string&) override {}
  void _onUnlocked(int) override {}
  void _sendPresence(int, bool) override {}
};

}  // namespace quillet::testing_support
