// The host role moving over loopback: Wi-Fi succession among real guests after the host is
// gone, a relay promotion with the other guests rejoining, merging two hosts of one party
// (and refusing hosts that only claim to be one), and the edits a takeover must not lose.

#include "net/succession/party_session.hpp"

#include <gtest/gtest.h>

#include "game/model/game.hpp"
#include "net/client/client_session.hpp"
#include "net/party/client_party.hpp"
#include "net/party/host_party.hpp"
#include "net/wire/party_timing.hpp"
#include "platform/json_in.hpp"
#include "puzzle/puz_file.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"
#include "support/scoped_env.hpp"
#include "support/test_relay.hpp"

using namespace quillet;
using testing_support::awaitTask;
using testing_support::gridBytes;
using testing_support::quietHostOptions;
using testing_support::runLoopUntil;
using testing_support::ScopedEnv;
using testing_support::TestRelay;

namespace {

HostSession::Options onLoopback() {
  return quietHostOptions(false, true);
}

// A Wi-Fi host on loopback with guests that joined it in order, each with a game.
struct WifiParty {
  std::unique_ptr<HostParty> host;
  std::unique_ptr<Game> hostGame;
  std::vector<std::unique_ptr<ClientSession>> guests;
  std::vector<std::unique_ptr<Game>> games;

  explicit WifiParty(int guestCount) {
    host = std::make_unique<HostParty>("Host", 0, gridBytes(), "T", false, onLoopback());
    hostGame = std::make_unique<Game>(PuzFile::parse(host->puzBytes));
    host->attach(*hostGame);
    awaitTask(host->start());
    for (int i = 0; i < guestCount; ++i) {
      guests.push_back(awaitTask(ClientSession::join("127.0.0.1", host->port(), host->code, i + 1,
                                                     "G" + std::to_string(i), {})));
      games.push_back(std::make_unique<Game>(PuzFile::parse(guests.back()->puzBytes)));
      guests.back()->attach(*games.back());
    }
    const std::size_t roster = static_cast<std::size_t>(guestCount) + 1;
    EXPECT_TRUE(runLoopUntil([&] {
      for (auto& g : guests) {
        if (!g->party || g->party->roster.size() != roster) return false;
      }
      return true;
    }));
  }
  ~WifiParty() {
    for (auto& g : guests) {
      if (g) g->detach();
    }
    if (host) host->detach();
  }

  // The host vanishes without an end message.
  void loseHost() {
    host->detach();
    host.reset();
    EXPECT_TRUE(runLoopUntil([&] {
      for (auto& g : guests) {
        if (!g->hostLost) return false;
      }
      return true;
    }));
  }
};

class Succession : public ::testing::Test {
 protected:
  // Joins given up after 400 ms: enough for a loopback join under the sanitizers.
  void SetUp() override { PartyTiming::scaleDown(5); }
  void TearDown() override { PartyTiming::reset(); }
};

}  // namespace

