// A joiner's session on a pipe the test feeds: the welcome's cases, the admission's ends,
// the host's messages applied to the game, the edit queue while the host is away, the board
// sync, and hostile input.

#include <gtest/gtest.h>

#include "game/model/clue_marker.hpp"
#include "game/model/game.hpp"
#include "l10n/l10n.hpp"
#include "net/session/session_messages.hpp"
#include "net/wire/party_timing.hpp"
#include "platform/crypto.hpp"
#include "platform/user_message.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/puz_writer.hpp"
#include "support/client_support.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"
#include "support/puz_builder.hpp"

using namespace quillet;
using testing_support::admitWith;
using testing_support::awaitTask;
using testing_support::FakePipe;
using testing_support::gridBytes;
using testing_support::gridWelcome;
using testing_support::Joined;
using testing_support::runLoopUntil;
using testing_support::settle;
using testing_support::stateText;

namespace {

// Expected messages are looked up on each call instead of being written out, so the checks compare
// against the current localization's wording and not against fixed English.
const AppLocalizations& texts() {
  return L10n::current();
}

// A welcome for the grid whose members are replaced or added by `members` (a JSON
// fragment put last: of repeated members, the last one is read).
std::string welcomeWith(const std::string& members) {
  // The joining comma is put on here, so `members` has to be a bare run of members, such as
  // `"fill":null`, without a comma at its start or end.
  return gridWelcome("," + members);
}

// A guest admitted to the grid's party, playing it.
struct Playing {
  // Member order matters: `parts_` binds references into `joined` and `game`, so it has to be
  // declared after both, and `game`, declared after `joined`, is destroyed before the session that
  // uses it.
  Joined joined = admitWith(gridWelcome());
  Game game{PuzFile::parse(gridBytes())};
  // References in this order let a test write `auto& [s, game, pipe] = playing.parts()`.
  // Reordering the members would silently change what those names bind to wherever the types still
  // fit.
  struct Parts {
    ClientSession& session;
    Game& game;
    FakePipe& pipe;
  } parts_{*joined.session, game, *joined.pipe};

  Playing() { joined.session->attach(game); }
  // The session must let go of the game here, because the members are destroyed after this body
  // runs and the game goes first, while the session still exists.
  ~Playing() { joined.session->detach(); }
  Parts& parts() { return parts_; }
};

class ClientSessionTest : public ::testing::Test {
 protected:
  // Several tests shrink the shared party timing. Without the reset, a test that runs later in the
  // same process would inherit the shortened limits.
  void TearDown() override { PartyTiming::reset(); }
};

}  // namespace

// Runs each welcome through a whole admission. A null session stands for a refusal, and the
// failure text then says what the joiner would be told.
TEST_F(ClientSessionTest, WelcomesAreAcceptedOrRefusedAsTheirMembersSay) {
  const std::string lobby = stateText("aaaabbbbccccdddd", 1, 1, "lobby");
  const std::string puzzle = R"({"key":"0123456789abcdef","title":"T"})";
  const std::string inPlay = stateText("aaaabbbbccccdddd", 1, 1, "puzzle", puzzle);
  struct Case {
    const char* name;
    std::string welcome;
    bool accepted;
    bool hasFile;
  };
  // A welcome may come without a file as long as a party state says where things stand: the lobby
  // row and the two in-play rows carry `party`, while the row with neither is refused. A file that
  // is present must be valid base64 and come with a fill. The overlong id has 17 letters.
  const std::vector<Case> cases = {
      {"full board", gridWelcome(), true, true},
      {"lobby without a board", R"({"t":"welcome","id":"me","players":[],"party":)" + lobby + "}",
       true, false},
      {"no party and no file", R"({"t":"welcome","id":"me","players":[],"fill":[]})", false, false},
      {"id not a player id", welcomeWith(R"("id":"ME!")"), false, false},
      {"id too long", welcomeWith(R"("id":"abcdefghijklmnopq")"), false, false},
      {"players not a list", welcomeWith(R"("players":{})"), false, false},
      {"file not base64", welcomeWith(R"("puz":"%%%")"), false, false},
      {"file but no fill", welcomeWith(R"("fill":null)"), false, false},
      {"blocked puzzle without a file",
       R"({"t":"welcome","id":"me","players":[],"blocked":"No.","fill":[],"party":)" + inPlay + "}",
       true, false},
      {"puzzle in play, no file, nothing said why",
       R"({"t":"welcome","id":"me","players":[],"fill":[],"party":)" + inPlay + "}", true, false},
  };
  for (const Case& c : cases) {
    std::string failure;
    Joined joined = admitWith(c.welcome, true, &failure);
    EXPECT_EQ(joined.session != nullptr, c.accepted) << c.name << ": " << failure;
    if (!joined.session) {
      // The refused rows share one message, so the joiner does not learn which member was at
      // fault. The row's name in the output is what tells a maintainer which case broke.
      EXPECT_EQ(failure, texts().netHostSentUnreadableGame()) << c.name;
      // Refusing a welcome also has to close the connection. At least one close is asked for, not
      // exactly one, so closing again during cleanup does not fail the test.
      EXPECT_GE(joined.pipe->closes, 1) << c.name;
      continue;
    }
    EXPECT_EQ(joined.session->hasPuzzle(), c.hasFile) << c.name;
    EXPECT_EQ(joined.session->myId(), "me") << c.name;
  }
}

