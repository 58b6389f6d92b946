/*
 * Runs a host session against fake links that record what they are sent, so each rule can be
 * checked without a network. A test builds a host from a setup, lets joiners say hello, feeds
 * further messages, and reads the answers, the player list and the shared party state. The cases
 * follow a party's life: admission and its limits, rejoining and removal, game traffic, and the
 * end or move of the party. Relay joiners differ from direct ones by having a connection id.
 * Several tests set the room code or the relay state by hand before the first hello, because
 * admission and broadcasts depend on them.
 */
#include "net/host/host_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/model/game.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "support/game_support.hpp"
#include "support/host_support.hpp"

using namespace quillet;
using testing_support::FakeLink;
using testing_support::gridBytes;
using testing_support::helloOf;
using testing_support::HostSetup;
using testing_support::parsed;
using testing_support::TestHost;

namespace {

// Gives null when the roster has no such id, so the tests also use it as a yes-or-no check.
const PartyPlayer* rosterEntry(const HostSession& host, const std::string& id) {
  return host.party.player(id);
}

// The ids of the players in the last "party" message a link got.
std::vector<std::string> rosterSeenBy(const FakeLink& link) {
  // Goes from the newest message back, since each change of the party sends a fresh state and only
  // the last one counts.
  for (auto it = link.sent.rbegin(); it != link.sent.rend(); ++it) {
    auto doc = parsed(*it);
    if (!doc || doc->root()["t"].str() != "party") continue;
    std::vector<std::string> ids;
    const JsonValue roster = doc->root()["state"]["roster"];
    for (std::size_t i = 0; i < roster.size(); ++i) ids.emplace_back(roster.at(i)["id"].str());
    return ids;
  }
  // An empty list means that no "party" message was sent, so a size check in the caller fails
  // rather than passes.
  return {};
}

}  // namespace

TEST(HostSession, LocalNetworkAddresses) {
  struct Case {
    const char* address;
    bool local;
  };
  // The pairs sit on the edges of the private ranges: 172.16 to 172.31 is local, 172.15 and 172.32
  // are just outside. Empty text and text that is no address give false instead of an error. The
  // unique local IPv6 address fd00::1 does not count as local, while link-local fe80::1 does.
  for (const Case& c :
       {Case{"192.168.1.20", true}, Case{"10.1.2.3", true}, Case{"172.15.0.1", false},
        Case{"172.32.0.1", false}, Case{"172.16.0.1", true}, Case{"172.31.255.255", true},
        Case{"127.0.0.1", true}, Case{"::1", true}, Case{"169.254.3.4", true},
        Case{"fe80::1", true}, Case{"8.8.8.8", false}, Case{"192.169.0.1", false},
        Case{"2001:db8::1", false}, Case{"fd00::1", false}, Case{"", false},
        Case{"not an address", false}}) {
    EXPECT_EQ(HostSession::isLocalNetwork(c.address), c.local) << c.address;
  }
}

TEST(HostSession, ConstructionMakesTheHostAndItsParty) {
  TestHost host;
  ASSERT_EQ(host.players().size(), 1u);
  EXPECT_TRUE(host.players()[0].host);
  EXPECT_EQ(host.players()[0].id.size(), 8u);
  EXPECT_EQ(host.party.id.size(), 16u);
  EXPECT_EQ(host.party.mode, "wifi");
  EXPECT_EQ(host.party.phase, PartyPhase::lobby);
  ASSERT_EQ(host.party.roster.size(), 1u);
  EXPECT_TRUE(host.party.roster[0].canServe);
  // The party state is shared with the players, so it holds the hash of the host's secret and not
  // the secret itself.
  EXPECT_EQ(host.party.roster[0].secretHash, party_state::secretHash(host.rejoinSecret));
  // Throws, and so fails the test, if the code is not a number. The bounds then demand exactly
  // four digits with no leading zero.
  const int code = std::stoi(host.code);
  EXPECT_GE(code, 1000);
  EXPECT_LE(code, 9999);
  // Two choices of the setup show here: being online turns the code requirement on and `canServe`
  // off, and a puzzle given at construction starts the party in the puzzle phase instead of the
  // lobby.
  TestHost online(HostSetup{.global = true, .puz = gridBytes()});
  EXPECT_TRUE(online.requireCode);
  EXPECT_EQ(online.party.mode, "online");
  EXPECT_EQ(online.party.phase, PartyPhase::puzzle);
  EXPECT_FALSE(online.party.roster[0].canServe);
}