TEST_F(Succession, TheFirstOfTheLineHostsAtOnceOnTheOldPortAndTheOthersRejoinIt) {
  WifiParty party(3);
  const int port = party.host->port();
  const std::int64_t epoch = party.host->party.epoch;
  const std::string partyId = party.host->party.id;
  const std::string oldHostId = party.host->myId();
  party.games[1]->selectCell(4);
  party.games[1]->type("x");
  ASSERT_TRUE(runLoopUntil([&] { return party.games[2]->fill()[4] == "X"; }));
  party.loseHost();

  // Turns of 4 s: the others find the first long before their own come, even on a busy
  // machine.
  PartyTiming::scaleDown(2);
  std::vector<Task<std::unique_ptr<Session>>> handovers;
  for (auto& g : party.guests) handovers.push_back(wifiHandover(*g, onLoopback));
  std::vector<std::unique_ptr<Session>> next;
  for (auto& h : handovers) next.push_back(awaitTask(h, std::chrono::seconds(30)));

  auto* newHost = dynamic_cast<HostSession*>(next[0].get());
  ASSERT_NE(newHost, nullptr);
  EXPECT_EQ(newHost->port(), port);
  EXPECT_EQ(newHost->myId(), party.guests[0]->myId());
  EXPECT_EQ(newHost->party.id, partyId);
  EXPECT_EQ(newHost->party.epoch, epoch + 1);
  EXPECT_EQ(newHost->attached(), party.games[0].get());
  ASSERT_TRUE(newHost->party.host());
  EXPECT_EQ(newHost->party.host()->id, party.guests[0]->myId());
  for (int i : {1, 2}) {
    auto* joined = dynamic_cast<ClientSession*>(next[i].get());
    ASSERT_NE(joined, nullptr) << i;
    // Back as the player it was.
    EXPECT_EQ(joined->myId(), party.guests[i]->myId());
    EXPECT_EQ(joined->lanHost, (ClientSession::Address{"127.0.0.1", port}));
    party.guests[i]->detach();
    joined->attach(*party.games[i]);
  }
  EXPECT_EQ(newHost->players().size(), 3u);
  ASSERT_EQ(newHost->party.roster.size(), 4u);
  ASSERT_TRUE(newHost->party.player(oldHostId));
  EXPECT_FALSE(newHost->party.player(oldHostId)->connected)
      << "the old host's entry stays, disconnected";
  EXPECT_EQ(party.games[0]->fill()[4], "X");
  EXPECT_EQ(party.games[2]->fill()[4], "X");
  for (auto& s : next) s->detach();
}

TEST_F(Succession, WithoutAUsableLineOrHostTheSuccessionGivesUp) {
  struct Case {
    const char* what;
    std::function<void(PartyState&, const std::string& me)> change;
    bool atOnce;
  } cases[] = {
      {"no host entry",
       [](PartyState& s, const std::string&) {
         std::erase_if(s.roster, [](const PartyPlayer& p) { return p.host; });
       },
       true},
      {"a host entry without a port",
       [](PartyState& s, const std::string&) {
         for (PartyPlayer& p : s.roster) {
           if (p.host) p.port.reset();
         }
       },
       true},
      {"a guest that cannot serve, with nobody to join",
       [](PartyState& s, const std::string& me) {
         for (PartyPlayer& p : s.roster) {
           if (p.id == me) p.canServe = false;
         }
       },
       false},
  };
  PartyTiming::scaleDown(20);  // the last case waits the whole succession: 3 s
  for (const Case& c : cases) {
    WifiParty party(1);
    ClientSession& guest = *party.guests[0];
    c.change(*guest.party, guest.myId());
    party.loseHost();
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<Session> next = awaitTask(wifiHandover(guest, onLoopback));
    EXPECT_EQ(next, nullptr) << c.what;
    const auto took = std::chrono::steady_clock::now() - start;
    if (c.atOnce) {
      EXPECT_LT(took, PartyTiming::current().successionPause) << c.what;
    } else {
      EXPECT_GE(took, PartyTiming::current().succession) << c.what;
    }
  }
}

TEST_F(Succession, AGuestFollowsTheHostThatAMovedMessageNamed) {
  WifiParty party(1);
  auto other = std::make_unique<HostParty>("Other", 3, gridBytes(), "T", false, onLoopback());
  awaitTask(other->start());
  ClientSession& guest = *party.guests[0];
  guest.movedTo = ClientSession::Address{"127.0.0.1", other->port()};
  party.loseHost();
  std::unique_ptr<Session> next = awaitTask(wifiHandover(guest, onLoopback));
  auto* joined = dynamic_cast<ClientSession*>(next.get());
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(joined->lanHost, (ClientSession::Address{"127.0.0.1", other->port()}));
  EXPECT_EQ(other->players().size(), 2u);
  other->close();
}

