// Peers that stop reading while the host fans out large party states: a Wi-Fi guest, a
// joiner behind the relay, and the relay itself as the host's peer. Each is dropped once it
// lags a few MiB behind, and the party goes on for the others.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "net/party/host_party.hpp"
#include "net/wire/joiner_pipe.hpp"
#include "net/wire/party_timing.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"
#include "support/scoped_env.hpp"
#include "support/stall_proxy.hpp"
#include "support/test_relay.hpp"

using namespace quillet;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::helloOf;
using testing_support::parsed;
using testing_support::runLoopUntil;
using testing_support::ScopedEnv;
using testing_support::StallProxy;
using testing_support::TestHost;
using testing_support::TestRelay;

namespace {

// What one receiver got: each message's type, read once as it arrives (the states are
// large and many), and its text.
struct Inbox {
  std::vector<std::string> types;
  std::vector<std::string> texts;
  bool ended = false;

  int count(std::string_view t) const {
    return static_cast<int>(std::count(types.begin(), types.end(), t));
  }
  std::string lastOf(std::string_view t) const {
    for (std::size_t i = types.size(); i-- > 0;) {
      if (types[i] == t) return texts[i];
    }
    return "";
  }
};

Task<void> collect(std::shared_ptr<MessageStream> stream, std::shared_ptr<Inbox> inbox) {
  while (std::optional<WireMessage> m = co_await stream->next()) {
    auto doc = parsed(m->data);
    inbox->types.emplace_back(doc ? doc->root()["t"].str() : "");
    inbox->texts.push_back(std::move(m->data));
  }
  inbox->ended = true;
}

// A Wi-Fi guest over a sealed link, or a joiner through the relay. Going, it closes its
// connection and waits for the end, so that nothing reads a stream that is gone.
struct Guest {
  std::unique_ptr<SealedPipe> pipe;
  std::optional<Wire> wire;
  std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();

  Guest() = default;
  Guest(Guest&& other) noexcept
      : pipe(std::move(other.pipe)),
        wire(std::exchange(other.wire, std::nullopt)),
        inbox(other.inbox) {}
  ~Guest() {
    if (pipe) pipe->close().detach();
    if (wire) wire->close().detach();
    if (pipe || wire) runLoopUntil([&] { return inbox->ended; });
  }

  static Guest lan(int port, const std::string& name) {
    auto refused = [](const JsonValue&) {
      return std::make_exception_ptr(std::runtime_error("refused"));
    };
    Guest g;
    g.pipe = awaitTask(SealedPipe::open("127.0.0.1", port, "join", "unreachable", {}, refused));
    // The pipe's stream lives as long as the pipe, which outlives the reader (above).
    collect(std::shared_ptr<MessageStream>(std::shared_ptr<MessageStream>{}, &g.pipe->stream()),
            g.inbox)
        .detach();
    g.pipe->add(helloOf(name));
    return g;
  }
  static Guest relayed(const std::string& url, const std::string& code, const std::string& name) {
    Guest g;
    g.wire.emplace(awaitTask(Wire::connect(url + "/join/" + code)));
    collect(g.wire->sharedStream(), g.inbox).detach();
    g.wire->add(helloOf(name, R"(,"code":")" + code + "\""));
    return g;
  }
  int count(std::string_view t) const { return inbox->count(t); }
  bool ended() const { return inbox->ended; }
};

// Makes the party state large: a hundred finished puzzles and thirty suggestions with long
// titles (about 45 KB).
void growState(PartyState& party) {
  const std::string key = "0123456789abcdef";
  for (int i = 0; i < 100; ++i)
    party.history.push_back(PartyFinish{key, std::string(200, 'h'), 60, 1000});
  for (int i = 0; i < 30; ++i) {
    party.suggestions.push_back(Suggestion{"sugg" + std::to_string(i), key, std::string(200, 't'),
                                           std::string(200, 'a'), 15, 15, party.roster.front().id,
                                           "host"});
  }
}

std::string idNamed(const HostSession& host, const std::string& name) {
  for (const Player& player : host.players()) {
    if (player.name == name) return player.id;
  }
  return "";
}

std::shared_ptr<HostSession::Link> linkOf(const HostSession& host, const std::string& id) {
  for (const auto& [linkId, link] : host.links()) {
    if (linkId == id) return link;
  }
  return nullptr;
}

// Enough states to pass the limit several times over, so that a peer that is never dropped
// shows as a failure rather than as an endless loop.
int pushCap(std::size_t stateBytes) {
  return static_cast<int>(4 * PartyTiming::current().maxUnsent / stateBytes) + 50;
}

class StalledPeer : public ::testing::Test {
 protected:
  void TearDown() override { PartyTiming::reset(); }
};

}  // namespace

