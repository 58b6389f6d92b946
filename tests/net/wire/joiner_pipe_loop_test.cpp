/*
 * Opens SealedPipe, the joiner's end of a sealed connection, against a local WebSocket server with
 * scripted replies. A test fills in FakeHost and opens the pipe; the plain hello reaches
 * onMessage, which answers as scripted and, for a key answer, builds the matching SecureChannel
 * and sends the scripted frames. What the joiner seals is opened on that channel into opened,
 * while readTexts collects what the joiner's stream yields. The script must be complete before the
 * pipe opens, and one FakeHost serves one handshake, since a set channel stops it from answering
 * another hello.
 */
#include "net/wire/joiner_pipe.hpp"

#include <gtest/gtest.h>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/wire/party_timing.hpp"
#include "platform/user_message.hpp"
#include "support/loop_support.hpp"
#include "support/ws_server.hpp"

using namespace quillet;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::runLoopUntil;
using testing_support::TestWsServer;

namespace {

// The host's half of the handshake, as a test scripts it.
struct FakeHost {
  enum class Answer { key, list, binary, refused, silent };
  Answer answer = Answer::key;
  // Goes out as the "code" field of the key answer and nowhere else. The host's own keys come from
  // hostCode whatever this says, so a test can make the two disagree.
  bool codeFlag = false;
  std::string hostCode;
  // Sent right after the key answer, before any sealed frame.
  std::vector<std::string> plainAfterKey;
  // Texts sealed to the joiner right after the key answer.
  std::vector<std::string> sealedAfterKey;
  // Raw frames sent after those.
  std::vector<WireMessage> rawAfter;

  // Empty until the key answer. Its presence turns onMessage from waiting for a hello to opening
  // binary frames; later text frames are then ignored.
  std::optional<SecureChannel> channel;
  std::vector<std::string> opened;
  std::string hello;

  void onMessage(TestWsServer::Peer& peer, const WireMessage& m) {
    if (!channel && !m.binary) {
      hello = m.data;
      auto doc = wire::decode(m);
      if (!doc) return;
      const JsonValue r = doc->root();
      switch (answer) {
        case Answer::silent:
          return;
        case Answer::list:
          peer.sendText("[]");
          return;
        case Answer::binary:
          peer.sendBinary({1, 2, 3});
          return;
        case Answer::refused:
          peer.sendText(R"({"t":"refused","code":"tooManyWrongCodes","reason":"Too many"})");
          return;
        case Answer::key:
          break;
      }
      KeyOffer offer;
      // The channel takes in the joiner's key, nonce and purpose exactly as the hello gave them,
      // so a changed hello field would leave the two ends with different keys.
      channel.emplace(offer.agree(false, hostCode, r["key"].str(), r["n"].str(), r["for"].str()));
      peer.sendText(R"({"t":"key","v":4,"key":")" + offer.publicKey() + R"(","n":")" +
                    offer.nonce() + R"(","code":)" + (codeFlag ? "true" : "false") + "}");
      // The order is fixed: plain texts, sealed texts, raw frames. The refusal tests depend on it,
      // because the same plain text is treated differently before and after a sealed frame.
      for (const std::string& text : plainAfterKey) peer.sendText(text);
      for (const std::string& text : sealedAfterKey) peer.sendBinary(channel->seal(text));
      for (const WireMessage& raw : rawAfter) {
        if (raw.binary) {
          peer.sendBinary(std::vector<std::uint8_t>(raw.data.begin(), raw.data.end()));
        } else {
          peer.sendText(raw.data);
        }
      }
      return;
    }
    if (m.binary && channel) {
      try {
        opened.push_back(channel->open(
            std::span(reinterpret_cast<const std::uint8_t*>(m.data.data()), m.data.size())));
      } catch (const SealError&) {
        // A marker in place of the text lets a test wait for opened to grow even when the keys do
        // not match.
        opened.push_back("<SealError>");
      }
    }
  }
};

// A type of its own, so that failureOf can tell a refusal read by the caller's reader from a
// UserMessage of the pipe.
struct RefusedBy : std::runtime_error {
  using std::runtime_error::runtime_error;
};

