// The host's party layer over loopback through the tests' relay server: a full online
// party, the handover line and leaving, TVs given back, and hostile relayed joiners.

#include <gtest/gtest.h>

#include "game/model/game.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/party/host_party.hpp"
#include "net/wire/joiner_pipe.hpp"
#include "net/wire/party_timing.hpp"
#include "platform/json_in.hpp"
#include "puzzle/puz_file.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"
#include "support/relay_joiner.hpp"
#include "support/scoped_env.hpp"
#include "support/test_relay.hpp"

using namespace quillet;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::countOfType;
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

class Party : public HostParty {
 public:
  explicit Party(bool global, std::vector<std::uint8_t> puz = {})
      : HostParty("Hostess", 1, std::move(puz), "Title", false,
                  testing_support::quietHostOptions(global, !global)) {}
};

class PartyRelay : public ::testing::Test {
 protected:
  TestRelay relay;
  ScopedEnv env{"QUILLET_RELAY", relay.url()};
  void TearDown() override { PartyTiming::reset(); }

  std::vector<Joiner> joinPlayers(Party& host, int n, std::string extra = "") {
    std::vector<Joiner> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(Joiner::to(relay.url() + "/join/" + host.code));
      out.back().wire->add(
          helloOf("P" + std::to_string(i), R"(,"code":")" + host.code + "\"" + extra));
      EXPECT_TRUE(out.back().waitFor("welcome"));
    }
    return out;
  }
};

}  // namespace

TEST_F(PartyRelay, FifteenGuestsAndFourTvsPlayAnOnlineParty) {
  Party host(true);
  awaitTask(host.start());
  ASSERT_FALSE(host.startError);
  std::vector<Joiner> guests = joinPlayers(host, 15);
  std::vector<std::unique_ptr<FakeTvScreen>> tvs;
  for (int i = 0; i < 4; ++i) {
    const TvTicket ticket = awaitTask(host.tvTicket());
    tvs.push_back(
        std::make_unique<FakeTvScreen>(relay.url(), "/tv/" + ticket.room + "/" + ticket.ticket));
    ASSERT_TRUE(runLoopUntil([&] { return tvs.back()->open(); }));
    tvs.back()->send(R"({"t":"hello","v":4,"spectator":true,"code":")" + host.code + "\"}");
  }
  ASSERT_TRUE(runLoopUntil([&] { return host.spectatorCount() == 4; }));
  EXPECT_EQ(host.players().size(), 16u);
  EXPECT_EQ(host.party.roster.size(), 16u);
  // A 17th player is turned away.
  Joiner extra = Joiner::to(relay.url() + "/join/" + host.code);
  extra.wire->add(helloOf("X", R"(,"code":")" + host.code + "\""));
  ASSERT_TRUE(extra.waitFor("refused"));

  // The party starts; everyone gets the play, the TVs the public state.
  const std::vector<std::uint8_t> bytes = gridBytes();
  host.play(bytes, PuzFile::parse(bytes), std::nullopt);
  for (Joiner& g : guests) EXPECT_TRUE(g.waitFor("play"));
  for (auto& tv : tvs) {
    ASSERT_TRUE(runLoopUntil([&] { return countOfType(tv->received(), "play") == 1; }));
    EXPECT_EQ(tv->received().back().find("secretHash"), std::string::npos);
  }
  // An edit from one guest reaches every guest (its writer as the echo) and the TVs.
  Game game(PuzFile::parse(bytes));
  host.attach(game);
  guests[0].wire->add(R"({"t":"edit","i":0,"v":"A","m":0,"p":false})");
  for (Joiner& g : guests) EXPECT_TRUE(g.waitFor("edit"));
  for (auto& tv : tvs) {
    EXPECT_TRUE(runLoopUntil([&] { return countOfType(tv->received(), "edit") == 1; }));
  }
  EXPECT_EQ(game.fill()[0], "A");
  EXPECT_EQ(guests[0].count("edit"), 1);
  host.close();
}