TEST_F(StalledPeer, AWifiGuestThatStopsReadingIsDroppedAndThePartyGoesOn) {
  TestHost host;
  awaitTask(host.start());
  StallProxy proxy(host.port());
  Guest reader = Guest::lan(host.port(), "Reader");
  Guest stalled = Guest::lan(proxy.port(), "Stalled");
  ASSERT_TRUE(runLoopUntil([&] { return reader.count("welcome") && stalled.count("welcome"); }));
  const std::string id = idNamed(host, "Stalled");
  auto* link = dynamic_cast<HostSession::DirectLink*>(linkOf(host, id).get());
  ASSERT_NE(link, nullptr);
  std::shared_ptr<LanSocket> socket = link->socket;

  growState(host.party);
  const std::size_t stateBytes = host.party.toJson(true).size();
  proxy.stall();
  const int before = reader.count("party");
  std::uint64_t most = 0;
  int pushed = 0;
  while (linkOf(host, id) && pushed < pushCap(stateBytes)) {
    host.partyChanged();
    ++pushed;
    most = std::max(most, socket->unsent());
    // The reading guest keeps up.
    if (pushed % 4 == 0) {
      ASSERT_TRUE(runLoopUntil([&] { return reader.count("party") >= before + pushed; }));
    }
  }
  EXPECT_EQ(linkOf(host, id), nullptr) << pushed << " states of " << stateBytes << " bytes";
  // What the host held for the stalled guest never passed the limit by more than the state
  // that crossed it (sealing and the frame header add a few bytes).
  EXPECT_GT(most, PartyTiming::current().maxUnsent / 2);
  EXPECT_LE(most, PartyTiming::current().maxUnsent + stateBytes + 64);
  // Its connection is reset, and it has left the party for everybody else.
  EXPECT_TRUE(runLoopUntil([&] { return stalled.ended(); }));
  EXPECT_EQ(host.players().size(), 2u);
  EXPECT_TRUE(runLoopUntil([&] {
    const std::string players = reader.inbox->lastOf("players");
    return !players.empty() && players.find("Stalled") == std::string::npos;
  }));
  host.showInfoOnTv(true);
  EXPECT_TRUE(runLoopUntil([&] { return reader.count("showInfo") == 1; }));
  EXPECT_FALSE(reader.ended());
  host.close();
}

class StalledRelayPeer : public StalledPeer {
 protected:
  TestRelay relay{TestRelay::Options{.keepLog = false}};

  static std::unique_ptr<HostParty> onlineHost() {
    return std::make_unique<HostParty>("Hostess", 1, std::vector<std::uint8_t>{}, "Title", false,
                                       testing_support::quietHostOptions(true, false));
  }
  static Guest join(const std::string& base, const HostParty& host, const std::string& name) {
    Guest g = Guest::relayed(base, host.code, name);
    EXPECT_TRUE(runLoopUntil([&] { return g.count("welcome") == 1; }));
    return g;
  }
};

TEST_F(StalledRelayPeer, TheRelayDropsAJoinerThatStopsReading) {
  ScopedEnv env{"QUILLET_RELAY", relay.url()};
  std::unique_ptr<HostParty> host = onlineHost();
  awaitTask(host->start());
  ASSERT_FALSE(host->startError);
  StallProxy proxy(relay.port());
  Guest reader = join(relay.url(), *host, "Reader");
  Guest stalled = join("ws://127.0.0.1:" + std::to_string(proxy.port()), *host, "Stalled");
  ASSERT_EQ(relay.joiners(host->code).size(), 2u);

  growState(host->party);
  const std::size_t stateBytes = host->party.toJson(true).size();
  proxy.stall();
  const int before = reader.count("party");
  int pushed = 0;
  while (relay.joiners(host->code).size() == 2 && pushed < pushCap(stateBytes)) {
    host->partyChanged();
    ++pushed;
    if (pushed % 4 == 0) {
      ASSERT_TRUE(runLoopUntil([&] { return reader.count("party") >= before + pushed; }));
    }
  }
  ASSERT_EQ(relay.joiners(host->code).size(), 1u);
  EXPECT_TRUE(std::any_of(relay.log().begin(), relay.log().end(), [](const TestRelay::Frame& f) {
    return f.text == "dropped: not reading";
  }));
  // The host hears that the joiner is gone; its own relay connection stands.
  EXPECT_TRUE(runLoopUntil([&] { return host->players().size() == 2; }));
  EXPECT_TRUE(relay.hostConnected(host->code));
  EXPECT_FALSE(host->reconnecting);
  EXPECT_TRUE(runLoopUntil([&] { return stalled.ended(); }));
  host->showInfoOnTv(true);
  EXPECT_TRUE(runLoopUntil([&] { return reader.count("showInfo") == 1; }));
  host->close();
}

TEST_F(StalledRelayPeer, AHostWhoseRelayStopsReadingReconnectsAndResumesTheRoom) {
  PartyTiming::scaleDown(10);  // the first reconnect after 100 ms
  StallProxy proxy(relay.port());
  ScopedEnv env{"QUILLET_RELAY", "ws://127.0.0.1:" + std::to_string(proxy.port())};
  std::unique_ptr<HostParty> host = onlineHost();
  awaitTask(host->start());
  ASSERT_FALSE(host->startError);
  Guest reader = join(relay.url(), *host, "Reader");

  growState(host->party);
  const std::size_t stateBytes = host->party.toJson(true).size();
  proxy.stall(StallProxy::Side::client);
  int pushed = 0;
  while (!host->reconnecting && pushed < pushCap(stateBytes)) {
    host->partyChanged();
    ++pushed;
    runLoopUntil([] { return false; }, 1ms);
  }
  ASSERT_TRUE(host->reconnecting) << pushed << " states of " << stateBytes << " bytes";
  // The stalled connection is gone; a new one, not stalled, resumes the room.
  ASSERT_TRUE(runLoopUntil([&] { return proxy.ended() >= 1; }));
  ASSERT_TRUE(
      runLoopUntil([&] { return relay.hostConnected(host->code) && !host->reconnecting; }, 10s));
  EXPECT_EQ(proxy.connections(), 2);
  // The joiner waited through the cut, kept its place, and hears the host again.
  EXPECT_TRUE(runLoopUntil([&] { return reader.count("back") == 1; }));
  EXPECT_EQ(reader.count("away"), 1);
  EXPECT_EQ(host->players().size(), 2u);
  const int parties = reader.count("party");
  host->partyChanged();
  EXPECT_TRUE(runLoopUntil([&] { return reader.count("party") == parties + 1; }));
  EXPECT_FALSE(host->endText());
  host->showInfoOnTv(true);
  EXPECT_TRUE(runLoopUntil([&] { return reader.count("showInfo") == 1; }));
  host->close();
}
