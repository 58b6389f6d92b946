/*
 * Drives a hosting session from the outside and checks what its guests, TVs and relay are told.
 * Most tests build a TestHost, join FakeLinks to it with hello messages, feed it JSON through say
 * or call its methods directly, and then read the messages kept in sent and relaySent together
 * with the party state. FakeLibrary supplies the catalogue and records the queries put to it. The
 * two PartyRules tests need no host and run the rules on states built by hand. Steps within a test
 * build on each other, so counts and sequence numbers are compared with values taken just before.
 */
#include "net/party/host_party.hpp"

#include <gtest/gtest.h>

#include "game/model/game.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/party/party_rules.hpp"
#include "puzzle/puz_file.hpp"
#include "support/host_support.hpp"

using namespace quillet;
using testing_support::FakeLink;
using testing_support::gridBytes;
using testing_support::helloOf;
using testing_support::HostSetup;
using testing_support::parsed;
using testing_support::TestHost;

namespace {

// Gives n as sixteen lower-case hex digits padded with zeros, so keyOf(10) is 000000000000000a.
// The buffer's seventeenth place is for the terminating null.
std::string keyOf(int n) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016x", n);
  return buffer;
}

// A library of `count` puzzles titled "Puzzle N", sized 15x15 except the odd ones.
class FakeLibrary : public HomeCatalogue {
 public:
  explicit FakeLibrary(int count) {
    for (int i = 0; i < count; ++i) {
      CatalogRow row;
      row.key = keyOf(i);
      row.title = "Puzzle " + std::to_string(i);
      row.author = "Ann";
      // Even rows get a size that reads as width 15 and height 21. Odd rows get a word without
      // numbers, which lets a test see the host fall back to 0 by 0.
      row.size = i % 2 ? "wide" : "15x21";
      all.push_back(row);
    }
  }
  std::vector<CatalogRow> rows(const std::string& query) const override {
    // Recorded before any filtering, so a test can compare the exact text the host asked for with
    // the one the guest sent. The member is mutable because rows is const.
    queries.push_back(query);
    std::vector<CatalogRow> out;
    for (const CatalogRow& row : all) {
      // The match is a case-sensitive part of the title, and an empty query takes each row. Puzzle
      // 1 therefore also finds Puzzle 10 and Puzzle 100, on which a row count further down rests.
      if (query.empty() || row.title.find(query) != std::string::npos) out.push_back(row);
    }
    return out;
  }
  std::vector<CatalogRow> all;
  mutable std::vector<std::string> queries;
};

// Searches from the newest message back, so an earlier one of the same type is not mistaken for
// the latest. Texts that do not parse are passed over, and an empty result means that no message
// of the type was found.
std::string lastOfType(const FakeLink& link, std::string_view t) {
  for (auto it = link.sent.rbegin(); it != link.sent.rend(); ++it) {
    auto doc = parsed(*it);
    if (doc && doc->root()["t"].str() == t) return *it;
  }
  return "";
}

// Carries no code, so it suits hosts that were set up without one. The test that needs a spectator
// with a code writes its own hello.
const char* const tvHello = R"({"t":"hello","v":4,"spectator":true})";

}  // namespace

