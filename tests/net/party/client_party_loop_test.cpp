// The guest's party layer on a joiner's session fed by the test as the host's party layer
// sends: the party state's epoch and sequence test, the party puzzle's file by "play",
// "puz" and adopting, moves, the catalogue, and what the guest sends.

#include <gtest/gtest.h>

#include "game/model/game.hpp"
#include "l10n/l10n.hpp"
#include "net/party/client_party.hpp"
#include "platform/crypto.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/puz_writer.hpp"
#include "support/client_support.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"

using namespace quillet;
using testing_support::admitWith;
using testing_support::gridBytes;
using testing_support::Joined;
using testing_support::settle;
using testing_support::stateText;

namespace {

const std::string partyId = "aaaabbbbccccdddd";

// A 3 × 3 grid other than `gridBytes`.
std::vector<std::uint8_t> otherBytes() {
  // A '.' becomes a cell without a value, which is a block. The circles need the final number of
  // cells, so they are filled after the loop.
  PuzContent c{.width = 3, .height = 3};
  for (char ch : std::string("XY.ZWVUTS")) {
    c.cells.push_back(ch == '.' ? std::nullopt : std::optional<std::string>(std::string(1, ch)));
  }
  c.circles.assign(c.cells.size(), false);
  // Clues go by number, across before down. In the grid XY. / ZWV / UTS the block at the top right
  // makes V start 4 down, which gives the order 1 across, 1 down, 2 down, 3 across, 4 down, 5
  // across.
  c.clues = {"a1", "d1", "d2", "a3", "d4", "a5"};
  return ipuz::writePuz(c);
}

// The key is computed from the file itself, so a state that names it matches what the guest works
// out when it receives those bytes.
std::string gridKey() {
  return PuzFile::parse(gridBytes()).key();
}
// `extra` is spliced in as raw JSON before the closing brace, so it must be empty or begin with a
// comma, as the text from `refOf` does.
std::string puzzleOf(const std::string& key, const std::string& extra = "") {
  return R"({"key":")" + key + R"(","title":"Grid")" + extra + "}";
}
std::string refOf(const std::string& key) {
  return R"(,"ref":{"feed":"daily","item":"2026-12-16","key":")" + key + R"("})";
}
std::string partyMessage(const std::string& state) {
  return R"({"t":"party","state":)" + state + "}";
}

// A guest admitted to a lobby of the party.
Joined lobbyGuest() {
  // Epoch 5 and sequence number 10 are the baseline for the tests below: a state pushed with
  // sequence number 11 counts as newer.
  return admitWith(R"({"t":"welcome","id":"me","players":[{"id":"h"},{"id":"me"}],"party":)" +
                   stateText(partyId, 5, 10, "lobby") + "}");
}

}  // namespace

TEST(ClientPartyTest, APartyStateIsTakenWhenNewerOrOfAnotherParty) {
  struct Case {
    std::string id;
    long epoch, seq;
    bool taken;
  };
  // The guest holds epoch 5, seq 10 of its party.
  const std::vector<Case> cases = {
      {partyId, 5, 10, false}, {partyId, 5, 9, false},  {partyId, 5, 11, true},
      {partyId, 6, 1, true},   {partyId, 4, 99, false}, {"zzzzyyyyxxxxwwww", 1, 0, true},
      {"short", 9, 99, false},  // no party id: the state does not parse
  };
  // The epoch is compared before the sequence number: 6/1 beats 5/10, while 4/99 loses to it. An
  // equal pair counts as old. Another party's id wins even with 1/0. Each case starts from a fresh
  // guest, since a taken state would move the baseline.
  for (const Case& c : cases) {
    Joined joined = lobbyGuest();
    ASSERT_TRUE(joined.session);
    joined.pipe->push(
        partyMessage(stateText(c.id, c.epoch, c.seq, "lobby", "", R"(,"team":"New")")));
    settle();
    // The team name serves as the marker: "New" appears just in the pushed state, so finding it
    // means that state was taken.
    const bool taken = joined.session->party->team == "New";
    EXPECT_EQ(taken, c.taken) << c.id << " " << c.epoch << " " << c.seq;
  }
}