TEST_F(Succession, AHostMergesIntoAProvenLaterHostAndRefusesOthers) {
  // Host A's guest takes over as host B of the next generation, beside A.
  WifiParty party(1);
  HostParty& a = *party.host;
  ClientSession& guest = *party.guests[0];
  party.games[0]->selectCell(5);
  party.games[0]->type("q");
  ASSERT_TRUE(runLoopUntil([&] { return party.hostGame->fill()[5] == "Q"; }));
  party.hostGame->selectCell(0);
  party.hostGame->type("z");
  ASSERT_TRUE(runLoopUntil([&] { return party.games[0]->fill()[0] == "Z"; }));
  std::unique_ptr<HostSession> b = awaitTask(_lanTakeOver(guest, 0, onLoopback));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->party.epoch, a.party.epoch + 1);
  b->attached()->selectCell(0);
  b->attached()->type("y");  // B filled cell 0 on its own: the merge must not overwrite it
  party.hostGame->selectCell(6);
  party.hostGame->type("w");  // only A has this one

  // Pretenders: a closed port, and a real host of another party.
  auto stranger = std::make_unique<HostParty>("S", 1, gridBytes(), "T", false, onLoopback());
  awaitTask(stranger->start());
  struct Case {
    const char* what;
    int port;
    std::int64_t epoch;
  } pretenders[] = {
      {"nobody there", 1, 99},
      {"another party's host", stranger->port(), 99},
  };
  for (const Case& c : pretenders) {
    a.otherHost = HostSession::OtherHost{"127.0.0.1", c.epoch, c.port};
    EXPECT_EQ(awaitTask(mergeInto(a)), nullptr) << c.what;
    EXPECT_FALSE(a.endText()) << c.what << ": the host goes on";
    EXPECT_FALSE(a.otherHost) << c.what;
  }
  EXPECT_TRUE(runLoopUntil([&] { return stranger->players().size() == 1; }))
      << "the stranger's guest left again";

  a.otherHost = HostSession::OtherHost{"127.0.0.1", b->party.epoch, b->port()};
  std::unique_ptr<ClientSession> joined = awaitTask(mergeInto(a));
  ASSERT_NE(joined, nullptr);
  EXPECT_TRUE(a.endText());
  EXPECT_TRUE(a.closed());
  EXPECT_EQ(joined->myId(), a.myId()) << "A rejoined as the player it was in B's roster";
  ASSERT_TRUE(runLoopUntil([&] { return b->attached()->fill()[6] == "W"; }));
  EXPECT_EQ(b->attached()->fill()[0], "Y");
  EXPECT_EQ(b->attached()->fill()[5], "Q");
  // The guest still on A heard where the party went.
  ASSERT_TRUE(runLoopUntil([&] { return guest.movedTo.has_value(); }));
  EXPECT_EQ(guest.movedTo->port, b->port());
  joined->close();
  stranger->close();
  b->detach();
}

TEST_F(Succession, HostsOfOneGenerationAndRankAreToldApartByTheirAnnouncementIds) {
  // Host B of A's generation whose host entry has A's rank, as when two rosters grew apart
  // and two of their guests took over.
  WifiParty party(1);
  HostParty& a = *party.host;
  std::unique_ptr<HostSession> b = awaitTask(_lanTakeOver(*party.guests[0], 0, onLoopback));
  ASSERT_NE(b, nullptr);
  b->party.epoch = a.party.epoch;
  ASSERT_TRUE(b->party.host());
  const std::int64_t rank = b->party.host()->rank;
  for (PartyPlayer& p : a.party.roster) {
    if (p.host) p.rank = rank;
  }
  // Announced with an id after A's ("~" sorts after a-z and 0-9): A is the one that stays,
  // and B's welcome does not talk it round.
  a.otherHost = HostSession::OtherHost{"127.0.0.1", a.party.epoch, b->port(), rank, "~"};
  EXPECT_EQ(awaitTask(mergeInto(a)), nullptr);
  EXPECT_FALSE(a.endText());
  EXPECT_FALSE(a.otherHost);
  // Announced with an id before A's: A follows B.
  a.otherHost = HostSession::OtherHost{"127.0.0.1", a.party.epoch, b->port(), rank, ""};
  std::unique_ptr<ClientSession> joined = awaitTask(mergeInto(a));
  ASSERT_NE(joined, nullptr);
  EXPECT_TRUE(a.closed());
  joined->close();
  b->detach();
}

