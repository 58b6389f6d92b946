// Edits across a change of host: a guest keeps the numbered edits it applied and its own
// unechoed ones and replays them after the new host's welcome; the new host applies each
// old number once, in order, and answers a late own edit with the cell as it stands.

#include <gtest/gtest.h>

#include "game/model/game.hpp"
#include "net/client/client_session.hpp"
#include "net/succession/party_session.hpp"
#include "platform/json_in.hpp"
#include "puzzle/puz_file.hpp"
#include "support/client_support.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"

using namespace quillet;
using testing_support::admitWith;
using testing_support::gridBytes;
using testing_support::gridWelcome;
using testing_support::helloOf;
using testing_support::parsed;
using testing_support::settle;
using testing_support::stateText;
using testing_support::TestHost;

namespace {

// The "edit" messages among texts.
std::vector<std::string> editsIn(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& t : texts) {
    if (t.find(R"("t":"edit")") != std::string::npos) out.push_back(t);
  }
  return out;
}

}  // namespace

TEST(TakeoverEdits, AGuestReplaysWhatTheNewHostMayLackAfterItsWelcome) {
  testing_support::Joined joined = admitWith(gridWelcome(R"(,"n":4)"));
  ASSERT_TRUE(joined.session);
  ClientSession& s = *joined.session;
  Game game(PuzFile::parse(gridBytes()));
  s.attach(game);
  auto& pipe = *joined.pipe;

  pipe.push(R"({"t":"edit","i":0,"v":"A","m":0,"by":"h","n":5})");
  settle();
  game.selectCell(1);
  game.type("b");  // sent after seeing 5; its echo never comes
  pipe.push(R"({"t":"edit","i":3,"v":"C","m":0,"by":"h","n":6})");
  settle();
  EXPECT_EQ(s.editReplay().baseline().seen, 6);

  // The relay names a new host: the guest says hello again as the player it was.
  pipe.push(R"({"t":"newhost"})");
  settle();
  EXPECT_TRUE(s.hostAway);
  std::optional<JsonDocument> hello = parsed(pipe.last("hello"));
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->root()["rejoin"]["id"].str(), "me");
  EXPECT_EQ(hello->root()["rejoin"]["secret"].str(), s.rejoinSecret());
  game.selectCell(4);
  game.type("d");  // typed while the host is away
  const std::size_t before = pipe.sent.size();

  // The new host's welcome of generation 2 holds a board without the last edits.
  pipe.push(R"({"t":"welcome","id":"me","fill":["A","","","","","","","",""],)"
            R"("marks":[0,0,0,0,0,0,0,0,0],"players":[{"id":"g","host":true},{"id":"me"}],)"
            R"("n":0,"party":)" +
            stateText("aaaabbbbccccdddd", 2, 1, "puzzle") + "}");
  settle();
  EXPECT_FALSE(s.hostAway);
  EXPECT_EQ(game.fill()[1], "B") << "own letters are shown again";
  EXPECT_EQ(game.fill()[4], "D");
  EXPECT_EQ(game.fill()[3], "") << "old numbered edits come back only through the new host";
  const std::vector<std::string> replayed =
      editsIn(std::vector<std::string>(pipe.sent.begin() + before, pipe.sent.end()));
  EXPECT_EQ(replayed,
            (std::vector<std::string>{
                R"({"t":"edit","i":0,"v":"A","m":0,"p":false,"ok":false,"by":"h","e":1,"n":5})",
                R"({"t":"edit","i":3,"v":"C","m":0,"p":false,"ok":false,"by":"h","e":1,"n":6})",
                R"({"t":"edit","i":1,"v":"B","m":0,"p":false,"ok":false,"e":1,"after":5})",
                R"({"t":"edit","i":4,"v":"D","m":0,"p":false,"ok":false,"e":1,"after":6})"}));
  s.detach();
}

