/*
 * Tests how party hosts announce themselves on the network, how a browser gathers and asks them,
 * and how a watch spots another host of its own party. Most browser tests hand datagrams straight
 * to receive() and let ScriptedHosts hold each information request open until the test answers it;
 * the later tests use real loopback sockets, and the last one joins announcer, browser and host
 * together. Answers and datagrams take effect only while the main loop runs, hence the
 * runLoopUntil and awaitTask calls between a step and its check. The PartyTiming scale is shared
 * by all tests in the process, so a test that shortens it has to have it reset at its end.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

#include "about/web_site.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/discovery/announcer.hpp"
#include "net/discovery/ask_game_info.hpp"
#include "net/discovery/game_browser.hpp"
#include "net/discovery/party_watch.hpp"
#include "net/session/session_messages.hpp"
#include "net/wire/party_timing.hpp"
#include "platform/udp.hpp"
#include "platform/user_message.hpp"
#include "support/info_host.hpp"
#include "support/loop_support.hpp"

using namespace quillet;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::InfoHost;
using testing_support::runLoopUntil;

namespace {

std::string v2(std::string_view id, int port = 4000) {
  return discovery::announcement(id, {"party1", 1, 0}, port);
}

// This older form carries the host's name and the player count in the datagram itself, so such a
// game can be listed without asking its host.
std::string v1(std::string_view id, std::string_view host, int players = 2) {
  return std::string(R"({"app":"quillet","v":1,"id":")") + std::string(id) +
         R"(","port":5000,"host":")" + std::string(host) + R"(","title":"Old","players":)" +
         std::to_string(players) + R"(,"code":false})";
}

// Information requests that the test answers by hand.
struct ScriptedHosts {
  // One request as the browser made it, with the answer its coroutine waits for.
  struct Ask {
    std::string address;
    int port;
    Later<std::optional<GameInfo>> answer;
  };
  std::vector<Ask> asks;
  // Requests begun and not yet ended. TearDown waits for this to reach zero, and mostAtOnce keeps
  // its highest value.
  int running = 0;
  int mostAtOnce = 0;

  GameBrowser::InfoRequest request() {
    // The request's coroutine keeps no capture: the browser that holds this function may
    // go before the answer comes.
    return [this](std::string address, int port) {
      // The coroutine gets its own copy of the answer to wait on, because a later push_back may
      // move the elements of asks while this request is still open.
      asks.push_back(Ask{std::move(address), port, {}});
      return wait(this, asks.back().answer);
    };
  }
  // Being static, it keeps all it needs in its parameters, which live in the coroutine's frame. An
  // empty answer ends the request with an exception, as a failed request would.
  static Task<GameInfo> wait(ScriptedHosts* self, Later<std::optional<GameInfo>> answer) {
    self->mostAtOnce = std::max(self->mostAtOnce, ++self->running);
    std::optional<GameInfo> info = co_await answer;
    // Counted down before the throw, so a failed request counts as ended too.
    --self->running;
    if (!info) throw UserMessage("no game");
    co_return *info;
  }
  // An index without a request throws std::out_of_range; nullopt makes the request fail. TearDown
  // calls this for every request, including those a test has already answered.
  void answer(std::size_t i, std::optional<GameInfo> info) {
    asks.at(i).answer.give(std::move(info));
  }
};

GameInfo hostedBy(std::string host) {
  return GameInfo{std::move(host), "Title", 2, false, 0};
}

// Reads info without checking it, relying on the browser to list a game only once its information
// is known.
std::vector<std::string> listedHosts(const GameBrowser& browser) {
  std::vector<std::string> out;
  for (const GameAnnouncement& g : browser.games()) out.push_back(g.info->host);
  return out;
}

class GameBrowserTest : public testing::Test {
 protected:
  void TearDown() override {
    // Requests a test left hanging fail now, so that none outlives the test.
    for (std::size_t i = 0; i < hosts.asks.size(); ++i) hosts.answer(i, std::nullopt);
    // A waiting request holds a pointer to hosts, so each must end before the fixture is
    // destroyed.
    EXPECT_TRUE(runLoopUntil([&] { return hosts.running == 0; }));
    // Done here and not in the tests, so that it also happens when an ASSERT ends a test early.
    PartyTiming::reset();
  }
  GameBrowser::Options options() {
    GameBrowser::Options o;
    o.ask = hosts.request();
    return o;
  }
  // Being a member of the fixture, it outlives the browser that each test body creates.
  ScriptedHosts hosts;
};

}  // namespace

TEST_F(GameBrowserTest, ListsAnsweredGamesByHostNameInCodeUnitOrder) {
  GameBrowser browser(options());
  int changes = 0;
  browser.signal_changed().connect([&] { ++changes; });
  browser.receive(v2("g1"), "10.0.0.1");
  browser.receive(v2("g2"), "10.0.0.2");
  browser.receive(v2("g3"), "10.0.0.3");
  // Each newly heard game signals a change, although games() is still empty at this point.
  EXPECT_EQ(changes, 3);
  ASSERT_EQ(hosts.asks.size(), 3u);
  EXPECT_EQ(hosts.asks[1].address, "10.0.0.2");
  EXPECT_EQ(hosts.asks[1].port, 4000);
  // Nothing is listed before its information arrives.
  EXPECT_TRUE(browser.games().empty());
  hosts.answer(0, hostedBy("bea"));
  hosts.answer(1, hostedBy("Zed"));
  hosts.answer(2, hostedBy("bea"));
  EXPECT_TRUE(runLoopUntil([&] { return browser.games().size() == 3; }));
  // 'Z' is 90 and 'b' is 98, so "Zed" comes first; an order that ignored case would put it last.
  EXPECT_EQ(listedHosts(browser), (std::vector<std::string>{"Zed", "bea", "bea"}));
  // Equal names keep their order of first arrival.
  EXPECT_EQ(browser.games()[1].id, "g1");
  EXPECT_EQ(browser.games()[2].id, "g3");
  // Three changes for the datagrams and one more for each of the three answers.
  EXPECT_EQ(changes, 6);
}

TEST_F(GameBrowserTest, OlderProgramsAreListedAtOnceAndNoticesNever) {
  GameBrowser browser(options());
  browser.receive(v1("old1", "Ola"), "10.0.0.4");
  browser.receive(discovery::updateNotice("new1", 4000), "10.0.0.5");
  browser.receive(v1("old2", "Bad", 17), "10.0.0.6");
  // Of the three datagrams only old1 leaves a record: the notice is passed over, and old2 is
  // dropped for its count of 17 players. None of them causes a request.
  EXPECT_TRUE(hosts.asks.empty());
  ASSERT_EQ(browser.games().size(), 1u);
  EXPECT_TRUE(browser.games()[0].outdated);
  EXPECT_EQ(browser.games()[0].info->host, "Ola");
  EXPECT_EQ(browser.records().size(), 1u);
}

TEST_F(GameBrowserTest, AsksAtMostOnceAPeriodAndKeepsWhatItKnows) {
  GameBrowser browser(options());
  browser.receive(v2("g1"), "10.0.0.1");
  // Datagrams while the request runs start no second one.
  browser.receive(v2("g1"), "10.0.0.1");
  EXPECT_EQ(hosts.asks.size(), 1u);
  hosts.answer(0, hostedBy("Ann"));
  EXPECT_TRUE(runLoopUntil([&] { return browser.requestsRunning() == 0; }));
  // Answered just now: the next datagram keeps the information and asks nothing.
  browser.receive(v2("g1"), "10.0.0.1");
  EXPECT_EQ(hosts.asks.size(), 1u);
  EXPECT_EQ(listedHosts(browser), std::vector<std::string>{"Ann"});

  // Once the period has passed, a datagram asks again; the known information stays shown
  // meanwhile, and a failed answer leaves it.
  PartyTiming::scaleDown(100);  // the period is 50 ms now
  // The datagram is repeated on every pass because time alone starts no request. The passes stop
  // at the second request, and datagrams that come while it runs add none, so the count cannot
  // overshoot 2.
  EXPECT_TRUE(runLoopUntil(
      [&] {
        browser.receive(v2("g1"), "10.0.0.1");
        return hosts.asks.size() == 2;
      },
      5s));
  EXPECT_EQ(listedHosts(browser), std::vector<std::string>{"Ann"});
  hosts.answer(1, std::nullopt);
  EXPECT_TRUE(runLoopUntil([&] { return browser.requestsRunning() == 0; }));
  EXPECT_EQ(listedHosts(browser), std::vector<std::string>{"Ann"});
}

TEST_F(GameBrowserTest, ALoopbackDatagramOnlyRefreshesAGameHeardOnTheNetwork) {
  GameBrowser browser(options());
  browser.receive(v2("g1", 4000), "192.168.1.7");
  int changes = 0;
  browser.signal_changed().connect([&] { ++changes; });
  const auto seen = browser.records()[0].seen;
  // The port differs as well, so a wrong takeover would show in the port and not only in the
  // address.
  browser.receive(v2("g1", 4001), "127.0.0.1");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(browser.records()[0].address, "192.168.1.7");
  EXPECT_EQ(browser.records()[0].port, 4000);
  // Not strictly later: both datagrams may fall on the same tick of the clock.
  EXPECT_GE(browser.records()[0].seen, seen);
  // The other way round the network address takes over.
  browser.receive(v2("g2", 4000), "127.0.0.1");
  browser.receive(v2("g2", 4000), "192.168.1.8");
  EXPECT_EQ(browser.records()[1].address, "192.168.1.8");
}

TEST_F(GameBrowserTest, AFloodOfAnnouncementsStaysBounded) {
  GameBrowser browser(options());
  // A host that answered stays through the flood.
  browser.receive(v2("real"), "10.0.0.1");
  hosts.answer(0, hostedBy("Real"));
  EXPECT_TRUE(runLoopUntil([&] { return browser.games().size() == 1; }));
  for (int i = 0; i < 5000; ++i) {
    browser.receive(v2("spoof" + std::to_string(i)), "10.0.0." + std::to_string(2 + i % 200));
    // Checked after every datagram, since a limit exceeded for a moment would not show at the end.
    ASSERT_LE(browser.records().size(), 64u);
    ASSERT_LE(browser.requestsRunning(), 4u);
  }
  EXPECT_EQ(browser.records().size(), 64u);
  // The first request had ended before the flood, so this peak comes from the flood alone.
  EXPECT_EQ(hosts.mostAtOnce, 4);
  EXPECT_EQ(hosts.asks.size(), 5u);  // the real one, then four that never answer
  EXPECT_EQ(listedHosts(browser), std::vector<std::string>{"Real"});
  // The newest game gets in, replacing a stale one that nobody answered for.
  EXPECT_EQ(browser.records().back().id, "spoof4999");
  EXPECT_EQ(browser.records().front().id, "real");

  // When the hanging requests fail, others may run again, still at most four.
  for (std::size_t i = 1; i < hosts.asks.size(); ++i) hosts.answer(i, std::nullopt);
  EXPECT_TRUE(runLoopUntil([&] { return browser.requestsRunning() == 0; }));
  // The table is still full of games that nobody answered for, yet the new one gets a place and,
  // with no request running, is asked about at once.
  browser.receive(v2("late1"), "10.0.0.9");
  EXPECT_EQ(browser.requestsRunning(), 1u);
}

TEST_F(GameBrowserTest, OneFloodingDeviceCannotCrowdOutTheOthers) {
  GameBrowser browser(options());
  for (int i = 0; i < 1000; ++i) browser.receive(v2("spoof" + std::to_string(i)), "10.0.0.66");
  // Its newest four games are held, one of them being asked about.
  ASSERT_EQ(browser.records().size(), 4u);
  EXPECT_EQ(browser.records().back().id, "spoof999");
  // One request for the whole device, although four may run in all: the rest stay free for other
  // devices.
  EXPECT_EQ(browser.requestsRunning(), 1u);
  ASSERT_EQ(hosts.asks.size(), 1u);
  // Another device is asked at once and listed.
  browser.receive(v2("real"), "10.0.0.1");
  ASSERT_EQ(hosts.asks.size(), 2u);
  EXPECT_EQ(hosts.asks[1].address, "10.0.0.1");
  hosts.answer(1, hostedBy("Real"));
  EXPECT_TRUE(runLoopUntil([&] { return browser.games().size() == 1; }));
  for (int i = 0; i < 1000; ++i) browser.receive(v2("again" + std::to_string(i)), "10.0.0.66");
  EXPECT_EQ(listedHosts(browser), std::vector<std::string>{"Real"});
  // Four games of the flooding device and the real one. The second flood replaced only records of
  // its own device.
  EXPECT_EQ(browser.records().size(), 5u);
}

TEST_F(GameBrowserTest, FullOfAnsweredGamesANewOneWaits) {
  GameBrowser::Options o = options();
  // A small table, so that three answered games fill it.
  o.maxRecords = 3;
  GameBrowser browser(o);
  for (int i = 0; i < 3; ++i) {
    browser.receive(v2("g" + std::to_string(i)), "10.0.0." + std::to_string(i + 1));
    // Each datagram starts its request inside receive(), so request i belongs to game i. The loop
    // has not run yet, so all three are open together, still below the limit of four.
    hosts.answer(i, hostedBy("H" + std::to_string(i)));
  }
  EXPECT_TRUE(runLoopUntil([&] { return browser.games().size() == 3; }));
  browser.receive(v2("g9"), "10.0.0.9");
  // Games that have answered are not pushed out for a new one, so g9 is neither recorded nor asked
  // about.
  EXPECT_EQ(browser.records().size(), 3u);
  EXPECT_EQ(hosts.asks.size(), 3u);
}

TEST_F(GameBrowserTest, DisposingDropsLateAnswersAndListeners) {
  auto browser = std::make_unique<GameBrowser>(options());
  int changes = 0;
  browser->signal_changed().connect([&] { ++changes; });
  browser->receive(v2("g1"), "10.0.0.1");
  EXPECT_EQ(changes, 1);
  browser->dispose();
  // The request itself still runs to its end; only its result no longer reaches the list.
  hosts.answer(0, hostedBy("Ann"));
  EXPECT_TRUE(runLoopUntil([&] { return hosts.running == 0; }));
  EXPECT_TRUE(browser->games().empty());
  // After dispose() a datagram has no effect: the count of changes stays at 1 and no second
  // request is made.
  browser->receive(v2("g2"), "10.0.0.1");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(hosts.asks.size(), 1u);
  // An answer after the browser has gone touches nothing.
  auto other = std::make_unique<GameBrowser>(options());
  other->receive(v2("g4"), "10.0.0.1");
  other.reset();
  // Index 1, because g2 was never asked about and so g4 made the second request.
  hosts.answer(1, hostedBy("Bo"));
  EXPECT_TRUE(runLoopUntil([&] { return hosts.running == 0; }));
}

TEST_F(GameBrowserTest, ForgetsASilentGameAtTheFirstSweepAfterItsLimit) {
  PartyTiming::scaleDown(10);  // sweep every 100 ms, forget after 400 ms
  GameBrowser::Options o = options();
  o.bindAddress = "127.0.0.1";
  // Port 0 lets the system pick a free one, so that tests running side by side do not collide.
  o.port = 0;
  GameBrowser browser(o);
  awaitTask(browser.start());
  ASSERT_FALSE(browser.error());
  ASSERT_NE(browser.port(), 0);
  // g1 is last heard no earlier than this.
  const auto start = GameAnnouncement::Clock::now();
  browser.receive(v2("g1"), "10.0.0.1");
  browser.receive(v2("g2"), "10.0.0.2");
  hosts.answer(0, hostedBy("A"));
  hosts.answer(1, hostedBy("B"));
  EXPECT_TRUE(runLoopUntil([&] { return browser.games().size() == 2; }));
  // g2 keeps announcing; g1 falls silent and goes, not before its limit has passed.
  EXPECT_TRUE(runLoopUntil([&] {
    // Sent again on every pass, so g2 never reaches the limit and the single record left can only
    // be the one that kept talking.
    browser.receive(v2("g2"), "10.0.0.2");
    return browser.records().size() == 1;
  }));
  EXPECT_GE(GameAnnouncement::Clock::now() - start, PartyTiming::current().forget);
  EXPECT_EQ(browser.records()[0].id, "g2");
}

TEST_F(GameBrowserTest, APortItCannotTakeIsReported) {
  // A socket that does not share its port holds it.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the zeroed address is 0, so the system chooses one; getsockname then tells which
  // it was.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  socklen_t length = sizeof where;
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length), 0);

  GameBrowser::Options o = options();
  o.bindAddress = "127.0.0.1";
  // The socket address holds the port in network byte order, the options take it in the host's.
  o.port = ntohs(where.sin_port);
  GameBrowser browser(o);
  int changes = 0;
  browser.signal_changed().connect([&] { ++changes; });
  awaitTask(browser.start());
  ::close(fd);
  // start() ends normally even when the bind fails: the failure is found in error(), with the
  // system's reason between the brackets, and is signalled once.
  ASSERT_TRUE(browser.error());
  EXPECT_TRUE(browser.error()->starts_with("Could not listen for games on this network ("))
      << *browser.error();
  EXPECT_TRUE(browser.error()->ends_with(").")) << *browser.error();
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(browser.games().empty());
}

TEST(Announcer, SendsBothFormsToEveryTargetAtOnceAndThenEachPeriod) {
  PartyTiming::scaleDown(20);  // every 50 ms
  // One listener per target address, on one port.
  UdpSocket first("127.0.0.1", 0, false);
  // The announcer sends to one port on all its targets, so the second listener needs the same port
  // number on another loopback address.
  UdpSocket second("127.0.0.2", first.port(), false);
  std::map<std::string, std::vector<std::string>> heard;
  first.listen(
      [&](std::string_view bytes, const std::string&) { heard["127.0.0.1"].emplace_back(bytes); },
      discovery::maxDatagram);
  second.listen(
      [&](std::string_view bytes, const std::string&) { heard["127.0.0.2"].emplace_back(bytes); },
      discovery::maxDatagram);
  Announcer::Options o;
  o.port = first.port();
  // The last entry cannot be sent to. It still counts among the targets, and must not keep the
  // others from getting their datagrams.
  o.targets = [] { return std::vector<std::string>{"127.0.0.1", "127.0.0.2", "not an address"}; };
  Announcer announcer(o);
  awaitTask(announcer.start("abc123", {"party9", 4, 2}, 43210));
  EXPECT_TRUE(announcer.running());
  EXPECT_EQ(announcer.targets().size(), 3u);
  // Four datagrams on each address make two full rounds, which shows the repetition as well as the
  // first sending.
  EXPECT_TRUE(runLoopUntil(
      [&] { return heard["127.0.0.1"].size() >= 4 && heard["127.0.0.2"].size() >= 4; }));
  const std::string current = discovery::announcement("abc123", {"party9", 4, 2}, 43210);
  const std::string notice = discovery::updateNotice("abc123", 43210);
  for (const auto& [target, datagrams] : heard) {
    // The order within a round is fixed: 0 and 2 are announcements, 1 and 3 are notices for older
    // programs.
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(datagrams[i], i % 2 == 0 ? current : notice) << target << " " << i;
  }
  announcer.stop();
  // A second stop is allowed and changes nothing.
  announcer.stop();
  EXPECT_FALSE(announcer.running());
  // Starting again restarts with the new values.
  heard.clear();
  awaitTask(announcer.start("abc123", {"party9", 5, 0}, 43210));
  EXPECT_TRUE(runLoopUntil([&] { return !heard["127.0.0.1"].empty(); }));
  EXPECT_EQ(heard["127.0.0.1"][0], discovery::announcement("abc123", {"party9", 5, 0}, 43210));
  announcer.stop();
  PartyTiming::reset();
}

TEST(UdpSocket, SharesItsAddressAndCutsLongDatagrams) {
  UdpSocket first("127.0.0.1", 0, false);
  // Address reuse: a second socket binds the same port (as a browser and a watch do).
  UdpSocket second("127.0.0.1", first.port(), false);
  int got = 0;
  first.listen([&](std::string_view, const std::string&) { ++got; }, 16);
  second.listen([&](std::string_view, const std::string&) { ++got; }, 16);
  UdpSocket sender("127.0.0.1", 0, false);
  EXPECT_TRUE(sender.sendTo("127.0.0.1", first.port(), std::string_view("x")));
  // Which of two sockets on one port receives a datagram sent to a single address is up to the
  // system, so both count into the same number.
  EXPECT_TRUE(runLoopUntil([&] { return got >= 1; }));
  second.close();
  EXPECT_TRUE(second.closed());
  // Sending reports failure by returning false, for a closed socket as for a bad address, while
  // the constructor throws.
  EXPECT_FALSE(second.sendTo("127.0.0.1", first.port(), std::string_view("x")));
  EXPECT_FALSE(sender.sendTo("not an address", first.port(), std::string_view("x")));
  EXPECT_THROW(UdpSocket("not an address", 0, false), UdpError);
  // A datagram over the read size arrives one byte longer than that size, so that it is
  // told apart from one that fits.
  UdpSocket small("127.0.0.1", 0, false);
  std::string longest;
  // With a read size of 4, the ten bytes sent are cut to five, "01234".
  small.listen([&](std::string_view bytes,
                   const std::string& from) { longest = std::string(bytes) + " from " + from; },
               4);
  sender.sendTo("127.0.0.1", small.port(), std::string_view("0123456789"));
  EXPECT_TRUE(runLoopUntil([&] { return !longest.empty(); }));
  EXPECT_EQ(longest, "01234 from 127.0.0.1");
}

TEST(PartyWatch, ReportsOtherHostsOfItsPartyOverLoopback) {
  std::vector<std::tuple<std::string, int, std::int64_t, std::int64_t, std::string>> others;
  PartyWatch::Options o;
  o.bindAddress = "127.0.0.1";
  o.port = 0;
  // Learn a free port first, then watch it.
  {
    UdpSocket probe("127.0.0.1", 0, false);
    o.port = probe.port();
  }
  PartyWatch watch(
      "party1", "self01",
      [&](const std::string& a, int p, std::int64_t e, std::int64_t r, const std::string& id) {
        others.emplace_back(a, p, e, r, id);
      },
      o);
  awaitTask(watch.start());
  ASSERT_TRUE(watch.listening());
  UdpSocket sender("127.0.0.1", 0, true);
  // Only the last of these five may be reported. The others fail in turn: the watch's own id,
  // another party, a 0 as the stamp's first number, and a notice without a stamp. Each carries its
  // own port, so the port reported tells which one got through.
  sender.sendTo("127.0.0.1", o.port, discovery::announcement("self01", {"party1", 9, 0}, 1));
  sender.sendTo("127.0.0.1", o.port, discovery::announcement("other1", {"party2", 9, 0}, 2));
  sender.sendTo("127.0.0.1", o.port, discovery::announcement("other1", {"party1", 0, 0}, 3));
  sender.sendTo("127.0.0.1", o.port, discovery::updateNotice("other1", 4));
  sender.sendTo("127.0.0.1", o.port, discovery::announcement("other1", {"party1", 6, 2}, 5));
  EXPECT_TRUE(runLoopUntil([&] { return !others.empty(); }));
  // The valid datagram was sent last, so when it is reported the four before it have already been
  // read, and a wrong report among them would be counted here.
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(others[0], std::make_tuple(std::string("127.0.0.1"), 5, std::int64_t{6},
                                       std::int64_t{2}, std::string("other1")));
  // A report may stop the watch.
  PartyWatch* self = &watch;
  watch.stop();
  PartyWatch stopping(
      "party1", "self01",
      [&](const std::string&, int, std::int64_t, std::int64_t, const std::string&) {
        self->stop();
        // others still holds the entry from the first part, so its becoming empty shows that the
        // callback ran.
        others.clear();
      },
      o);
  awaitTask(stopping.start());
  self = &stopping;
  sender.sendTo("127.0.0.1", o.port, discovery::announcement("other2", {"party1", 6, 2}, 5));
  EXPECT_TRUE(runLoopUntil([&] { return others.empty(); }));
  EXPECT_FALSE(stopping.listening());
}

namespace {

// What askGameInfo gives: the host's name, or the failure's text, with the page to update
// from when the failure asks for an update.
std::string outcomeOf(Task<GameInfo> task) {
  try {
    return "info " + awaitTask(task, 20s).host;
  } catch (const UserMessage& m) {
    return m.what();
  } catch (const UpdateNeeded& u) {
    return u.message() + " (update from " + u.url() + ")";
  }
}

}  // namespace

TEST(AskGameInfo, ReadsTheHostsAnswerAndAlwaysClosesThePipe) {
  const AppLocalizations& t = L10n::current();
  struct Case {
    std::string name;
    std::string answer;
    InfoHost::Reply reply;
    std::string outcome;
  };
  const std::string info = GameInfo{"Ann", "Sunday", 3, true, 2}.toJson();
  // Three of the bad answers each alter one field: app, t or players. The refusals show which text
  // wins: the host's reason is trimmed, a blank one gives way to a general text, and a known code
  // uses the program's own text whatever the host wrote. For a version refusal the update page
  // comes from site::base(), not from the link in the answer.
  const std::vector<Case> cases = {
      {"an answer", info, InfoHost::Reply::answer, "info Ann"},
      {"another app",
       R"({"t":"info","app":"other","title":"S","host":"Ann","color":0,"players":1,"code":false})",
       InfoHost::Reply::answer, t.netNoGameAtAddress()},
      {"another type",
       R"({"t":"welcome","app":"quillet","title":"S","host":"Ann","color":0,"players":1,"code":false})",
       InfoHost::Reply::answer, t.netNoGameAtAddress()},
      {"bad information",
       R"({"t":"info","app":"quillet","title":"S","host":"Ann","color":0,"players":17,"code":false})",
       InfoHost::Reply::answer, t.netNoGameAtAddress()},
      {"not JSON", "info", InfoHost::Reply::answer, t.netNoGameAtAddress()},
      {"a refusal with a reason", R"({"t":"refused","code":"x","reason":"  Come back later  "})",
       InfoHost::Reply::answer, "Come back later"},
      {"a refusal without one", R"({"t":"refused","code":"x","reason":"  "})",
       InfoHost::Reply::answer, t.netHostTurnedAway()},
      {"a refusal of a known code", R"({"t":"refused","code":"full","reason":"Host's own words"})",
       InfoHost::Reply::answer, t.netGameFull()},
      {"a version refusal",
       R"({"t":"refused","code":"hostOutOfDate","reason":"Host's own words","update":true,"link":"http://elsewhere.example/"})",
       InfoHost::Reply::answer, t.netHostOutOfDate() + " (update from " + site::base() + ")"},
      {"a host that hangs up", info, InfoHost::Reply::hangUp, t.netNoGameAtAddress()},
      {"a silent host", info, InfoHost::Reply::silent, t.netNoGameAtAddress()},
  };
  PartyTiming::scaleDown(10);  // a silent host is given up after 500 ms
  int closedBefore = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InfoHost host(c.answer);
    host.reply = c.reply;
    EXPECT_EQ(outcomeOf(askGameInfo("127.0.0.1", host.port())), c.outcome);
    // A host that hangs up may do so before it has read the request, so its count is left open.
    if (c.reply != InfoHost::Reply::hangUp) {
      EXPECT_EQ(host.requests(), 1);
    }
    // The host learns of the closing only through the loop. Before any connection both counts are
    // 0 and equal, so the check of accepted() that follows is needed too.
    EXPECT_TRUE(runLoopUntil([&] { return host.closed() == host.accepted(); }));
    EXPECT_EQ(host.accepted(), 1);
    closedBefore += host.closed();
  }
  // One closed connection for each case, also where the answer was bad or never came.
  EXPECT_EQ(closedBefore, static_cast<int>(cases.size()));
  PartyTiming::reset();

  // Nobody at the port.
  int freePort = 0;
  {
    // The host lives only inside this block; afterwards nothing listens on the port it had.
    InfoHost gone(info);
    freePort = gone.port();
  }
  EXPECT_EQ(outcomeOf(askGameInfo("127.0.0.1", freePort)), t.netNoGameAtAddress());

  // A caller's own reader of refusals decides what a refusal says.
  InfoHost refusing(R"({"t":"refused","code":"full"})");
  // The reader returns the exception to be thrown. Without it the code "full" would give the
  // program's own text, as in the table above.
  Task<GameInfo> asking = askGameInfo("127.0.0.1", refusing.port(), [](const JsonValue& r) {
    return std::make_exception_ptr(UserMessage("code " + std::string(r["code"].str())));
  });
  EXPECT_EQ(outcomeOf(std::move(asking)), "code full");
}

TEST(Discovery, ABrowserFindsAnAnnouncedHostOverLoopback) {
  PartyTiming::scaleDown(10);
  InfoHost host(GameInfo{"Host Ann", "Friday", 4, false, 3}.toJson());
  GameBrowser::Options o;
  o.bindAddress = "127.0.0.1";
  o.port = 0;
  // No ask is set here, so the browser's own request has to reach the host and bring back its
  // information.
  GameBrowser browser(o);
  awaitTask(browser.start());
  ASSERT_FALSE(browser.error());
  Announcer::Options a;
  // Read after start(), because the browser was given port 0 and has a real port only once it is
  // bound.
  a.port = browser.port();
  a.targets = [] { return std::vector<std::string>{"127.0.0.1"}; };
  Announcer announcer(a);
  awaitTask(announcer.start("k3j9x0a1b2", {"party1", 1, 0}, host.port()));
  ASSERT_TRUE(runLoopUntil([&] { return browser.games().size() == 1; }));
  const GameAnnouncement game = browser.games()[0];
  EXPECT_EQ(game.id, "k3j9x0a1b2");
  EXPECT_EQ(game.address, "127.0.0.1");
  EXPECT_EQ(game.port, host.port());
  EXPECT_EQ(game.info, (GameInfo{"Host Ann", "Friday", 4, false, 3}));
  EXPECT_FALSE(game.outdated);
  // The announcer's notice for older programs is not listed.
  EXPECT_EQ(browser.records().size(), 1u);
  // Silence: the game leaves the list.
  announcer.stop();
  // The host still runs and would answer; it is the missing announcements that remove the game.
  EXPECT_TRUE(runLoopUntil([&] { return browser.games().empty(); }));
  PartyTiming::reset();
}