TEST_F(PartyRelay, TheRelayKnowsTheLineAndTheNextHostTakesOverWhenTheHostLeaves) {
  Party host(true);
  awaitTask(host.start());
  std::vector<Joiner> guests = joinPlayers(host, 3);
  ASSERT_TRUE(runLoopUntil([&] { return relay.line(host.code).size() == 3; }));
  // The line follows the ranks: the first to join comes first.
  const std::vector<std::string> line = relay.line(host.code);
  ASSERT_TRUE(host.nextHost());
  EXPECT_EQ(host.nextHost()->id, host.party.roster[1].id);
  EXPECT_EQ(host.relayLinks().front().first, line.front());

  // A guest that holds the file of the puzzle in play moves to the front once it says so.
  const std::vector<std::uint8_t> bytes = gridBytes();
  const PuzFile puz = PuzFile::parse(bytes);
  PuzzleRef ref{"club", "item", puz.key(), true, "Club"};
  host.play(bytes, puz, ref);
  guests[2].wire->add(R"({"t":"have","key":")" + puz.key() + "\"}");
  ASSERT_TRUE(runLoopUntil([&] { return relay.line(host.code).front() == line[2]; }));

  host.leaveParty();
  EXPECT_EQ(host.endText(), L10n::current().netYouLeftParty());
  ASSERT_TRUE(guests[2].waitFor("promote"));
  EXPECT_TRUE(guests[0].waitFor("newhost"));
  EXPECT_TRUE(guests[1].waitFor("newhost"));
}

TEST_F(PartyRelay, ClaimedTvsAreGivenBackAndOthersAreDropped) {
  Party host(false, gridBytes());
  awaitTask(host.start());
  FakeTvScreen a(relay.url()), b(relay.url());
  ASSERT_TRUE(runLoopUntil([&] { return a.code() && b.code(); }));
  ASSERT_EQ(awaitTask(host.claimTv(*a.code())), std::nullopt);
  ASSERT_EQ(awaitTask(host.claimTv(*b.code())), std::nullopt);
  a.send(R"({"t":"hello","v":4,"spectator":true})");
  b.send(R"({"t":"hello","v":4,"spectator":true})");
  ASSERT_TRUE(runLoopUntil([&] { return host.spectatorCount() == 2; }));
  EXPECT_TRUE(host.hasClaimedTvs());

  // Removing one TV tells it, gives it back to the relay (it shows a code again) and
  // forgets it.
  const std::string first = *host.links().front().second->playerId;
  host.removeTv(first);
  EXPECT_EQ(host.spectatorCount(), 1u);
  ASSERT_TRUE(runLoopUntil([&] {
    return countOfType(a.received(), "tvremoved") + countOfType(b.received(), "tvremoved") == 1;
  }));
  FakeTvScreen& removed = countOfType(a.received(), "tvremoved") ? a : b;
  FakeTvScreen& kept = &removed == &a ? b : a;
  ASSERT_TRUE(runLoopUntil([&] { return countOfType(removed.received(), "screen") == 2; }));
  EXPECT_EQ(countOfType(removed.received(), "tvremoved"), 1);
  EXPECT_TRUE(removed.open());

  host.releaseClaimedTvs();
  EXPECT_FALSE(host.hasClaimedTvs());
  EXPECT_EQ(host.spectatorCount(), 0u);
  EXPECT_TRUE(host.party.tv.screens.empty());
  ASSERT_TRUE(runLoopUntil([&] { return countOfType(kept.received(), "screen") == 2; }));
  EXPECT_EQ(countOfType(kept.received(), "tvremoved"), 0);
  host.close();
}

TEST_F(PartyRelay, HostileRelayedJoinersEndPromptlyAndThePartyGoesOn) {
  Party host(true);
  awaitTask(host.start());
  std::vector<Joiner> guests = joinPlayers(host, 1);
  Joiner big = Joiner::to(relay.url() + "/join/" + host.code);
  Joiner deep = Joiner::to(relay.url() + "/join/" + host.code);
  Joiner chatter = Joiner::to(relay.url() + "/join/" + host.code);
  ASSERT_TRUE(runLoopUntil([&] { return host.relayLinks().size() == 4; }));
  // Over the host's limit: the relay is told to drop it.
  big.wire->add(R"({"t":"hello","v":4,"name":")" + std::string(70000, 'x') + "\"}");
  // Nested beyond what the reader takes: not read; the joiner stays unadmitted.
  deep.wire->add(std::string(5000, '[') + std::string(5000, ']'));
  // A message before the hello is ignored; a wrong code is refused and dropped.
  chatter.wire->add(R"({"t":"edit","i":0,"v":"Z"})");
  chatter.wire->add(helloOf("C", R"(,"code":"ZZZZZZ")"));
  EXPECT_TRUE(runLoopUntil([&] { return *big.ended && *chatter.ended; }));
  EXPECT_EQ(chatter.count("refused"), 1);
  EXPECT_EQ(big.count("refused"), 0);
  EXPECT_EQ(host.players().size(), 2u);
  EXPECT_EQ(host.relayLinks().size(), 2u);  // the guest and the unadmitted deep one
  EXPECT_FALSE(deep.wire->stream().ended());
  // The party goes on for the admitted guest.
  host.showInfoOnTv(true);
  EXPECT_TRUE(guests[0].waitFor("showInfo"));
  EXPECT_EQ(deep.count("showInfo"), 0);
  host.close();
}
