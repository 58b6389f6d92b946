// Joiners through the tests' relay server, with the host's side scripted by the test as
// relay envelopes: the way in by code, refusals and update notices, the host away and
// back with its board synced, oversized texts, and the relay cutting the joiner off.

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "game/model/game.hpp"
#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "net/session/session_messages.hpp"
#include "net/wire/party_timing.hpp"
#include "net/wire/wire_io.hpp"
#include "platform/crypto.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"
#include "platform/user_message.hpp"
#include "puzzle/puz_file.hpp"
#include "support/client_support.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"
#include "support/test_relay.hpp"

using namespace quillet;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::gridBytes;
using testing_support::gridWelcome;
using testing_support::runLoopUntil;
using testing_support::TestRelay;
using Msg = nlohmann::json;

namespace {

const AppLocalizations& texts() {
  return L10n::current();
}

Task<std::optional<WireMessage>> nextOf(std::shared_ptr<MessageStream> stream) {
  std::optional<WireMessage> message = co_await stream->nextWithin(5s);
  co_return message;
}

// The host's end of a relay room, scripted by the test.
struct ScriptedHost {
  std::optional<Wire> wire;
  std::string code;

  // Opens a new room, or resumes one with `resume` ("CODE.TOKEN").
  explicit ScriptedHost(const TestRelay& relay, const std::string& resume = "") {
    wire.emplace(awaitTask(
        Wire::connect(relay.url() + "/host?v=4" + (resume.empty() ? "" : "&resume=" + resume))));
    code = next()["code"];
  }
  Msg next() {
    std::optional<WireMessage> m = awaitTask(nextOf(wire->sharedStream()));
    return m ? Msg::parse(m->data, nullptr, false) : Msg();
  }
  // The next joiner's hello: its connection id and the hello object.
  std::pair<std::string, Msg> hello() {
    std::string cid;
    while (true) {
      Msg e = next();
      if (e.is_null()) return {};
      if (e["t"] == "open") cid = e["cid"];
      if (e["t"] == "from") return {e["cid"], Msg::parse(e["data"].get<std::string>())};
    }
  }
  void to(const std::string& cid, const std::string& data) {
    wire->add(Msg{{"t", "to"}, {"cid", cid}, {"data", data}}.dump());
  }
  void admit(const std::string& cid) { wire->add(Msg{{"t", "admit"}, {"cid", cid}}.dump()); }
  void kick(const std::string& cid) { wire->add(Msg{{"t", "kick"}, {"cid", cid}}.dump()); }
};

// Points QUILLET_RELAY at a relay for the life of a test.
class ClientRelay : public ::testing::Test {
 protected:
  void use(const TestRelay& relay) { setenv("QUILLET_RELAY", relay.url().c_str(), 1); }
  void TearDown() override {
    unsetenv("QUILLET_RELAY");
    PartyTiming::reset();
  }
};

std::string onlineWelcome() {
  std::string welcome = gridWelcome();
  welcome.replace(welcome.find(R"("mode":"wifi")"), 13, R"("mode":"online")");
  return welcome;
}

}  // namespace

TEST_F(ClientRelay, AJoinerComesInByCodeAndFollowsTheHostAwayAndBack) {
  TestRelay relay;
  use(relay);
  ScriptedHost host(relay);
  std::string typed = host.code;
  for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  typed.insert(3, " - ");
  Task<std::unique_ptr<ClientSession>> joining = ClientSession::joinCode(typed, 9, "Rel", {});
  auto [cid, hello] = host.hello();
  EXPECT_EQ(hello["t"], "hello");
  EXPECT_EQ(hello["v"], 4);
  EXPECT_EQ(hello["code"], host.code);
  EXPECT_EQ(hello["color"], 7);
  EXPECT_EQ(hello["nochk"], true);
  EXPECT_EQ(hello["canServe"], true);
  EXPECT_EQ(hello["fetch"], true);
  EXPECT_EQ(hello["secretHash"].get<std::string>().size(), 64u);
  host.to(cid, onlineWelcome());
  host.admit(cid);
  std::unique_ptr<ClientSession> guest = awaitTask(joining);
  EXPECT_FALSE(guest->lanHost);
  Game game(PuzFile::parse(guest->puzBytes));
  guest->attach(game);

  // The host's connection drops: the relay says "away"; the guest's letters wait.
  relay.cutHost(host.code);
  ASSERT_TRUE(runLoopUntil([&] { return guest->hostAway; }));
  game.selectCell(3);
  game.type("z");
  EXPECT_EQ(guest->pendingEdits().size(), 1u);

  // Back with a sync of its board: the queued letter is applied and sent.
  ScriptedHost back(relay, host.code + "." + relay.resumeToken(host.code));
  ASSERT_TRUE(runLoopUntil([&] { return !guest->hostAway; }));
  back.wire->add(Msg{{"t", "all"},
                     {"data", R"({"t":"sync","fill":["A","","","","","","","",""],)"
                              R"("marks":[0,0,0,0,0,0,0,0,0]})"}}
                     .dump());
  EXPECT_TRUE(runLoopUntil([&] { return game.fill()[0] == "A"; }));
  Msg from;
  while (!(from = back.next()).is_null()) {
    if (from["t"] == "from" && Msg::parse(from["data"].get<std::string>())["t"] == "edit") break;
  }
  ASSERT_FALSE(from.is_null());
  EXPECT_EQ(Msg::parse(from["data"].get<std::string>())["v"], "Z");
  EXPECT_EQ(game.fill()[3], "Z");

  // The relay drops the joiner: an online party's host is lost for good.
  back.kick(cid);
  EXPECT_TRUE(runLoopUntil([&] { return guest->endText().has_value(); }));
  EXPECT_EQ(*guest->endText(), texts().netHostLost());
  EXPECT_FALSE(guest->hostLost);
}