// Every refusal of a hello, from the relay and directly, with the code it gets.
TEST(HostSession, HelloRefusals) {
  // An empty `cid` makes the link a direct one. `room` is the relay room the host knows, if any,
  // and `claimed` and `keyed` describe the link rather than the hello.
  struct Case {
    const char* what;
    HostSetup setup;
    std::string hello;
    std::optional<std::string> cid;  // through the relay
    std::optional<std::string> room;
    bool claimed = false;
    bool keyed = false;
    std::string answer;  // the first message's "t", or its refusal code
  };
  const std::string tv = R"(,"spectator":true)";
  // The version is judged before the code: the v5 player sends no code and still hears that the
  // host is out of date. A relay player needs version 4, a screen gets by with 3, and a version
  // sent as text counts as too old. While the room is unknown no code can match, so of the joiners
  // tried there only the claimed TV is welcomed.
  const Case cases[] = {
      {"relay TV v3",
       {.global = true},
       R"({"t":"hello","v":3,"code":"ABCDEF")" + tv + "}",
       "c1",
       "ABCDEF",
       false,
       false,
       "welcome"},
      {"relay TV v1",
       {.global = true},
       R"({"t":"hello","v":1)" + tv + "}",
       "c1",
       "ABCDEF",
       false,
       false,
       "joinerOutOfDate"},
      {"relay player v3",
       {.global = true},
       R"({"t":"hello","v":3,"code":"ABCDEF"})",
       "c1",
       "ABCDEF",
       false,
       false,
       "joinerOutOfDate"},
      {"relay player v5",
       {.global = true},
       R"({"t":"hello","v":5})",
       "c1",
       "ABCDEF",
       false,
       false,
       "hostOutOfDate"},
      {"relay v as text",
       {.global = true},
       R"({"t":"hello","v":"4","code":"ABCDEF"})",
       "c1",
       "ABCDEF",
       false,
       false,
       "joinerOutOfDate"},
      {"room code in lower case",
       {.global = true},
       helloOf("A", R"(,"code":"abcdef")"),
       "c1",
       "ABCDEF",
       false,
       false,
       "welcome"},
      {"wrong room code",
       {.global = true},
       helloOf("A", R"(,"code":"ABCDEG")"),
       "c1",
       "ABCDEF",
       false,
       false,
       "wrongCode"},
      {"missing room code",
       {.global = true},
       helloOf("A"),
       "c1",
       "ABCDEF",
       false,
       false,
       "wrongCode"},
      {"claimed TV needs no code",
       {.global = true},
       R"({"t":"hello","v":4)" + tv + "}",
       "c1",
       "ABCDEF",
       true,
       false,
       "welcome"},
      {"unknown room: a new player",
       {.global = true},
       helloOf("A"),
       "c1",
       std::nullopt,
       false,
       false,
       "wrongCode"},
      {"unknown room: an unclaimed TV",
       {.global = true},
       R"({"t":"hello","v":4)" + tv + "}",
       "c1",
       std::nullopt,
       false,
       false,
       "wrongCode"},
      {"unknown room: a claimed TV",
       {.global = true},
       R"({"t":"hello","v":4)" + tv + "}",
       "c1",
       std::nullopt,
       true,
       false,
       "welcome"},
      {"relay player to Wi-Fi party",
       {},
       helloOf("A"),
       "c1",
       std::nullopt,
       false,
       false,
       "wifiOnly"},
      {"relay player to a closed party",
       {.lan = false},
       helloOf("A"),
       "c1",
       std::nullopt,
       false,
       false,
       "notOpen"},
      {"direct without the code",
       {.requireCode = true},
       helloOf("A"),
       {},
       {},
       false,
       false,
       "wrongCode"},
      {"direct keyed with the code",
       {.requireCode = true},
       helloOf("A"),
       {},
       {},
       false,
       true,
       "welcome"},
      {"direct, no code needed", {}, helloOf("A"), {}, {}, false, false, "welcome"},
      {"unchecked puzzle, old joiner",
       {.puz = gridBytes(true)},
       helloOf("A"),
       {},
       {},
       false,
       false,
       "joinerOutOfDate"},
      {"unchecked puzzle, able joiner",
       {.puz = gridBytes(true)},
       helloOf("A", R"(,"nochk":true)"),
       {},
       {},
       false,
       false,
       "welcome"},
  };
  for (const Case& c : cases) {
    // A fresh host for each case, so that wrong codes and players of one case cannot affect the
    // next.
    TestHost host(c.setup);
    host.room = c.room;
    // In an online party the room code is also the join code, so both are set together.
    if (c.room) host.code = *c.room;
    auto link = std::make_shared<FakeLink>("10.0.0.9", c.cid);
    // Both marks must be on the link before the hello, which is when the host looks at them.
    // `withCode` lets a direct joiner in although its hello names no code.
    link->claim = c.claimed;
    link->withCode = c.keyed;
    host.say(link, c.hello);
    ASSERT_FALSE(link->sent.empty()) << c.what;
    const std::string first = link->types().front();
    // Reduces both outcomes to one word for the table: the refusal code, or the type of the
    // message if it was no refusal. Only the first message counts, as more follow a welcome.
    const std::string got = first == "refused"
                                ? parsed(link->sent.front())->root()["code"].textForm().value_or("")
                                : first;
    EXPECT_EQ(got, c.answer) << c.what;
    // A refused link is closed exactly once, and the next check makes sure it was never given a
    // player id.
    EXPECT_EQ(link->closes, c.answer == "welcome" ? 0 : 1) << c.what;
    EXPECT_EQ(link->playerId.has_value(), c.answer == "welcome") << c.what;
  }
}