TEST(ClientPartyTest, TheStateSetsTheAssistsAndItsPhaseMayDetachTheGame) {
  struct Case {
    const char* name;
    std::string from, to;
    bool detached;
  };
  const std::string puzzle = puzzleOf(gridKey());
  // Going back to the lobby detaches the game only when it comes from a puzzle still in play; a
  // finished grid stays attached through the lobby.
  const std::vector<Case> cases = {
      {"puzzle to lobby", "puzzle", "lobby", true},
      {"puzzle to finished", "puzzle", "finished", false},
      {"finished to lobby", "finished", "lobby", false},
  };
  for (const Case& c : cases) {
    Joined joined = lobbyGuest();
    ASSERT_TRUE(joined.session);
    ClientSession& s = *joined.session;
    // The two states carry sequence numbers 11 and 12, so that each is newer than the one before
    // and neither is dropped.
    joined.pipe->push(partyMessage(stateText(partyId, 5, 11, c.from, puzzle)));
    settle();
    Game game(PuzFile::parse(gridBytes()));
    s.attach(game);
    joined.pipe->push(partyMessage(
        stateText(partyId, 5, 12, c.to, puzzle, R"(,"assists":true,"autocheck":true)")));
    settle();
    EXPECT_EQ(s.attached() == nullptr, c.detached) << c.name;
    // Without assist rules, autocheck means checking the whole grid.
    EXPECT_TRUE(s.assistsOn) << c.name;
    EXPECT_EQ(s.assistRules.checking, CheckMode::grid) << c.name;
    // The game is declared after the joined session and so is destroyed before it; detaching first
    // keeps the session from pointing to a dead game.
    s.detach();
  }
}

TEST(ClientPartyTest, APlayIsTakenWithAFileARefOrABlockedText) {
  const std::string key = gridKey();
  const std::string file = crypto::toBase64(gridBytes());
  struct Case {
    const char* name;
    std::string puzzle;
    std::string members;
    bool taken;
    bool hasFile;
    std::optional<std::string> blocked;
  };
  // A play needs the party puzzle in its state and one of three things beside it: a readable file,
  // a ref or a blocked text. The code "unofficial" replaces the host's wording with the guest's
  // own localized text; without a code the host's text is shown with its spaces collapsed.
  const std::vector<Case> cases = {
      {"with the file", puzzleOf(key), R"(,"puz":")" + file + "\"", true, true, std::nullopt},
      {"neither file nor ref nor blocked", puzzleOf(key), "", false, false, std::nullopt},
      {"with a ref: the guest fetches it", puzzleOf(key, refOf(key)), "", true, false,
       std::nullopt},
      {"blocked as unofficial", puzzleOf(key),
       R"(,"blocked":"Anything at all","blockedCode":"unofficial")", true, false,
       L10n::current().partyUnofficialBlocked()},
      {"blocked with the host's text", puzzleOf(key), R"(,"blocked":"  Not   here  ")", true, false,
       std::string("Not here")},
      {"file not base64", puzzleOf(key), R"(,"puz":"@@@")", false, false, std::nullopt},
      {"no party puzzle", "", R"(,"puz":")" + file + "\"", false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    Joined joined = lobbyGuest();
    ASSERT_TRUE(joined.session);
    ClientSession& s = *joined.session;
    // A game is attached beforehand so that the test can see whether the play lets go of it.
    Game previous(PuzFile::parse(gridBytes()));
    s.attach(previous);
    // The play's state is taken whatever its sequence number.
    joined.pipe->push(R"({"t":"play","state":)" + stateText(partyId, 5, 1, "puzzle", c.puzzle) +
                      c.members + "}");
    settle();
    // The welcome left the sequence number at 10, so a 1 here can come only from the play. A play
    // that is not taken leaves both the state and the attached game as they were.
    EXPECT_EQ(s.party->seq == 1, c.taken) << c.name;
    EXPECT_EQ(s.attached() == nullptr, c.taken) << c.name;
    EXPECT_EQ(s.hasPuzzle(), c.hasFile) << c.name;
    EXPECT_EQ(s.blocked, c.blocked) << c.name;
    // This leaves the case with a ref, where the guest has to fetch the file by itself.
    if (c.taken && !c.hasFile && !c.blocked) {
      ASSERT_TRUE(ClientParty(s).puzzleToFetch()) << c.name;
      EXPECT_EQ(ClientParty(s).puzzleToFetch()->item, "2026-12-16");
    }
    s.detach();
  }
}