TEST(PartyRules, WhoMayStartAndWithdraw) {
  // A host and four guests, all connected; "g4" is not in the roster.
  PartyState state;
  // i = 0 makes the host and 1 to 3 make g1, g2 and g3, which leaves g4 as an id that no roster
  // entry has.
  for (int i = 0; i < 4; ++i) {
    PartyPlayer p;
    p.id = i == 0 ? "host" : "g" + std::to_string(i);
    p.host = i == 0;
    p.rank = i;
    state.roster.push_back(p);
  }
  Suggestion s;
  s.key = keyOf(1);
  s.by = "g1";
  s.id = "s1";
  state.suggestions.push_back(s);
  const PartyRule& hostDecides = party_rules::ruleFor("host-decides");
  const PartyRule& anyone = party_rules::ruleFor("anyone-starts");
  const PartyRule& majority = party_rules::ruleFor("majority");
  struct Case {
    const PartyRule* rule;
    std::string player;
    bool mayStart;
  };
  // With anyone-starts the player must still be in the roster: g2 may start and g4 may not. The
  // majority case has one backer among four players and a guest asking, so it fails on both
  // counts.
  for (const Case& c :
       {Case{&hostDecides, "host", true}, Case{&hostDecides, "g1", false},
        Case{&anyone, "g2", true}, Case{&anyone, "g4", false}, Case{&majority, "g1", false}}) {
    EXPECT_EQ(c.rule->mayStart(state, c.player, s), c.mayStart) << c.rule->id() << " " << c.player;
  }
  // Rule names are matched with their case, and a name that is not known, the empty one included,
  // falls back to host-decides.
  EXPECT_EQ(party_rules::ruleFor("Majority").id(), "host-decides");
  EXPECT_EQ(party_rules::ruleFor("").id(), "host-decides");
  // Withdrawing does not depend on the rule in force: under all three, the suggester g1 and the
  // host may do it, and the uninvolved g2 may not.
  for (const PartyRule* rule : {&hostDecides, &anyone, &majority}) {
    EXPECT_TRUE(rule->mayWithdraw(state, "g1", s));
    EXPECT_TRUE(rule->mayWithdraw(state, "host", s));
    EXPECT_FALSE(rule->mayWithdraw(state, "g2", s));
  }
}

// The threshold is half the connected players, rounded down, plus one: 5 need 3, 4 need 3 and 1
// needs 1. With 3 connected and 2 gone it is 2, where counting all five would ask for 3.
TEST(PartyRules, MajorityNeedsMoreThanHalfOfTheConnectedPlayers) {
  struct Case {
    int connected;  // host included
    int disconnected;
    int backersNeeded;
  };
  for (const Case& c : {Case{5, 0, 3}, Case{4, 0, 3}, Case{1, 0, 1}, Case{3, 2, 2}}) {
    PartyState state;
    for (int i = 0; i < c.connected + c.disconnected; ++i) {
      PartyPlayer p;
      p.id = "p" + std::to_string(i);
      p.host = i == 0;
      // The connected players take the lowest numbers, so backers are drawn from them first and
      // from the disconnected ones last.
      p.connected = i < c.connected;
      state.roster.push_back(p);
    }
    Suggestion s;
    s.key = keyOf(7);
    for (int backers = 1; backers <= c.connected + c.disconnected; ++backers) {
      state.suggestions.clear();
      for (int b = 0; b < backers; ++b) {
        // The copies share the key and differ in who made them, so backers are counted by puzzle
        // and player. The ids are all left empty and play no part.
        Suggestion each = s;
        each.by = "p" + std::to_string(b);
        state.suggestions.push_back(each);
        // The same player twice counts once.
        state.suggestions.push_back(each);
      }
      // A backer who has disconnected still counts here: in the last case p3 and p4 bring the
      // number to 5, although the threshold looks at connected players alone.
      EXPECT_EQ(Majority::backers(state, s), backers);
      EXPECT_EQ(Majority().mayStart(state, "p0", s), backers >= c.backersNeeded)
          << c.connected << " connected, " << backers << " backers";
      // Enough backers do not let a guest start the puzzle; p1 is refused in each round, also when
      // p0 is allowed.
      EXPECT_FALSE(Majority().mayStart(state, "p1", s));
    }
  }
}