// Reads one welcome twice: first through the session's initial fields, which show what the parser
// kept, then through a game, which shows what attaching makes of them.
TEST_F(ClientSessionTest, TheWelcomeBoardIsReadWithItsBounds) {
  const std::string longText(41, 'A');
  Joined joined = admitWith(welcomeWith(
      R"("fill":["AB",")" + longText +
      R"(","","c","","","","","x y"],)"
      R"("marks":[2,3,-1,1,"1",0,0,0,0],"pencil":[0,"1",99],"verified":[3],"elapsed":31536001)"));
  ASSERT_TRUE(joined.session);
  ClientSession& s = *joined.session;
  // Unusable cells become empty without failing the welcome: the 41-letter text and "x y" are
  // dropped, "AB" stays as a multi-letter entry, and "c" is raised to "C". Positions are kept, so
  // "C" is still cell 3.
  EXPECT_EQ(s.initialFill, (std::vector<std::string>{"AB", "", "", "C", "", "", "", "", ""}));
  // From 2, 3, -1, 1, "1" the numbers 2 and 1 survive. The values outside the range and the quoted
  // 1 turn into 0 in place, so later marks do not shift.
  EXPECT_EQ(s.initialMarks, (std::vector<int>{2, 0, 0, 1, 0, 0, 0, 0, 0}));
  // Unlike the marks, this is a list of cell indexes, so the quoted "1" is left out and not
  // replaced. The 99 is still here although the grid has nine cells; the reading of the list does
  // not check it against the board.
  EXPECT_EQ(s.initialPencil, (std::vector<int>{0, 99}));
  EXPECT_EQ(s.initialVerified, std::vector<int>{3});
  // An elapsed time of 31536001 is over the accepted bound and is read as 0, not cut down to the
  // bound.
  EXPECT_EQ(s.initialElapsed, 0);
  EXPECT_EQ(s.puzBytes, gridBytes());
  ASSERT_TRUE(s.party);
  EXPECT_EQ(s.party->id, "aaaabbbbccccdddd");
  ASSERT_EQ(s.players().size(), 2u);
  EXPECT_EQ(s.hostName(), "Host");

  // Attaching loads it: block cells stay empty, pencil only on filled cells, verified only
  // where the answer is right.
  Game game(PuzFile::parse(gridBytes()));
  s.attach(game);
  EXPECT_EQ(game.fill()[0], "AB");
  EXPECT_EQ(game.fill()[3], "C");
  EXPECT_TRUE(game.pencil()[0]);
  EXPECT_TRUE(game.verified()[3]);
  // Marks travel as numbers: the 2 sent for cell 0 becomes `Mark::revealed`. The sync test further
  // down shows 1 becoming `Mark::wrong`.
  EXPECT_EQ(game.marks()[0], Mark::revealed);
  // Attaching also gives the game the id the host assigned, so the game knows which player is
  // local.
  EXPECT_EQ(game.myId, "me");
}

