// The party controller's saved membership: when it is written, what it holds, and resuming.

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/client/client_session.hpp"
#include "net/party/host_party.hpp"
#include "net/wire/party_timing.hpp"
#include "party/controller/membership.hpp"
#include "party/controller/party.hpp"
#include "platform/json.hpp"
#include "platform/user_message.hpp"
#include "support/loop_support.hpp"
#include "support/party_support.hpp"

using namespace quillet;
using namespace quillet::testing_support;

namespace {

using Ptr = std::shared_ptr<PartyController>;
using Clock = std::chrono::system_clock;
using std::chrono::seconds;

Ptr active() {
  return party::activeParty().value();
}

// Equals the default "seen" of membershipText, so a membership built there is exactly as old as
// now minus t0.
const Clock::time_point t0 = Clock::time_point(std::chrono::milliseconds(1700000000000));

// Gives every test a clock it can set. The tests look at the saved membership only through the
// settings object of home, the place the controller writes to, and count writes with home->saves.
class MembershipTest : public PartyTest {
 protected:
  void SetUp() override {
    PartyTest::SetUp();
    // The lambda reads the field at each call, so assigning to now moves the controller's time
    // without installing the clock again.
    party::services().now = [this] { return now; };
  }

  // Parses the stored JSON afresh on each call, so an expectation sees what was really written and
  // not what the controller remembers. It is empty when no party is stored.
  std::optional<PartyMembership> saved() const {
    if (!home->settings().party) return std::nullopt;
    return PartyMembership::parse(*home->settings().party);
  }
  std::int64_t millis(Clock::time_point t) const { return PartyMembership::millisOf(t); }

  // Saves a membership as the settings file would hold it.
  void save(const std::string& text) {
    // Goes straight into the settings, past the controller. The counter is then cleared so that a
    // test counts only the writes that follow.
    home->settings().party = std::make_unique<Json>(Json::parse(text));
    home->saves = 0;
  }

  Clock::time_point now = t0;
};

// Party id, player id and secret are fixed, and the resume tests compare against them. The peers
// text is pasted in unquoted, so it has to be a whole JSON array, while the code gets its quotes
// here.
std::string membershipText(bool online, bool host, const std::string& peers = "[]",
                           const std::string& code = "K7PM2X", long long seen = 1700000000000) {
  return std::string(R"({"partyId":"aaaabbbbccccdddd","online":)") + (online ? "true" : "false") +
         R"(,"host":)" + (host ? "true" : "false") + R"(,"code":")" + code +
         R"(","team":"Old Team","id":"me00","secret":"0123456789abcdef","peers":)" + peers +
         R"(,"seen":)" + std::to_string(seen) + "}";
}

}  // namespace

// ---- Writing

