/*
 * Runs CastConnection over a real socket to a FakeCastReceiver on this machine, from launching the
 * app to closing it. Opening finishes only once the launch has given a transport, and from then on
 * app messages are addressed to that transport. Tests make one side speak and then look at what
 * the other recorded, the receiver's messages being picked by namespace and type. Nothing sent can
 * be expected to have arrived when the call returns, so the loop is run until it shows up, or for
 * a fixed time where nothing should come.
 */
#include "cast/channel/cast_connection.hpp"

#include <gtest/gtest.h>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/user_message.hpp"
#include "support/cast_receiver.hpp"
#include "support/loop_support.hpp"

using namespace quillet;
using testing_support::awaitTask;
using testing_support::FakeCastReceiver;
using testing_support::runLoopUntil;

namespace {

CastDevice deviceAt(int port) {
  return CastDevice{"abc", "127.0.0.1", port, "", "Den TV", "", true};
}

// The request wait is short because the launch that is never answered uses all of it. A heartbeat
// of one minute keeps PINGs out of the recorded messages, and the long connect wait keeps a slow
// machine from failing the tests.
cast::ConnectionTiming quick() {
  cast::ConnectionTiming t;
  t.connect = std::chrono::milliseconds(15000);
  t.request = std::chrono::milliseconds(800);
  t.heartbeat = std::chrono::milliseconds(60000);
  return t;
}

std::shared_ptr<CastConnection> openTo(FakeCastReceiver& receiver,
                                       cast::ConnectionTiming timing = quick()) {
  // The limit of 30 s is longer than the 15 s connect wait, so a connection that cannot be made
  // fails with its own message before the test gives up.
  return awaitTask(CastConnection::open(deviceAt(receiver.port()), timing),
                   std::chrono::seconds(30));
}

// Gives the message of a failed opening. "(opened)" equals none of the expected messages, so an
// opening that succeeds by mistake shows up in the comparison; exceptions other than UserMessage
// pass through.
std::string failureOf(Task<std::shared_ptr<CastConnection>> task) {
  try {
    awaitTask(task, std::chrono::seconds(30));
  } catch (const UserMessage& e) {
    return e.what();
  }
  return "(opened)";
}

std::string frameOf(const std::string& source, const char* nameSpace, const std::string& payload) {
  std::vector<std::uint8_t> f = cast::frame(CastMessage{source, "x", nameSpace, payload});
  return std::string(f.begin(), f.end());
}

}  // namespace

TEST(CastConnection, LaunchesTheAppAndTalksToItsTransport) {
  FakeCastReceiver receiver;
  std::shared_ptr<CastConnection> c = openTo(receiver);
  ASSERT_EQ(c->transportId(), "transport-7");
  // One CONNECT goes to the device itself and a second to the app's transport, whose id is known
  // only after the launch. The second may still be on its way when opening returns, hence the
  // wait.
  ASSERT_TRUE(
      runLoopUntil([&] { return receiver.of(cast::connectionNamespace, "CONNECT").size() == 2; }));
  const std::vector<CastMessage> connects = receiver.of(cast::connectionNamespace, "CONNECT");
  EXPECT_EQ(connects[0].destinationId, "receiver-0");
  EXPECT_EQ(connects[1].destinationId, "transport-7");
  const std::vector<CastMessage> launches = receiver.of(cast::receiverNamespace, "LAUNCH");
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].payload, std::string(R"({"type":"LAUNCH","appId":")") +
                                     cast::receiverAppId + R"(","requestId":1})");
  // The sender id is "sender-" and a number below 2^30, the same on every message.
  const std::string& source = c->sourceId();
  ASSERT_EQ(source.rfind("sender-", 0), 0u);
  EXPECT_LT(std::stoll(source.substr(7)), 1LL << 30);
  for (const CastMessage& m : receiver.received()) EXPECT_EQ(m.sourceId, source);

  // App messages go to the transport; the app's messages come to onMessage.
  std::vector<std::string> heard;
  c->onMessage = [&](const JsonValue& m) { heard.emplace_back(m["t"].str()); };
  c->send(Json{{"t", "claim"}, {"id", "tag1"}});
  // The fake receiver answers a claim with a "screen" message by itself, so this one send tests
  // both directions.
  ASSERT_TRUE(runLoopUntil([&] { return heard.size() == 1; }));
  EXPECT_EQ(heard[0], "screen");
  const std::vector<CastMessage> claims = receiver.of(cast::appNamespace, "claim");
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_EQ(claims[0].destinationId, "transport-7");
  EXPECT_EQ(claims[0].payload, R"({"t":"claim","id":"tag1"})");

  // A PING is answered to its own source.
  receiver.sendMessage("sender-of-ping", cast::heartbeatNamespace, R"({"type":"PING"})");
  ASSERT_TRUE(runLoopUntil([&] { return !receiver.of(cast::heartbeatNamespace, "PONG").empty(); }));
  EXPECT_EQ(receiver.of(cast::heartbeatNamespace, "PONG")[0].destinationId, "sender-of-ping");

  // Closing stops the app and closes the transport; a second close sends nothing more.
  bool ended = false;
  // Set before closing, to show that an end asked for by this side is not reported as the
  // connection ending.
  c->onEnded = [&] { ended = true; };
  c->close(true);
  c->close(true);
  ASSERT_TRUE(
      runLoopUntil([&] { return !receiver.of(cast::connectionNamespace, "CLOSE").empty(); }));
  const std::vector<CastMessage> stops = receiver.of(cast::receiverNamespace, "STOP");
  ASSERT_EQ(stops.size(), 1u);
  // The launch was request 1, so the stop is request 2; the second close() would have shown up as
  // another STOP.
  EXPECT_EQ(stops[0].payload, R"({"type":"STOP","sessionId":"session-3","requestId":2})");
  EXPECT_EQ(receiver.of(cast::connectionNamespace, "CLOSE").size(), 1u);
  EXPECT_EQ(receiver.of(cast::connectionNamespace, "CLOSE")[0].destinationId, "transport-7");
  // After close only STOP and CLOSE may be written.
  c->send(Json{{"t", "late"}});
  runLoopUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(receiver.of(cast::appNamespace, "late").empty());
  EXPECT_FALSE(ended);
}