TEST(TakeoverEdits, ANewHostAppliesOldNumbersOnceInOrderAndAnswersLateEditsWithTheCell) {
  TestHost host({.puz = gridBytes()});
  Game game(PuzFile::parse(host.puzBytes));
  host.attach(game);
  // This host was a guest of generation 1 that had seen up to 10; cell 4 changed at 9.
  host.party.epoch = 2;
  host.inheritEdits(EditBaseline{1, 10, {{4, {9, "g"}}}});
  auto a = host.join(helloOf("A"));
  auto b = host.join(helloOf("B"));
  ASSERT_TRUE(a->playerId && b->playerId);

  struct Step {
    std::shared_ptr<testing_support::FakeLink> from;
    std::string edit;
  } steps[] = {
      {a, R"({"t":"edit","i":0,"v":"P","m":0,"e":1,"n":10})"},  // seen already
      {a, R"({"t":"edit","i":0,"v":"A","m":0,"e":1,"n":11})"},
      {a, R"({"t":"edit","i":1,"v":"B","m":0,"e":1,"n":12})"},
      {b, R"({"t":"edit","i":0,"v":"A","m":0,"e":1,"n":11})"},  // twice: once only
      {b, R"({"t":"edit","i":1,"v":"B","m":0,"e":1,"n":12})"},
      {b, R"({"t":"edit","i":3,"v":"C","m":0,"e":1,"n":13})"},
      {b, R"({"t":"edit","i":0,"v":"X","m":0,"e":1,"after":10})"},  // 0 changed at 11: late
      {a, R"({"t":"edit","i":4,"v":"D","m":0,"e":1,"after":9})"},   // 4 unchanged since 9
      {a, R"({"t":"edit","i":5,"v":"E","m":0,"e":0,"n":14})"},      // an unknown generation
  };
  const std::size_t before = a->sent.size();
  for (const Step& step : steps) host.say(step.from, step.edit);

  EXPECT_EQ(game.fill(), (std::vector<std::string>{"A", "B", "", "C", "D", "", "", "", ""}));
  // Everybody got each applied edit once, numbered anew.
  const std::vector<std::string> toA =
      editsIn(std::vector<std::string>(a->sent.begin() + static_cast<long>(before), a->sent.end()));
  ASSERT_EQ(toA.size(), 4u);
  for (std::size_t k = 0; k < toA.size(); ++k) {
    EXPECT_EQ(parsed(toA[k])->root()["n"].asInt(), static_cast<std::int64_t>(k) + 1) << toA[k];
  }
  // The late writer alone hears how the cell stands.
  std::vector<std::string> answers;
  for (const std::string& e : editsIn(b->sent)) {
    if (!parsed(e)->root().has("n")) answers.push_back(e);
  }
  ASSERT_EQ(answers.size(), 1u);
  std::optional<JsonDocument> answer = parsed(answers.front());
  EXPECT_EQ(answer->root()["i"].asInt(), 0);
  EXPECT_EQ(answer->root()["v"].str(), "A");
  EXPECT_EQ(host.editNumber(), 4);

  // A welcome says where the numbering stands.
  auto c = host.join(helloOf("C"));
  std::optional<JsonDocument> welcome = parsed(c->sent.front());
  ASSERT_TRUE(welcome);
  EXPECT_EQ(welcome->root()["t"].str(), "welcome");
  EXPECT_EQ(welcome->root()["n"].asInt(), 4);
  host.detach();
}

TEST(TakeoverEdits, AWritersLateEditIsNotDroppedForItsOwnEarlierLetter) {
  TestHost host({.puz = gridBytes()});
  Game game(PuzFile::parse(host.puzBytes));
  host.attach(game);
  host.party.epoch = 2;
  auto a = host.join(helloOf("A"));
  auto b = host.join(helloOf("B"));
  ASSERT_TRUE(a->playerId && b->playerId);
  // As a guest this host heard generation 1 up to 12: A's letter in cell 4 at 11, B's in
  // cell 5 at 12. Only B heard 13, A's letter in cell 6. A heard nothing after 10.
  host.inheritEdits(EditBaseline{1, 12, {{4, {11, *a->playerId}}, {5, {12, *b->playerId}}}});
  const std::string byA = R"(,"by":")" + *a->playerId + R"("})";
  host.say(b, R"({"t":"edit","i":6,"v":"G","m":0,"e":1,"n":13)" + byA);
  const std::size_t before = a->sent.size();
  host.say(a, R"({"t":"edit","i":4,"v":"X","m":0,"e":1,"after":10})");
  host.say(a, R"({"t":"edit","i":5,"v":"Y","m":0,"e":1,"after":10})");
  host.say(a, R"({"t":"edit","i":6,"v":"Z","m":0,"e":1,"after":10})");

  EXPECT_EQ(game.fill(), (std::vector<std::string>{"", "", "", "", "X", "", "Z", "", ""}));
  std::vector<std::string> answers;
  for (const std::string& e : editsIn(
           std::vector<std::string>(a->sent.begin() + static_cast<long>(before), a->sent.end()))) {
    if (!parsed(e)->root().has("n")) answers.push_back(e);
  }
  ASSERT_EQ(answers.size(), 1u) << "B's letter in cell 5 came after A's tag";
  EXPECT_EQ(parsed(answers.front())->root()["i"].asInt(), 5);
  host.detach();
}