TEST_F(ClientRelay, RefusalsAndUnreachableRelays) {
  TestRelay relay;
  use(relay);
  {
    ScriptedHost host(relay);
    Task<std::unique_ptr<ClientSession>> joining = ClientSession::joinCode(host.code, 0, "U", {});
    auto [cid, hello] = host.hello();
    host.to(cid, session::versionRefusal("joinerOutOfDate"));
    EXPECT_THROW(awaitTask(joining), UpdateNeeded);
  }
  {
    ScriptedHost host(relay);
    Task<std::unique_ptr<ClientSession>> joining = ClientSession::joinCode(host.code, 0, "U", {});
    auto [cid, hello] = host.hello();
    host.to(cid, session::refused("full"));
    try {
      awaitTask(joining);
      ADD_FAILURE() << "admitted";
    } catch (const UserMessage& e) {
      const std::string refusal = session::refused("full");
      EXPECT_EQ(std::string(e.what()),
                session::reasonText(JsonDocument::parse(refusal, refusal.size())->root(), "-"));
    }
  }
  // A room that does not exist: the relay ends the connection before anything came
  // through it. The code is not right; no host closed a connection.
  try {
    awaitTask(ClientSession::joinCode("ZZZZZZ", 0, "U", {}));
    ADD_FAILURE() << "admitted";
  } catch (const UserMessage& e) {
    EXPECT_EQ(std::string(e.what()), texts().netWrongCode());
  }
  // A room whose host answers something and then drops the joiner before a welcome: the
  // host closed the connection.
  {
    ScriptedHost host(relay);
    Task<std::unique_ptr<ClientSession>> joining = ClientSession::joinCode(host.code, 0, "U", {});
    auto [cid, hello] = host.hello();
    host.to(cid, R"({"t":"beat"})");
    host.kick(cid);
    try {
      awaitTask(joining);
      ADD_FAILURE() << "admitted";
    } catch (const UserMessage& e) {
      EXPECT_EQ(std::string(e.what()), texts().netHostClosed());
    }
  }

  // Nothing listening where the relay should be.
  const int port = relay.port();
  setenv("QUILLET_RELAY", ("ws://127.0.0.1:" + std::to_string(port == 1 ? 2 : 1)).c_str(), 1);
  try {
    awaitTask(ClientSession::joinCode("ABCDEF", 0, "U", {}));
    ADD_FAILURE() << "admitted";
  } catch (const UserMessage& e) {
    EXPECT_EQ(std::string(e.what()), texts().netServerUnreachable());
  }
}

TEST_F(ClientRelay, TextsOverTheLimitEndTheSession) {
  TestRelay::Options options;
  options.maxIncoming = 16u << 20;
  TestRelay relay(options);
  use(relay);
  struct Case {
    const char* name;
    std::size_t characters;
    bool threeBytes;
    bool ends;
  };
  const std::vector<Case> cases = {
      {"one over the limit", ClientSession::maxMessage + 1, false, true},
      {"under the limit in characters, over it in bytes", 800000, true, false},
  };
  for (const Case& c : cases) {
    ScriptedHost host(relay);
    Task<std::unique_ptr<ClientSession>> joining = ClientSession::joinCode(host.code, 0, "U", {});
    auto [cid, hello] = host.hello();
    host.to(cid, gridWelcome());
    host.admit(cid);
    std::unique_ptr<ClientSession> guest = awaitTask(joining);
    // {"t":"x","v":"…"} with as many characters as the case says.
    const std::string unit = c.threeBytes ? "\xE2\x82\xAC" : "a";
    std::string text = R"({"t":"x","v":")";
    const std::size_t fill = c.characters - text.size() - 2;
    text.reserve(text.size() + fill * unit.size() + 2);
    for (std::size_t n = 0; n < fill; ++n) text += unit;
    text += "\"}";
    ASSERT_EQ(text::utf16Length(text), c.characters) << c.name;
    host.to(cid, text);
    host.to(cid, R"({"t":"players","players":[{"id":"h"},{"id":"me"},{"id":"q"}]})");
    runLoopUntil([&] { return guest->endText() || guest->players().size() == 3; });
    ASSERT_EQ(guest->endText().has_value(), c.ends) << c.name;
    if (c.ends) {
      EXPECT_EQ(*guest->endText(), texts().netHostSentUnreadableLeft()) << c.name;
    } else {
      EXPECT_EQ(guest->players().size(), 3u) << c.name;
    }
  }
}
