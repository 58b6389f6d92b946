/*
 * Runs a client Wire against a local TestWsServer whose handler decides what comes back, so both
 * directions of one connection can be checked. awaitTask runs each coroutine to its end, and
 * incoming messages are read from the stream that sharedStream gives, where an empty optional
 * marks the end. The decode test needs no connection.
 */
#include "net/wire/wire_io.hpp"

#include <gtest/gtest.h>

#include "net/wire/joiner_pipe.hpp"
#include "support/loop_support.hpp"
#include "support/ws_server.hpp"

using namespace quillet;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::runLoopUntil;
using testing_support::TestWsServer;

namespace {

// Completes only when the stream has ended, so it suits connections that are closed or about to
// be; on an open one it would keep waiting.
Task<std::vector<WireMessage>> readAll(std::shared_ptr<MessageStream> stream) {
  std::vector<WireMessage> out;
  while (true) {
    std::optional<WireMessage> m = co_await stream->next();
    if (!m) break;
    out.push_back(std::move(*m));
  }
  co_return out;
}

// A port on 127.0.0.1 where nothing listens: a server's, after it has gone.
int closedPort() {
  // The port is read into the return value before the destructor of gone runs, so the caller gets
  // it when the server no longer exists.
  TestWsServer gone(nullptr);
  return gone.port();
}

}  // namespace

TEST(Wire, CarriesTextAndBinaryFramesBothWaysInOrder) {
  TestWsServer server([](TestWsServer::Peer& from, const WireMessage& m) {
    if (m.binary) {
      // Sends the bytes back reversed, so 0, 1, 2, 255 returns as 255, 2, 1, 0 and the order
      // within a frame is checked too.
      from.sendBinary(std::vector<std::uint8_t>(m.data.rbegin(), m.data.rend()));
    } else {
      from.sendText("echo " + m.data);
    }
  });
  Wire wire = awaitTask(Wire::connect(server.url()));
  wire.add("one");
  const std::vector<std::uint8_t> bytes = {0, 1, 2, 255};
  wire.addBinary(bytes);
  wire.add("two");
  auto stream = wire.sharedStream();
  std::vector<WireMessage> got;
  // The stream and the target are parameters because a coroutine keeps its parameters in its own
  // frame, but not a lambda's captures. It stops after three messages, since the connection is
  // still open and readAll would not finish.
  auto reader = [](std::shared_ptr<MessageStream> s, std::vector<WireMessage>* into) -> Task<void> {
    for (int i = 0; i < 3; ++i) {
      std::optional<WireMessage> m = co_await s->next();
      if (!m) co_return;
      into->push_back(*m);
    }
  };
  awaitTask(reader(stream, &got));
  const std::vector<WireMessage> expected = {
      {false, "echo one"}, {true, std::string("\xff\x02\x01\x00", 4)}, {false, "echo two"}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(server.received(),
            (std::vector<WireMessage>{
                {false, "one"}, {true, std::string("\0\1\2\xff", 4)}, {false, "two"}}));

  // Closing completes, the stream ends, and a send afterwards does nothing.
  awaitTask(wire.close());
  EXPECT_TRUE(awaitTask(readAll(stream)).empty());
  wire.add("after");
  EXPECT_TRUE(runLoopUntil([&] { return server.closed() == 1; }));
  EXPECT_EQ(server.received().size(), 3u);
}

TEST(Wire, FramesOverTheCapEndTheConnection) {
  TestWsServer server([](TestWsServer::Peer& from, const WireMessage& m) {
    from.sendBinary(std::vector<std::uint8_t>(std::stoul(m.data), 'x'));
  });
  Wire::Options options;
  options.maxIncoming = 1000;
  Wire wire = awaitTask(Wire::connect(server.url(), options));
  // 1000 bytes is exactly the cap and still arrives; 1001 is one over and ends the stream, which
  // lets readAll return with a single message.
  wire.add("1000");
  wire.add("1001");
  wire.add("10");  // never answered: the connection has gone
  const std::vector<WireMessage> got = awaitTask(readAll(wire.sharedStream()));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data.size(), 1000u);
}

TEST(Wire, FailsWhenNothingListens) {
  EXPECT_THROW(awaitTask(Wire::connect("ws://127.0.0.1:" + std::to_string(closedPort()) + "/")),
               WireFailed);
  EXPECT_THROW(awaitTask(Wire::connect("not an address")), WireFailed);
}

TEST(Wire, NextWithinGivesUpAfterItsLimit) {
  TestWsServer server([](TestWsServer::Peer& from, const WireMessage& m) {
    // Other messages get no answer, and the first wait sends none, so it has to run into its
    // limit.
    if (m.data == "now") from.sendText("here");
  });
  Wire wire = awaitTask(Wire::connect(server.url()));
  auto wait = [](std::shared_ptr<MessageStream> s) -> Task<std::string> {
    try {
      std::optional<WireMessage> m = co_await s->nextWithin(50ms);
      co_return m ? m->data : "ended";
    } catch (const WireTimedOut&) {
      co_return "timed out";
    }
  };
  EXPECT_EQ(awaitTask(wait(wire.sharedStream())), "timed out");
  // A wait that timed out must leave the connection usable: this message still goes out and its
  // answer reaches a later wait.
  wire.add("now");
  auto patient = [](std::shared_ptr<MessageStream> s) -> Task<std::string> {
    std::optional<WireMessage> m = co_await s->nextWithin(10s);
    co_return m ? m->data : "ended";
  };
  EXPECT_EQ(awaitTask(patient(wire.sharedStream())), "here");
}

TEST(Wire, DecodeGivesObjectsOnly) {
  struct Case {
    WireMessage message;
    bool object;
  };
  // The binary case holds the same characters as the first one, so only the frame's type can
  // refuse it.
  const Case cases[] = {
      {{false, "{}"}, true}, {{false, R"({"t":"key"})"}, true}, {{false, "[]"}, false},
      {{false, "3"}, false}, {{false, "{not json"}, false},     {{true, "{}"}, false},
      {{false, ""}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wire::decode(c.message).has_value(), c.object) << c.message.data;
  }
  EXPECT_EQ(wire::decode({false, R"({"t":"key"})"})->root()["t"].str(), "key");
}