// Follows one list of suggestions through adding, withdrawing, capping, clearing and a player's
// leaving. Each part starts from the list that the part before it left behind.
TEST(HostParty, SuggestionsFromTheCatalogue) {
  TestHost host;
  FakeLibrary library(40);
  host.homePage = &library;
  auto ann = host.join(helloOf("Ann"));
  auto bob = host.join(helloOf("Bob"));
  const std::string annId = *ann->playerId, bobId = *bob->playerId;

  host.say(ann, R"({"t":"suggest","key":")" + keyOf(0) + "\"}");
  host.say(ann, R"({"t":"suggest","key":")" + keyOf(0) + "\"}");  // the same twice
  host.say(bob, R"({"t":"suggest","key":")" + keyOf(0) + "\"}");
  host.say(bob, R"({"t":"suggest","key":")" + keyOf(1) + "\"}");
  host.say(bob, R"({"t":"suggest","key":"ffffffffffffffff"})");  // not in the library
  host.say(bob, R"({"t":"suggest","key":7})");
  // Three of the six messages count. Ann's repeat, the key the library lacks and the key that is a
  // number add nothing, while Bob's suggestion of Ann's puzzle is an entry of its own.
  ASSERT_EQ(host.party.suggestions.size(), 3u);
  // New suggestions go to the front, so the list is now Bob's Puzzle 1, Bob's Puzzle 0 and Ann's
  // Puzzle 0. The reference points into the list and is read before later messages change it.
  const Suggestion& newest = host.party.suggestions.front();
  EXPECT_EQ(newest.key, keyOf(1));
  EXPECT_EQ(newest.by, bobId);
  EXPECT_EQ(newest.from, "host");
  EXPECT_EQ(std::make_pair(newest.w, newest.h), std::make_pair(0, 0));  // "wide"
  EXPECT_EQ(host.party.suggestions[1].w, 15);
  EXPECT_EQ(host.party.suggestions[1].h, 21);
  EXPECT_EQ(host.party.suggestions[1].title, "Puzzle 0");
  EXPECT_EQ(Majority::backers(host.party, host.party.suggestions[1]), 2);
  EXPECT_EQ(lastOfType(*ann, "party").find(keyOf(1)) != std::string::npos, true);

  // A guest withdraws only its own; the host withdraws anything.
  const std::string annsId = host.party.suggestions[2].id;
  host.say(bob, R"({"t":"unsuggest","id":")" + annsId + "\"}");
  // Bob suggested the same puzzle as Ann, yet her entry is not his to withdraw: what counts is who
  // made the entry, not its key.
  EXPECT_EQ(host.party.suggestions.size(), 3u);
  host.say(ann, R"({"t":"unsuggest","id":")" + annsId + "\"}");
  EXPECT_EQ(host.party.suggestions.size(), 2u);
  // The host's own suggestion goes to the front, which makes three entries again: the host's
  // Puzzle 2 and then Bob's two.
  host.suggestPuzzle(keyOf(2));
  const std::string hostsId = host.party.suggestions.front().id;
  host.say(bob, R"({"t":"unsuggest","id":")" + hostsId + "\"}");
  EXPECT_EQ(host.party.suggestions.size(), 3u);
  // The last entry is Bob's Puzzle 0, so this shows the host withdrawing a suggestion made by
  // somebody else.
  host.withdraw(host.party.suggestions.back().id);
  EXPECT_EQ(host.party.suggestions.size(), 2u);

  // At most 30.
  for (int i = 3; i < 40; ++i) host.suggestPuzzle(keyOf(i));
  // Two entries were left and 37 more are suggested, 39 in all, so the cap is really reached.
  EXPECT_EQ(host.party.suggestions.size(), PartyState::maxSuggestions);

  // Clearing sends the state only when there was something to clear.
  const std::int64_t seq = host.party.seq;
  host.clearSuggestions();
  EXPECT_EQ(host.party.seq, seq + 1);
  host.clearSuggestions();
  EXPECT_EQ(host.party.seq, seq + 1);

  // A player who leaves takes its suggestions along.
  host.say(bob, R"({"t":"suggest","key":")" + keyOf(3) + "\"}");
  // Bob's suggestion is the sole entry after the clearing above, so an empty list shows that
  // closing his link took it away.
  host._onLinkClosed(bob);
  EXPECT_TRUE(host.party.suggestions.empty());

  // Without a home page nothing can be suggested.
  TestHost bare;
  bare.suggestPuzzle(keyOf(0));
  EXPECT_TRUE(bare.party.suggestions.empty());
}