TEST_F(ClientSessionTest, TheAdmissionEndsAsTheHostAnswers) {
  // Two of the cases run until the time limit passes. Dividing the times by 50 brings the wait for
  // a first answer down to 200 ms.
  PartyTiming::scaleDown(50);
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    bool endPipe;
    std::string failure;
  };
  // A reason the client knows is shown in its own localized wording, while one it does not know,
  // "Go away", is shown as the host wrote it. Messages that are neither a welcome nor a refusal
  // leave the join waiting, so that row ends like the silent one.
  const std::vector<Case> cases = {
      {"refused with a known code", {session::refused("wrongCode")}, false, texts().netWrongCode()},
      {"refused with the host's own words",
       {R"({"t":"refused","reason":"Go away"})"},
       false,
       "Go away"},
      {"closed before a welcome", {}, true, texts().netHostClosed()},
      {"no answer at all", {}, false, texts().netHostNoAnswer()},
      {"unknown messages do not decide",
       {R"({"t":"beat"})", "[1]", "nonsense"},
       false,
       texts().netHostNoAnswer()},
  };
  for (const Case& c : cases) {
    auto pipe = std::make_shared<FakePipe>();
    // The hello is passed without its closing brace on purpose: `_start` appends the secret hash
    // and the other members, then closes the object itself.
    Task<std::unique_ptr<ClientSession>> starting =
        ClientSession::_start(pipe, R"({"t":"hello","v":4)", true, {});
    for (const std::string& a : c.answers) pipe->push(a);
    // Ending the incoming stream plays the host closing the connection, which has to be told apart
    // from a host that is connected but silent.
    if (c.endPipe) pipe->incoming.end();
    try {
      awaitTask(starting);
      ADD_FAILURE() << c.name << ": admitted";
    } catch (const UserMessage& e) {
      EXPECT_EQ(std::string(e.what()), c.failure) << c.name;
    }
    // When the far end has already gone, no close is demanded of the session. In the other cases
    // the pipe is still open, and a failed join must close it.
    EXPECT_GE(pipe->closes, c.endPipe ? 0 : 1) << c.name;
  }
}

TEST_F(ClientSessionTest, ARefusalThatAsksForAnUpdateFailsWithUpdateNeeded) {
  auto pipe = std::make_shared<FakePipe>();
  Task<std::unique_ptr<ClientSession>> starting =
      ClientSession::_start(pipe, R"({"t":"hello","v":4)", false, {});
  pipe->push(session::versionRefusal("joinerOutOfDate"));
  // A version refusal arrives as its own exception type, so a caller can offer an update where
  // other refusals just show their text.
  EXPECT_THROW(awaitTask(starting), UpdateNeeded);
}

TEST_F(ClientSessionTest, TheHelloCarriesTheSecretHashAndTheRejoin) {
  auto pipe = std::make_shared<FakePipe>();
  ClientSession::JoinOptions options;
  // On a rejoin the session keeps using this secret and does not draw a new one; the hash and
  // `rejoinSecret()` below both derive from it.
  options.rejoin = ClientSession::Rejoin{"p1", "s3cret"};
  Task<std::unique_ptr<ClientSession>> starting =
      ClientSession::_start(pipe, R"({"t":"hello","v":4)", true, options);
  pipe->push(gridWelcome());
  std::unique_ptr<ClientSession> s = awaitTask(starting);
  ASSERT_EQ(pipe->sent.size(), 1u);
  // The comparison is on the whole text, so member order counts as well. The hash of "s3cret" goes
  // in `secretHash`, and the secret itself is sent inside `rejoin` next to the earlier player id.
  EXPECT_EQ(pipe->sent[0],
            R"({"t":"hello","v":4,"secretHash":")" + party_state::secretHash("s3cret") +
                R"(","canServe":true,"fetch":true,"rejoin":{"id":"p1","secret":"s3cret"}})");
  // The session keeps the completed hello, with the appended members, and not the open-ended
  // prefix it was given.
  EXPECT_EQ(s->hello(), pipe->sent[0]);
  EXPECT_EQ(s->rejoinSecret(), "s3cret");

  // Without a rejoin, a fresh secret of 64 hex digits.
  Joined fresh = admitWith(gridWelcome());
  ASSERT_TRUE(fresh.session);
  EXPECT_EQ(fresh.session->rejoinSecret().size(), 64u);
  // The word must not appear at all: a first join has no earlier id to claim, so the member is
  // left out and not sent empty.
  EXPECT_EQ(fresh.pipe->sent[0].find("rejoin"), std::string::npos);
}

TEST_F(ClientSessionTest, WaitingGivesTheHostItsLongerAnswerTime) {
  PartyTiming::scaleDown(50);  // first answer 200 ms, a waiting joiner 2.7 s
  auto pipe = std::make_shared<FakePipe>();
  int waited = 0;
  ClientSession::JoinOptions options;
  options.onWaiting = [&] { ++waited; };
  Task<std::unique_ptr<ClientSession>> starting =
      ClientSession::_start(pipe, R"({"t":"hello","v":4)", true, options);
  pipe->push(R"({"t":"waiting"})");
  // Well past the first answer's limit, still waiting.
  runLoopUntil([] { return false; }, 3 * PartyTiming::current().firstAnswer);
  // Not ready means that the join has neither failed nor succeeded; a timeout would have made the
  // task ready with an exception.
  EXPECT_FALSE(starting.ready());
  EXPECT_EQ(waited, 1);
  // A welcome that comes after `waiting` still admits the joiner, so waiting extends the admission
  // and does not end it.
  pipe->push(gridWelcome());
  EXPECT_TRUE(awaitTask(starting));
}