SealedPipe::RefusalReader refusalReader() {
  return [](const JsonValue& r) {
    return std::make_exception_ptr(RefusedBy(std::string(r["code"].str())));
  };
}

Task<std::unique_ptr<SealedPipe>> openTo(const TestWsServer& server, std::string purpose,
                                         std::optional<std::string> code = std::nullopt) {
  return SealedPipe::open("127.0.0.1", server.port(), std::move(purpose), "unreachable",
                          std::move(code), refusalReader());
}

// What `open` fails with: "ok" when it opens.
std::string failureOf(Task<std::unique_ptr<SealedPipe>> task) {
  // Other exceptions pass through to the test, so an unexpected kind of failure is not mistaken
  // for one of the texts.
  try {
    awaitTask(task, 20s);
    return "ok";
  } catch (const UserMessage& m) {
    return m.what();
  } catch (const RefusedBy& r) {
    return std::string("refused ") + r.what();
  }
}

// Returns only when the stream ends, so either the test closes the pipe or the pipe closes itself.
// The pipe is held by plain pointer and must outlive the task.
Task<std::vector<std::string>> readTexts(JoinerPipe* pipe) {
  std::vector<std::string> out;
  while (true) {
    std::optional<WireMessage> m = co_await pipe->stream().next();
    if (!m) break;
    out.push_back(m->data);
  }
  co_return out;
}

class SealedPipeTest : public testing::Test {
 protected:
  // The scale set by scaleDown is shared state and would otherwise carry over into the next test.
  void TearDown() override { PartyTiming::reset(); }
  // Declared before the server, so it is destroyed after it: the server's handler uses this member
  // through the captured this.
  FakeHost host;
  TestWsServer server{[this](TestWsServer::Peer& p, const WireMessage& m) { host.onMessage(p, m); },
                      4 << 20};
};

}  // namespace

TEST_F(SealedPipeTest, JoinsWithTheTypedCodeAndSealsBothWays) {
  host.codeFlag = true;
  host.hostCode = "AB12";
  host.sealedAfterKey = {R"({"t":"welcome"})"};
  // The spaces and small letters must not matter. The host derives from "AB12", and the edits
  // below open only if both ends reached the same keys.
  std::unique_ptr<SealedPipe> pipe = awaitTask(openTo(server, "join", "  ab12 "));
  // The hello's fields, in order.
  EXPECT_TRUE(host.hello.starts_with(R"({"t":"hello","v":4,"for":"join","key":")")) << host.hello;
  auto hello = wire::decode({false, host.hello});
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->root()["key"].str().size(), 88u);
  EXPECT_EQ(hello->root()["n"].str().size(), 24u);

  pipe->add(R"({"t":"edit"})");
  pipe->add(R"({"t":"cursor"})");
  EXPECT_TRUE(runLoopUntil([&] { return host.opened.size() == 2; }));
  EXPECT_EQ(host.opened, (std::vector<std::string>{R"({"t":"edit"})", R"({"t":"cursor"})"}));
  // Every frame after the handshake was binary.
  for (std::size_t i = 1; i < server.received().size(); ++i)
    EXPECT_TRUE(server.received()[i].binary);

  JoinerPipe* raw = pipe.get();
  auto reading = readTexts(raw);
  // Ends the stream and with it the loop in readTexts; the welcome that came before must still be
  // handed out.
  awaitTask(pipe->close());
  EXPECT_EQ(awaitTask(reading), (std::vector<std::string>{R"({"t":"welcome"})"}));
}

TEST_F(SealedPipeTest, InfoHandshakeDerivesWithoutACodeWhateverTheHostSays) {
  host.codeFlag = true;  // a host that asks for a code on an information request
  host.hostCode = "";
  // The typed "9999" must stay out of the derivation, as the host uses an empty code. Had it gone
  // in, opened[0] would be "<SealError>".
  std::unique_ptr<SealedPipe> pipe = awaitTask(openTo(server, "info", "9999"));
  pipe->add("hi");
  EXPECT_TRUE(runLoopUntil([&] { return host.opened.size() == 1; }));
  EXPECT_EQ(host.opened[0], "hi");
}