TEST(HostParty, SearchesAndLobbyWelcomesCarryTheCatalogue) {
  TestHost host;
  FakeLibrary library(1500);
  host.homePage = &library;
  auto ann = host.join(helloOf("Ann"));
  auto welcome = parsed(ann->sent.front());
  ASSERT_TRUE(welcome);
  // The library holds 1500 rows and a welcome carries at most 1000 of them.
  EXPECT_EQ(welcome->root()["catalog"].size(), 1000u);
  auto tv = host.join(tvHello);
  EXPECT_FALSE(parsed(tv->sent.front())->root().has("catalog"));

  // 200 characters: answered for the first 80.
  const std::string longQuery = "Puzzle 1" + std::string(192, 'z');
  host.say(ann, R"({"t":"find","q":")" + longQuery + "\"}");
  auto answer = parsed(ann->sent.back());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->root()["t"].str(), "catalog");
  EXPECT_EQ(answer->root()["q"].str(), "Puzzle 1" + std::string(72, 'z'));
  // Puzzle 1 is 8 characters long, so 80 leave room for 72 of the z's. The library is asked with
  // the shortened text too, not just the answer labelled with it.
  EXPECT_EQ(library.queries.back(), "Puzzle 1" + std::string(72, 'z'));
  EXPECT_EQ(answer->root()["rows"].size(), 0u);
  host.say(ann, R"({"t":"find","q":" Puzzle\t 1 "})");
  answer = parsed(ann->sent.back());
  // Blanks at the ends are dropped, and the tab with the blank after it becomes a single blank.
  EXPECT_EQ(answer->root()["q"].str(), "Puzzle 1");
  // The groups hold 1, 10, 100 and 500 rows. The sum stays below the cap of 1000, so the count is
  // that of the real matches.
  EXPECT_EQ(answer->root()["rows"].size(), 611u);  // 1, 10-19, 100-199, 1000-1499
  EXPECT_EQ(tv->count("catalog"), 0);
  host.say(ann, R"({"t":"find","q":5})");
  // A query that is not text is answered like an empty one, with the first 1000 rows, rather than
  // ignored.
  EXPECT_EQ(parsed(ann->sent.back())->root()["rows"].size(), 1000u);

  // Outside the lobby no catalogue rides in a welcome.
  TestHost playing({.puz = gridBytes()});
  playing.homePage = &library;
  auto late = playing.join(helloOf("Late"));
  EXPECT_FALSE(parsed(late->sent.front())->root().has("catalog"));
  // Without a home page the lobby catalogue is an empty list.
  TestHost bare;
  auto first = bare.join(helloOf("First"));
  EXPECT_EQ(parsed(first->sent.front())->root()["catalog"].size(), 0u);
  // A size of 0 alone would also fit an empty object; this makes sure that the guest gets a list.
  EXPECT_TRUE(parsed(first->sent.front())->root()["catalog"].isArray());
}