TEST(HostSession, WrongRoomCodesCountPerAddressForAMinute) {
  TestHost host({.global = true});
  host.room = host.code = "ABCDEF";
  // Each try uses a new connection id but the same address, so reconnecting does not start the
  // count again. All five still hear "wrongCode"; the limit shows on the sixth.
  for (int n = 0; n < 5; ++n) {
    auto wrong = host.join(helloOf("A", R"(,"code":"WRONG1")"), "1.2.3.4", "c" + std::to_string(n));
    EXPECT_EQ(wrong->last("code"), "wrongCode");
  }
  // The right code does not help now: the count for the address is looked at before the code is
  // compared.
  auto right = host.join(helloOf("A", R"(,"code":"ABCDEF")"), "1.2.3.4", "c9");
  EXPECT_EQ(right->last("code"), "tooManyWrongCodes");
  // Differs only in the last digit of the address, which is enough to have a count of its own.
  auto other = host.join(helloOf("A", R"(,"code":"ABCDEF")"), "1.2.3.5", "c10");
  EXPECT_EQ(other->types().front(), "welcome");
}

TEST(HostSession, SixteenPlayersAndFourScreensAtMost) {
  TestHost host;
  std::vector<std::shared_ptr<FakeLink>> links;
  // Fifteen, because the host takes the first of the sixteen places.
  for (int n = 0; n < 15; ++n) {
    links.push_back(host.join(helloOf("P" + std::to_string(n))));
    ASSERT_TRUE(links.back()->playerId) << n;
  }
  EXPECT_EQ(host.players().size(), 16u);
  auto late = host.join(helloOf("Late"));
  EXPECT_EQ(late->last("code"), "full");
  EXPECT_EQ(late->closes, 1);
  // Screens have their own limit of four and are let in although the player list is full.
  for (int n = 0; n < 4; ++n) {
    auto screen = host.join(R"({"t":"hello","v":4,"spectator":true})");
    ASSERT_TRUE(screen->playerId);
    EXPECT_TRUE(screen->playerId->starts_with("tv"));
    // The prefix "tv" and six more characters, as long as a player's id.
    EXPECT_EQ(screen->playerId->size(), 8u);
  }
  EXPECT_EQ(host.spectatorCount(), 4u);
  EXPECT_EQ(host.party.tv.screens.size(), 4u);
  auto fifth = host.join(R"({"t":"hello","v":4,"spectator":true})");
  EXPECT_EQ(fifth->last("code"), "tooManyScreens");
  // The first player saw every later player arrive, and every party change.
  EXPECT_EQ(links.front()->count("players"), 14);
  // The screens joined after the last player and are not in the roster, so it stays at sixteen.
  EXPECT_EQ(rosterSeenBy(*links.front()).size(), 16u);
}