TEST_F(ClientSessionTest, HostMessagesReachTheGame) {
  Playing playing;
  ASSERT_TRUE(playing.joined.session);
  auto& [s, game, pipe] = playing.parts();
  int told = 0;
  // Counts change signals, to tell messages that alter visible state from those that must not
  // cause a redraw.
  s.signal_changed().connect([&] { ++told; });

  // The letter is sent in lower case and stored as "D", and `by` is recorded as the player who
  // filled the cell.
  pipe.push(R"({"t":"edit","i":4,"v":"d","m":0,"p":false,"by":"h"})");
  pipe.push(R"({"t":"edit","i":2,"v":"X","m":0,"by":"h"})");  // a block: ignored
  pipe.push(R"({"t":"marker","w":"1A","k":"stuck","on":true,"by":"h","i":"H"})");
  settle();
  EXPECT_EQ(game.fill()[4], "D");
  EXPECT_EQ(game.filledBy()[4], std::optional<std::string>("h"));
  EXPECT_EQ(game.fill()[2], "");
  ASSERT_EQ(game.markers().size(), 1u);

  // Presence: only about a known player that is not this device, with a real cursor.
  struct Presence {
    std::string message;
    int hostCursor;
  };
  // The rows share one session, so each runs on what the earlier ones left. The host's cursor has
  // to stay at -1 through the three ignored messages, which is why the accepted one comes last.
  const std::vector<Presence> presences = {
      {R"({"t":"presence","id":"h","cursor":9})", -1},   // the cell count
      {R"({"t":"presence","id":"zz","cursor":3})", -1},  // nobody
      {R"({"t":"presence","id":"me","cursor":3})", -1},  // this device
      {R"({"t":"presence","id":"h","cursor":5,"across":false})", 5},
  };
  for (const Presence& p : presences) {
    pipe.push(p.message);
    settle();
    const auto host = std::find_if(s.players().begin(), s.players().end(),
                                   [](const Player& q) { return q.id == "h"; });
    ASSERT_NE(host, s.players().end());
    EXPECT_EQ(host->cursor, p.hostCursor) << p.message;
  }

  // Players: the first 16 entries, a repeated id keeps its place and takes the later value.
  std::string many = R"({"t":"players","players":[{"id":"h","name":"A"},{"id":"me"},)";
  for (int n = 0; n < 20; ++n) many += R"({"id":"p)" + std::to_string(n) + R"("},)";
  many += R"({"id":"h","name":"B"}]})";
  pipe.push(many);
  pipe.push(
      R"({"t":"players","players":[{"id":"h","name":"A"},{"id":"me"},{"id":"h","name":"B"}]})");
  settle();
  // Three entries for two ids give two players: "h" keeps index 0, where it first appeared, but
  // takes the name "B" from its second entry.
  ASSERT_EQ(s.players().size(), 2u);
  EXPECT_EQ(s.players()[0].name, "B");

  pipe.push(R"({"t":"settings","assists":true,"autocheck":true,"rules":{}})");
  settle();
  EXPECT_TRUE(s.assistsOn);
  EXPECT_TRUE(s.autocheck());
  EXPECT_GT(told, 0);

  // "beat" only refreshes the time last heard.
  const int before = told;
  pipe.push(R"({"t":"beat"})");
  settle();
  // A signal for each beat would announce a change although nothing a player can see is different.
  EXPECT_EQ(told, before);

  pipe.push(R"({"t":"end","code":"hostEnded","name":"Hosty"})");
  settle();
  EXPECT_TRUE(s.hostEnded);
  ASSERT_TRUE(s.endText());
  // The sentence around the name depends on the localization, so the check looks for the name
  // alone.
  EXPECT_NE(s.endText()->find("Hosty"), std::string::npos);
}

TEST_F(ClientSessionTest, LocalChangesGoToTheHost) {
  Playing playing;
  ASSERT_TRUE(playing.joined.session);
  auto& [s, game, pipe] = playing.parts();
  // Attaching announces the local cursor by itself; this was sent before the test moved anything.
  EXPECT_EQ(pipe.last("presence"), R"({"t":"presence","cursor":0,"across":true})");

  game.selectCell(3);
  game.type("c");
  // The letter goes out as the game stores it, in upper case, and not as it was typed.
  EXPECT_EQ(pipe.last("edit"), R"({"t":"edit","i":3,"v":"C","m":0,"p":false,"ok":false})");
  const Word* word = game.acrossWords().front();
  game.toggleMarker(*word, ClueMarker::idea, "M");
  EXPECT_EQ(pipe.last("marker"),
            R"({"t":"marker","w":")" + word->label() + R"(","k":"idea","on":true,"i":"M"})");

  // Once ended, nothing more is sent.
  s.close();
  // Counted after `close()`, so anything that closing itself might send does not disturb the
  // comparison. The game is still attached here, so typing does reach the session, which must drop
  // it.
  const std::size_t sent = pipe.sent.size();
  game.selectCell(4);
  game.type("d");
  EXPECT_EQ(pipe.sent.size(), sent);
  // Leaving by one's own choice has its own text, distinct from those for a host that ended the
  // party or was lost.
  EXPECT_EQ(s.endText(), std::optional<std::string>(texts().netYouLeftGame()));
}