// Plays one puzzle four times with different references to four links that differ in what they can
// do, and checks what each link, the set of holders and the relay get each time.
TEST(HostParty, PlayingSendsEachLinkItsFileOrItsReason) {
  TestHost host({.global = true});
  host.room = host.code = "ABCDEF";
  host.relayUp = true;
  FakeLibrary library(3);
  host.homePage = &library;
  const std::vector<std::uint8_t> bytes = gridBytes();
  const PuzFile puz = PuzFile::parse(bytes);
  // Extra members for helloOf to add to the hello, hence the leading comma.
  const std::string hello = R"(,"code":"ABCDEF")";
  auto plain = host.join(helloOf("Plain", hello), "w1", "c1");
  auto fetcher = host.join(helloOf("Fetch", hello + R"(,"fetch":true)"), "w2", "c2");
  auto tv = host.join(R"({"t":"hello","v":4,"spectator":true,"code":"ABCDEF"})", "w3", "c3");
  auto claimedTv = std::make_shared<FakeLink>("w4", "c4");
  // Set before the hello is handled. That hello carries no code and a lower version than the
  // others, and the link is still given a player id.
  claimedTv->claim = true;
  host.say(claimedTv, R"({"t":"hello","v":2,"spectator":true})");
  ASSERT_TRUE(plain->playerId && fetcher->playerId && tv->playerId && claimedTv->playerId);
  // One suggestion names the puzzle about to be played and the other a different one, so the end
  // of the test can tell which of them playing removes.
  host.party.suggestions.push_back(
      Suggestion{"s1", puz.key(), "T", "A", 3, 3, *plain->playerId, "host"});
  host.party.suggestions.push_back(
      Suggestion{"s2", keyOf(1), "T", "A", 3, 3, *plain->playerId, "host"});

  struct Case {
    std::optional<PuzzleRef> ref;
    // What each of plain, fetcher, tv, claimed TV gets: "puz", "blocked" or "".
    std::array<std::string, 4> gets;
    bool plainUnofficialCode;
  };
  const PuzzleRef official{"daily", "2026-12-16", puz.key(), false, "Daily"};
  PuzzleRef unofficial = official;
  unofficial.unofficial = true;
  PuzzleRef otherKey = official;
  // A reference whose key is not that of the file. The host drops it, and the links are served as
  // if none had been given.
  otherKey.key = keyOf(9);
  // With an official reference the link that said it can fetch gets no file. With an unofficial
  // one, the player without fetch and the TV that came with the code are refused with a reason,
  // while the claimed TV still gets the file.
  for (const Case& c : {Case{std::nullopt, {"puz", "puz", "puz", "puz"}, false},
                        Case{official, {"puz", "", "puz", "puz"}, false},
                        Case{unofficial, {"blocked", "", "blocked", "puz"}, true},
                        Case{otherKey, {"puz", "puz", "puz", "puz"}, false}}) {
    const std::int64_t seq = host.party.seq;
    // Emptied before each play, so the line found at the end of the round belongs to this play and
    // not to the one before.
    host.relaySent.clear();
    host.play(bytes, puz, c.ref);
    EXPECT_EQ(host.party.seq, seq + 1);
    EXPECT_EQ(host.party.phase, PartyPhase::puzzle);
    ASSERT_TRUE(host.party.puzzle);
    EXPECT_EQ(host.party.puzzle->ref.has_value(), c.ref && c.ref->key == puz.key());
    std::size_t i = 0;
    for (const auto& link : {plain, fetcher, tv, claimedTv}) {
      const std::string message = lastOfType(*link, "play");
      auto doc = parsed(message);
      ASSERT_TRUE(doc);
      const JsonValue m = doc->root();
      const std::string gets = m.has("puz") ? "puz" : m.has("blocked") ? "blocked" : "";
      EXPECT_EQ(gets, c.gets[i]) << "link " << i;
      const bool isTv = i >= 2;
      // Players get the roster with its secret hashes, and TVs get it without them.
      EXPECT_EQ(m["state"]["roster"].at(0).has("secretHash"), !isTv);
      // Notes go to TVs that were given the file. Players get none, and neither does a TV that was
      // refused.
      EXPECT_EQ(m.has("notes"), isTv && gets == "puz");
      if (i == 0) {
        EXPECT_EQ(m["blockedCode"].str() == "unofficial", c.plainUnofficialCode);
      }
      ++i;
    }
    // Players that got the file hold it; TVs are not counted.
    EXPECT_EQ(host.gotFile().contains(*plain->playerId), c.gets[0] == "puz");
    // The four rounds give 2, 1, 0 and 2 holders. The set starts afresh with each play even though
    // the puzzle stays the same.
    EXPECT_EQ(host.gotFile().size(),
              static_cast<std::size_t>((c.gets[0] == "puz") + (c.gets[1] == "puz")));
    // The relay hears the handover line after every play.
    ASSERT_FALSE(host.relaySent.empty());
    EXPECT_NE(host.relaySent.back().find(R"("t":"line")"), std::string::npos);
  }
  // The played puzzle's suggestions went; the other stays.
  ASSERT_EQ(host.party.suggestions.size(), 1u);
  EXPECT_EQ(host.party.suggestions[0].id, "s2");
}