TEST(ClientPartyTest, ThePartyPuzzlesFileComesByPuzOrByAdopting) {
  const std::string key = gridKey();
  const std::string file = crypto::toBase64(gridBytes());
  Joined joined = lobbyGuest();
  ASSERT_TRUE(joined.session);
  ClientSession& s = *joined.session;
  // The party layer works on the session's own state, so it sees what the messages pushed below
  // have changed.
  ClientParty party(s);
  // With a ref but no file, the play is taken and the guest is left waiting for the bytes, which
  // is the starting point for the steps below.
  joined.pipe->push(R"({"t":"play","state":)" +
                    stateText(partyId, 5, 11, "puzzle", puzzleOf(key, refOf(key))) + "}");
  settle();
  ASSERT_FALSE(s.hasPuzzle());

  // "puz" for another key, or not base64, is dropped.
  joined.pipe->push(R"({"t":"puz","key":"ffffffffffffffff","puz":")" + file + "\"}");
  joined.pipe->push(R"({"t":"puz","key":")" + key + R"(","puz":"!!"})");
  settle();
  EXPECT_FALSE(s.hasPuzzle());

  // Asking sends "need"; adopting another puzzle's bytes fails and sends nothing.
  party.askHost();
  EXPECT_EQ(joined.pipe->last("need"), R"({"t":"need","key":")" + key + "\"}");
  EXPECT_FALSE(party.adopt(std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(joined.pipe->count("have"), 0);

  // The right key with readable bytes is stored and answered with "have", which tells the host
  // that this guest now holds the file. From then on there is nothing left to fetch.
  joined.pipe->push(R"({"t":"puz","key":")" + key + R"(","puz":")" + file + "\"}");
  settle();
  EXPECT_EQ(s.puzBytes, gridBytes());
  EXPECT_EQ(joined.pipe->last("have"), R"({"t":"have","key":")" + key + "\"}");
  EXPECT_FALSE(party.puzzleToFetch());

  // Holding the file: asking and adopting do nothing, a later "puz" is ignored.
  const std::size_t sent = joined.pipe->sent.size();
  party.askHost();
  EXPECT_FALSE(party.adopt(gridBytes()));
  // The late message carries a blocked text under the right key, so an unset `blocked` afterwards
  // shows that it was ignored.
  joined.pipe->push(R"({"t":"puz","key":")" + key + R"(","blocked":"No"})");
  settle();
  EXPECT_EQ(joined.pipe->sent.size(), sent);
  EXPECT_FALSE(s.blocked);
}

TEST(ClientPartyTest, AdoptingTakesOnlyThePartyPuzzle) {
  const std::string key = gridKey();
  Joined joined = lobbyGuest();
  ASSERT_TRUE(joined.session);
  ClientSession& s = *joined.session;
  ClientParty party(s);
  // In the lobby there is no party puzzle to adopt or to fetch.
  EXPECT_FALSE(party.adopt(gridBytes()));
  EXPECT_FALSE(party.puzzleToFetch());
  // This play has neither file nor ref; the blocked text alone is enough for it to be taken.
  joined.pipe->push(R"({"t":"play","state":)" +
                    stateText(partyId, 5, 11, "puzzle", puzzleOf(key), "") +
                    R"(,"blocked":"Sorry"})");
  settle();
  EXPECT_EQ(s.blocked, std::optional<std::string>("Sorry"));
  int told = 0;
  // The counter is connected after the play has settled, so it counts just what adopting causes:
  // nothing for the wrong puzzle, one signal for the right one.
  s.signal_changed().connect([&] { ++told; });
  // These bytes are a well-formed puzzle file, so it is the key that fails to match, unlike the
  // three stray bytes in the test above.
  EXPECT_FALSE(party.adopt(otherBytes()));  // another puzzle
  EXPECT_TRUE(party.adopt(gridBytes()));
  // Getting the file lifts the block, since the guest can now play.
  EXPECT_FALSE(s.blocked);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(joined.pipe->count("have"), 1);
}

