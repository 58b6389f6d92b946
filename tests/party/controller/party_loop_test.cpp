/*
 * Drives a PartyController through joining, hosting, playing, recovering and leaving, and checks
 * what it opens, says and sends. A test usually hands it a session, either a guest on a fake pipe
 * or a host without a network, then changes that session and notifies its listeners. The
 * controller answers on the fake home page, swaps its session or ends the party. The active
 * controller and the hooks in party::services() and party::succession() are shared state, so a
 * hook is set before the event that needs it. Reactions can arrive on a later loop turn, hence
 * settle() or runLoopUntil() before many checks.
 */
#include "party/controller/party.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "net/party/host_party.hpp"
#include "platform/json.hpp"
#include "platform/user_message.hpp"
#include "puzzle/puz_file.hpp"
#include "sources/catalog/unofficial.hpp"
#include "support/loop_support.hpp"
#include "support/party_support.hpp"

using namespace quillet;
using namespace quillet::testing_support;

namespace {

using Ptr = std::shared_ptr<PartyController>;

// Null once the active controller has left or its party has ended, which is how the tests below
// recognise the end of a party.
Ptr active() {
  return party::activeParty().value();
}

// A host party without a network, adopted as the solver screen would.
std::shared_ptr<TestHost> adoptHost(Ptr& controller, HostSetup setup = {}) {
  // The caller gets both halves: the host to change and notify, and the controller through the
  // reference. settle() lets the work that adoption posts finish, so later checks see only what
  // the test itself causes.
  auto host = std::make_shared<TestHost>(setup);
  controller = PartyController::adopt(host);
  settle();
  return host;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class PartyControllerTest : public PartyTest {};

}  // namespace

// ---- Activation

TEST_F(PartyControllerTest, OnlyTheActiveControllersSessionIsOwned) {
  // The second argument tells whether the puzzle file is sent along with the state. A session
  // belongs to nobody until a controller has joined with it, so owns() is false here for null and
  // for a live session alike.
  Guest first = admitGuest(stateOf(), false);
  EXPECT_FALSE(PartyController::owns(nullptr));
  EXPECT_FALSE(PartyController::owns(first.session.get()));

  Ptr a = PartyController::joined(first.session, *home);
  EXPECT_EQ(active(), a);
  EXPECT_TRUE(PartyController::owns(first.session.get()));
  EXPECT_FALSE(PartyController::owns(nullptr));
  EXPECT_FALSE(a->isHost());
  EXPECT_EQ(a->client(), first.session.get());

  // Activating another makes the first leave its party.
  Guest second = admitGuest(stateOf(), false);
  // Only one controller can be active, so this call also ends the first one's party. Its session
  // gets the text of a player who left by choice, not that of a lost connection.
  Ptr b = PartyController::joined(second.session, *home);
  EXPECT_EQ(active(), b);
  EXPECT_FALSE(a->active());
  EXPECT_EQ(first.session->endText(), L10n::current().netYouLeftGame());
  EXPECT_FALSE(PartyController::owns(first.session.get()));
  EXPECT_TRUE(PartyController::owns(second.session.get()));

  b->leave();
  EXPECT_EQ(active(), nullptr);
  EXPECT_FALSE(PartyController::owns(second.session.get()));
}

// Adoption has two preconditions, tried one at a time: a registered home page and a session that
// hosts a party. If either is absent the result is null and no controller becomes active, so
// callers have to check the pointer.
TEST_F(PartyControllerTest, AdoptNeedsAHomePageAndAPartySession) {
  party::unregisterHome(home.get());
  EXPECT_EQ(PartyController::adopt(std::make_shared<TestHost>()), nullptr);
  party::registerHome(home.get());
  HostSetup tvOnly;
  // With lan off the host serves no party, so there is nothing to adopt even though the home page
  // is registered again.
  tvOnly.lan = false;
  EXPECT_EQ(PartyController::adopt(std::make_shared<TestHost>(tvOnly)), nullptr);
  EXPECT_EQ(active(), nullptr);

  Ptr c;
  auto host = adoptHost(c);
  ASSERT_TRUE(c);
  EXPECT_EQ(active(), c);
  EXPECT_TRUE(c->isHost());
  EXPECT_TRUE(c->inPuzzle());
  EXPECT_EQ(host->homePage, home.get());
  EXPECT_EQ(c->team(), "Saved Team");  // the empty team takes the settings' name
}

TEST_F(PartyControllerTest, StartHostsANewPartyFromTheSettings) {
  // The hook runs on the options the controller has already filled in, so it replaces only
  // discovery and the bind address. The settings under test, such as assists, still reach the
  // host, while the server stays on the loopback interface.
  party::services().hostOptions = [](HostSession::Options& o) {
    o.discovery = quietHostOptions(o.global, o.lan).discovery;
    o.bind = LanServer::Bind::loopback;
  };
  home->settings().requireCode = false;
  home->settings().assistsEnabled = true;
  // The call runs up to its first suspension before it returns the task. That is why a controller
  // can be found on the next line, before the loop has turned for awaitTask.
  Task<Ptr> starting = PartyController::start(*home, false);
  // Active before hosting has started.
  ASSERT_TRUE(active());
  Ptr c = awaitTask(starting);
  EXPECT_EQ(active(), c);
  ASSERT_TRUE(c->host());
  EXPECT_FALSE(c->host()->startError);
  EXPECT_GT(c->host()->port(), 0);
  EXPECT_EQ(c->team(), "Saved Team");
  EXPECT_EQ(c->phase(), PartyPhase::lobby);
  EXPECT_TRUE(c->host()->assistsOn);
  EXPECT_FALSE(c->host()->party.ask);  // askToJoin follows online
  EXPECT_EQ(c->host()->players().front().name, "Me");
  c->leave();
  // Leaving closes the session but the controller keeps holding it, so host() can still be read
  // afterwards.
  EXPECT_TRUE(c->host()->closed());
}

TEST_F(PartyControllerTest, ActivePartyChangesFollowsWhicheverControllerIsActive) {
  // Listens to whichever controller is active, so it can be made and connected before there is a
  // party. The first count comes from the activation itself.
  ActivePartyChanges changes;
  int told = 0;
  sigc::connection counted = changes.signal_changed().connect([&] { ++told; });
  Guest guest = admitGuest(stateOf(), false);
  Ptr c = PartyController::joined(guest.session, *home);
  EXPECT_EQ(told, 1);
  settle();  // the first change pass notifies
  // The count is taken here and not fixed in advance, because the pass may notify more than once;
  // the later checks compare with this value.
  const int afterPass = told;
  EXPECT_GE(afterPass, 2);
  guest.party(stateOf(StateSpec().seq(2).phase("lobby")));
  EXPECT_GT(told, afterPass);
  // Disposed before leave() on purpose: leaving changes the active party, which would raise the
  // count if the object were still listening.
  changes.dispose();
  const int disposedAt = told;
  c->leave();
  EXPECT_EQ(told, disposedAt);
}

// ---- The change pass of a guest

TEST_F(PartyControllerTest, AGuestFollowsThePartyPuzzleAndItsOwnClosing) {
  // Joined in the lobby: the first pass brings the library back.
  Guest guest = admitGuest(stateOf(StateSpec().phase("lobby")), false);
  Ptr c = PartyController::joined(guest.session, *home);
  settle();
  EXPECT_EQ(home->libraryShown, 1);
  EXPECT_EQ(home->openings.size(), 0u);

  // The host plays a puzzle with its file: it opens here, once.
  guest.play(stateOf(StateSpec().seq(2).phase("puzzle").puzzle(gridPuzzle())), true);
  // openings is a log that only grows, while openScreens() counts the screens still open. Repeated
  // states of the same puzzle must leave the log at 1, or the player would get a second screen
  // with every message from the host.
  ASSERT_EQ(home->openings.size(), 1u);
  EXPECT_EQ(home->openings[0]->session, guest.session);
  EXPECT_TRUE(c->inPuzzle());
  guest.party(stateOf(StateSpec().seq(3).phase("puzzle").puzzle(gridPuzzle())));
  EXPECT_EQ(home->openings.size(), 1u);

  // The guest closes it while the party still plays: it stays closed.
  home->closeScreen();
  // Closing is the player's own choice and must outlast later states of the same puzzle. Seq 4
  // still says "puzzle", yet the log stays at 1 until rejoinPuzzle() lifts that choice.
  EXPECT_FALSE(c->inPuzzle());
  EXPECT_EQ(home->libraryShown, 2);
  guest.party(stateOf(StateSpec().seq(4).phase("puzzle").puzzle(gridPuzzle())));
  EXPECT_EQ(home->openings.size(), 1u);

  // The party bar's rejoin opens it again.
  c->rejoinPuzzle();
  settle();
  EXPECT_EQ(home->openings.size(), 2u);
  home->closeScreen();

  // Finished: nothing opens or closes; back in the lobby the library comes back.
  guest.party(stateOf(StateSpec().seq(5).phase("finished").puzzle(gridPuzzle())));
  EXPECT_EQ(home->openings.size(), 2u);
  // Read after the "finished" state, so the next check counts only what the return to the lobby
  // adds.
  const int shown = home->libraryShown;
  guest.party(stateOf(StateSpec().seq(6).phase("lobby")));
  EXPECT_EQ(home->libraryShown, shown + 1);

  // A new puzzle after the lobby opens by itself.
  guest.play(stateOf(StateSpec().seq(7).phase("puzzle").puzzle(gridPuzzle())), true);
  EXPECT_EQ(home->openings.size(), 3u);
  // Three openings were logged and the first two screens were closed on the way, which leaves one
  // open.
  EXPECT_EQ(home->openScreens(), 1);
}

// Each row is one way for a late guest to come by the puzzle: the host's file, the feed named in
// the reference, or a "need" message asking the host. The columns give the screens opened, the
// texts said and the requests sent.
TEST_F(PartyControllerTest, AGuestJoiningDuringAPuzzleGetsItOpenedOrFetched) {
  struct Case {
    const char* name;
    bool withFile;
    std::string puzzle;
    bool feedHasIt;
    bool unofficialOn;
    int opened;  // screens opened
    std::vector<std::string> said;
    int needs;  // "need" messages sent to the host
  };
  const AppLocalizations& l = L10n::current();
  // The permission is a replaceable function that outlives the test, so the old one is kept and
  // put back at the end. The loop uses EXPECT and no ASSERT, so a failing row does not return
  // early and skip that.
  const std::function<bool()> allowedBefore = unofficial::unofficialAllowed();
  // Rows three to five differ in small things. When "feedA" fails for an official puzzle, nothing
  // is said and one "need" goes to the host. When the puzzle is unofficial, no "need" is sent in
  // either case: the player reads that it is blocked if such feeds are off here, or the feed's own
  // error if they are on.
  const std::vector<Case> cases = {
      {"file sent", true, gridPuzzle(), false, false, 1, {}, 0},
      {"fetched from the feed", false, gridPuzzle("feedA"), true, false, 1, {}, 0},
      {"feed fails, official: ask the host", false, gridPuzzle("feedA"), false, false, 0, {}, 1},
      {"unofficial through the relay, feeds off here",
       false,
       gridPuzzle("feedA", true),
       false,
       false,
       0,
       {l.partyUnofficialBlocked()},
       0},
      {"unofficial through the relay, feed fails",
       false,
       gridPuzzle("feedA", true),
       false,
       true,
       0,
       {"The feed could not be reached."},
       0},
      {"no reference: wait for the host's file", false, gridPuzzle(), false, false, 0, {}, 0},
      {"withdrawn feed", false, gridPuzzle("gone"), true, false, 0, {l.feedsRefWithdrawn()}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home for every row, so that openings, said and fetched start empty. It is registered
    // at once because the former home is destroyed by this assignment.
    home = std::make_unique<FakeHome>();
    party::registerHome(home.get());
    home->withdrawnFeeds = {"gone"};
    if (c.feedHasIt) home->feedBytes["item-1"] = gridBytes();
    const bool unofficialOn = c.unofficialOn;
    unofficial::unofficialAllowed() = [unofficialOn] { return unofficialOn; };
    Guest guest = admitGuest(stateOf(StateSpec().phase("puzzle").puzzle(c.puzzle)), c.withFile);
    Ptr controller = PartyController::joined(guest.session, *home);
    settle();
    settle();
    EXPECT_EQ(static_cast<int>(home->openings.size()), c.opened);
    EXPECT_EQ(home->said, c.said);
    EXPECT_EQ(guest.pipe->count("need"), c.needs);
    // Later passes report and try nothing twice.
    guest.party(stateOf(StateSpec().seq(2).phase("puzzle").puzzle(c.puzzle)));
    EXPECT_EQ(home->said, c.said);
    // At most one and not exactly one, since a row whose puzzle names no feed has nothing to
    // fetch.
    EXPECT_LE(home->fetched.size(), 1u);
    controller->leave();
    while (home->openScreens() > 0) home->closeScreen();
  }
  unofficial::unofficialAllowed() = allowedBefore;
}

TEST_F(PartyControllerTest, TheFirstHostIsRecordedAndEachChangeOfHostSaidOnce) {
  Guest guest = admitGuest(stateOf(), false);
  Ptr c = PartyController::joined(guest.session, *home);
  settle();
  EXPECT_TRUE(home->said.empty());
  // The former host stays in the roster without the host flag and Xena carries it now. The same
  // roster is sent under seq 2 and seq 3, and the single text shows that a change of host is
  // judged against the last known host, not announced per message.
  const std::string otherHosts =
      R"([{"id":"h","name":"Host","rank":1},{"id":"x","name":"Xena","rank":2,"host":true},{"id":"me01","name":"Me","rank":3}])";
  guest.party(stateOf(StateSpec().seq(2).roster(otherHosts)));
  guest.party(stateOf(StateSpec().seq(3).roster(otherHosts)));
  ASSERT_EQ(home->said.size(), 1u);
  EXPECT_EQ(home->said[0], L10n::current().partyNewHost("Xena"));

  // Streamer mode is switched on before the second change. The text for becoming the host oneself
  // takes no name, so it is the same with the mode on.
  home->settings().streamerMode = true;
  const std::string meHosting =
      R"([{"id":"x","name":"Xena","rank":4},{"id":"me01","name":"Me","rank":5,"host":true}])";
  guest.party(stateOf(StateSpec().seq(4).roster(meHosting)));
  ASSERT_EQ(home->said.size(), 2u);
  EXPECT_EQ(home->said[1], L10n::current().partyYouHostNow());
}

// Every row ends the party from the session's side. Whatever the cause, the controller must stop
// being active, say exactly one text, forget the saved membership and set the host mode back to
// "offline".
TEST_F(PartyControllerTest, TheHostBeingReplacedEndsThePartyWithTheRightText) {
  const AppLocalizations& l = L10n::current();
  struct Case {
    const char* name;
    bool host;
    // The pipe is null in the rows that host, so only guest rows may use it. The casts inside the
    // lambdas rely on the host flag having chosen the matching kind of session.
    std::function<void(Session&, FakePipe*)> change;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"the host ended the party", false,
       [](Session&, FakePipe* pipe) {
         pipe->push(R"({"t":"end","reason":"Party over."})");
         settle();
       },
       "Party over."},
      {"Wi-Fi host lost, nobody took over", false,
       [](Session& s, FakePipe*) {
         auto& g = static_cast<ClientSession&>(s);
         g.hostLost = true;
         g.notifyListeners();
       },
       l.partyLostNoNewHost()},
      {"another host of the party, nothing to merge into", true,
       [](Session& s, FakePipe*) {
         auto& h = static_cast<HostSession&>(s);
         h.otherHost = HostSession::OtherHost{"10.0.0.4", 2, 41000};
         h.notifyListeners();
       },
       l.partyMovedToAnotherHost()},
      {"the room moved away and the rejoin failed", true,
       [](Session& s, FakePipe*) {
         auto& h = static_cast<HostSession&>(s);
         h.movedAway = true;
         h.notifyListeners();
       },
       l.partyMovedOnWithoutYou()},
  };
  // Used by the row whose room moved away. The refusal comes after a short delay, so it reaches
  // the controller from a suspended rejoin and not from inside notifyListeners(). The player reads
  // the text about the party moving on, not "refused".
  party::services().byCode = [](std::string, int, std::string, std::string,
                                std::string) -> Task<std::unique_ptr<ClientSession>> {
    co_await delay(std::chrono::milliseconds(1));
    throw UserMessage("refused");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home->said.clear();
    // A membership is put in place first; otherwise the check that it is gone could pass merely
    // because there never was one.
    home->settings().party = std::make_unique<Json>(Json::object());
    Ptr controller;
    std::shared_ptr<Session> session;
    std::optional<Guest> guest;
    if (c.host) {
      session = adoptHost(controller);
    } else {
      guest = admitGuest(stateOf(), false);
      session = guest->session;
      controller = PartyController::joined(guest->session, *home);
      settle();
    }
    c.change(*session, guest ? guest->pipe.get() : nullptr);
    runLoopUntil([] { return !active(); });
    EXPECT_EQ(active(), nullptr);
    EXPECT_EQ(home->said, std::vector<std::string>{c.said});
    EXPECT_FALSE(home->settings().party);  // the membership is forgotten
    EXPECT_EQ(home->settings().hostMode, "offline");
  }
}

TEST_F(PartyControllerTest, AHostThatRefusedToMergeGoesOnServing) {
  int merges = 0;
  // A null result does not end the party by itself: with otherHost cleared before the return, the
  // host stays active with the same session and says nothing.
  party::succession().mergeInto =
      [&](std::shared_ptr<HostParty> host) -> Task<std::shared_ptr<ClientSession>> {
    ++merges;
    co_await delay(std::chrono::milliseconds(1));
    host->otherHost.reset();  // the other host did not prove itself: forgotten
    co_return nullptr;
  };
  Ptr controller;
  std::shared_ptr<Session> session = adoptHost(controller);
  auto& host = static_cast<HostSession&>(*session);
  host.otherHost = HostSession::OtherHost{"10.0.0.4", 2, 41000};
  host.notifyListeners();
  // Both conditions are needed. merges is already 1 before the delay, while otherHost is cleared
  // after it, so waiting for the count alone would stop in the middle of the merge.
  runLoopUntil([&] { return merges == 1 && !host.otherHost; });
  settle();
  EXPECT_EQ(active(), controller);
  EXPECT_EQ(controller->session(), session);
  EXPECT_TRUE(home->said.empty());
}

TEST_F(PartyControllerTest, OtherPlayersCursorMovesAloneGoNoFurther) {
  Guest guest = admitGuest(stateOf(), false);
  Ptr c = PartyController::joined(guest.session, *home);
  // Lets the first change pass finish before the counter is connected, so the expected 0 is not
  // spoiled by joining.
  settle();
  int told = 0;
  sigc::connection counted = c->signal_changed().connect([&] { ++told; });
  for (int i = 0; i < 3; ++i) guest.session->notifyCursorsMoved();
  settle();
  EXPECT_EQ(told, 0);
  // A real change followed by a cursor move in the same turn is told once: the cursor move neither
  // adds a notification nor swallows the pending one.
  guest.session->notifyListeners();
  guest.session->notifyCursorsMoved();
  settle();
  EXPECT_EQ(told, 1);
  counted.disconnect();
}

TEST_F(PartyControllerTest, RecoveriesRunOnceAtATimeAndSwapTheSession) {
  // A guest whose Wi-Fi host fell silent becomes a guest of the new host.
  auto handover = std::make_shared<Later<bool>>();
  int handovers = 0;
  Guest next = admitGuest(stateOf(StateSpec().seq(9)), false);
  // The handover waits until the test gives it a value, which keeps the recovery pending for as
  // long as needed. The coroutine reads its captures through the stored lambda, so this hook must
  // not be replaced while it is suspended; the replacement further down comes after it has
  // finished.
  party::succession().wifiHandover =
      [&](std::shared_ptr<ClientSession>) -> Task<std::shared_ptr<Session>> {
    ++handovers;
    auto wait = handover;
    co_await *wait;
    co_return next.session;
  };
  Guest guest = admitGuest(stateOf(), false);
  Ptr c = PartyController::joined(guest.session, *home);
  settle();
  int told = 0;
  sigc::connection counted = c->signal_changed().connect([&] { ++told; });
  guest.session->hostLost = true;
  guest.session->notifyListeners();
  // The second notification arrives while the first handover is still waiting. Without the guard
  // it would start another one and handovers would be 2.
  guest.session->notifyListeners();
  settle();
  EXPECT_EQ(handovers, 1);
  handover->give(true);
  settle();
  EXPECT_EQ(active(), c);
  EXPECT_EQ(c->session(), next.session);
  EXPECT_TRUE(PartyController::owns(next.session.get()));
  EXPECT_GE(told, 2);  // the swap, then its change pass

  // A failing recovery clears its guard: the next change tries again.
  party::succession().wifiHandover =
      [&](std::shared_ptr<ClientSession>) -> Task<std::shared_ptr<Session>> {
    ++handovers;
    co_await delay(std::chrono::milliseconds(1));
    throw std::runtime_error("broken");
  };
  // The flag goes on the new session, because that is the one the controller listens to after the
  // swap.
  next.session->hostLost = true;
  next.session->notifyListeners();
  runLoopUntil([&] { return handovers == 2; });
  settle();
  // A recovery that throws must neither end the party nor escape to the loop; the controller stays
  // active and can try again.
  EXPECT_EQ(active(), c);
  next.session->notifyListeners();
  runLoopUntil([&] { return handovers == 3; });
  EXPECT_EQ(handovers, 3);
}

TEST_F(PartyControllerTest, APromotedGuestAndAHostRejoiningAsPlayerSwapSessions) {
  // Promotion: the relay made this guest the host.
  auto promoted = std::make_shared<TestHost>();
  // Null means that this guest was not promoted, so the hook may be asked at any change. The
  // pointer on the guest owns nothing; the local shared_ptr keeps the new host alive.
  party::succession().promotedTo = [&](ClientSession& g) -> std::shared_ptr<HostParty> {
    return g.promotedTo ? promoted : nullptr;
  };
  Guest guest = admitGuest(stateOf(), false);
  Ptr c = PartyController::joined(guest.session, *home);
  settle();
  guest.session->promotedTo = promoted.get();
  guest.session->notifyListeners();
  // Checked without a loop turn in between: the swap to the promoted host happens inside the
  // notification, and the host gets the home page along with it.
  EXPECT_EQ(c->session(), promoted);
  EXPECT_TRUE(c->isHost());
  EXPECT_EQ(promoted->homePage, home.get());

  // The room moved away: the host joins it again as a player under its old id.
  std::vector<std::string> asked;
  Guest back = admitGuest(stateOf(StateSpec().seq(5)), false);
  party::services().byCode = [&](std::string code, int color, std::string name, std::string id,
                                 std::string secret) -> Task<std::unique_ptr<ClientSession>> {
    // The colour is turned into text so that the five arguments can be compared as one vector.
    // They are stored before the first suspension, so they are complete even though the rejoin
    // yields no session.
    asked = {code, std::to_string(color), name, id, secret};
    co_await delay(std::chrono::milliseconds(1));
    co_return std::unique_ptr<ClientSession>();
  };
  promoted->movedAway = true;
  promoted->notifyListeners();
  promoted->notifyListeners();
  // The rejoin returned a null session, which counts as a failure, so the party ends here.
  runLoopUntil([&] { return !active(); });
  EXPECT_EQ(asked, (std::vector<std::string>{promoted->code, "3", "Me", promoted->myId(),
                                             promoted->rejoinSecret}));
}

TEST_F(PartyControllerTest, ARecoveryFinishingAfterTheControllerEndedClosesItsSession) {
  auto handover = std::make_shared<Later<bool>>();
  Guest next = admitGuest(stateOf(StateSpec().seq(9)), false);
  party::succession().wifiHandover =
      [&](std::shared_ptr<ClientSession>) -> Task<std::shared_ptr<Session>> {
    auto wait = handover;
    co_await *wait;
    co_return next.session;
  };
  Guest guest = admitGuest(stateOf(), false);
  Ptr c = PartyController::joined(guest.session, *home);
  settle();
  guest.session->hostLost = true;
  guest.session->notifyListeners();
  // Leaves while the handover is still suspended. The session it brings later has no controller to
  // take it, so it has to be closed, or the player would remain in a party that nobody here shows.
  c->leave();
  handover->give(true);
  settle();
  EXPECT_EQ(active(), nullptr);
  EXPECT_TRUE(next.session->endText());
  EXPECT_EQ(next.pipe->closes, 1);
}

// ---- The host's operations

TEST_F(PartyControllerTest, PlayKeyRefusesOrPlaysAndOpens) {
  const AppLocalizations& l = L10n::current();
  const std::string key = gridKey();
  home->library[key] = gridBytes();
  home->library["0000000000000bad"] = {1, 2, 3};
  // This key is not in the library either, yet the first row below expects the withdrawn text. The
  // withdrawal is therefore checked before the library is searched.
  home->withdrawnKeys = {"00000000000000aa"};

  Guest guest = admitGuest(stateOf(), false);
  Ptr g = PartyController::joined(guest.session, *home);
  // The key is in the library, so the refusal comes only from being a guest.
  EXPECT_EQ(awaitTask(g->playKey(key)), l.partyOnlyHostStarts());
  g->leave();

  Ptr c;
  auto host = adoptHost(c);
  c->solverClosed("");  // the screen that hosted let go
  struct Case {
    std::string key;
    std::optional<std::string> problem;
  };
  const std::vector<Case> cases = {
      {"00000000000000aa", l.feedsRefWithdrawn()},
      {"00000000000000cc", l.partyPuzzleNotInLibrary()},
      {"0000000000000bad", l.partyPuzzleUnreadable()},
  };
  // A refusal comes back as text for the caller to show and changes nothing: the party stays in
  // the lobby and no screen opens.
  for (const Case& k : cases) EXPECT_EQ(awaitTask(c->playKey(k.key)), k.problem) << k.key;
  EXPECT_EQ(c->phase(), PartyPhase::lobby);
  EXPECT_TRUE(home->openings.empty());

  EXPECT_EQ(awaitTask(c->playKey(key)), std::nullopt);
  EXPECT_EQ(c->phase(), PartyPhase::puzzle);
  ASSERT_EQ(home->openings.size(), 1u);
  EXPECT_TRUE(c->inPuzzle());
  // The same puzzle again only opens it, and not while it is open.
  EXPECT_EQ(awaitTask(c->playKey(key)), std::nullopt);
  EXPECT_EQ(home->openings.size(), 1u);

  // The host closing its screen sends the party back to the lobby.
  home->closeScreen();
  EXPECT_EQ(c->phase(), PartyPhase::lobby);
  EXPECT_FALSE(c->inPuzzle());
  EXPECT_GE(home->libraryShown, 1);
}

// The party puzzle's screen failing to open (its file could not be kept, the solver did not
// open): the player is told in the window's message bar, and the party is left where it
// can go on.
TEST_F(PartyControllerTest, APuzzleThatCannotOpenIsSaidAndLeavesThePartyPlayable) {
  const AppLocalizations& l = L10n::current();
  const std::string key = gridKey();
  home->library[key] = gridBytes();

  // The host: back in the lobby with its library, where it can start another puzzle.
  Ptr c;
  auto host = adoptHost(c);
  c->solverClosed("");
  EXPECT_EQ(awaitTask(c->playKey(key)), std::nullopt);
  ASSERT_EQ(home->openings.size(), 1u);
  const int shown = home->libraryShown;
  // The argument false reports a screen that never came up. It takes the same way back to the
  // lobby as an ordinary close, with the failure text added.
  home->closeScreen(false);
  EXPECT_EQ(home->said, std::vector<std::string>{l.partyHostOpenFailed()});
  EXPECT_EQ(c->phase(), PartyPhase::lobby);
  EXPECT_FALSE(c->inPuzzle());
  EXPECT_GT(home->libraryShown, shown);
  EXPECT_EQ(awaitTask(c->playKey(key)), std::nullopt);
  EXPECT_EQ(c->phase(), PartyPhase::puzzle);
  EXPECT_EQ(home->openings.size(), 2u);
  home->closeScreen();
  // The same home serves the guest part, so the host's party is ended and settled first, and the
  // texts are cleared.
  c->leave();
  settle();

  // A guest: still in the party; the host's next messages do not try again (and fail
  // again) by themselves, the party bar's rejoin does.
  home->said.clear();
  Guest guest = admitGuest(stateOf(StateSpec().phase("lobby")), false);
  Ptr g = PartyController::joined(guest.session, *home);
  settle();
  // The host part has left its entries in the log, so the guest is measured from here. With 2
  // entries before, the host's puzzle makes 3, its next state leaves 3, and the rejoin makes 4.
  const std::size_t before = home->openings.size();
  guest.play(stateOf(StateSpec().seq(2).phase("puzzle").puzzle(gridPuzzle())), true);
  ASSERT_EQ(home->openings.size(), before + 1);
  home->closeScreen(false);
  EXPECT_EQ(home->said, std::vector<std::string>{l.partyGuestOpenFailed()});
  EXPECT_FALSE(g->inPuzzle());
  EXPECT_TRUE(g->active());
  guest.party(stateOf(StateSpec().seq(3).phase("puzzle").puzzle(gridPuzzle())));
  EXPECT_EQ(home->openings.size(), before + 1);
  g->rejoinPuzzle();
  settle();
  EXPECT_EQ(home->openings.size(), before + 2);
  home->closeScreen();
}

TEST_F(PartyControllerTest, SolverClosedSendsTheHostsPartyBackToTheLobbyAfterTheEvent) {
  Ptr c;
  auto host = adoptHost(c);
  // Played on the session directly, so playKey() has no part in it; the controller already counts
  // as in the puzzle since the adoption.
  host->play(gridBytes(), PuzFile::parse(gridBytes()), std::nullopt);
  EXPECT_EQ(c->phase(), PartyPhase::puzzle);
  c->solverClosed("ffffffffffffffff");  // another puzzle's screen
  settle();
  EXPECT_EQ(c->phase(), PartyPhase::puzzle);
  c->solverClosed(gridKey());
  // Two steps: the screen counts as closed at once, while the phase changes only on a later loop
  // turn. Code that runs right after solverClosed() still sees the puzzle phase.
  EXPECT_EQ(c->phase(), PartyPhase::puzzle);  // not yet: right after this event
  EXPECT_FALSE(c->inPuzzle());
  settle();
  EXPECT_EQ(c->phase(), PartyPhase::lobby);
}

TEST_F(PartyControllerTest, RenameSuggestAndLeaveAsHostAndAsGuest) {
  Ptr c;
  auto host = adoptHost(c);
  // The name is trimmed before it is used and saved. A returned text means refusal, as with the 40
  // letters below, and then the old name stays.
  EXPECT_EQ(c->rename("  Night Owls "), std::nullopt);
  EXPECT_EQ(c->team(), "Night Owls");
  EXPECT_EQ(home->settings().teamName, "Night Owls");
  EXPECT_TRUE(c->rename(std::string(40, 'x')));
  EXPECT_EQ(c->team(), "Night Owls");

  home->library[gridKey()] = gridBytes();
  c->suggest(gridKey());
  settle();
  ASSERT_TRUE(c->mySuggestion(gridKey()));
  c->withdraw(c->mySuggestion(gridKey())->id);
  EXPECT_FALSE(c->mySuggestion(gridKey()));

  // Handing over with nobody else here ends the party.
  c->handOverAndLeave(false);
  EXPECT_EQ(active(), nullptr);
  EXPECT_TRUE(host->closed());

  Guest guest = admitGuest(stateOf(), false);
  Ptr g = PartyController::joined(guest.session, *home);
  EXPECT_EQ(g->rename("Other"), std::nullopt);
  g->suggest(gridKey());
  // A guest's suggestion travels to the host as a message, whereas the host's own above could be
  // looked up with mySuggestion() directly.
  EXPECT_EQ(guest.pipe->count("suggest"), 1);
  g->handOverAndLeave(true);  // a guest's session is left as it is
  EXPECT_EQ(active(), nullptr);
  EXPECT_FALSE(guest.session->endText());
}

TEST_F(PartyControllerTest, TheMusicPausesWhileTheActivePartysTvsPlayTheirs) {
  std::vector<bool> told;
  party::TvMusicFollower follower([&](bool playing) { told.push_back(playing); });
  Ptr c;
  auto host = adoptHost(c);
  ASSERT_FALSE(told.empty());  // the first check comes with the first change of the party
  EXPECT_FALSE(told.back());
  struct Step {
    std::vector<std::string> screens;
    bool music;
    bool playing;
  };
  // Playing needs both a TV in the party and its music switched on. One screen with music gives
  // true, the same screen without music gives false, and music with no screen gives false.
  const std::vector<Step> steps = {
      {{"tv123456"}, true, true},
      {{"tv123456"}, false, false},
      {{}, true, false},
      {{"tv123456", "tv654321"}, true, true},
  };
  for (const Step& step : steps) {
    host->party.tv.screens = step.screens;
    host->party.tv.music = step.music;
    host->notifyListeners();
    EXPECT_EQ(told.back(), step.playing) << step.screens.size() << step.music;
  }
  // The last step left two screens with music on, so this false can only come from the party no
  // longer being active.
  c->leave();
  EXPECT_FALSE(told.back());
}

// Runs without the party fixture, since making the follower must not call back at all. An owner
// can therefore create it before it is ready to handle the music.
TEST(PartyTvMusic, NothingIsToldWhenTheFollowerIsMade) {
  std::vector<bool> told;
  party::TvMusicFollower follower([&](bool playing) { told.push_back(playing); });
  EXPECT_TRUE(told.empty());
}