TEST_F(MembershipTest, AConnectedPartyIsWrittenOnChangeAndAtMostOncePerFiveMinutes) {
  auto host = std::make_shared<TestHost>();
  Ptr c = PartyController::adopt(host);
  // The first write comes from a pass on the main loop and not from adopt itself, so the loop has
  // to run before anything can be read back.
  settle();
  ASSERT_TRUE(saved());
  EXPECT_EQ(home->saves, 1);
  EXPECT_EQ(saved()->seen, millis(t0));
  EXPECT_EQ(saved()->partyId, host->party.id);
  EXPECT_TRUE(saved()->host);
  EXPECT_FALSE(saved()->online);
  EXPECT_EQ(saved()->id, host->myId());
  EXPECT_EQ(saved()->secret, host->rejoinSecret);

  // The rows build on each other: the save counter is never cleared between them, and the age of a
  // membership depends on what an earlier row wrote.
  struct Step {
    const char* name;
    int atSeconds;
    std::function<void()> act;
    int saves;          // in all, after the step
    int seenAtSeconds;  // "seen" after the step
  };
  // The write happens within this call, which is why the loop below can check the counter without
  // settling.
  auto notify = [&] { host->notifyListeners(); };
  // The limit of 300 s counts from the last "seen". At 299 s nothing is written, at 300 s it is.
  // While the relay reconnects, "seen" stays at 310, even in the write that the new team name
  // causes. At 1003 s the party is connected again with a "seen" 693 s old, so it is written and
  // stamped anew.
  const std::vector<Step> steps = {
      {"unchanged soon after", 100, notify, 1, 0},
      {"unchanged, not yet 300 s", 299, notify, 1, 0},
      {"unchanged, 300 s old", 300, notify, 2, 300},
      {"stamped when hidden", 310, [&] { c->stampSeen(); }, 3, 310},
      {"relay reconnecting, unchanged", 1000,
       [&] {
         host->reconnecting = true;
         notify();
       },
       3, 310},
      {"stamp while disconnected does nothing", 1001, [&] { c->stampSeen(); }, 3, 310},
      {"changed while disconnected keeps the old seen", 1002,
       [&] {
         host->party.team = "Renamed";
         notify();
       },
       4, 310},
      {"connected again", 1003,
       [&] {
         host->reconnecting = false;
         notify();
       },
       5, 1003},
  };
  for (const Step& step : steps) {
    // The clock moves before the action, because a write stamps "seen" with the time at that
    // moment.
    now = t0 + seconds(step.atSeconds);
    step.act();
    EXPECT_EQ(home->saves, step.saves) << step.name;
    ASSERT_TRUE(saved()) << step.name;
    EXPECT_EQ(saved()->seen, millis(t0 + seconds(step.seenAtSeconds))) << step.name;
  }
  EXPECT_EQ(saved()->team, "Renamed");

  // Leaving forgets it.
  c->leave();
  EXPECT_FALSE(home->settings().party);
  // Forgetting is a save too: five from the steps and one for the removal.
  EXPECT_EQ(home->saves, 6);
}

TEST_F(MembershipTest, SixteenPlayersMovingTheirCursorsWriteTheFileOncePerFiveMinutes) {
  auto host = std::make_shared<TestHost>();
  // Fifteen are added to the host's own entry, which makes sixteen.
  for (int i = 1; i < 16; ++i) {
    PartyPlayer p;
    p.id = "p" + std::to_string(i);
    p.name = "Player " + std::to_string(i);
    p.rank = i;
    host->party.roster.push_back(p);
  }
  Ptr c = PartyController::adopt(host);
  settle();
  // Fifteen minutes of 16 players moving 20 times a second, a change pass each.
  const int perSecond = 16 * 20;
  // Taking every 83rd tick keeps the test quick: a pass about each 259 ms instead of each 3 ms.
  // Passes then miss the exact marks. The first one past 300 s is tick 96031, at 300.096 s, and
  // the next limit counts from there. Running on to 901 s leaves room for this drift, so the
  // fourth write still falls inside the loop.
  for (int tick = 0; tick <= 901 * perSecond; tick += 83) {
    now = t0 + std::chrono::milliseconds(tick * 1000LL / perSecond);
    host->notifyListeners();
  }
  EXPECT_EQ(home->saves, 4);  // at 0, 300, 600 and 900 seconds
}

TEST_F(MembershipTest, AGuestSavesItsHostsAddressesAndTheCodeItCameWith) {
  const std::string roster =
      R"([{"id":"me01","name":"Me","rank":1,"lan":"192.168.1.40"},)"
      R"({"id":"h","name":"Host","rank":2,"host":true,"lan":"192.168.1.20","port":41000},)"
      R"({"id":"p2","name":"Two","rank":3,"lan":"192.168.1.30","port":5},{"id":"p3","name":"Three","rank":4}])";
  Guest wifi = admitGuest(stateOf(StateSpec().code("4821").roster(roster)), false);
  // Differs from the address and port that the roster gives for the host, so the expected list can
  // show both and their order.
  wifi.session->lanHost = ClientSession::Address{"192.168.1.21", 41001};
  Ptr c = PartyController::joined(wifi.session, *home);
  settle();
  ASSERT_TRUE(saved());
  EXPECT_EQ(saved()->code, "4821");
  EXPECT_FALSE(saved()->host);
  EXPECT_EQ(saved()->id, "me01");
  EXPECT_EQ(saved()->secret, wifi.session->rejoinSecret());
  // The address of the session comes first, then the host's from the roster, then the other
  // players'. The entry for p2 gets port 41000 and not the 5 from its roster line. This device
  // (me01) is left out, and so is p3, which has no address.
  const std::vector<PartyMembership::Peer> peers = {
      {"192.168.1.21", 41001}, {"192.168.1.20", 41000}, {"192.168.1.30", 41000}};
  EXPECT_EQ(saved()->peers, peers);
  // Ends the Wi-Fi party and removes its membership, so what is read below can only come from the
  // online one.
  c->leave();

  // An online party's state holds no code: the guest keeps the room code it joined with.
  Guest online = admitGuest(stateOf(StateSpec().mode("online")), false,
                            R"({"t":"hello","v":4,"code":"K7PM2X")");
  c = PartyController::joined(online.session, *home);
  settle();
  ASSERT_TRUE(saved());
  EXPECT_TRUE(saved()->online);
  EXPECT_EQ(saved()->code, "K7PM2X");
  // An online party is resumed by its room code, so it keeps no addresses.
  EXPECT_TRUE(saved()->peers.empty());
}