TEST(HostParty, NeedIsAnsweredOncePerPlayerAndPuzzleAndHaveCountsHolders) {
  TestHost host({.global = true});
  host.room = host.code = "ABCDEF";
  host.relayUp = true;
  const std::vector<std::uint8_t> bytes = gridBytes();
  const PuzFile puz = PuzFile::parse(bytes);
  auto relayed = host.join(helloOf("R", R"(,"code":"ABCDEF","fetch":true)"), "w1", "c1");
  auto direct = std::make_shared<FakeLink>("10.0.0.3");
  // This link has no relay ids and its hello has no code; the flag is set before the hello is
  // handled.
  direct->withCode = true;
  host.say(direct, helloOf("D"));
  ASSERT_TRUE(relayed->playerId && direct->playerId);
  const std::string need = R"({"t":"need","key":")" + puz.key() + "\"}";

  // In the lobby "need" is neither answered nor recorded.
  host.say(relayed, need);
  EXPECT_EQ(relayed->count("puz"), 0);

  PuzzleRef unofficial{"club", "item-1", puz.key(), true, "Club"};
  host.play(bytes, puz, unofficial);
  // The guest offered to fetch, so the play message brought it no file and it does not count as a
  // holder yet.
  EXPECT_FALSE(host.gotFile().contains(*relayed->playerId));
  host.say(relayed, need);
  host.say(direct, need);
  host.say(relayed, need);  // the second time: nothing
  host.say(relayed, R"({"t":"need","key":")" + keyOf(3) + "\"}");
  // Of the guest's four requests, the one in the lobby, the repeat and the one for another key
  // stay unanswered. As the first request after the play is answered, the one in the lobby did not
  // use up the answer.
  ASSERT_EQ(relayed->count("puz"), 1);
  auto blocked = parsed(lastOfType(*relayed, "puz"));
  EXPECT_EQ(blocked->root()["blockedCode"].str(), "unofficial");
  EXPECT_FALSE(blocked->root().has("puz"));
  EXPECT_EQ(direct->count("puz"), 1);
  // The direct link gets the file itself for the same unofficial puzzle that the relayed link was
  // refused.
  EXPECT_FALSE(parsed(lastOfType(*direct, "puz"))->root()["puz"].str().empty());
  EXPECT_TRUE(host.gotFile().contains(*direct->playerId));

  // Played again: still nothing more for the same player and key.
  host.play(bytes, puz, unofficial);
  host.say(relayed, need);
  // The record of who was answered outlives a play, so playing the same puzzle again does not open
  // a second answer.
  EXPECT_EQ(relayed->count("puz"), 1);

  // "have" for the party puzzle adds a holder and tells the relay the new line once.
  host.relaySent.clear();
  host.say(relayed, R"({"t":"have","key":")" + keyOf(3) + "\"}");
  EXPECT_TRUE(host.relaySent.empty());
  host.say(relayed, R"({"t":"have","key":")" + puz.key() + "\"}");
  host.say(relayed, R"({"t":"have","key":")" + puz.key() + "\"}");
  EXPECT_TRUE(host.gotFile().contains(*relayed->playerId));
  // The claim for another key sent nothing, and the second claim for the right key changed
  // nothing, so one line is left.
  ASSERT_EQ(host.relaySent.size(), 1u);
  auto line = parsed(host.relaySent[0]);
  EXPECT_EQ(line->root()["t"].str(), "line");
  // Only relay links are in the line; holders of an unofficial puzzle's file come first.
  ASSERT_EQ(line->root()["cids"].size(), 1u);
  EXPECT_EQ(line->root()["cids"].at(0).str(), "c1");
}