TEST_F(SealedPipeTest, AWrongCodeGivesKeysTheHostCannotOpen) {
  host.codeFlag = true;
  host.hostCode = "4321";
  // Opening still succeeds with the wrong code. The mismatch shows first when the host tries to
  // open a sealed frame.
  std::unique_ptr<SealedPipe> pipe = awaitTask(openTo(server, "join", "4320"));
  pipe->add("hello");
  EXPECT_TRUE(runLoopUntil([&] { return host.opened.size() == 1; }));
  EXPECT_EQ(host.opened[0], "<SealError>");
}

TEST_F(SealedPipeTest, HandshakeFailuresGiveTheirTexts) {
  const AppLocalizations& t = L10n::current();
  struct Case {
    FakeHost::Answer answer;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {FakeHost::Answer::list, t.netHostSentUnreadable()},
      {FakeHost::Answer::binary, t.netHostSentUnreadable()},
      {FakeHost::Answer::refused, "refused tooManyWrongCodes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    // Assigning resets the script in place, so the server's handler goes on using the same member.
    host = FakeHost();
    host.answer = c.answer;
    EXPECT_EQ(failureOf(openTo(server, "join")), c.failure);
  }
  // Every failed handshake closed its socket.
  EXPECT_TRUE(runLoopUntil([&] { return server.closed() == 3; }));

  // A host that does not answer: "no answer" once the (scaled) limit has passed.
  PartyTiming::scaleDown(100);
  host = FakeHost();
  host.answer = FakeHost::Answer::silent;
  EXPECT_EQ(failureOf(openTo(server, "join")), t.netHostNoAnswer());

  // Nothing listening: the caller's text.
  int port = 0;
  {
    // Lends a real port number and gives it up at the end of the block. Nobody connects to it, so
    // it needs no handler.
    TestWsServer gone(nullptr);
    port = gone.port();
  }
  EXPECT_EQ(failureOf(SealedPipe::open("127.0.0.1", port, "join", "unreachable", std::nullopt,
                                       refusalReader())),
            "unreachable");
}

TEST_F(SealedPipeTest, PlainRefusalPassesOnlyBeforeTheFirstSealedFrame) {
  const std::string wrongCode = R"({"t":"refused","code":"wrongCode","reason":"Wrong code"})";
  host.plainAfterKey = {wrongCode};
  std::unique_ptr<SealedPipe> pipe = awaitTask(openTo(server, "join"));
  auto reading = readTexts(pipe.get());
  // The condition never holds, so this runs the loop for the full 100 ms and gives the refusal
  // time to arrive before the close.
  runLoopUntil([] { return false; }, 100ms);
  awaitTask(pipe->close());
  EXPECT_EQ(awaitTask(reading), std::vector<std::string>{wrongCode});

  // After a sealed frame the same text closes the socket; what follows never arrives.
  host = FakeHost();
  host.sealedAfterKey = {"first"};
  host.rawAfter = {{false, wrongCode}};
  // The test does not close this pipe: the reading below finishes only because the misplaced plain
  // text ends the stream.
  pipe = awaitTask(openTo(server, "join"));
  EXPECT_EQ(awaitTask(readTexts(pipe.get())), std::vector<std::string>{"first"});
}

TEST_F(SealedPipeTest, SealedFramesUpToTheLimitOpenAndALargerOneClosesTheSocket) {
  // 2,097,136 bytes of text seal to a frame of exactly 2,097,152 bytes.
  const std::string largest(wire::joinerFrameLimit - 16, 'a');
  // The second text seals to 2,097,153 bytes, one over the limit. "never" would show up in the
  // result if the pipe went on reading after it.
  host.sealedAfterKey = {largest, largest + "a", "never"};
  std::unique_ptr<SealedPipe> pipe = awaitTask(openTo(server, "join"));
  const std::vector<std::string> got = awaitTask(readTexts(pipe.get()), 60s);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), largest.size());

  // A frame that does not open closes the socket as well.
  host = FakeHost();
  // Forty bytes that were not sealed on this channel, then a text that must not come through once
  // they have failed to open.
  host.rawAfter = {{true, std::string(40, 'x')}, {false, "{}"}};
  pipe = awaitTask(openTo(server, "join"));
  EXPECT_TRUE(awaitTask(readTexts(pipe.get())).empty());
}
