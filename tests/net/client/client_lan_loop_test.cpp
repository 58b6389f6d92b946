// Joiners on direct sealed links over loopback: against the real host session (welcome,
// refusals, the game both ways, the end), and against a host double that goes silent or
// sends hostile frames.

#include <gtest/gtest.h>

#include "game/model/clue_marker.hpp"
#include "game/model/game.hpp"
#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "net/host/host_session.hpp"
#include "net/wire/joiner_pipe.hpp"
#include "net/wire/party_timing.hpp"
#include "platform/user_message.hpp"
#include "puzzle/puz_file.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"
#include "support/sealed_host.hpp"

using namespace quillet;
using testing_support::awaitTask;
using testing_support::gridBytes;
using testing_support::HostSetup;
using testing_support::runLoopUntil;
using testing_support::SealedHost;
using testing_support::TestHost;

namespace {

const AppLocalizations& texts() {
  return L10n::current();
}

// The text of a failed join, or "" when it succeeded.
std::string joinFailure(Task<std::unique_ptr<ClientSession>> joining) {
  try {
    awaitTask(joining);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

std::string wifiWelcome() {
  return R"({"t":"welcome","id":"me","players":[{"id":"h","host":true},{"id":"me"}],)"
         R"("party":{"id":"aaaabbbbccccdddd","epoch":1,"seq":1,"mode":"wifi","phase":"lobby",)"
         R"("roster":[{"id":"h","host":true},{"id":"me"}]}})";
}

// A guest admitted by a host double to a Wi-Fi party in the lobby.
std::unique_ptr<ClientSession> joinDouble(SealedHost& host) {
  Task<std::unique_ptr<ClientSession>> joining =
      ClientSession::join("127.0.0.1", host.port(), std::nullopt, 0, "A", {});
  if (!runLoopUntil([&] { return !host.received().empty(); })) return nullptr;
  host.send(wifiWelcome());
  return awaitTask(joining);
}

class ClientLan : public ::testing::Test {
 protected:
  void TearDown() override { PartyTiming::reset(); }
};

}  // namespace

TEST_F(ClientLan, AGuestPlaysWithARealHost) {
  TestHost host({.requireCode = true, .puz = gridBytes()});
  Game hostGame(PuzFile::parse(host.puzBytes));
  host.attach(hostGame);
  awaitTask(host.start());

  std::unique_ptr<ClientSession> guest =
      awaitTask(ClientSession::join("127.0.0.1", host.port(), host.code, 3, "  Guest  One ", {}));
  EXPECT_EQ(guest->lanHost, (ClientSession::Address{"127.0.0.1", host.port()}));
  EXPECT_EQ(guest->puzBytes, host.puzBytes);
  ASSERT_TRUE(guest->party);
  EXPECT_EQ(guest->party->id, host.party.id);
  EXPECT_EQ(guest->party->mode, "wifi");
  ASSERT_EQ(guest->players().size(), 2u);
  EXPECT_EQ(guest->hostName(), host.players().front().name);
  const Player* me = nullptr;
  for (const Player& p : host.players()) {
    if (p.id == guest->myId()) me = &p;
  }
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(me->name, "Guest One");
  EXPECT_EQ(me->color, 3);
  // The host holds the hash of the guest's secret, and knows it can serve.
  const PartyPlayer* entry = host.party.player(guest->myId());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->secretHash, party_state::secretHash(guest->rejoinSecret()));
  EXPECT_TRUE(entry->canServe);

  Game game(PuzFile::parse(guest->puzBytes));
  guest->attach(game);

  // The guest's letter, marker and cursor reach the host.
  game.selectCell(4);
  game.type("d");
  game.toggleMarker(*game.acrossWords().front(), ClueMarker::gotIt, "G");
  EXPECT_TRUE(runLoopUntil([&] { return hostGame.fill()[4] == "D"; }));
  EXPECT_EQ(hostGame.filledBy()[4], std::optional(guest->myId()));
  EXPECT_TRUE(runLoopUntil([&] { return !hostGame.markers().empty(); }));
  EXPECT_TRUE(runLoopUntil([&] {
    for (const Player& p : host.players()) {
      if (p.id == guest->myId()) return p.cursor == game.cursor();
    }
    return false;
  }));

  // The host's letter, marker and cursor reach the guest.
  hostGame.selectCell(6);
  hostGame.type("f");
  hostGame.toggleMarker(*hostGame.downWords().front(), ClueMarker::stuck, "H");
  EXPECT_TRUE(runLoopUntil([&] { return game.fill()[6] == "F"; }));
  EXPECT_TRUE(runLoopUntil([&] { return game.markers().size() == 2; }));
  EXPECT_TRUE(runLoopUntil([&] { return guest->players().front().cursor == hostGame.cursor(); }));

  // The host ends the party: the guest ends with the host's words, not as lost.
  host.close();
  EXPECT_TRUE(runLoopUntil([&] { return guest->endText().has_value(); }));
  EXPECT_TRUE(guest->hostEnded);
  EXPECT_FALSE(guest->hostLost);
}

TEST_F(ClientLan, ARealHostsRefusalsReachTheJoiner) {
  TestHost host({.ask = true, .requireCode = true, .puz = gridBytes()});
  awaitTask(host.start());
  // A wrong code gives different keys: the host refuses the first sealed frame.
  EXPECT_EQ(joinFailure(ClientSession::join("127.0.0.1", host.port(), "0000", 0, "A", {})),
            texts().netWrongCode());

  // Asked to wait, then turned away by the host's user.
  int waiting = 0;
  ClientSession::JoinOptions options;
  options.onWaiting = [&] { ++waiting; };
  Task<std::unique_ptr<ClientSession>> joining =
      ClientSession::join("127.0.0.1", host.port(), host.code, 0, "B", options);
  ASSERT_TRUE(runLoopUntil([&] { return !host.joinRequests().empty(); }));
  runLoopUntil([&] { return waiting == 1; });
  EXPECT_EQ(waiting, 1);
  host.answer(host.joinRequests().front(), false);
  EXPECT_EQ(joinFailure(std::move(joining)), texts().netNotLetIn());

  // Nobody listening.
  const int port = host.port();
  host.close();
  EXPECT_EQ(joinFailure(ClientSession::join("127.0.0.1", port, std::nullopt, 0, "C", {})),
            texts().netGameUnreachable());
}

TEST_F(ClientLan, ASilentWifiHostIsLostAfterTheLimit) {
  PartyTiming::scaleDown(100);  // silence 150 ms
  SealedHost host;
  std::unique_ptr<ClientSession> guest = joinDouble(host);
  ASSERT_TRUE(guest);
  int told = 0;
  guest->signal_changed().connect([&] { ++told; });

  // Beats keep it; silence past the limit closes the link and marks the host lost.
  for (int n = 0; n < 4; ++n) {
    host.send(R"({"t":"beat"})");
    runLoopUntil([] { return false; }, ClientSession::hostSilenceLimit() / 3);
    EXPECT_FALSE(guest->hostLost);
  }
  EXPECT_TRUE(runLoopUntil([&] { return guest->hostLost; }));
  EXPECT_TRUE(guest->hostAway);
  EXPECT_FALSE(guest->endText());
  EXPECT_GE(told, 1);
  EXPECT_TRUE(runLoopUntil([&] { return host.closed() == 1; }));
}

TEST_F(ClientLan, HostileFramesFromALanHostEndTheLink) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> frame;
  };
  const std::vector<Case> cases = {
      {"not sealed", std::vector<std::uint8_t>(64, 7)},
      {"over the frame limit", std::vector<std::uint8_t>(wire::joinerFrameLimit + 1, 1)},
  };
  for (const Case& c : cases) {
    SealedHost host;
    std::unique_ptr<ClientSession> guest = joinDouble(host);
    ASSERT_TRUE(guest);
    host.sendRaw(c.frame);
    EXPECT_TRUE(runLoopUntil([&] { return guest->hostLost; })) << c.name;
    EXPECT_TRUE(runLoopUntil([&] { return host.closed() == 1; })) << c.name;
  }

  // Deeply nested and malformed texts inside sealed frames are only ignored.
  SealedHost host;
  std::unique_ptr<ClientSession> guest = joinDouble(host);
  ASSERT_TRUE(guest);
  host.send(std::string(200000, '[') + std::string(200000, ']'));
  host.send("{\"t\":");
  host.send(R"({"t":"players","players":[{"id":"h"},{"id":"me"},{"id":"x"}]})");
  EXPECT_TRUE(runLoopUntil([&] { return guest->players().size() == 3; }));
  EXPECT_FALSE(guest->hostLost);
  EXPECT_FALSE(guest->endText());
}
