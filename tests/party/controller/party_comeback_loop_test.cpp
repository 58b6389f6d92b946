// A host of an online party whose program ended without a goodbye, on a relay server that
// promotes nobody and keeps the room for a while: restarted in time, it takes its room and
// its party back, and the letters its guests typed meanwhile reach every board; too late,
// it is not told that it is back, and the guests are told that the party has ended.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game/model/game.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "net/party/host_party.hpp"
#include "party/controller/membership.hpp"
#include "party/controller/party.hpp"
#include "platform/json.hpp"
#include "puzzle/puz_file.hpp"
#include "support/loop_support.hpp"
#include "support/party_support.hpp"
#include "support/scoped_env.hpp"
#include "support/test_relay.hpp"

using namespace quillet;
using namespace quillet::testing_support;

namespace {

using Ptr = std::shared_ptr<PartyController>;

// One guest of the party: its own session over the relay and its own board.
struct RelayGuest {
  std::unique_ptr<ClientSession> session;
  std::unique_ptr<Game> game;

  RelayGuest() = default;
  RelayGuest(RelayGuest&&) = default;
  void type(int cell, const std::string& letter) {
    game->selectCell(cell);
    game->type(letter);
  }
  ~RelayGuest() {
    if (session) session->detach();
  }
};

class PartyComeback : public PartyTest {
 protected:
  void SetUp() override {
    PartyTest::SetUp();
    party::services().hostOptions = [](HostSession::Options& o) {
      o.discovery = quietHostOptions(o.global, o.lan).discovery;
      o.bind = LanServer::Bind::loopback;
    };
    home->library[gridKey()] = gridBytes();
  }
  void TearDown() override {
    for (auto& screen : screens) {
      if (screen.second) screen.second->detach();
    }
    PartyTest::TearDown();
  }

  // A board of the grid puzzle, kept until the sessions let go of it.
  Game& newBoard() { return boards.emplace_back(PuzFile::parse(gridBytes())); }
  // The host starts an online party and plays the grid puzzle, its solver showing `board`.
  Ptr hostPlaying(Game& board) {
    Ptr host = awaitTask(PartyController::start(*home, true, false));
    EXPECT_FALSE(host->host()->startError.has_value());
    EXPECT_FALSE(awaitTask(host->playKey(gridKey())).has_value());
    attachScreen(board);
    return host;
  }
  // The solver screen the controller opened last attaches `board` to the party's session.
  void attachScreen(Game& board) {
    ASSERT_TRUE(runLoopUntil([&] { return home->openScreens() > 0; }));
    std::shared_ptr<Session> session = home->openings.back()->session;
    session->attach(board);
    screens.emplace_back(&board, session);
  }
  RelayGuest join(const std::string& code, const std::string& name) {
    RelayGuest guest;
    guest.session = awaitTask(ClientSession::joinCode(code, 2, name));
    guest.game = std::make_unique<Game>(PuzFile::parse(guest.session->puzBytes));
    guest.session->attach(*guest.game);
    return guest;
  }
  // The program ends at once: no goodbye to anybody, nothing of the controller runs again,
  // and the saved membership stays as it was last written.
  void kill(Ptr& host) {
    std::weak_ptr<Session> session = host->session();
    party::activeParty().set(nullptr);
    for (auto& screen : screens) screen.second->detach();
    screens.clear();
    while (home->openScreens() > 0) home->closeScreen();
    home->openings.clear();
    host.reset();
    // A screen's opening that was waiting lets go of the session once it is resumed.
    EXPECT_TRUE(runLoopUntil([&] { return session.expired(); }));
  }

  std::optional<PartyMembership> saved() const {
    if (!home->settings().party) return std::nullopt;
    return PartyMembership::parse(*home->settings().party);
  }

  std::deque<Game> boards;
  std::vector<std::pair<Game*, std::shared_ptr<Session>>> screens;
};

}  // namespace