TEST(CastConnection, LaunchFailuresBecomeMessages) {
  const auto& l10n = L10n::current();
  struct Case {
    FakeCastReceiver::Launch launch;
    // The id of the app the receiver says is running. With ABCDEF01 the launch is answered, but by
    // another app than the one asked for, and that counts as not started.
    std::string appId;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {FakeCastReceiver::Launch::notFound, "", l10n.castNotRegistered("Den TV")},
      {FakeCastReceiver::Launch::launchError, "", l10n.castNotRegistered("Den TV")},
      {FakeCastReceiver::Launch::otherError, "", l10n.castDidNotStart("Den TV")},
      {FakeCastReceiver::Launch::ok, "ABCDEF01", l10n.castDidNotStart("Den TV")},
      {FakeCastReceiver::Launch::silent, "", l10n.castDidNotAnswer("Den TV")},
  };
  for (const Case& c : cases) {
    FakeCastReceiver receiver;
    receiver.launch = c.launch;
    receiver.appId = c.appId;
    EXPECT_EQ(failureOf(CastConnection::open(deviceAt(receiver.port()), quick())), c.expected);
    // A failed launch never stops an app it did not start.
    runLoopUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(receiver.of(cast::receiverNamespace, "STOP").empty());
  }
  // Nothing listening: the device cannot be reached.
  int closedPort = 0;
  {
    // The receiver ends with this block and leaves behind the number of a port it no longer
    // serves.
    FakeCastReceiver gone;
    closedPort = gone.port();
  }
  EXPECT_EQ(failureOf(CastConnection::open(deviceAt(closedPort), quick())),
            l10n.castCouldNotReach("Den TV"));
}