TEST_F(ClientSessionTest, EditsTypedWhileTheHostIsAwayAreReplayedAfterTheSync) {
  Playing playing;
  ASSERT_TRUE(playing.joined.session);
  auto& [s, game, pipe] = playing.parts();

  pipe.push(R"({"t":"away"})");
  settle();
  ASSERT_TRUE(s.hostAway);
  game.selectCell(3);
  game.type("x");
  game.selectCell(4);
  game.type("y");
  game.selectCell(3);
  game.type("c");  // the same cell again: it moves to the end with its latest letter
  const Word* word = game.acrossWords().front();
  game.toggleMarker(*word, ClueMarker::stuck, "M");
  // While the host is away nothing is written to the pipe; edits go to the queue, and a marker
  // stays on the local board.
  EXPECT_EQ(pipe.count("edit"), 0);
  EXPECT_EQ(pipe.count("marker"), 0);
  // Three keystrokes in two cells leave two entries: cell 4 with "Y", then cell 3 with "C". The
  // "X" typed first is gone, so the host will not see it.
  ASSERT_EQ(s.pendingEdits().size(), 2u);
  EXPECT_EQ(s.pendingEdits()[0].i, 4);
  EXPECT_EQ(s.pendingEdits()[1].v, "C");

  // A sync of the wrong length changes nothing, not even the roster or the away flag.
  pipe.push(R"({"t":"sync","fill":["","","","","","","","","",""],"marks":[0,0,0,0,0,0,0,0,0,0],)"
            R"("players":[{"id":"h"}]})");
  settle();
  // The sync has ten cells for a grid of nine. The length is checked before anything is taken
  // over; otherwise its one-player list would have shrunk the roster to 1.
  EXPECT_TRUE(s.hostAway);
  EXPECT_EQ(s.players().size(), 2u);
  EXPECT_EQ(s.pendingEdits().size(), 2u);

  // The host's board comes back: cells it holds are taken, then the queued edits are applied
  // again and sent in the order typed; the marker set while away is never sent.
  pipe.push(R"({"t":"sync","fill":["A","","","","","Z","","",""],"marks":[0,0,0,0,0,1,0,0,0],)"
            R"("pencil":[0],"players":[{"id":"h"},{"id":"me"},{"id":"q"}],"markers":[]})");
  settle();
  EXPECT_FALSE(s.hostAway);
  EXPECT_TRUE(s.pendingEdits().empty());
  EXPECT_EQ(game.fill()[0], "A");
  EXPECT_TRUE(game.pencil()[0]);
  EXPECT_EQ(game.fill()[5], "Z");
  EXPECT_EQ(game.marks()[5], Mark::wrong);
  // Cells 3 and 4 are empty in the sync, so the letters here show that the queue is applied after
  // the host's board; the other way round the sync would have wiped them.
  EXPECT_EQ(game.fill()[3], "C");
  EXPECT_EQ(game.fill()[4], "Y");
  EXPECT_EQ(s.players().size(), 3u);
  std::vector<std::string> edits;
  for (const std::string& text : pipe.sent) {
    if (text.find(R"("t":"edit")") != std::string::npos) edits.push_back(text);
  }
  // Cell 4 goes before cell 3, as in the queue. Replayed edits carry `e` and `after` in addition
  // to the members of an edit sent live, so the two forms are not interchangeable.
  EXPECT_EQ(edits,
            (std::vector<std::string>{
                R"({"t":"edit","i":4,"v":"Y","m":0,"p":false,"ok":false,"e":1,"after":0})",
                R"({"t":"edit","i":3,"v":"C","m":0,"p":false,"ok":false,"e":1,"after":0})"}));
  EXPECT_EQ(pipe.count("marker"), 0);
}