TEST(HostParty, FinishingAndTheLobby) {
  TestHost host({.puz = gridBytes()});
  auto ann = host.join(helloOf("Ann"));
  const PuzFile puz = PuzFile::parse(host.puzBytes);
  host.play(host.puzBytes, puz, std::nullopt);
  // A finish counts once per play, so each one is followed by a new play. The 101 finishes take 60
  // to 160 seconds, one more than the history holds.
  for (int i = 0; i < 101; ++i) {
    host.finishPuzzle(60 + i);
    host.play(host.puzBytes, puz, std::nullopt);
  }
  ASSERT_EQ(host.party.history.size(), PartyState::maxHistory);
  EXPECT_EQ(host.party.history.front().seconds, 61);  // the oldest went
  EXPECT_EQ(host.party.history.back().key, puz.key());
  EXPECT_GT(host.party.history.back().finishedAt, 0);

  // The loop ended with a play, so this finish is a real one and sends messages before the counts
  // are taken.
  host.finishPuzzle(5);
  const std::size_t sent = ann->sent.size();
  const std::int64_t seq = host.party.seq;
  host.finishPuzzle(5);  // already finished
  EXPECT_EQ(ann->sent.size(), sent);
  EXPECT_EQ(host.party.seq, seq);
  host.backToLobby();
  EXPECT_EQ(host.party.phase, PartyPhase::lobby);
  EXPECT_FALSE(host.party.puzzle);
  // Going back to the lobby clears the party's puzzle but keeps the bytes of the file.
  EXPECT_FALSE(host.puzBytes.empty());
  const std::size_t inLobby = ann->sent.size();
  host.backToLobby();
  host.finishPuzzle(5);
  EXPECT_EQ(ann->sent.size(), inLobby);
}

TEST(HostParty, TvSettingsTeamAndLanguage) {
  TestHost host({.puz = gridBytes()});
  Game game(PuzFile::parse(host.puzBytes));
  host.attach(game);
  auto ann = host.join(helloOf("Ann"));
  auto tv = host.join(tvHello);
  struct Case {
    std::optional<std::string> view;
    std::optional<int> volume;
    std::string viewAfter;
    int volumeAfter;
  };
  // The rounds share one host. Volumes are held within 0 to 100, the unknown view wall leaves
  // party in place, and a missing volume keeps the 0 of the round before.
  for (const Case& c : {Case{"party", 150, "party", 100}, Case{"wall", -5, "party", 0},
                        Case{"mirror", std::nullopt, "mirror", 0}}) {
    const int tvMessages = tv->count("tv");
    const int annParties = ann->count("party");
    HostSession::TvChange change;
    change.view = c.view;
    change.volume = c.volume;
    host.setTv(change);
    EXPECT_EQ(host.party.tv.view, c.viewAfter);
    EXPECT_EQ(host.party.tv.volume, c.volumeAfter);
    EXPECT_EQ(tv->count("tv"), tvMessages + 1);
    EXPECT_EQ(ann->count("tv"), 0);
    EXPECT_EQ(ann->count("party"), annParties + 1);
    // The TV hears its settings first and the party state after them; the guest gets the state
    // alone.
    EXPECT_EQ(tv->types().back(), "party");
  }

  EXPECT_EQ(host.setTeam(std::string(33, 'a')), "Keep it to 32 characters.");
  // A refused name leaves the team as it was; the text returned is the reason, and no value means
  // that the name was taken.
  EXPECT_EQ(host.party.team, "");
  EXPECT_EQ(host.setTeam("  The   Owls "), std::nullopt);
  EXPECT_EQ(host.party.team, "The Owls");

  host.setPuzzleLanguage("de");
  ASSERT_TRUE(host.party.puzzle);
  EXPECT_EQ(host.party.puzzle->lang, "de");
  const std::int64_t seq = host.party.seq;
  host.setPuzzleLanguage("de");
  // Setting the language that is already set does not raise the sequence number.
  EXPECT_EQ(host.party.seq, seq);

  // Removing a TV: a player's id does nothing; a TV is told and dropped.
  host.removeTv(*ann->playerId);
  EXPECT_EQ(ann->closes, 0);
  host.removeTv(*tv->playerId);
  EXPECT_EQ(tv->types().back(), "tvremoved");
  EXPECT_EQ(tv->closes, 1);
  EXPECT_EQ(host.spectatorCount(), 0u);
  EXPECT_TRUE(host.party.tv.screens.empty());
}