TEST_F(Succession, ARelayPromotionMakesAGuestTheHostAndTheOthersRejoinIt) {
  TestRelay relay;
  ScopedEnv env{"QUILLET_RELAY", relay.url()};
  auto host =
      std::make_unique<HostParty>("Host", 0, gridBytes(), "T", true, quietHostOptions(true, false));
  Game hostGame(PuzFile::parse(host->puzBytes));
  host->attach(hostGame);
  awaitTask(host->start());
  ASSERT_FALSE(host->startError);
  std::vector<std::unique_ptr<ClientSession>> guests;
  std::vector<std::unique_ptr<Game>> games;
  for (int i = 0; i < 3; ++i) {
    guests.push_back(awaitTask(ClientSession::joinCode(host->code, i, "P" + std::to_string(i))));
    games.push_back(std::make_unique<Game>(PuzFile::parse(guests.back()->puzBytes)));
    guests.back()->attach(*games.back());
  }
  const std::string room = host->code;
  ASSERT_TRUE(runLoopUntil([&] { return relay.line(room).size() == 3; }));
  games[2]->selectCell(3);
  games[2]->type("m");
  ASSERT_TRUE(runLoopUntil([&] { return games[0]->fill()[3] == "M"; }));
  const std::int64_t epoch = host->party.epoch;

  host->leaveParty();
  ASSERT_TRUE(runLoopUntil([&] { return guests[0]->promotedTo != nullptr; }));
  HostSession& promoted = *guests[0]->promotedTo;
  EXPECT_TRUE(promoted.global());
  EXPECT_EQ(promoted.myId(), guests[0]->myId());
  EXPECT_EQ(promoted.roomCode(), room);
  EXPECT_EQ(promoted.attached(), games[0].get());
  EXPECT_GT(promoted.party.epoch, epoch);
  EXPECT_EQ(promoted.party.mode, "online");
  ASSERT_TRUE(runLoopUntil([&] { return promoted.players().size() == 3; }));
  ASSERT_TRUE(runLoopUntil([&] { return !guests[1]->hostAway && !guests[2]->hostAway; }));
  // The game goes on through the new host, both ways.
  games[1]->selectCell(6);
  games[1]->type("k");
  ASSERT_TRUE(runLoopUntil([&] { return games[0]->fill()[6] == "K"; }));
  games[0]->selectCell(7);
  games[0]->type("j");
  ASSERT_TRUE(runLoopUntil([&] { return games[2]->fill()[7] == "J"; }));
  EXPECT_EQ(games[1]->fill()[3], "M");

  // A second promotion changes nothing.
  std::optional<JsonDocument> again = JsonDocument::parse(R"({"t":"promote","epoch":9})", 100);
  ClientParty(*guests[0])._onHandover(again->root());
  EXPECT_EQ(guests[0]->promotedTo, &promoted);
  EXPECT_EQ(promoted.party.epoch, epoch + 1) << "the next generation";
  std::unique_ptr<HostSession> kept = guests[0]->takePromoted();
  for (auto& g : guests) g->detach();
  kept->detach();
  kept->close();
  host->detach();
}

namespace {

// A guest that types letters into its own cell and notes which of them came back.
struct Typist {
  std::unique_ptr<ClientSession> session;
  std::unique_ptr<Game> game;
  int cell = 0;
  std::string pending;  // the last letter typed, until it came back
  std::string echoed;   // the last letter that came back

  void type(char letter) {
    game->selectCell(cell);
    game->type(std::string(1, letter));
    pending = game->fill()[static_cast<std::size_t>(cell)];
  }
  void lookForEcho() {
    if (pending.empty() || session->promotedTo) {
      if (session->promotedTo && !pending.empty()) echoed = std::exchange(pending, "");
      return;
    }
    const std::vector<CellEdit> inFlight = session->editReplay().unechoed();
    const bool flying = std::any_of(inFlight.begin(), inFlight.end(),
                                    [&](const CellEdit& e) { return e.i == cell; });
    if (!flying && game->fill()[static_cast<std::size_t>(cell)] == pending) {
      echoed = std::exchange(pending, "");
    }
  }
};

}  // namespace

