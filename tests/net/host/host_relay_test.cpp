// The host's reading of the relay server's envelopes, one at a time, without a network.

#include <gtest/gtest.h>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/host/host_session.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "support/host_support.hpp"

using namespace quillet;
using testing_support::helloOf;
using testing_support::parsed;
using testing_support::QuietDiscovery;

namespace {

// A host fed envelopes on a connection whose sends are recorded.
class EnvelopeHost : public HostSession {
 public:
  // With `global` true the host is an online party, with false a Wi-Fi one. The send callback
  // holds its own shared pointer to the list, so frames are recorded in the order the host sends
  // them. The close callback completes at once.
  explicit EnvelopeHost(bool global = true)
      : HostSession("Hostess", 1, {}, "Title", false,
                    testing_support::quietHostOptions(global, !global)),
        wire(
            std::make_shared<MessageStream>(),
            [sent = sent](const WireMessage& m) { sent->push_back(m.data); },
            []() -> Task<void> { co_return; }) {
    // Makes the recorded connection the host's current relay. Without it the host's "admit" and
    // "to" envelopes would not reach `sent`.
    relay_ = wire;
  }

  // Has to stay above `wire`: members are initialised in the order of declaration, and the send
  // callback in the wire copies this pointer.
  std::shared_ptr<std::vector<std::string>> sent = std::make_shared<std::vector<std::string>>();
  Wire wire;
  std::vector<std::string> refusals;

  // Hands one envelope to the host as if it had come over `wire`. A text that does not parse ends
  // only this call with a failure, so the calling test goes on.
  void feed(const std::string& text) {
    std::optional<JsonDocument> doc = JsonDocument::parse(text, 1 << 20);
    ASSERT_TRUE(doc) << text;
    _onRelayFrame(wire, doc->root(), nullptr,
                  [this](const std::string& reason) { refusals.push_back(reason); });
  }
  using HostSession::relay_;
};

}  // namespace

TEST(HostRelayEnvelopes, RoomCodesAndResumeTokensAreTakenOnlyInTheirForm) {
  struct Case {
    std::string envelope;
    std::optional<std::string> code;
    std::optional<std::string> resume;
  };
  // 24 lower-case hex digits, the form a resume token must have. The cases below try the same
  // length in upper case and 23 digits, and both are dropped.
  const std::string token = "0123456789abcdef01234567";
  // A code of 16 characters is taken and one of 17 is not, nor is a number. The "promote" case
  // carries a valid code and token, which count only in a "room" envelope.
  for (const Case& c : {
           Case{R"({"t":"room","code":"ABCDEF","resume":")" + token + "\"}", "ABCDEF", token},
           Case{R"({"t":"room","code":"ABCDEFGHJKMNPQRS"})", "ABCDEFGHJKMNPQRS", std::nullopt},
           Case{R"({"t":"room","code":"ABCDEFGHJKMNPQRST"})", std::nullopt, std::nullopt},
           Case{R"({"t":"room","code":7,"resume":"0123456789ABCDEF01234567"})", std::nullopt,
                std::nullopt},
           Case{R"({"t":"room","resume":"0123456789abcdef0123456"})", std::nullopt, std::nullopt},
           Case{R"({"t":"promote","epoch":3,"code":"ABCDEF","resume":")" + token + "\"}",
                std::nullopt, std::nullopt},
       }) {
    EnvelopeHost host;
    // Kept because an envelope without a usable code must leave the join code as it was.
    const std::string before = host.code;
    host.feed(c.envelope);
    EXPECT_EQ(host.roomCode(), c.code) << c.envelope;
    EXPECT_EQ(host.resumeToken(), c.resume) << c.envelope;
    // In an online party the room code is the join code.
    EXPECT_EQ(host.code, c.code.value_or(before));
  }
  // A Wi-Fi host's TV room goes into the party's TV settings for a later host.
  EnvelopeHost wifi(false);
  wifi.feed(R"({"t":"room","code":"ABCDEF","resume":")" + token + "\"}");
  EXPECT_EQ(wifi.party.tv.roomCode, "ABCDEF");
  EXPECT_EQ(wifi.party.tv.roomResume, token);
  // A Wi-Fi party keeps its own join code; only an online one swaps it for the room code.
  EXPECT_NE(wifi.code, "ABCDEF");
}