TEST_F(MembershipTest, NothingIsWrittenOrForgottenBeforeTheFirstPass) {
  Guest guest = admitGuest(stateOf(), false);
  Ptr c = PartyController::joined(guest.session, *home);
  // Comes before the loop has run, so the first pass finds the party already left. Unlike leaving
  // a saved party, this causes no save, as there is nothing to remove.
  c->leave();
  settle();
  EXPECT_EQ(home->saves, 0);
  EXPECT_FALSE(home->settings().party);
}

// ---- Resuming

TEST_F(MembershipTest, UnusableMembershipsAreRemovedQuietly) {
  // An empty text stands for no stored party at all. The saves column is 1 where resume has to
  // remove something and 0 where there was nothing to remove.
  struct Case {
    const char* name;
    std::optional<std::string> text;
    Clock::time_point at;
    int saves;
  };
  const std::vector<Case> cases = {
      {"none saved", std::nullopt, t0, 0},
      {"online as a text",
       R"({"partyId":"aaaabbbbccccdddd","online":"true","host":false,"code":"","id":"me00","secret":"0123456789abcdef"})",
       t0, 1},
      {"a millisecond past two hours", membershipText(true, false),
       t0 + seconds(7200) + std::chrono::milliseconds(1), 1},
  };
  int joins = 0;
  // Counts attempts only. The total has to stay 0, because an unusable membership is dropped
  // before any session is asked for.
  party::services().byCode = [&](std::string, int, std::string, std::string,
                                 std::string) -> Task<std::unique_ptr<ClientSession>> {
    ++joins;
    co_return nullptr;
  };
  for (const Case& c : cases) {
    if (c.text) {
      save(*c.text);
    } else {
      // Does by hand what save() does for the other rows: an earlier row must leave neither a
      // party nor a count behind.
      home->settings().party.reset();
      home->saves = 0;
    }
    now = c.at;
    // Asking has no effect on the settings. The removal counted below is done by resume, which
    // gets the whole home.
    EXPECT_EQ(PartyController::canResume(home->settings()), false) << c.name;
    EXPECT_EQ(awaitTask(PartyController::resume(*home)), nullptr) << c.name;
    EXPECT_EQ(home->saves, c.saves) << c.name;
    EXPECT_FALSE(home->settings().party) << c.name;
  }
  EXPECT_EQ(joins, 0);

  // Exactly two hours is still usable.
  save(membershipText(true, false));
  // The age is now 7,200,000 ms, one less than in the rejected case above, so the limit itself is
  // included.
  now = t0 + seconds(7200);
  EXPECT_TRUE(PartyController::canResume(home->settings()));
}

