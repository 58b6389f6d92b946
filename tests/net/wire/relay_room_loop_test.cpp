// The party's WebSocket connection against the tests' relay server: rooms, joiners, the host
// envelopes, resuming, handing over and TV claims, as the party code will rely on them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "net/wire/wire_io.hpp"
#include "support/loop_support.hpp"
#include "support/test_relay.hpp"

using namespace quillet;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeTvScreen;
using testing_support::runLoopUntil;
using testing_support::TestRelay;
using Json = nlohmann::json;

namespace {

// The stream is taken by value so that the coroutine keeps it alive while suspended. An ended
// stream gives an empty result, while passing the limit throws WireTimedOut.
Task<std::optional<WireMessage>> nextOf(std::shared_ptr<MessageStream> stream,
                                        std::chrono::milliseconds limit = 5s) {
  std::optional<WireMessage> message = co_await stream->nextWithin(limit);
  co_return message;
}

// One end of a relay connection, read a frame at a time.
struct Peer {
  std::optional<Wire> wire;

  static Peer to(const std::string& url) {
    Peer peer;
    peer.wire.emplace(awaitTask(Wire::connect(url)));
    return peer;
  }
  // An ended stream gives a null value, so a comparison such as next()["t"] fails in the test
  // instead of crashing. Frames come in arrival order, so a run of next() calls also checks that
  // nothing else came between.
  Json next() {
    std::optional<WireMessage> m = awaitTask(nextOf(wire->sharedStream()));
    if (!m) return Json();
    return Json::parse(m->data, nullptr, false);
  }
  void send(const Json& value) { wire->add(value.dump()); }
  // The close is noticed only while the loop runs, hence the wait. After 5 s it reports the state
  // as it is, so a connection still open gives false.
  bool ended() {
    runLoopUntil([&] { return wire->stream().ended(); }, 5s);
    return wire->stream().ended();
  }
};

std::vector<std::string> strings(const Json& list) {
  std::vector<std::string> out;
  for (const Json& v : list) out.push_back(v.get<std::string>());
  return out;
}

TEST(TestRelayTest, RoomsCarryHelloesAndEnvelopesToAdmittedJoiners) {
  TestRelay relay;
  Peer host = Peer::to(relay.url() + "/host?v=4");
  Json room = host.next();
  ASSERT_EQ(room["t"], "room");
  const std::string code = room["code"];
  // The class leaves out I, L, O, 0 and 1, which are easily confused when a code is read aloud or
  // typed.
  EXPECT_TRUE(std::regex_match(code, std::regex("^[A-HJKMNP-Z2-9]{6}$"))) << code;
  EXPECT_TRUE(std::regex_match(room["resume"].get<std::string>(), std::regex("^[0-9a-f]{24}$")));
  EXPECT_EQ(room["resumed"], false);

  Peer a = Peer::to(relay.url() + "/join/" + code);
  // The host hears of a joiner on connection, before any hello. Reading this frame before B
  // connects ties openA to A.
  Json openA = host.next();
  ASSERT_EQ(openA["t"], "open");
  EXPECT_EQ(openA["claimed"], false);
  EXPECT_LE(openA["who"].get<std::string>().size(), 32u);
  Peer b = Peer::to(relay.url() + "/join/" + code);
  Json openB = host.next();
  const std::string cidA = openA["cid"], cidB = openB["cid"];
  EXPECT_NE(cidA, cidB);

  a.send({{"t", "hello"}, {"code", code}});
  Json from = host.next();
  EXPECT_EQ(from["t"], "from");
  EXPECT_EQ(from["cid"], cidA);
  // The joiner's frame travels as a string inside the envelope, so it is parsed a second time.
  EXPECT_EQ(Json::parse(from["data"].get<std::string>())["t"], "hello");

  // "to" reaches a joiner before its admission; "all" only the admitted ones, minus "except".
  host.send({{"t", "to"}, {"cid", cidB}, {"data", R"({"t":"waiting"})"}});
  EXPECT_EQ(b.next()["t"], "waiting");
  host.send({{"t", "admit"}, {"cid", cidA}});
  host.send({{"t", "admit"}, {"cid", cidB}});
  host.send({{"t", "all"}, {"data", R"({"t":"one"})"}, {"except", cidA}});
  host.send({{"t", "all"}, {"data", R"({"t":"two"})"}});
  EXPECT_EQ(b.next()["t"], "one");
  EXPECT_EQ(b.next()["t"], "two");
  // "two" is the first frame A ever gets, which proves that "one" was withheld from it by
  // "except".
  EXPECT_EQ(a.next()["t"], "two");

  // A kick ends the joiner and the host hears the close.
  host.send({{"t", "kick"}, {"cid", cidA}});
  EXPECT_TRUE(a.ended());
  Json closed = host.next();
  EXPECT_EQ(closed["t"], "close");
  EXPECT_EQ(closed["cid"], cidA);

  // "end" goes to everyone and the room is gone.
  host.send({{"t", "end"}, {"data", R"({"t":"end","reason":"bye"})"}});
  // The joiner gets the final text first and is closed after it, so it can still learn the reason.
  EXPECT_EQ(b.next()["reason"], "bye");
  EXPECT_TRUE(b.ended());
  EXPECT_TRUE(relay.rooms().empty());
  // Connecting with the code of a room that is gone still succeeds; the refusal shows as the
  // connection ending.
  Peer late = Peer::to(relay.url() + "/join/" + code);
  EXPECT_TRUE(late.ended());
}

TEST(TestRelayTest, ACutHostResumesItsRoomWithTheJoinersStillThere) {
  TestRelay relay;
  Peer host = Peer::to(relay.url() + "/host?v=4");
  Json room = host.next();
  const std::string code = room["code"], token = room["resume"];
  Peer guest = Peer::to(relay.url() + "/join/" + code);
  const std::string cid = host.next()["cid"];

  relay.cutHost(code);
  EXPECT_TRUE(host.ended());
  EXPECT_EQ(guest.next()["t"], "away");
  EXPECT_FALSE(relay.hostConnected(code));

  // A resume value is the room code, a dot and the token. This one has the right form but the
  // wrong token, and the failed try must leave the room open for the right one below.
  Peer wrong = Peer::to(relay.url() + "/host?v=4&resume=" + code + ".000000000000000000000000");
  Json refused = wrong.next();
  EXPECT_EQ(refused["t"], "refused");
  EXPECT_EQ(refused["moved"], false);

  Peer back = Peer::to(relay.url() + "/host?v=4&resume=" + code + "." + token);
  Json resumed = back.next();
  EXPECT_EQ(resumed["t"], "room");
  EXPECT_EQ(resumed["resumed"], true);
  // The joiner keeps its cid across the cut, so the host can go on addressing it. This guest was
  // never admitted, yet it is listed and hears both "away" and "back".
  EXPECT_EQ(strings(resumed["joiners"]), std::vector<std::string>{cid});
  EXPECT_EQ(guest.next()["t"], "back");

  // A room whose host stays away past the window ends.
  TestRelay::Options quick;
  // Short enough for the test to wait out. No host returns to this room, so the guest hears "away"
  // and is then closed.
  quick.resumeWindowMs = 50;
  TestRelay shortLived(quick);
  Peer h2 = Peer::to(shortLived.url() + "/host?v=4");
  const std::string code2 = h2.next()["code"];
  Peer g2 = Peer::to(shortLived.url() + "/join/" + code2);
  shortLived.cutHost(code2);
  EXPECT_EQ(g2.next()["t"], "away");
  EXPECT_TRUE(g2.ended());
  EXPECT_TRUE(shortLived.rooms().empty());
}

TEST(TestRelayTest, HandoverPromotesTheFirstLiveJoinerOfTheLine) {
  TestRelay relay;
  Peer host = Peer::to(relay.url() + "/host?v=4");
  const std::string code = host.next()["code"];
  std::vector<Peer> guests;
  std::vector<std::string> cids;
  for (int i = 0; i < 3; ++i) {
    guests.push_back(Peer::to(relay.url() + "/join/" + code));
    // Reading each "open" before the next guest connects keeps cids[i] and guests[i] the same
    // joiner.
    cids.push_back(host.next()["cid"]);
    host.send({{"t", "admit"}, {"cid", cids.back()}});
  }
  // The relay takes the epoch from this party message as it passes through: 7 here becomes 8 in
  // the promote below.
  host.send({{"t", "all"}, {"data", R"({"t":"party","state":{"epoch":7}})"}});
  // Empties each guest's queue, so that the next frame read from it belongs to the handover.
  for (Peer& g : guests) EXPECT_EQ(g.next()["t"], "party");
  // The first of the line has gone: the second of it is promoted.
  host.send({{"t", "line"}, {"cids", {"nobody", cids[2], cids[0]}}});
  host.send({{"t", "handover"}});

  Json promote = guests[2].next();
  EXPECT_EQ(promote["t"], "promote");
  EXPECT_EQ(promote["epoch"], 8);
  EXPECT_EQ(promote["code"], code);
  // The joiners left for the new host, without the promoted one itself. Guest 1 is among them
  // although it was not in the line.
  EXPECT_EQ(strings(promote["joiners"]), (std::vector<std::string>{cids[0], cids[1]}));
  EXPECT_EQ(guests[0].next()["t"], "newhost");
  EXPECT_EQ(guests[1].next()["t"], "newhost");
  EXPECT_TRUE(host.ended());

  // The promoted connection now carries host envelopes both ways.
  guests[0].send({{"t", "hello"}});
  Json from = guests[2].next();
  EXPECT_EQ(from["t"], "from");
  EXPECT_EQ(from["cid"], cids[0]);
  guests[2].send({{"t", "admit"}, {"cid", cids[0]}});
  guests[2].send({{"t", "all"}, {"data", R"({"t":"welcome"})"}});
  EXPECT_EQ(guests[0].next()["t"], "welcome");

  // With promotion on the host's loss, a cut host hands the room on too.
  TestRelay::Options onLoss;
  onLoss.promoteOnHostLoss = true;
  TestRelay eager(onLoss);
  Peer h = Peer::to(eager.url() + "/host?v=4");
  const std::string c2 = h.next()["code"];
  Peer g = Peer::to(eager.url() + "/join/" + c2);
  // The inner next() reads the "open" frame of g, so the line holds just that guest.
  h.send({{"t", "line"}, {"cids", {h.next()["cid"]}}});
  // A line gets no answer, so the test waits until the relay holds it. Cutting the host sooner
  // could leave nobody to promote.
  runLoopUntil([&] { return !eager.line(c2).empty(); }, 5s);
  eager.cutHost(c2);
  // The guest is promoted at once, with no "away" first.
  Json promoted = g.next();
  EXPECT_EQ(promoted["t"], "promote");
  // No party message passed through this room, so there is no epoch to count up from.
  EXPECT_FALSE(promoted.contains("epoch"));
}

TEST(TestRelayTest, TvsAreClaimedByTheirScreenCodeOrJoinWithATicket) {
  TestRelay relay;
  Peer host = Peer::to(relay.url() + "/host?v=4");
  const std::string code = host.next()["code"];
  FakeTvScreen tv(relay.url());
  ASSERT_TRUE(runLoopUntil([&] { return tv.code().has_value(); }, 5s));
  // Kept because tv.code() changes once the TV is released.
  const std::string firstCode = *tv.code();
  EXPECT_TRUE(std::regex_match(*tv.code(), std::regex("^[A-HJKMNP-Z2-9]{10}$")));

  // Has the form of a screen code, but no screen shows it. The host gets ok false and the
  // connection stays usable for the next claim.
  host.send({{"t", "claim"}, {"code", "ZZZZZZZZZZ"}});
  Json no = host.next();
  EXPECT_EQ(no["t"], "claim");
  EXPECT_EQ(no["ok"], false);

  host.send({{"t", "claim"}, {"code", *tv.code()}});
  // A successful claim brings two frames in this order: the TV's "open" and then the claim's own
  // answer.
  Json open = host.next();
  EXPECT_EQ(open["t"], "open");
  EXPECT_EQ(open["claimed"], true);
  EXPECT_EQ(host.next()["ok"], true);
  tv.send(R"({"t":"hello","spectator":true})");
  Json from = host.next();
  // Once claimed, the TV is heard through the same "from" envelope as a joiner, under the cid of
  // its "open".
  EXPECT_EQ(from["cid"], open["cid"]);

  host.send({{"t", "tvticket"}});
  Json ticket = host.next();
  ASSERT_EQ(ticket["ok"], true);
  EXPECT_EQ(ticket["room"], code);
  const std::string path =
      "/tv/" + ticket["room"].get<std::string>() + "/" + ticket["ticket"].get<std::string>();
  FakeTvScreen second(relay.url(), path);
  // A screen that comes with a ticket reaches the host as claimed straight away, without a claim
  // from the host.
  Json open2 = host.next();
  EXPECT_EQ(open2["claimed"], true);
  // A ticket serves once.
  FakeTvScreen third(relay.url(), path);
  EXPECT_TRUE(runLoopUntil([&] { return third.closed(); }, 5s));

  // A released TV shows a new screen code; the host hears its connection close.
  host.send({{"t", "release"}, {"cid", open["cid"]}});
  // This being the host's next frame also shows that the third screen, turned away with the used
  // ticket, was never announced to it.
  EXPECT_EQ(host.next()["t"], "close");
  // Waits for a second message to the screen, since until then tv.code() may still be the old one.
  ASSERT_TRUE(runLoopUntil([&] { return tv.received().size() >= 2; }, 5s));
  EXPECT_NE(tv.code(), firstCode);
}

TEST(TestRelayTest, RefusesStallsAndLogsWhenATestAsks) {
  TestRelay relay;
  // Holds for one connection: the next host below is not refused.
  relay.refuseNextHost("Busy.", true);
  Peer refused = Peer::to(relay.url() + "/host?v=4");
  Json r = refused.next();
  EXPECT_EQ(r["t"], "refused");
  EXPECT_EQ(r["reason"], "Busy.");
  EXPECT_EQ(r["moved"], true);
  EXPECT_TRUE(refused.ended());

  relay.stallRooms(true);
  Peer stalled = Peer::to(relay.url() + "/host?v=4");
  // The connection itself is accepted, but no room frame follows, so the read runs into its 300 ms
  // limit.
  EXPECT_THROW(awaitTask(nextOf(stalled.wire->sharedStream(), 300ms)), WireTimedOut);
  relay.stallRooms(false);

  ASSERT_FALSE(relay.log().empty());
  EXPECT_EQ(relay.log().front().text, "connect /host?v=4");
  // The refused host and the stalled one both count as accepted connections.
  EXPECT_EQ(relay.accepted(), 2);
}

}  // namespace
