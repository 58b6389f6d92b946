// A host in a relay room on the tests' relay server over loopback: opening the room,
// relayed players and TV screens, claims and tickets, losing and resuming the room.

#include <gtest/gtest.h>

#include <regex>

#include "game/model/game.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/host/host_session.hpp"
#include "net/wire/joiner_pipe.hpp"
#include "net/wire/party_timing.hpp"
#include "platform/json_in.hpp"
#include "platform/user_message.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"
#include "support/relay_joiner.hpp"
#include "support/scoped_env.hpp"
#include "support/test_relay.hpp"

using namespace quillet;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeTvScreen;
using testing_support::gridBytes;
using testing_support::helloOf;
using testing_support::parsed;
using testing_support::QuietDiscovery;
using testing_support::runLoopUntil;
using Joiner = testing_support::RelayJoiner;
using testing_support::ScopedEnv;
using testing_support::TestRelay;

namespace {

// A host whose relay hooks are the real ones.
class RelayHost : public HostSession {
 public:
  explicit RelayHost(bool global = true, bool lan = false, std::vector<std::uint8_t> puz = {})
      : HostSession("Hostess", 1, std::move(puz), "Title", false,
                    testing_support::quietHostOptions(global, lan)) {}
  using HostSession::_relayLost;
};

std::string tvHello(int v) {
  return R"({"t":"hello","v":)" + std::to_string(v) + R"(,"spectator":true})";
}

class HostRelay : public ::testing::Test {
 protected:
  TestRelay relay;
  ScopedEnv env{"QUILLET_RELAY", relay.url()};
  void TearDown() override { PartyTiming::reset(); }

  std::string joinPath(const std::string& room) { return relay.url() + "/join/" + room; }
};

}  // namespace

TEST_F(HostRelay, AnOnlinePartyOpensARoomAndRelaysPlayersByTheirCode) {
  RelayHost host;
  awaitTask(host.start());
  ASSERT_FALSE(host.startError) << *host.startError;
  ASSERT_TRUE(host.roomCode());
  EXPECT_TRUE(std::regex_match(*host.roomCode(), std::regex("^[A-HJKMNP-Z2-9]{6}$")));
  EXPECT_EQ(host.code, *host.roomCode());
  EXPECT_EQ(host.party.code, host.code);
  std::string lower = host.code;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));

  // A code in lower case passes; a wrong one is refused and counted.
  Joiner a = Joiner::to(joinPath(host.code));
  Joiner b = Joiner::to(joinPath(host.code));
  Joiner wrong = Joiner::to(joinPath(host.code));
  ASSERT_TRUE(runLoopUntil([&] { return host.relayLinks().size() == 3; }));
  a.wire->add(helloOf("Ann", R"(,"code":")" + lower + "\""));
  b.wire->add(helloOf("Bob", R"(,"code":")" + host.code + "\""));
  wrong.wire->add(helloOf("Eve", R"(,"code":"AAAAAA")"));
  ASSERT_TRUE(a.waitFor("welcome"));
  ASSERT_TRUE(b.waitFor("welcome"));
  ASSERT_TRUE(wrong.waitFor("refused"));
  EXPECT_NE(wrong.lastOf("refused").find("wrongCode"), std::string::npos);
  EXPECT_TRUE(runLoopUntil([&] { return *wrong.ended; }));
  EXPECT_EQ(relay.admitted(host.code).size(), 2u);

  // One broadcast is one "all" envelope, which reaches both admitted players.
  const std::size_t before = relay.log().size();
  host.showInfoOnTv(true);
  ASSERT_TRUE(a.waitFor("showInfo"));
  ASSERT_TRUE(b.waitFor("showInfo"));
  int all = 0;
  for (std::size_t i = before; i < relay.log().size(); ++i) {
    const auto& f = relay.log()[i];
    if (f.to == "relay" && f.text.find(R"("t":"all")") != std::string::npos) ++all;
  }
  EXPECT_EQ(all, 1);

  // A player that leaves is dropped from the roster.
  a.wire->close().detach();
  EXPECT_TRUE(runLoopUntil([&] { return host.players().size() == 2; }));
  EXPECT_EQ(host.party.roster.size(), 2u);

  // Closing tells the relay the end; the joiners get it.
  host.close();
  EXPECT_TRUE(b.waitFor("end"));
}