TEST_F(PartyComeback, AHostRestartedWhileTheRoomIsKeptTakesItsPartyBackWithTheQueuedLetters) {
  TestRelay relay;  // promotes nobody; keeps a lost host's room for 60 s
  ScopedEnv env{"QUILLET_RELAY", relay.url()};
  Game& hostBoard = newBoard();
  Ptr host = hostPlaying(hostBoard);
  const std::string code = host->host()->code;
  const std::string partyId = host->state()->id.str();
  RelayGuest ann = join(code, "Ann");
  RelayGuest bob = join(code, "Bob");
  hostBoard.selectCell(0);
  hostBoard.type("a");
  ASSERT_TRUE(runLoopUntil(
      [&] { return ann.game->fill()[0] == "A" && bob.game->fill()[0] == "A" && saved(); }));
  EXPECT_NE(saved()->state.find(bob.session->myId()), std::string::npos);
  EXPECT_EQ(saved()->resume, relay.resumeToken(code));
  EXPECT_TRUE(saved()->host);
  EXPECT_EQ(saved()->code, code);

  kill(host);
  ASSERT_TRUE(runLoopUntil([&] { return ann.session->hostAway && bob.session->hostAway; }));
  EXPECT_FALSE(relay.hostConnected(code));
  ann.type(1, "b");
  bob.type(3, "c");
  settle();
  EXPECT_EQ(bob.game->fill()[1], "") << "nobody passes letters on while the host is gone";
  EXPECT_EQ(ann.game->fill()[3], "");

  // Restarted with an empty board, the way a solver comes up before its saved progress.
  Ptr back = awaitTask(PartyController::resume(*home));
  ASSERT_TRUE(back);
  EXPECT_EQ(party::activeParty().value(), back);
  EXPECT_TRUE(back->isHost());
  EXPECT_FALSE(back->startedAfresh());
  EXPECT_EQ(back->state()->id.str(), partyId);
  EXPECT_EQ(back->host()->code, code);
  EXPECT_EQ(relay.rooms(), std::vector<std::string>{code}) << "no second room";
  Game& again = newBoard();
  attachScreen(again);

  const std::vector<std::string> expected = {"A", "B", "", "C", "", "", "", "", ""};
  EXPECT_TRUE(runLoopUntil([&] {
    return again.fill() == expected && ann.game->fill() == expected &&
           bob.game->fill() == expected && !ann.session->hostAway && !bob.session->hostAway;
  })) << "host "
      << Json(again.fill()).dump() << ", Ann " << Json(ann.game->fill()).dump() << ", Bob "
      << Json(bob.game->fill()).dump();
  EXPECT_FALSE(ann.session->endText());
  EXPECT_FALSE(bob.session->endText());
  // Both came back as the players they were, and the party goes on.
  int connected = 0;
  for (const PartyPlayer& p : back->state()->roster) connected += p.connected;
  EXPECT_EQ(connected, 3);
  again.selectCell(4);
  again.type("d");
  EXPECT_TRUE(
      runLoopUntil([&] { return ann.game->fill()[4] == "D" && bob.game->fill()[4] == "D"; }));
  ann.session->close();
  bob.session->close();
}

TEST_F(PartyComeback, AHostRestartedTooLateIsNotToldItIsBackAndItsGuestsHearThePartyEnded) {
  TestRelay::Options options;
  options.resumeWindowMs = 200;
  TestRelay relay(options);
  ScopedEnv env{"QUILLET_RELAY", relay.url()};
  Game& hostBoard = newBoard();
  Ptr host = hostPlaying(hostBoard);
  const std::string code = host->host()->code;
  const std::string partyId = host->state()->id.str();
  RelayGuest ann = join(code, "Ann");
  ASSERT_TRUE(runLoopUntil([&] { return saved().has_value(); }));

  kill(host);
  ASSERT_TRUE(runLoopUntil([&] { return ann.session->endText().has_value(); }));
  EXPECT_EQ(*ann.session->endText(), L10n::current().homePartyEnded());
  EXPECT_TRUE(relay.rooms().empty());

  Ptr fresh = awaitTask(PartyController::resume(*home));
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->startedAfresh()) << "a new party is no party taken back";
  EXPECT_NE(fresh->state()->id.str(), partyId);
  fresh->leave();
}