TEST_F(ClientSessionTest, ASyncWithoutAGameLeavesTheQueueForTheAttach) {
  Joined joined = admitWith(gridWelcome());
  ASSERT_TRUE(joined.session);
  ClientSession& s = *joined.session;
  FakePipe& pipe = *joined.pipe;
  {
    Game first(PuzFile::parse(gridBytes()));
    s.attach(first);
    pipe.push(R"({"t":"away"})");
    settle();
    first.selectCell(6);
    first.type("f");
    // The detach has to come before the block ends, because `first` is destroyed there and the
    // session must not go on using it.
    s.detach();
  }
  pipe.push(R"({"t":"sync","fill":["","","","","","","","",""],"marks":[0,0,0,0,0,0,0,0,0]})");
  settle();
  // With no game attached there is no board to merge the sync into, so it is passed over: the host
  // still counts as away and the queued "F" is kept.
  EXPECT_TRUE(s.hostAway);
  ASSERT_EQ(s.pendingEdits().size(), 1u);
  pipe.push(R"({"t":"back"})");
  settle();
  Game second(PuzFile::parse(gridBytes()));
  // Attaching is the second moment at which the queue can drain: with the host back, the edit made
  // on `first` is applied to `second` and sent.
  s.attach(second);
  EXPECT_TRUE(s.pendingEdits().empty());
  EXPECT_EQ(second.fill()[6], "F");
  EXPECT_NE(pipe.last("edit").find(R"("i":6,"v":"F")"), std::string::npos);
}

TEST_F(ClientSessionTest, TheQueueHoldsOneEditPerCellUpToItsBound) {
  // A 50 × 50 open grid: more cells than the queue holds.
  PuzContent c{.width = 50, .height = 50};
  // An open grid has no blocks, so each cell can take a letter and the loop below can use plain
  // indexes.
  c.cells.assign(2500, std::optional<std::string>("A"));
  c.circles.assign(2500, false);
  // With no blocks, each of the 50 rows is one across word and each of the 50 columns one down
  // word, which makes 100 clues.
  for (int n = 0; n < 100; ++n) c.clues.push_back("c");
  const std::vector<std::uint8_t> bytes = ipuz::writePuz(c);
  std::string fill = "[", marks = "[";
  for (int n = 0; n < 2500; ++n) {
    fill += n ? R"(,"")" : R"("")";
    marks += n ? ",0" : "0";
  }
  // This welcome is built by hand because the fill and marks must match 2500 cells. It has no
  // `party` member; a file with its board is enough to be admitted.
  Joined joined =
      admitWith(R"({"t":"welcome","id":"me","puz":")" + crypto::toBase64(bytes) + R"(","fill":)" +
                fill + R"(],"marks":)" + marks + R"(],"players":[{"id":"h"},{"id":"me"}]})");
  ASSERT_TRUE(joined.session);
  ClientSession& s = *joined.session;
  Game game(PuzFile::parse(bytes));
  s.attach(game);
  joined.pipe->push(R"({"t":"away"})");
  settle();
  for (int i = 0; i < 2100; ++i) {
    game.selectCell(i);
    game.type("b");
  }
  ASSERT_EQ(s.pendingEdits().size(), ClientSession::maxPendingEdits);
  // Cells 0 to 1999 are queued and the 100 typed after them are not: a full queue turns away new
  // cells and does not push out the oldest ones.
  EXPECT_EQ(s.pendingEdits().back().i, 1999);
  // A queued cell typed again still counts: it moves to the end.
  game.selectCell(7);
  game.type("q");
  // Cell 7 was already queued, so its entry is moved and not added. The size stays at the bound,
  // and a full queue still accepts the latest letter for a cell it holds.
  EXPECT_EQ(s.pendingEdits().size(), ClientSession::maxPendingEdits);
  EXPECT_EQ(s.pendingEdits().back().i, 7);
  EXPECT_EQ(s.pendingEdits().back().v, "Q");
}

TEST_F(ClientSessionTest, AReceivedUnlockIsAppliedAndNotSentBack) {
  quillet::testing::RawPuz raw = quillet::testing::scrambledPuz("CATO.EWED", 3, 3, 1234);
  raw.clues = {"Pet", "Bovine", "Golf peg", "Married"};
  const std::vector<std::uint8_t> locked = quillet::testing::buildPuz(raw);
  std::string welcome = gridWelcome();
  const std::string grid = crypto::toBase64(gridBytes());
  // Swaps the grid's file for the locked one inside the finished welcome text. This works because
  // both puzzles are 3 × 3, so the fill and marks that follow still fit.
  welcome.replace(welcome.find(grid), grid.size(), crypto::toBase64(locked));
  // The same unlock is made once by the host's message and once in the local game. The resulting
  // state must match; what goes out on the pipe must not.
  for (bool remote : {true, false}) {
    Joined joined = admitWith(welcome);
    ASSERT_TRUE(joined.session);
    ClientSession& s = *joined.session;
    Game game(PuzFile::parse(s.puzBytes));
    s.attach(game);
    ASSERT_FALSE(game.canCheck());
    if (remote) {
      joined.pipe->push(R"({"t":"unlock","key":10000})");  // out of range: ignored
      joined.pipe->push(R"({"t":"unlock","key":1234})");
      settle();
    } else {
      EXPECT_TRUE(game.unlock(1234));
    }
    EXPECT_TRUE(game.canCheck()) << remote;
    // The session keeps the unlocked file; only a local unlock goes to the host.
    ASSERT_TRUE(game.newPuzBytes);
    EXPECT_EQ(s.puzBytes, *game.newPuzBytes) << remote;
    // Applying a received key changes the game just as a local unlock does, so the session has to
    // tell the two apart or it would echo the host's key back to it.
    EXPECT_EQ(joined.pipe->count("unlock"), remote ? 0 : 1) << remote;
    if (!remote) {
      EXPECT_EQ(joined.pipe->last("unlock"), R"({"t":"unlock","key":1234})");
    }
  }
}