TEST_F(MembershipTest, AnOnlineGuestRejoinsItsRoomUnderItsOldId) {
  save(membershipText(true, false));
  std::vector<std::string> asked;
  std::shared_ptr<FakePipe> pipe;
  party::services().byCode = [&](std::string code, int color, std::string name, std::string id,
                                 std::string secret) -> Task<std::unique_ptr<ClientSession>> {
    asked = {code, std::to_string(color), name, id, secret};
    // Makes the join finish on a later turn of the loop, as a real one would, so resume has to
    // wait for it.
    co_await delay(std::chrono::milliseconds(1));
    Joined joined = admitInto(stateOf(StateSpec().mode("online")), false,
                              R"({"t":"hello","v":4,"code":")" + code + "\"");
    // Keeps the pipe object alive after this coroutine has ended.
    pipe = joined.pipe;
    co_return std::move(joined.session);
  };
  Ptr c = awaitTask(PartyController::resume(*home));
  ASSERT_TRUE(c);
  EXPECT_EQ(active(), c);
  // Code, id and secret come from the membership. Color 3 and the name "Me" are not in it, so
  // resume has to take them from elsewhere.
  EXPECT_EQ(asked, (std::vector<std::string>{"K7PM2X", "3", "Me", "me00", "0123456789abcdef"}));
  settle();
  EXPECT_EQ(saved()->code, "K7PM2X");  // rewritten by the first pass
}

TEST_F(MembershipTest, AWifiGuestTriesItsPeersInOrderWithoutAnEmptyCode) {
  save(membershipText(false, false,
                      R"([{"address":"host.local","port":1},{"address":"10.0.0.1","port":41000},)"
                      R"({"address":"10.0.0.2","port":41001},{"address":"10.0.0.3","port":41002}])",
                      ""));
  std::vector<std::string> tried;
  party::services().direct = [&](std::string address, int port, std::optional<std::string> code,
                                 int, std::string, std::string,
                                 std::string) -> Task<std::unique_ptr<ClientSession>> {
    tried.push_back(address + ":" + std::to_string(port) + (code ? " " + *code : ""));
    co_await delay(std::chrono::milliseconds(1));
    // A refusal arrives as an exception, and resume has to catch it and go on to the next peer.
    if (address == "10.0.0.1") throw UserMessage("refused");
    Joined joined = admitInto(stateOf(), false);
    co_return std::move(joined.session);
  };
  Ptr c = awaitTask(PartyController::resume(*home));
  ASSERT_TRUE(c);
  EXPECT_EQ(tried, (std::vector<std::string>{"10.0.0.1:41000", "10.0.0.2:41001"}));
}

TEST_F(MembershipTest, ASessionOfAnotherPartyIsClosedAndOnlyTheFormerHostHostsAgain) {
  // Matters for the former host only, whose resume starts a new party. These options keep that
  // party on the loopback address.
  party::services().hostOptions = [](HostSession::Options& o) {
    o.discovery = quietHostOptions(o.global, o.lan).discovery;
    o.bind = LanServer::Bind::loopback;
  };
  for (bool wasHost : {false, true}) {
    SCOPED_TRACE(wasHost ? "former host" : "guest");
    save(membershipText(false, wasHost, R"([{"address":"10.0.0.1","port":41000}])"));
    std::shared_ptr<FakePipe> pipe;
    party::services().direct = [&](std::string, int, std::optional<std::string>, int, std::string,
                                   std::string,
                                   std::string) -> Task<std::unique_ptr<ClientSession>> {
      co_await delay(std::chrono::milliseconds(1));
      // A session opens at the saved address, but its party id is not the saved aaaabbbbccccdddd,
      // so resume must not accept it.
      Joined joined = admitInto(stateOf(StateSpec().id("zzzzyyyyxxxxwwww")), false);
      pipe = joined.pipe;
      co_return std::move(joined.session);
    };
    Ptr c = awaitTask(PartyController::resume(*home));
    ASSERT_TRUE(pipe);
    // Holds in both rounds: the foreign session is closed whether or not a new party follows.
    EXPECT_GT(pipe->closes, 0);
    if (!wasHost) {
      EXPECT_EQ(c, nullptr);
      EXPECT_FALSE(home->settings().party);
      continue;
    }
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isHost());
    EXPECT_EQ(c->team(), "Old Team");
    EXPECT_EQ(home->settings().teamName, "Old Team");
    // It is a new party that only takes over the team name, so its id differs from the saved one.
    EXPECT_NE(c->state()->id, "aaaabbbbccccdddd");
    c->leave();
  }
}