TEST(CastConnection, EndsWhenThePeerSaysSoAndOnlyThen) {
  struct Case {
    const char* what;
    std::function<void(FakeCastReceiver&)> act;
    bool ends;
  };
  const std::vector<Case> cases = {
      {"a status that still lists the transport",
       [](FakeCastReceiver& r) {
         r.sendMessage(
             "receiver-0", cast::receiverNamespace,
             R"({"type":"RECEIVER_STATUS","status":{"applications":[{"transportId":"transport-7"}]}})");
       },
       false},
      {"a status without the app",
       [](FakeCastReceiver& r) {
         r.sendMessage("receiver-0", cast::receiverNamespace,
                       R"({"type":"RECEIVER_STATUS","status":{"applications":[]}})");
       },
       true},
      {"CLOSE from the transport",
       [](FakeCastReceiver& r) {
         r.sendMessage("transport-7", cast::connectionNamespace, R"({"type":"CLOSE"})");
       },
       true},
      {"CLOSE from someone else",
       [](FakeCastReceiver& r) {
         r.sendMessage("other", cast::connectionNamespace, R"({"type":"CLOSE"})");
       },
       false},
      {"a frame of exactly 1 MiB",
       [](FakeCastReceiver& r) {
         // The length is big-endian: 00 10 00 00 is 1,048,576, just the limit. The body repeats
         // 0x08, read in pairs as a number field and its value, so it parses but lacks the source,
         // namespace and payload. Such a message is dropped and the connection goes on.
         std::vector<std::uint8_t> big = {0x00, 0x10, 0x00, 0x00};
         big.resize(4 + cast::maxFrame, 0x08);
         r.sendRaw(std::move(big));
       },
       false},
      {"a frame length of 1 MiB + 1",
       [](FakeCastReceiver& r) {
         // Only the four length bytes are sent, so the connection has to end on the length alone
         // without waiting for a body.
         r.sendRaw({0x00, 0x10, 0x00, 0x01});
       },
       true},
      {"the socket closing", [](FakeCastReceiver& r) { r.dropConnection(); }, true},
      {"a message with a fixed-width field and a payload that is no object",
       [](FakeCastReceiver& r) {
         std::vector<std::uint8_t> m =
             CastMessage{"transport-7", "x", cast::connectionNamespace, R"({"type":"CLOSE"})"}
                 .encode();
         // 0x3D is 7 * 8 + 5: field 7 with wire type 5, a fixed four-byte value. This makes the
         // whole message unreadable, so the CLOSE inside it must not take effect.
         m.insert(m.end(), {0x3D, 1, 2, 3, 4});
         const std::size_t n = m.size();
         // The frame is built by hand, as cast::frame takes a message and not bytes. The two upper
         // length bytes can be zero because the message is far shorter than 65,536 bytes.
         std::vector<std::uint8_t> f = {0, 0, static_cast<std::uint8_t>(n >> 8),
                                        static_cast<std::uint8_t>(n)};
         f.insert(f.end(), m.begin(), m.end());
         r.sendRaw(std::move(f));
         r.sendMessage("transport-7", cast::connectionNamespace, R"(["CLOSE"])");
       },
       false},
  };
  for (const Case& c : cases) {
    FakeCastReceiver receiver;
    std::shared_ptr<CastConnection> conn = openTo(receiver);
    int ended = 0;
    int messages = 0;
    conn->onEnded = [&] { ++ended; };
    conn->onMessage = [&](const JsonValue&) { ++messages; };
    c.act(receiver);
    // An app message sent after the act shows the connection still reads.
    receiver.sendMessage("transport-7", cast::appNamespace, R"({"t":"probe"})");
    // Stops at whichever comes first, the end or a message. Where the connection should stay open,
    // a count of exactly 1 means that the probe arrived and that nothing from the act was passed
    // on as an app message.
    runLoopUntil([&] { return ended > 0 || messages > 0; }, std::chrono::seconds(5));
    EXPECT_EQ(ended, c.ends ? 1 : 0) << c.what;
    EXPECT_EQ(conn->closed(), c.ends) << c.what;
    if (!c.ends) {
      EXPECT_EQ(messages, 1) << c.what;
    }
  }
}

TEST(CastConnection, AWaitingRequestFailsWhenTheConnectionIsLost) {
  FakeCastReceiver receiver;
  receiver.launch = FakeCastReceiver::Launch::silent;
  cast::ConnectionTiming timing = quick();
  // Much longer than the test needs, so that the wait is ended by the lost connection. With a
  // short one the launch could time out first and give the message for a device that did not
  // answer.
  timing.request = std::chrono::seconds(20);
  Task<std::shared_ptr<CastConnection>> opening =
      CastConnection::open(deviceAt(receiver.port()), timing);
  // The connection may be dropped only once the LAUNCH has arrived; before that no request would
  // be waiting.
  ASSERT_TRUE(
      runLoopUntil([&] { return !receiver.of(cast::receiverNamespace, "LAUNCH").empty(); }));
  receiver.dropConnection();
  EXPECT_EQ(failureOf(std::move(opening)), L10n::current().castConnectionLost("Den TV"));
}

TEST(CastConnection, TwentyThousandTinyFramesInOneChunkAllArrive) {
  FakeCastReceiver receiver;
  std::shared_ptr<CastConnection> conn = openTo(receiver);
  int messages = 0;
  conn->onMessage = [&](const JsonValue&) { ++messages; };
  std::string chunk;
  const std::string one = frameOf("transport-7", cast::appNamespace, R"({"t":"n"})");
  for (int i = 0; i < 20000; ++i) chunk += one;
  // All the frames go out in one call, so one read can hold a great many of them, and each must
  // still be handed on exactly once.
  receiver.sendRaw(std::vector<std::uint8_t>(chunk.begin(), chunk.end()));
  EXPECT_TRUE(runLoopUntil([&] { return messages == 20000; }, std::chrono::seconds(30)));
  EXPECT_FALSE(conn->closed());
}

TEST(CastConnection, SendsItsHeartbeat) {
  FakeCastReceiver receiver;
  cast::ConnectionTiming timing = quick();
  timing.heartbeat = std::chrono::milliseconds(40);
  std::shared_ptr<CastConnection> conn = openTo(receiver, timing);
  // Two PINGs are needed, since one alone would not show that the heartbeat repeats.
  ASSERT_TRUE(
      runLoopUntil([&] { return receiver.of(cast::heartbeatNamespace, "PING").size() >= 2; }));
  EXPECT_EQ(receiver.of(cast::heartbeatNamespace, "PING")[0].destinationId, "receiver-0");
  // Its PONG answers are no reason to end anything.
  EXPECT_FALSE(conn->closed());
}