TEST_F(HostRelay, OpeningFailuresGiveTheirTexts) {
  const AppLocalizations& l = L10n::current();
  // A stalled room is given up after a second rather than ten.
  PartyTiming::scaleDown(10);
  {
    relay.refuseNextHost("Too many rooms.");
    RelayHost host;
    awaitTask(host.start());
    EXPECT_EQ(host.startError, "Too many rooms.");
  }
  {
    relay.stallRooms(true);
    RelayHost host;
    awaitTask(host.start());
    EXPECT_EQ(host.startError, l.netServerNoRoom());
    relay.stallRooms(false);
  }
  {
    // Nothing listens on the port of a relay that has gone.
    std::string gone;
    {
      TestRelay other;
      gone = other.url();
    }
    ScopedEnv nowhere("QUILLET_RELAY", gone);
    RelayHost host;
    awaitTask(host.start());
    EXPECT_EQ(host.startError, l.netServerUnreachable());
  }
}

TEST_F(HostRelay, ClaimsRunOneAtATimeAndTicketsLetATvIn) {
  // A Wi-Fi party: TVs come through a room opened on demand.
  RelayHost host(false, true, gridBytes());
  awaitTask(host.start());
  FakeTvScreen first(relay.url());
  FakeTvScreen second(relay.url());
  ASSERT_TRUE(runLoopUntil([&] { return first.code() && second.code(); }));
  EXPECT_FALSE(host.roomCode());

  // Typed in lower case with a hyphen; the second claim is started before the first was
  // answered and names no TV: each gets its own answer.
  std::string typed = *first.code();
  for (char& c : typed) c = static_cast<char>(std::tolower(c));
  typed.insert(5, "-");
  Task<std::optional<std::string>> claimA = host.claimTv(typed);
  Task<std::optional<std::string>> claimB = host.claimTv("NOSUCHTV22");
  EXPECT_EQ(awaitTask(claimA), std::nullopt);
  EXPECT_EQ(awaitTask(claimB), std::optional<std::string>("No TV shows that code."));
  ASSERT_TRUE(host.roomCode());
  EXPECT_EQ(host.party.tv.roomCode, host.roomCode());
  EXPECT_EQ(host.party.tv.roomResume, host.resumeToken());
  std::vector<std::string> claims;
  for (const auto& f : relay.log()) {
    if (f.to == "relay" && f.text.find(R"("t":"claim")") != std::string::npos) {
      claims.push_back(f.text);
    }
  }
  ASSERT_EQ(claims.size(), 2u);
  EXPECT_NE(claims[0].find(*first.code()), std::string::npos);

  // The claimed TV says hello (version 3) and is admitted without the room code.
  ASSERT_TRUE(runLoopUntil([&] { return host.relayLinks().size() == 1; }));
  EXPECT_TRUE(host.relayLinks().front().second->claimed());
  first.send(tvHello(3));
  ASSERT_TRUE(runLoopUntil([&] { return host.spectatorCount() == 1; }));

  // Two ticket requests at once share one answer; the ticket lets the other screen in.
  Task<TvTicket> t1 = host.tvTicket();
  Task<TvTicket> t2 = host.tvTicket();
  const TvTicket ticket = awaitTask(t1);
  EXPECT_EQ(awaitTask(t2).ticket, ticket.ticket);
  EXPECT_EQ(ticket.room, *host.roomCode());
  EXPECT_TRUE(std::regex_match(ticket.ticket, std::regex("^[0-9a-f]{24}$")));
  FakeTvScreen third(relay.url(), "/tv/" + ticket.room + "/" + ticket.ticket);
  ASSERT_TRUE(runLoopUntil([&] { return host.relayLinks().size() == 2; }));
  third.send(R"({"t":"hello","v":4,"spectator":true,"code":")" + ticket.room + "\"}");
  ASSERT_TRUE(runLoopUntil([&] { return host.spectatorCount() == 2; }));
  EXPECT_EQ(host.party.tv.screens.size(), 2u);

  // A player through the Wi-Fi party's room is sent away.
  Joiner player = Joiner::to(joinPath(*host.roomCode()));
  player.wire->add(helloOf("Ann", R"(,"code":")" + *host.roomCode() + "\""));
  ASSERT_TRUE(player.waitFor("refused"));
  EXPECT_NE(player.lastOf("refused").find("wifiOnly"), std::string::npos);
  host.close();
}