TEST(HostRelayEnvelopes, JoinersComeAndGoByTheirConnectionIds) {
  EnvelopeHost host;
  host.feed(R"({"t":"room","code":"ABCDEF"})");
  host.feed(R"({"t":"open","cid":"c1","who":"1.2.3.4:5","claimed":false})");
  host.feed(R"({"t":"open","cid":"c2","who":")" + std::string(33, 'w') + R"(","claimed":true})");
  // Neither id is taken: this one has capitals, the next has 17 characters. The count stays at
  // two.
  host.feed(R"({"t":"open","cid":"BAD","who":"x"})");
  host.feed(R"({"t":"open","cid":")" + std::string(17, 'a') + R"("})");
  ASSERT_EQ(host.relayLinks().size(), 2u);
  EXPECT_EQ(host.relayLinks()[0].second->address, "1.2.3.4:5");
  EXPECT_EQ(host.relayLinks()[1].second->address, "c2");  // "who" too long
  EXPECT_TRUE(host.relayLinks()[1].second->claimed());

  // A resumed room keeps the links it knows, adds the others and marks claimed ones.
  const auto kept = host.relayLinks()[0].second;
  host.feed(
      R"({"t":"room","code":"ABCDEF","resumed":true,"joiners":["c1","c3","c4!",5],"claimed":["c3"]})");
  // c1 and c2 stay and c3 is added. "c4!" has a character no id may have, and 5 is no text, so
  // both entries are skipped.
  ASSERT_EQ(host.relayLinks().size(), 3u);
  // Compares pointers: the link must be the same object, since a player's state hangs on it.
  EXPECT_EQ(host.relayLinks()[0].second, kept);
  EXPECT_EQ(host.relayLinks()[2].first, "c3");
  EXPECT_TRUE(host.relayLinks()[2].second->claimed());
  // The list of joiners carries no "who", so the id stands in for the address.
  EXPECT_EQ(host.relayLinks()[2].second->address, "c3");

  // "from" reaches the link's hello; unknown ids and data that is no text are ignored.
  host.feed(R"({"t":"from","cid":"c1","data":)" +
            Json(helloOf("Ann", R"(,"code":"abcdef")")).dump() + "}");
  host.feed(R"({"t":"from","cid":"c9","data":"{\"t\":\"hello\"}"})");
  host.feed(R"({"t":"from","cid":"c3","data":{"t":"hello"}})");
  // The host and Ann. The code passed although it was sent in lower case.
  EXPECT_EQ(host.players().size(), 2u);
  ASSERT_FALSE(host.sent->empty());
  // "admit" has to go out before the first "to" envelope for the same joiner.
  EXPECT_EQ(host.sent->front(), R"({"t":"admit","cid":"c1"})");
  auto to = parsed((*host.sent)[1]);
  ASSERT_TRUE(to);
  EXPECT_EQ(to->root()["t"].str(), "to");
  EXPECT_EQ(to->root()["cid"].str(), "c1");
  // The inner message travels as text inside the envelope, hence the second parse.
  EXPECT_EQ(parsed(std::string(to->root()["data"].str()))->root()["t"].str(), "welcome");

  // "close" ends the player; a second one for the same id does nothing.
  host.feed(R"({"t":"close","cid":"c1"})");
  host.feed(R"({"t":"close","cid":"c1"})");
  EXPECT_EQ(host.players().size(), 1u);
  EXPECT_EQ(host.relayLinks().size(), 2u);
  EXPECT_EQ(host.party.roster.size(), 1u);
}

TEST(HostRelayEnvelopes, RefusalsAndAnswersThatNobodyAwaits) {
  const AppLocalizations& l = L10n::current();
  EnvelopeHost host;
  host.feed(R"({"t":"room","code":"ABCDEF","resume":"0123456789abcdef01234567"})");
  // Runs of white space, line breaks included, shrink to one space and the ends are trimmed, which
  // gives "Busy now".
  host.feed(R"({"t":"refused","reason":"  Busy \n now  ","moved":false})");
  host.feed(R"({"t":"refused","reason":7})");
  // A reason of 300 characters is cut to 200.
  host.feed(R"({"t":"refused","reason":")" + std::string(300, 'r') + R"("})");
  ASSERT_EQ(host.refusals.size(), 3u);
  EXPECT_EQ(host.refusals[0], "Busy now");
  EXPECT_EQ(host.refusals[1], l.netServerRefused());
  EXPECT_EQ(host.refusals[2], std::string(200, 'r'));
  EXPECT_FALSE(host.movedAway);
  // A plain refusal keeps the token, so the room can still be resumed; the "moved" one below drops
  // it.
  EXPECT_TRUE(host.resumeToken());
  host.feed(R"({"t":"refused","moved":true})");
  EXPECT_TRUE(host.movedAway);
  EXPECT_FALSE(host.resumeToken());
  // Answers to a claim or a ticket that nobody asked for change nothing.
  host.feed(R"({"t":"claim","ok":true})");
  host.feed(R"({"t":"tvticket","ok":true,"room":"ABCDEF","ticket":"0123456789abcdef01234567"})");
  host.feed(R"({"t":"promote","epoch":99999999999999})");
  host.feed(R"({"t":"away"})");
  EXPECT_TRUE(host.relayLinks().empty());
  EXPECT_TRUE(host.sent->empty());
  // The "moved" refusal had no reason and was still reported, as the fourth. The answers after it
  // added none.
  EXPECT_EQ(host.refusals.size(), 4u);
}