TEST(ClientPartyTest, MovedIsFollowedOnlyWithinTheLocalNetwork) {
  struct Case {
    std::string message;
    std::optional<ClientSession::Address> movedTo;
  };
  const std::vector<Case> cases = {
      {R"({"t":"moved","address":"192.168.1.7","port":47900,"epoch":3})",
       ClientSession::Address{"192.168.1.7", 47900}},
      {R"({"t":"moved","address":"172.16.0.1","port":1})", ClientSession::Address{"172.16.0.1", 1}},
      {R"({"t":"moved","address":"8.8.8.8","port":47900})", std::nullopt},
      {R"({"t":"moved","address":"172.15.0.1","port":47900})", std::nullopt},
      {R"({"t":"moved","address":"192.168.1.7","port":65536})", std::nullopt},
      {R"({"t":"moved","address":"192.168.1.7","port":"80"})", std::nullopt},
      {R"({"t":"moved","address":"not an address","port":80})", std::nullopt},
      {R"({"t":"moved","address":7,"port":80})", std::nullopt},
  };
  for (const Case& c : cases) {
    Joined joined = lobbyGuest();
    ASSERT_TRUE(joined.session);
    joined.pipe->push(c.message);
    settle();
    EXPECT_EQ(joined.session->movedTo, c.movedTo) << c.message;
  }
}

TEST(ClientPartyTest, TheCatalogueIsReplacedByEachAnswer) {
  Joined joined = admitWith(
      R"({"t":"welcome","id":"me","players":[],"catalog":[{"key":"0123456789abcdef","title":"W"}],)"
      R"("party":)" +
      stateText(partyId, 5, 10, "lobby") + "}");
  ASSERT_TRUE(joined.session);
  ClientSession& s = *joined.session;
  EXPECT_TRUE(s.hasCatalog);
  ASSERT_EQ(s.catalog.size(), 1u);
  EXPECT_EQ(s.catalog[0].title, "W");

  // 1,500 entries: the first 1,000 are read, the invalid among them dropped.
  std::string rows = "[";
  for (int n = 0; n < 1500; ++n) {
    if (n) rows += ",";
    // Sixteen hex digits and the terminating zero.
    char key[17];
    std::snprintf(key, sizeof key, "%016x", n);
    rows += n % 10 == 0 ? R"({"key":"NOT-A-KEY"})" : R"({"key":")" + std::string(key) + "\"}";
  }
  rows += "]";
  joined.pipe->push(R"({"t":"catalog","q":"x","rows":)" + rows + "}");
  settle();
  // The limit counts entries before the invalid ones are dropped: of the numbers 0 to 999, the 100
  // multiples of ten have a bad key, which leaves 900. The last one kept is 999, or 3e7 in hex.
  EXPECT_EQ(s.catalog.size(), 900u);
  EXPECT_EQ(s.catalog.back().key, "00000000000003e7");

  // Without a list nothing changes.
  joined.pipe->push(R"({"t":"catalog","rows":{}})");
  settle();
  EXPECT_EQ(s.catalog.size(), 900u);
  joined.pipe->push(R"({"t":"catalog","rows":[]})");
  settle();
  EXPECT_TRUE(s.catalog.empty());
  EXPECT_TRUE(s.hasCatalog);
}

TEST(ClientPartyTest, SuggestionsAndSearchesAreSentAsTheyAre) {
  Joined joined = lobbyGuest();
  ASSERT_TRUE(joined.session);
  ClientParty party(*joined.session);
  party.suggest("0123456789abcdef");
  party.withdraw("sugg0001");
  party.find("Sunday \"special\"");
  const std::vector<std::string>& sent = joined.pipe->sent;
  // The subtractions below are unsigned and would wrap on a shorter list, so the test stops here
  // in that case. Counting from the end skips whatever was sent while joining.
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[sent.size() - 3], R"({"t":"suggest","key":"0123456789abcdef"})");
  EXPECT_EQ(sent[sent.size() - 2], R"({"t":"unsuggest","id":"sugg0001"})");
  // The quotes in the search text are escaped, so the message remains valid JSON.
  EXPECT_EQ(sent[sent.size() - 1], R"({"t":"find","q":"Sunday \"special\""})");
  EXPECT_FALSE(joined.session->catalog.size());

  // Nothing once the session has ended.
  joined.session->close();
  party.suggest("0123456789abcdef");
  // The count stays at the one suggestion sent before closing.
  EXPECT_EQ(joined.pipe->count("suggest"), 1);
}