TEST_F(MembershipTest, ALateJoinIsClosedAndAPartyStartedMeanwhileStays) {
  // The online rejoin is given 120 ms: enough for a loaded machine to ask for the session
  // before it gives up, which the late session this test closes needs.
  PartyTiming::scaleDown(100);
  save(membershipText(true, false));
  // A gate that the test opens by hand, so it decides when the session arrives.
  auto release = std::make_shared<Later<bool>>();
  std::shared_ptr<FakePipe> pipe;
  party::services().byCode = [&](std::string, int, std::string, std::string,
                                 std::string) -> Task<std::unique_ptr<ClientSession>> {
    // The variable release is replaced further down. This copy keeps the gate being awaited alive
    // for as long as the coroutine needs it.
    auto wait = release;
    co_await *wait;
    Joined joined = admitInto(stateOf(), false);
    pipe = joined.pipe;
    co_return std::move(joined.session);
  };
  // Given up at its time-out: the session that comes later is closed.
  EXPECT_EQ(awaitTask(PartyController::resume(*home)), nullptr);
  EXPECT_FALSE(home->settings().party);
  // Resume has already returned null here, so the session that now appears has nobody waiting for
  // it.
  release->give(true);
  runLoopUntil([&] { return pipe && pipe->closes > 0; });
  ASSERT_TRUE(pipe);
  EXPECT_GT(pipe->closes, 0);
  EXPECT_EQ(active(), nullptr);

  // The user joins a party while the resume waits: that party stays.
  PartyTiming::reset();
  // With the timing back at its normal length, the resume stays waiting at the gate while the user
  // joins, instead of giving up first.
  save(membershipText(true, false));
  release = std::make_shared<Later<bool>>();
  // Forgets the pipe of the first half, whose close count would otherwise satisfy the check at the
  // end.
  pipe.reset();
  // Kept as a task and not awaited yet, so the join below happens while it is pending.
  Task<Ptr> resuming = PartyController::resume(*home);
  Guest mine = admitGuest(stateOf(StateSpec().id("mmmmnnnnoooopppp")), false);
  Ptr user = PartyController::joined(mine.session, *home);
  // Lets the user's party have its first pass and be saved before the late session arrives.
  settle();
  release->give(true);
  EXPECT_EQ(awaitTask(resuming), nullptr);
  EXPECT_EQ(active(), user);
  ASSERT_TRUE(pipe);
  EXPECT_GT(pipe->closes, 0);
  ASSERT_TRUE(saved());
  EXPECT_EQ(saved()->partyId, "mmmmnnnnoooopppp");
}

TEST_F(MembershipTest, SixteenUnreachablePeersNeverBlockTheLoop) {
  // Hostile settings: 10,000 peers, of which the first 16 are read; nothing listens on
  // these loopback ports, so every attempt fails.
  std::string peers = "[";
  for (int i = 0; i < 10000; ++i) {
    if (i) peers += ",";
    peers += R"({"address":"127.0.0.)" + std::to_string(1 + i % 200) + R"(","port":)" +
             std::to_string(1 + i % 16) + "}";
  }
  save(membershipText(false, false, peers + "]"));
  ASSERT_EQ(saved()->peers.size(), 16u);
  PartyTiming::scaleDown(20);  // 200 ms per peer at most
  int ticks = 0;
  // This timer fires only while the main loop turns. Its count therefore shows whether the
  // attempts left the loop free.
  const guint ticker = g_timeout_add(
      5,
      [](gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  Task<Ptr> resuming = PartyController::resume(*home);
  // Resume has to hand control back before the attempts are over; a blocking version would already
  // be finished here.
  EXPECT_FALSE(resuming.ready());
  // Sixteen peers at 200 ms each take 3.2 s at most, well within the 20 s allowed.
  EXPECT_EQ(awaitTask(resuming, std::chrono::seconds(20)), nullptr);
  // The callback writes to the local variable ticks, so the timer has to go before the function
  // returns.
  g_source_remove(ticker);
  EXPECT_GT(ticks, 0);
  EXPECT_FALSE(home->settings().party);
}