TEST(HostParty, MergedCellsFillOnlyEmptyLetterCells) {
  TestHost host({.puz = gridBytes()});  // "AB." "CDE" "FGH"
  Game game(PuzFile::parse(host.puzBytes));
  host.attach(game);
  auto merger = host.join(helloOf("M"));
  auto other = host.join(helloOf("O"));
  // Puts a letter into cell 0 before the merge, so the guest's a for that cell meets a filled one.
  game.applyRemote(CellEdit{.i = 0, .v = "Q"});
  host.say(
      merger,
      R"({"t":"merge","fill":["a","b","X","c","","é","toolongtoolongtoolongtoolongtoolongtoolong","?",7]})");
  EXPECT_EQ(game.fill()[0], "Q");  // the host's letter stays
  // Letters are merged in upper case, and the é below becomes É in the same way.
  EXPECT_EQ(game.fill()[1], "B");
  EXPECT_EQ(game.fill()[2], "");  // a block
  EXPECT_EQ(game.fill()[3], "C");
  EXPECT_EQ(game.fill()[5], "É");
  EXPECT_EQ(game.fill()[6], "");
  // Cells 1, 3 and 5 were filled. The empty text, the overlong one, the question mark and the
  // number send no edit, and neither did the letter placed through applyRemote.
  EXPECT_EQ(other->count("edit"), 3);
  auto edit = parsed(lastOfType(*other, "edit"));
  EXPECT_EQ(edit->root()["by"].str(), *merger->playerId);
  EXPECT_EQ(edit->root()["m"].asInt(), 0);
  // A fill of the wrong length changes nothing.
  host.say(merger, R"({"t":"merge","fill":["Z"]})");
  // The grid has nine cells and the list one entry. Cell 4 and others are still empty, but a list
  // that does not match the grid is refused as a whole.
  EXPECT_EQ(other->count("edit"), 3);
}

TEST(HostParty, LeavingHandsOverOrEnds) {
  const AppLocalizations& l = L10n::current();
  {
    TestHost alone;
    alone.leaveParty();
    // With nobody to take over, the party simply stops; the two cases below end with the text for
    // leaving instead.
    EXPECT_EQ(alone.endText(), l.netHostingStopped());
  }
  {
    TestHost wifi;
    auto ann = wifi.join(helloOf("Ann", R"(,"canServe":true)"));
    EXPECT_TRUE(wifi.othersHere());
    ASSERT_TRUE(wifi.nextHost());
    EXPECT_EQ(wifi.nextHost()->id, *ann->playerId);
    wifi.leaveParty();
    EXPECT_EQ(wifi.endText(), l.netYouLeftParty());
    EXPECT_EQ(ann->count("end"), 0);  // retired quietly: the guests take over
    EXPECT_TRUE(wifi.closed());
  }
  {
    TestHost online({.global = true});
    online.room = online.code = "ABCDEF";
    online.relayUp = true;
    auto ann = online.join(helloOf("Ann", R"(,"code":"ABCDEF")"), "w1", "c1");
    online.leaveParty();
    ASSERT_FALSE(online.relaySent.empty());
    // The handover must be the last thing the relay hears from this host.
    EXPECT_EQ(online.relaySent.back(), R"({"t":"handover"})");
    EXPECT_EQ(online.endText(), l.netYouLeftParty());
    EXPECT_TRUE(online.closed());
    // Links that end afterwards change no party.
    const std::int64_t seq = online.party.seq;
    online._onLinkClosed(ann);
    EXPECT_EQ(online.party.seq, seq);
  }
}