TEST_F(HostRelay, UnansweredClaimsAndTicketsTimeOut) {
  PartyTiming::scaleDown(10);
  RelayHost host(false, false);
  awaitTask(host.start());
  relay.stallTvAnswers(true);
  EXPECT_EQ(awaitTask(host.claimTv("ABCDEFGHJK")), L10n::current().netServerNoAnswer());
  Task<TvTicket> ticket = host.tvTicket();
  EXPECT_THROW(awaitTask(ticket), UserMessage);
  host.close();
}

TEST_F(HostRelay, ALostRoomIsResumedAndTheJoinersGetTheBoardAgain) {
  PartyTiming::scaleDown(10);  // waits of 100, 200, 400, 800 ms; 5 s in all
  RelayHost host(true, false, gridBytes());
  awaitTask(host.start());
  ASSERT_FALSE(host.startError);
  Game game(PuzFile::parse(gridBytes()));
  host.attach(game);
  Joiner stays = Joiner::to(joinPath(host.code));
  Joiner goes = Joiner::to(joinPath(host.code));
  ASSERT_TRUE(runLoopUntil([&] { return host.relayLinks().size() == 2; }));
  stays.wire->add(helloOf("Ann", R"(,"code":")" + host.code + "\""));
  goes.wire->add(helloOf("Bob", R"(,"code":")" + host.code + "\""));
  ASSERT_TRUE(runLoopUntil([&] { return host.players().size() == 3; }));

  relay.cutHost(host.code);
  ASSERT_TRUE(stays.waitFor("away"));
  goes.wire->close().detach();
  ASSERT_TRUE(runLoopUntil([&] { return relay.joiners(host.code).size() == 1; }));
  ASSERT_TRUE(runLoopUntil([&] { return relay.hostConnected(host.code) && !host.reconnecting; }));
  // The player missing from the resumed room is gone for everybody; the others get "sync".
  EXPECT_EQ(host.players().size(), 2u);
  EXPECT_EQ(host.relayLinks().size(), 1u);
  ASSERT_TRUE(stays.waitFor("sync"));
  auto sync = parsed(stays.lastOf("sync"));
  ASSERT_TRUE(sync);
  EXPECT_EQ(sync->root()["fill"].size(), 9u);
  EXPECT_EQ(sync->root()["players"].size(), 2u);
  EXPECT_FALSE(host.endText());

  // The resumed links use the new connection.
  host.showInfoOnTv(true);
  EXPECT_TRUE(stays.waitFor("showInfo"));
  host.close();
}

TEST_F(HostRelay, ARefusalWhileReconnectingEndsTheOnlineParty) {
  PartyTiming::scaleDown(10);
  RelayHost host;
  awaitTask(host.start());
  relay.refuseNextHost("Gone.");
  relay.cutHost(host.code);
  ASSERT_TRUE(runLoopUntil([&] { return host.endText().has_value(); }));
  EXPECT_EQ(host.endText(), L10n::current().netServerLost());
  EXPECT_FALSE(host.reconnecting);
  // The refused attempt was the only one.
  runLoopUntil([] { return false; }, 100ms);
  int attempts = 0;
  for (const auto& f : relay.log()) {
    attempts += f.text.find("connect /host?v=4&resume=" + host.code + ".") != std::string::npos;
  }
  EXPECT_EQ(attempts, 1);
}

TEST_F(HostRelay, AttemptsFollowTheDoublingWaitsUntilTheDeadline) {
  PartyTiming::scaleDown(10);
  RelayHost host;
  awaitTask(host.start());
  // Every resume is stalled: no attempt gets a "room", so each one ends by its own wait.
  relay.stallRooms(true);
  relay.cutHost(host.code);
  ASSERT_TRUE(runLoopUntil([&] { return host.endText().has_value(); }, 30s));
  EXPECT_EQ(host.endText(), L10n::current().netServerLost());
  int attempts = 0;
  for (const auto& f : relay.log()) {
    attempts += f.text.find("connect /host?v=4&resume=") != std::string::npos;
  }
  // Waits of 100, 200, 400, 800 … ms, each attempt waiting up to 1 s for its room, within
  // 5 s: at least two attempts, and far fewer than a loop without waits would make.
  EXPECT_GE(attempts, 2);
  EXPECT_LE(attempts, 6);
}