TEST_F(Succession, AnOnlinePartyKeepsEveryEchoedLetterWhenItsHostIsLostMidTyping) {
  TestRelay relay(TestRelay::Options{.promoteOnHostLoss = true});
  ScopedEnv env{"QUILLET_RELAY", relay.url()};
  auto host =
      std::make_unique<HostParty>("Host", 0, gridBytes(), "T", true, quietHostOptions(true, false));
  Game hostGame(PuzFile::parse(host->puzBytes));
  host->attach(hostGame);
  awaitTask(host->start());
  ASSERT_FALSE(host->startError);
  const std::string room = host->code;
  // Fifteen guests on eight cells: two writers on most cells, as many as the grid has.
  std::vector<Typist> typists(15);
  std::vector<int> white;
  for (int i = 0; i < hostGame.cellCount(); ++i) {
    if (!hostGame.isBlack(i)) white.push_back(i);
  }
  for (std::size_t k = 0; k < typists.size(); ++k) {
    Typist& t = typists[k];
    t.session = awaitTask(ClientSession::joinCode(room, static_cast<int>(k % 8), "P"));
    t.game = std::make_unique<Game>(PuzFile::parse(t.session->puzBytes));
    t.session->attach(*t.game);
    t.cell = white[k % white.size()];
  }
  ASSERT_TRUE(runLoopUntil([&] { return relay.line(room).size() == typists.size(); }));

  for (int step = 0; step < 13; ++step) {
    for (std::size_t k = 0; k < typists.size(); ++k) {
      // Each writer has letters of its own: the first of a cell A-M, the second N-Z.
      typists[k].type(static_cast<char>((k < white.size() ? 'A' : 'N') + step));
    }
    if (step == 6) {
      // The host is gone mid-typing, without a word.
      host->detach();
      relay.cutHost(room);
      host.reset();
    }
    runLoopUntil([] { return false; }, std::chrono::milliseconds(20));
    for (Typist& t : typists) t.lookForEcho();
  }
  ASSERT_TRUE(runLoopUntil([&] { return typists[0].session->promotedTo != nullptr; }));
  HostSession& promoted = *typists[0].session->promotedTo;
  // Everybody is back and nothing is in flight: each last letter came back, or the host
  // answered it with the cell as it stood (the other writer had changed it since).
  ASSERT_TRUE(runLoopUntil(
      [&] {
        for (Typist& t : typists) {
          t.lookForEcho();
          if (t.session->hostAway) return false;
          if (!t.session->promotedTo && !t.session->editReplay().unechoed().empty()) return false;
        }
        return promoted.players().size() == typists.size();
      },
      std::chrono::seconds(60)))
      << promoted.players().size();
  runLoopUntil([] { return false; }, std::chrono::milliseconds(200));
  for (std::size_t k = 1; k < typists.size(); ++k) EXPECT_FALSE(typists[k].session->promotedTo);

  const std::vector<std::string> board = typists[0].game->fill();
  for (std::size_t k = 0; k < typists.size(); ++k) {
    const Typist& t = typists[k];
    EXPECT_EQ(t.game->fill(), board) << k;
    // The writer's last letter came back and nothing older took its place: each writer's
    // letters only ever increase, so the cell holds its last echoed letter or a later one
    // of its own, or the other writer's.
    if (t.echoed.empty()) continue;  // the other writer's letter was always there first
    const std::string now = board[static_cast<std::size_t>(t.cell)];
    const bool mine = (now[0] >= 'N') == (k >= white.size());
    if (mine) {
      EXPECT_GE(now, t.echoed) << "writer " << k;
    }
  }
  // Each cell's writers saw letters come back.
  for (std::size_t k = 0; k < white.size(); ++k) {
    const bool seen = !typists[k].echoed.empty() || (k + white.size() < typists.size() &&
                                                     !typists[k + white.size()].echoed.empty());
    EXPECT_TRUE(seen) << "cell " << white[k];
  }
  for (Typist& t : typists) t.session->detach();
  std::unique_ptr<HostSession> kept = typists[0].session->takePromoted();
  kept->detach();
  kept->close();
}
