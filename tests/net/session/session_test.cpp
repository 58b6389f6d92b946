#include "net/session/session.hpp"

#include <gtest/gtest.h>

using namespace quillet;

namespace {
class ShownSession : public Session {
 public:
  using Session::setPlayers;
};

Player named(std::string id, std::string name, bool host = false) {
  Player p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.host = host;
  return p;
}
}  // namespace

TEST(Session, HostNameComesFromTheHostElseTheFirstPlayerElseNothing) {
  ShownSession session;
  EXPECT_EQ(session.hostName(), "");
  session.setPlayers({}, "me");  // a host may send an empty list of players
  EXPECT_EQ(session.hostName(), "");
  session.setPlayers({named("a", "Otter"), named("b", "Heron")}, "a");
  EXPECT_EQ(session.hostName(), "Otter");
  session.setPlayers({named("a", "Otter"), named("b", "Heron", true)}, "a");
  EXPECT_EQ(session.hostName(), "Heron");
  EXPECT_EQ(session.others().size(), 1u);
}