TEST_F(ClientSessionTest, HostileTextsEndPromptly) {
  // A text over the limit ends the session; one at the limit is only ignored when it is no
  // JSON object. The limit counts characters, so three-byte characters fit.
  struct Case {
    const char* name;
    std::string text;
    bool ends;
  };
  // Two quotes and `maxMessage - 2` letters make exactly `maxMessage` characters, the longest text
  // that is still accepted.
  const std::string atLimit = "\"" + std::string(ClientSession::maxMessage - 2, 'a') + "\"";
  // The loop stops by bytes: 14 for this prefix plus 3 for each added character, up to 3 ×
  // (maxMessage - 20). That takes maxMessage - 24 characters; with the prefix and the two closing
  // ones the text has maxMessage - 8 characters, yet almost three times the limit in bytes.
  std::string threeByte = R"({"t":"x","v":")";
  while (threeByte.size() < 3 * (ClientSession::maxMessage - 20)) threeByte += "\xE2\x82\xAC";
  threeByte += "\"}";
  const std::vector<Case> cases = {
      {"one character over", std::string(ClientSession::maxMessage + 1, ' '), true},
      {"at the limit", atLimit, false},
      {"three-byte characters under the limit", threeByte, false},
      {"deeply nested", std::string(100000, '[') + std::string(100000, ']'), false},
      {"not JSON", std::string(1000, '{'), false},
  };
  for (const Case& c : cases) {
    Joined joined = admitWith(gridWelcome());
    ASSERT_TRUE(joined.session);
    joined.pipe->push(c.text);
    // A probe sent after the hostile text: a session that survived takes the new roster of three,
    // while one that ended keeps its two players.
    joined.pipe->push(R"({"t":"players","players":[{"id":"h"},{"id":"me"},{"id":"q"}]})");
    settle();
    EXPECT_EQ(joined.session->endText().has_value(), c.ends) << c.name;
    if (c.ends) {
      EXPECT_EQ(*joined.session->endText(), texts().netHostSentUnreadableLeft()) << c.name;
      EXPECT_GE(joined.pipe->closes, 1) << c.name;
      EXPECT_EQ(joined.session->players().size(), 2u) << c.name;
    } else {
      EXPECT_EQ(joined.session->players().size(), 3u) << c.name;
    }
  }

  // Before the welcome, the same text fails the join.
  std::string failure;
  auto pipe = std::make_shared<FakePipe>();
  Task<std::unique_ptr<ClientSession>> starting =
      ClientSession::_start(pipe, R"({"t":"hello","v":4)", true, {});
  pipe->push(std::string(ClientSession::maxMessage + 1, ' '));
  try {
    awaitTask(starting);
  } catch (const UserMessage& e) {
    failure = e.what();
  }
  // If the join were to succeed, `failure` would stay empty and this check would fail. The wording
  // differs from the one above because there is no game to leave yet.
  EXPECT_EQ(failure, texts().netHostSentUnreadableGame());
}

TEST_F(ClientSessionTest, AFloodOfEditsIsAppliedInOrder) {
  Playing playing;
  auto& [s, game, pipe] = playing.parts();
  for (int n = 0; n < 3000; ++n) {
    pipe.push(R"({"t":"edit","i":)" + std::to_string(n % 9) + R"(,"v":")" +
              std::string(1, static_cast<char>('A' + n % 26)) + R"(","m":0,"by":"h"})");
  }
  // Each cell holds the letter of the last edit sent to it.
  auto lastLetter = [](int cell) {
    // Walks back from the last edit to the nearest one for this cell. For cell 1 that is n = 2998,
    // since 2998 % 9 = 1, and 2998 % 26 = 8 gives "I".
    int n = 2999;
    while (n % 9 != cell) --n;
    return std::string(1, static_cast<char>('A' + n % 26));
  };
  runLoopUntil([&] { return game.fill()[1] == lastLetter(1); });
  // Cell 2 is not among those checked: it is a block, so the edits aimed at it are ignored.
  for (int cell : {0, 1, 3, 8}) EXPECT_EQ(game.fill()[cell], lastLetter(cell)) << cell;
  EXPECT_FALSE(s.endText());
}