TEST_F(HostRelay, AWifiPartysTvRoomIsDroppedWhenLostAndOpenedAgain) {
  PartyTiming::scaleDown(10);
  RelayHost host(false, true);
  awaitTask(host.start());
  FakeTvScreen tv(relay.url());
  ASSERT_TRUE(runLoopUntil([&] { return tv.code().has_value(); }));
  ASSERT_EQ(awaitTask(host.claimTv(*tv.code())), std::nullopt);
  tv.send(tvHello(4));
  ASSERT_TRUE(runLoopUntil([&] { return host.spectatorCount() == 1; }));
  const std::string firstRoom = *host.roomCode();
  const std::int64_t seq = host.party.seq;

  relay.refuseNextHost("Gone.");
  relay.cutHost(firstRoom);
  ASSERT_TRUE(runLoopUntil([&] { return !host.roomCode() && !host.reconnecting; }));
  EXPECT_EQ(host.spectatorCount(), 0u);
  EXPECT_TRUE(host.relayLinks().empty());
  EXPECT_GT(host.party.seq, seq);
  EXPECT_FALSE(host.endText());
  const std::string again = awaitTask(host.castCode());
  EXPECT_FALSE(again.empty());
  host.close();
}

TEST_F(HostRelay, ClosingDuringAReconnectWaitStopsWithoutLosingTheRoom) {
  PartyTiming::scaleDown(10);  // the first wait is 100 ms
  RelayHost host;
  awaitTask(host.start());
  relay.cutHost(host.code);
  ASSERT_TRUE(runLoopUntil([&] { return host.reconnecting; }));
  host.close();
  const std::string ended = *host.endText();
  runLoopUntil([] { return false; }, 300ms);
  EXPECT_EQ(host.endText(), ended);
  EXPECT_NE(host.endText(), L10n::current().netServerLost());
}

TEST_F(HostRelay, CallersOfCastCodeShareOneOpening) {
  RelayHost host(false, false);
  const int before = relay.accepted();
  Task<std::string> a = host.castCode();
  Task<std::string> b = host.castCode();
  const std::string first = awaitTask(a);
  EXPECT_EQ(awaitTask(b), first);
  EXPECT_EQ(awaitTask(host.castCode()), first);
  EXPECT_EQ(relay.accepted() - before, 1);
  host.close();
}

TEST_F(HostRelay, ANewWifiHostTakesOverTheTvRoomOfTheOldOne) {
  RelayHost old(false, true);
  awaitTask(old.start());
  FakeTvScreen tv(relay.url());
  ASSERT_TRUE(runLoopUntil([&] { return tv.code().has_value(); }));
  ASSERT_EQ(awaitTask(old.claimTv(*tv.code())), std::nullopt);
  tv.send(tvHello(4));
  ASSERT_TRUE(runLoopUntil([&] { return old.spectatorCount() == 1; }));
  ASSERT_TRUE(old.party.tv.roomCode && old.party.tv.roomResume);

  // Without the room in its TV settings there is nothing to take over.
  RelayHost bare(false, true);
  EXPECT_FALSE(awaitTask(bare.takeOverTvRoom()));
  // A wrong token is refused.
  RelayHost wrong(false, true);
  wrong.party.tv.roomCode = old.party.tv.roomCode;
  wrong.party.tv.roomResume = std::string(24, '0');
  EXPECT_FALSE(awaitTask(wrong.takeOverTvRoom()));
  EXPECT_FALSE(wrong.roomCode());

  RelayHost next(false, true);
  next.party = old.party.copy();
  ASSERT_TRUE(awaitTask(next.takeOverTvRoom()));
  EXPECT_EQ(next.roomCode(), old.party.tv.roomCode);
  EXPECT_EQ(next.resumeToken(), old.party.tv.roomResume);
  ASSERT_EQ(next.relayLinks().size(), 1u);
  EXPECT_TRUE(next.relayLinks().front().second->claimed());
  // The screen says hello again to its new host and is let in as a claimed TV.
  tv.send(tvHello(4));
  EXPECT_TRUE(runLoopUntil([&] { return next.spectatorCount() == 1; }));
  next.close();
}