TEST(HostSession, WaitingJoinersAreAskedAboutAtMostSixteenAtATime) {
  TestHost host({.ask = true});
  std::vector<std::shared_ptr<FakeLink>> waiting;
  for (int n = 0; n < 16; ++n) {
    waiting.push_back(host.join(helloOf("W" + std::to_string(n))));
    // A waiting joiner has heard nothing but "waiting": no welcome and no party state before the
    // host decides.
    EXPECT_EQ(waiting.back()->types(), std::vector<std::string>{"waiting"});
  }
  // The limit is on open questions, not on players: the party still has only its host at this
  // point.
  auto seventeenth = host.join(helloOf("W16"));
  EXPECT_EQ(seventeenth->last("code"), "tooManyWaiting");
  EXPECT_EQ(seventeenth->closes, 1);
  ASSERT_EQ(host.joinRequests().size(), 16u);
  EXPECT_EQ(host.joinRequests().front().name, "W0");

  // A second message of a waiting joiner changes nothing.
  host.say(waiting[0], helloOf("Again"));
  // Still the one "waiting" from before: the repeated hello is neither answered nor queued, so the
  // name asked about stays W0.
  EXPECT_EQ(waiting[0]->sent.size(), 1u);
  EXPECT_EQ(host.joinRequests().size(), 16u);

  // An answered request leaves the list, so index 0 means W0 here and W1 at the next answer.
  host.answer(host.joinRequests()[0], true);
  EXPECT_EQ(waiting[0]->types().back(), "party");
  // The order matters to the joiner: "welcome" follows "waiting" directly, and the party state
  // comes later.
  EXPECT_EQ(waiting[0]->types()[1], "welcome");
  host.answer(host.joinRequests()[0], false);
  EXPECT_EQ(waiting[1]->last("code"), "notLetIn");
  EXPECT_EQ(waiting[1]->closes, 1);
  // Answering a request again does nothing.
  const HostSession::JoinRequest stale{waiting[1], "{}", "W1", 0};
  // W1 was refused and its link closed, so a yes that arrives late, say from a dialog still open,
  // must not let it in.
  host.answer(stale, true);
  EXPECT_FALSE(waiting[1]->playerId);
  // A waiting joiner whose link ends is forgotten.
  host._onLinkClosed(waiting[2]);
  // Sixteen less W0 let in, W1 turned away and W2 gone.
  EXPECT_EQ(host.joinRequests().size(), 13u);
  EXPECT_EQ(host.players().size(), 2u);
}

TEST(HostSession, ARejoinKeepsItsPlaceAndASecretLetInBeforeSkipsTheQuestion) {
  TestHost host({.ask = true});
  const std::string secret(64, 'b');
  const std::string hash = party_state::secretHash(secret);
  // The first hello gives only the hash. The secret itself is sent on a rejoin, where the host
  // hashes it and compares.
  auto first = host.join(helloOf("Ada", R"(,"color":5,"secretHash":")" + hash + "\""));
  ASSERT_EQ(first->types(), std::vector<std::string>{"waiting"});
  host.answer(host.joinRequests()[0], true);
  ASSERT_TRUE(first->playerId);
  const std::string id = *first->playerId;
  ASSERT_TRUE(rosterEntry(host, id));
  EXPECT_EQ(rosterEntry(host, id)->secretHash, hash);

  // Back on a new connection while the old one is still open: same id and colour.
  const std::string rejoin =
      R"(,"color":1,"rejoin":{"id":")" + id + R"(","secret":")" + secret + "\"}";
  auto second = host.join(helloOf("Ada2", rejoin), "10.0.0.7");
  ASSERT_EQ(second->types().front(), "welcome");
  // The id is kept, so whatever the others hold under it still belongs to this player.
  EXPECT_EQ(second->playerId, id);
  EXPECT_EQ(first->closes, 1);
  // The old link loses its id when the new one takes over. This is what keeps its late end from
  // removing the player who is back.
  EXPECT_FALSE(first->playerId);
  host._onLinkClosed(first);  // the old connection's end removes nobody
  ASSERT_EQ(host.players().size(), 2u);
  // The colour the player had wins over the 1 asked for in the rejoin, while the name is taken
  // from the new hello.
  EXPECT_EQ(host.players()[1].color, 5);
  EXPECT_EQ(host.players()[1].name, "Ada2");
  // The roster follows the player to the new address.
  EXPECT_EQ(rosterEntry(host, id)->lan, "10.0.0.7");

  // It leaves; its entry goes, but its secret still lets it in without asking, anew.
  host._onLinkClosed(second);
  EXPECT_FALSE(rosterEntry(host, id));
  auto third = host.join(helloOf("Ada", rejoin));
  ASSERT_EQ(third->types().front(), "welcome");
  // Leaving deleted the roster entry, so there is no place to return to and a new id is given.
  // What remains is the hash among those let in before, which spares the question.
  EXPECT_NE(third->playerId, id);
  // A wrong secret is asked about.
  auto stranger = host.join(
      helloOf("Eve", R"(,"rejoin":{"id":")" + *third->playerId + R"(","secret":"nope"})"));
  EXPECT_EQ(stranger->types(), std::vector<std::string>{"waiting"});
}