TEST_F(ClientSessionTest, ThePipesEndDependsOnThePartysMode) {
  struct Case {
    const char* name;
    bool direct;
    std::string mode;
    bool endMessage;
    bool hostLost;
    std::string endText;
    bool awayFirst = false;  // the relay said the host is away
  };
  // The end of the pipe leaves the party recoverable in one case, a direct link of a Wi-Fi party:
  // `hostLost` is set and there is no end text. Over a relay, or in an online party, the session
  // is over. An earlier `end` message keeps its own text, and a host already reported away gives
  // the text for an ended party.
  const std::vector<Case> cases = {
      {"direct link of a Wi-Fi party", true, "wifi", false, true, ""},
      {"relay link", false, "wifi", false, false, texts().netHostLost()},
      {"direct link of an online party", true, "online", false, false, texts().netHostLost()},
      {"after the host ended", true, "wifi", true, false, texts().netHostEndedGameNoName()},
      {"relay link while the host is away", false, "online", false, false, texts().homePartyEnded(),
       true},
  };
  for (const Case& c : cases) {
    std::string welcome = gridWelcome();
    if (c.mode == "online") {
      // 13 is the length of `"mode":"wifi"`, quotes and colon included, so exactly that member is
      // replaced.
      welcome.replace(welcome.find(R"("mode":"wifi")"), 13, R"("mode":"online")");
    }
    Joined joined = admitWith(welcome, c.direct);
    ASSERT_TRUE(joined.session) << c.name;
    if (c.awayFirst) joined.pipe->push(R"({"t":"away"})");
    if (c.endMessage) joined.pipe->push(R"({"t":"end"})");
    // The stream is ended after the messages are queued, so the session handles `away` or `end`
    // before it sees the pipe close.
    joined.pipe->incoming.end();
    settle();
    EXPECT_EQ(joined.session->hostLost, c.hostLost) << c.name;
    // Losing the host also marks it as away, and an away flag set earlier is not cleared when the
    // session ends.
    EXPECT_EQ(joined.session->hostAway, c.hostLost || c.awayFirst) << c.name;
    EXPECT_EQ(joined.session->endText().value_or(""), c.endText) << c.name;
  }
}

TEST_F(ClientSessionTest, AHostsSyncBeforeTheAttachIsTheBoardOfAFreshlyPlayedPuzzle) {
  Joined joined = admitWith(gridWelcome());
  ASSERT_TRUE(joined.session);
  ClientSession& s = *joined.session;
  FakePipe& pipe = *joined.pipe;
  const PuzFile grid = PuzFile::parse(gridBytes());
  // The key is taken from the parsed file, so the party state names the same puzzle as the file
  // sent with it.
  const std::string puzzle = R"({"key":")" + grid.key() + R"(","title":"Grid"})";
  // The host plays the grid again: nothing of the board carries over.
  pipe.push(R"({"t":"play","puz":")" + crypto::toBase64(gridBytes()) + R"(","state":)" +
            stateText("aaaabbbbccccdddd", 1, 5, "puzzle", puzzle) + "}");
  settle();
  EXPECT_TRUE(s.initialFill.empty());

  // The host's screen opened on its board before this guest's did.
  pipe.push(R"({"t":"sync","fill":["X","","","","","","","",""],"marks":[0,0,0,0,0,0,0,0,0],)"
            R"("pencil":[0],"n":4})");
  settle();
  // With no game attached, this sync becomes the initial board. That differs from the earlier
  // test, where the host was away and edits were queued.
  EXPECT_EQ(s.initialFill, (std::vector<std::string>{"X", "", "", "", "", "", "", "", ""}));

  // The guest's screen opens on letters of its own: the host's board replaces them.
  Game game(PuzFile::parse(gridBytes()));
  game.selectCell(1);
  // Typed before the attach, so the session does not see it as an edit: it is neither queued nor
  // sent, and cell 1 ends up empty like the host's.
  game.type("q");
  s.attach(game);
  EXPECT_EQ(game.fill(), (std::vector<std::string>{"X", "", "", "", "", "", "", "", ""}));
  EXPECT_TRUE(game.pencil()[0]);
  // `game` is declared after `joined` and is destroyed first, so the session has to release it
  // before the test returns.
  s.detach();
}