TEST(TakeoverEdits, AWritersLetterReplayedByAnotherBeforeItIsBackStaysItsOwn) {
  TestHost host({.puz = gridBytes()});
  Game game(PuzFile::parse(host.puzBytes));
  host.attach(game);
  // This host heard generation 1 up to 10. A is in the party but not back yet: its letter H
  // in cell 4 went out as 11, which A itself never heard, and A typed I over it since.
  host.party.epoch = 2;
  host.inheritEdits(EditBaseline{1, 10, {}});
  PartyPlayer away;
  away.id = "aaaaaaaaaaaaaaaa";
  away.secretHash = party_state::secretHash("a-secret");
  away.rank = 3;
  host.party.roster.push_back(away);
  auto b = host.join(helloOf("B"));
  ASSERT_TRUE(b->playerId);
  host.say(b, R"({"t":"edit","i":4,"v":"H","m":0,"by":"aaaaaaaaaaaaaaaa","e":1,"n":11})");
  ASSERT_EQ(game.fill()[4], "H");

  auto a = host.join(helloOf("A", R"(,"rejoin":{"id":"aaaaaaaaaaaaaaaa","secret":"a-secret"})"));
  ASSERT_EQ(a->playerId, std::optional<std::string>("aaaaaaaaaaaaaaaa"));
  host.say(a, R"({"t":"edit","i":4,"v":"I","m":0,"e":1,"after":10})");
  EXPECT_EQ(game.fill()[4], "I") << "the replayed H was A's own, not B's";
  host.detach();
}

TEST(TakeoverEdits, EditsThatArriveBeforeTheGameIsAttachedAreOnItsBoard) {
  // A session that continues the party gets the host's edits before anyone attached the
  // game to it.
  testing_support::Joined joined = admitWith(gridWelcome(R"(,"n":2)"));
  ASSERT_TRUE(joined.session);
  joined.pipe->push(R"({"t":"edit","i":5,"v":"q","m":1,"by":"h","n":3})");
  joined.pipe->push(R"({"t":"edit","i":9,"v":"Z","m":0,"by":"h","n":4})");  // no such cell
  settle();
  Game game(PuzFile::parse(gridBytes()));
  joined.session->attach(game);
  EXPECT_EQ(game.fill()[5], "Q");
  EXPECT_EQ(game.marks()[5], Mark::wrong);
  EXPECT_EQ(joined.session->editReplay().baseline().seen, 3);
  joined.session->detach();
}

TEST(TakeoverEdits, ASuccessorsOwnUnechoedLettersStandAgainstItsOlderOnes) {
  // A guest that heard the old host up to 10 typed G then H in cell 1 and X in cell 4; none
  // came back before the host died.
  testing_support::Joined joined = admitWith(gridWelcome(R"(,"n":10)"));
  ASSERT_TRUE(joined.session);
  ClientSession& s = *joined.session;
  Game game(PuzFile::parse(gridBytes()));
  s.attach(game);
  for (const auto& [cell, letter] : {std::pair{1, "g"}, {1, "h"}, {4, "x"}}) {
    game.selectCell(cell);
    game.type(letter);
  }
  std::unique_ptr<HostSession> host = testing_support::awaitTask(
      _lanTakeOver(s, 0, [] { return testing_support::quietHostOptions(false, true); }));
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(game.fill()[1], "H");

  // Another guest, which heard the old host's 11 to 13, joins the new host and replays them:
  // G, the successor's older letter of cell 1, and a letter over X by a writer who left.
  std::unique_ptr<ClientSession> other = testing_support::awaitTask(
      ClientSession::join("127.0.0.1", host->port(), host->code, 2, "Other", {}));
  ASSERT_NE(other, nullptr);
  other->_send(R"({"t":"edit","i":1,"v":"G","m":0,"by":"me","e":1,"n":11})");
  other->_send(R"({"t":"edit","i":4,"v":"K","m":0,"by":"h","e":1,"n":12})");
  other->_send(R"({"t":"edit","i":0,"v":"Q","m":0,"by":"h","e":1,"n":13})");
  ASSERT_TRUE(testing_support::runLoopUntil([&] { return game.fill()[0] == "Q"; }));
  EXPECT_EQ(game.fill()[1], "H") << "a writer's older letter never replaces its later one";
  EXPECT_EQ(game.fill()[4], "K") << "another writer's letter numbered after X's tag may be later";
  other->close();
  host->close();
  host->detach();
}