TEST(HostSession, ARemovedPlayerLeavesTheRosterAndCannotComeBack) {
  TestHost host({.ask = true});
  const std::string secret(64, 'c');
  const std::string hash = party_state::secretHash(secret);
  auto ada = host.join(helloOf("Ada", R"(,"secretHash":")" + hash + "\""), "10.0.0.5");
  host.answer(host.joinRequests()[0], true);
  auto bob = host.join(helloOf("Bob"), "10.0.0.6");
  host.answer(host.joinRequests()[0], true);
  const std::string id = *ada->playerId;
  // Marks what Bob had received before the removal, to show that the removal itself sent him
  // something.
  const std::size_t bobSaw = bob->sent.size();

  host.removePlayer(id);
  auto end = parsed(ada->sent.back());
  EXPECT_EQ(end->root()["t"].str(), "end");
  // The code lets the player's app choose its own wording; the reason is the same news as ready
  // text.
  EXPECT_EQ(end->root()["code"].str(), "removedEnd");
  EXPECT_EQ(end->root()["reason"].str(), "The host removed you from the game.");
  EXPECT_EQ(ada->closes, 1);
  EXPECT_EQ(host.players().size(), 2u);
  EXPECT_FALSE(rosterEntry(host, id));
  // Without this the removed player could use the old secret to skip the question from another
  // address, as is tried below.
  EXPECT_EQ(host.letIn_.count(hash), 0u);
  // Bob heard of it: the players and the party state without Ada.
  ASSERT_GT(bob->sent.size(), bobSaw);
  // Bob joined last and so had no "players" message yet; this one comes from the removal.
  EXPECT_EQ(bob->count("players"), 1);
  const std::vector<std::string> seen = rosterSeenBy(*bob);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 0);
  EXPECT_EQ(seen.size(), 2u);
  // The old link's end changes nothing more.
  const std::size_t bobAfter = bob->sent.size();
  // The link was already detached by the removal, so its end must not send the others a second
  // round of news.
  host._onLinkClosed(ada);
  EXPECT_EQ(bob->sent.size(), bobAfter);

  // The same address is refused whatever the name; the secret no longer skips the
  // question from elsewhere.
  auto again = host.join(helloOf("Someone"), "10.0.0.5");
  // The refusal goes by address: neither the name nor the missing secret plays a part.
  EXPECT_EQ(again->last("code"), "removed");
  auto elsewhere = host.join(
      helloOf("Ada", R"(,"rejoin":{"id":")" + id + R"(","secret":")" + secret + "\"}"), "10.0.0.8");
  // From a new address the player may ask again, but the host gets the question.
  EXPECT_EQ(elsewhere->types(), std::vector<std::string>{"waiting"});
  // The host and unknown ids cannot be removed.
  host.removePlayer(host.myId());
  host.removePlayer("nobody");
  // The host and Bob. The joiner from elsewhere is still waiting and is no player yet.
  EXPECT_EQ(host.players().size(), 2u);
}

TEST(HostSession, OneBroadcastIsOneSealedSendPerDirectLinkAndOneEnvelopeForTheRelay) {
  TestHost host({.global = true});
  host.room = host.code = "ABCDEF";
  // Stands for a live relay connection; the envelopes end up in `relaySent`.
  host.relayUp = true;
  auto r1 = host.join(helloOf("R1", R"(,"code":"ABCDEF")"), "w1", "c1");
  auto r2 = host.join(helloOf("R2", R"(,"code":"ABCDEF")"), "w2", "c2");
  auto direct = std::make_shared<FakeLink>("10.0.0.3");
  // An online party wants its code from direct joiners too, and this hello names none.
  direct->withCode = true;
  host.say(direct, helloOf("D"));
  ASSERT_TRUE(r1->playerId && r2->playerId && direct->playerId);
  // `except` is a player id, while `envelopeExcept` is the connection id the relay knows that
  // player by.
  struct Case {
    std::optional<std::string> except;
    int directSends;
    std::optional<std::string> envelopeExcept;
  };
  // Leaving out R2 does not touch the direct link, and the envelope names c2. Leaving out the
  // direct player saves its own send, and the envelope names nobody, as the relay does not know
  // that player.
  for (const Case& c : {Case{std::nullopt, 1, std::nullopt}, Case{*r2->playerId, 1, "c2"},
                        Case{*direct->playerId, 0, std::nullopt}}) {
    // Joining already produced traffic, so both counts start from here.
    host.relaySent.clear();
    const std::size_t before = direct->sent.size();
    host._broadcast(R"({"t":"beat"})", c.except);
    EXPECT_EQ(direct->sent.size() - before, static_cast<std::size_t>(c.directSends));
    ASSERT_EQ(host.relaySent.size(), 1u);
    auto envelope = parsed(host.relaySent[0]);
    EXPECT_EQ(envelope->root()["t"].str(), "all");
    EXPECT_EQ(envelope->root()["data"].str(), R"({"t":"beat"})");
    EXPECT_EQ(envelope->root()["except"].textForm(), c.envelopeExcept);
  }
  EXPECT_EQ(r1->count("beat") + r2->count("beat"), 0);  // relay players get the envelope only

  // Its one player is direct. The relay is up, but with nobody behind it a broadcast makes no
  // envelope.
  TestHost lanOnly;
  lanOnly.relayUp = true;
  auto d = lanOnly.join(helloOf("D"));
  lanOnly._broadcast(R"({"t":"beat"})");
  EXPECT_TRUE(lanOnly.relaySent.empty());
}

TEST(HostSession, GameTrafficReachesWhomItShould) {
  TestHost host({.puz = gridBytes()});
  Game game(PuzFile::parse(host.puzBytes));
  host.attach(game);
  ASSERT_TRUE(host.party.puzzle);
  // Attaching a game puts its puzzle into the party state, where the key identifies it.
  EXPECT_EQ(host.party.puzzle->key, game.puz().key());
  auto a = host.join(helloOf("Ann"));
  auto b = host.join(helloOf("Ben"));
  auto tv = host.join(R"({"t":"hello","v":4,"spectator":true})");
  ASSERT_TRUE(a->playerId && b->playerId && tv->playerId);
  const std::string A = *a->playerId;
  // Empties all three recordings, so each step below sees just its own messages and can compare
  // whole lists.
  auto clear = [&] {
    for (auto* l : {a.get(), b.get(), tv.get()}) l->sent.clear();
  };

  clear();
  // Ann claims to be Ben and sends a small letter. The host puts in the sender's own id and the
  // capital letter before it passes the edit on.
  host.say(a, R"({"t":"edit","i":0,"v":"x","m":0,"by":")" + *b->playerId + R"("})");
  // The edit goes back to its sender too, with the number that puts it in order with the others.
  for (auto* l : {a.get(), b.get(), tv.get()}) {
    ASSERT_EQ(l->sent.size(), 1u);
    // Numbered: the first edit of this host's generation.
    EXPECT_EQ(l->sent[0],
              R"({"t":"edit","i":0,"v":"X","m":0,"p":false,"by":")" + A + R"(","n":1})");
  }
  EXPECT_EQ(game.fill()[0], "X");

  struct Ignored {
    const char* what;
    std::string message;
    std::shared_ptr<FakeLink> from;
  };
  // The grid has nine cells, 0 to 8, so index 9 is the first one outside. Cell 2 is a block, and a
  // screen may not edit even a free cell.
  for (const Ignored& c : {Ignored{"cell count", R"({"t":"edit","i":9,"v":"x","m":0})", a},
                           Ignored{"mark 3", R"({"t":"edit","i":0,"v":"x","m":3})", a},
                           Ignored{"block", R"({"t":"edit","i":2,"v":"x","m":0})", a},
                           Ignored{"a TV's edit", R"({"t":"edit","i":1,"v":"x","m":0})", tv},
                           Ignored{"unlock 10000", R"({"t":"unlock","key":10000})", a},
                           Ignored{"presence off the grid", R"({"t":"presence","cursor":9})", a},
                           Ignored{"not JSON", "{nope", a}, Ignored{"an array", "[1]", a},
                           Ignored{"unknown type", R"({"t":"dance"})", a}}) {
    clear();
    host.say(c.from, c.message);
    // Nobody gets anything, the sender included: a bad message is dropped without an error reply.
    EXPECT_TRUE(a->sent.empty() && b->sent.empty() && tv->sent.empty()) << c.what;
  }
  // Cell 1 was the target of the TV's edit, a valid one had it come from a player.
  EXPECT_EQ(game.fill()[1], "");

  clear();
  host.say(b, R"({"t":"presence","cursor":4,"across":false})");
  // Unlike an edit, a cursor move is not sent back to the player who made it.
  EXPECT_TRUE(b->sent.empty());
  ASSERT_EQ(a->sent.size(), 1u);
  EXPECT_EQ(a->sent[0],
            R"({"t":"presence","id":")" + *b->playerId + R"(","cursor":4,"across":false})");
  EXPECT_EQ(tv->sent.size(), 1u);

  clear();
  // Both the false id and the long initials are replaced: "zz" becomes Ann's id and "ann" becomes
  // "A".
  host.say(a, R"({"t":"marker","w":"1A","k":"stuck","on":true,"by":"zz","i":"ann"})");
  ASSERT_EQ(b->sent.size(), 1u);
  EXPECT_EQ(b->sent[0],
            R"({"t":"marker","w":"1A","k":"stuck","on":true,"by":")" + A + R"(","i":"A"})");
  // A marker does go back to its sender, as an edit does.
  EXPECT_EQ(a->sent.size(), 1u);

  // The host's own edit carries its id.
  game.selectCell(3);
  // Comes after the selection, so that anything sent for the cursor is gone and the edit is the
  // first message checked.
  clear();
  game.type("Q");
  ASSERT_EQ(b->count("edit"), 1);
  EXPECT_NE(b->sent[0].find(R"("by":")" + host.myId() + "\""), std::string::npos) << b->sent[0];

  clear();
  host.say(tv, R"({"t":"tvmusic","music":false})");
  EXPECT_FALSE(host.party.tv.music);
  // The screen gets a "tv" message of its own, while players learn of the change through the party
  // state.
  EXPECT_EQ(tv->types().front(), "tv");
  EXPECT_EQ(a->types(), std::vector<std::string>{"party"});

  clear();
  const AppScheme other = AppScheme::builtIn()[1];
  host.setTheme(other);
  // Choosing the theme already in use is no change, so the counts below stay at one.
  host.setTheme(other);
  EXPECT_EQ(a->count("theme"), 1);
  EXPECT_EQ(tv->count("theme"), 1);
}

TEST(HostSession, WelcomesCarryTheBoardAndScreensGetTheirOwnFields) {
  TestHost host({.puz = gridBytes()});
  Game game(PuzFile::parse(host.puzBytes));
  host.attach(game);
  game.selectCell(0);
  game.type("A");
  // The letter and the open info are set before anyone joins, so they can reach the joiners only
  // through the welcome.
  host.showInfoOnTv(true);
  auto a = host.join(helloOf("Ann"));
  auto w = parsed(a->sent.front());
  ASSERT_TRUE(w);
  const JsonValue welcome = w->root();
  EXPECT_EQ(welcome["id"].str(), *a->playerId);
  EXPECT_TRUE(welcome["puz"].isString());
  EXPECT_EQ(welcome["fill"].size(), 9u);
  EXPECT_EQ(welcome["fill"].at(0).str(), "A");
  EXPECT_EQ(welcome["marks"].size(), 9u);
  EXPECT_EQ(welcome["players"].size(), 2u);
  EXPECT_TRUE(welcome["party"].isObject());
  EXPECT_FALSE(welcome.has("spectator"));
  auto tv = host.join(R"({"t":"hello","v":4,"spectator":true})");
  auto t = parsed(tv->sent.front());
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->root()["spectator"].isTrue());
  EXPECT_EQ(t->root()["notes"].str(), "Some notes");
  EXPECT_TRUE(t->root()["infoOpen"].isTrue());
  // The field must be there and be null. Reading a missing field might look the same, so its
  // presence is checked first.
  EXPECT_TRUE(t->root().has("intro"));
  EXPECT_TRUE(t->root()["intro"].isNull());
  EXPECT_EQ(t->root()["theme"]["id"].str(), "quillet");
  EXPECT_EQ(t->root()["theme"]["colors"].size(), 3u);
  EXPECT_EQ(t->root()["theme"]["colors"].at(0).str().size(), 7u);
  // The public form of the party for the screen: no secrets.
  EXPECT_EQ(tv->sent.front().find("secretHash"), std::string::npos);
  // A player's copy of the party does keep the hashes, which shows that the check on the screen's
  // copy looks for the right word.
  EXPECT_NE(a->sent.front().find("secretHash"), std::string::npos);
}

TEST(HostSession, ClosingTellsEveryoneOnceAndLaterEndsChangeNoParty) {
  TestHost host;
  // There are no relay players here, yet the relay is told the end below, whereas an ordinary
  // broadcast would send it nothing.
  host.relayUp = true;
  auto a = host.join(helloOf("Ann"));
  auto tv = host.join(R"({"t":"hello","v":4,"spectator":true})");
  host.close();
  auto end = parsed(a->sent.back());
  EXPECT_EQ(end->root()["code"].str(), "hostEnded");
  EXPECT_EQ(end->root()["name"].str(), "Hostess");
  EXPECT_EQ(end->root()["reason"].str(), "Hostess ended the game.");
  EXPECT_EQ(a->closes, 1);
  EXPECT_EQ(tv->closes, 1);
  ASSERT_EQ(host.relaySent.size(), 1u);
  EXPECT_EQ(parsed(host.relaySent[0])->root()["t"].str(), "end");
  // The host reads its own text, not the one the joiners got.
  EXPECT_EQ(host.endText(), L10n::current().netHostingStopped());
  EXPECT_TRUE(host.links().empty());
  // Closing already emptied the links. The ends that trickle in afterwards must not number new
  // party states in a party that is over.
  const std::int64_t seq = host.party.seq;
  host._onLinkClosed(tv);
  host._onLinkClosed(a);
  EXPECT_EQ(host.party.seq, seq);
  // Retiring afterwards keeps the first end text.
  host._retire();
  EXPECT_EQ(host.endText(), L10n::current().netHostingStopped());
}

TEST(HostSession, AMergingHostTellsEveryoneWhereThePartyWentAlsoThoseLetInAfterwards) {
  TestHost host;
  auto early = host.join(helloOf("Early"));
  auto screen = host.join(R"({"t":"hello","v":4,"spectator":true})");
  // Address, epoch and port of the other host, in that order; the checks below read them back by
  // name.
  host._sendMoved({"10.0.0.7", 3, 47001});
  // Joiners whose hello came while the host was joining the other one: they were welcomed
  // after the news went out, and would otherwise be left behind when the host retires.
  auto late = host.join(helloOf("Late"));
  auto lateScreen = host.join(R"({"t":"hello","v":4,"spectator":true})");
  for (const auto& [who, link] : {std::pair{"early", early}, std::pair{"screen", screen},
                                  std::pair{"late", late}, std::pair{"late screen", lateScreen}}) {
    SCOPED_TRACE(who);
    // Exactly one: the early joiners do not hear the news again when the late ones are let in.
    ASSERT_EQ(link->count("moved"), 1);
    const std::vector<std::string> types = link->types();
    const auto moved = std::find(types.begin(), types.end(), "moved") - types.begin();
    // A joiner has to be welcomed before it can be sent on. If "welcome" were missing, the search
    // would give the length of the list and the check would fail.
    EXPECT_LT(std::find(types.begin(), types.end(), "welcome") - types.begin(), moved);
    auto message = parsed(link->sent[static_cast<std::size_t>(moved)]);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->root()["address"].str(), "10.0.0.7");
    EXPECT_EQ(message->root()["port"].asInt(), 47001);
    EXPECT_EQ(message->root()["epoch"].asInt(), 3);
  }
}
