/*
 * Runs HomeParty against a home page whose library is a real folder on disk, and checks what
 * becomes of a puzzle that arrives from a party's host. The path runs from raw bytes through
 * openShared() to an entry in the library or the shared folder, and ends in the openSolver hook,
 * which here only records what it was given. The last test goes the other way: playing a library
 * entry either opens the solver or offers the entry's key to the party. The fixture keeps the
 * records that the hooks fill, and the tests set up hooks and environment before they first ask
 * for party().
 */
#include "home/state/home_party.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/model/game.hpp"
#include "game/model/progress.hpp"
#include "home/state/home_state.hpp"
#include "l10n/l10n.hpp"
#include "net/session/session.hpp"
#include "party/controller/party.hpp"
#include "settings/settings.hpp"
#include "support/home_support.hpp"
#include "support/host_support.hpp"
#include "support/quiet_session.hpp"
#include "support/scoped_env.hpp"

using namespace quillet;
using testing_support::awaitTask;
using testing_support::HomeStateTest;
namespace fs = std::filesystem;

namespace {

// Builds the HomeParty on demand instead of in SetUp(), so that a test can first choose a library
// folder, change the environment or set hooks of its own.
class HomePartyTest : public HomeStateTest {
 protected:
  struct Opened {
    Entry entry;
    std::string title;
    Session* session = nullptr;
  };

  // The first call fills in say and changed before it calls home(), because the page is built with
  // those hooks. Later calls return the same object, so some tests call this once just for that
  // effect.
  HomeParty& party() {
    if (!party_) {
      hooks.say = [this](const std::string& text) { said.push_back(text); };
      hooks.changed = [this] { ++changes; };
      HomeParty::Hooks partyHooks;
      partyHooks.showLibrary = [this] { ++libraryShown; };
      partyHooks.openSolver = [this](Entry entry, PuzFile puzzle,
                                     std::shared_ptr<Session> session) -> Task<void> {
        // Runs before the entry is moved into the record below, since it still needs to read it.
        // The task then ends at once, which to openShared() looks like a solver that was opened
        // and closed again.
        if (solving) solving(entry);
        opened.push_back({std::move(entry), puzzle.title(), session.get()});
        co_return;
      };
      party_ = std::make_unique<HomeParty>(home(), std::move(partyHooks));
    }
    return *party_;
  }
  // party_ was built on home(), so it goes before the base class tears the page down.
  void TearDown() override {
    party_.reset();
    HomeStateTest::TearDown();
  }

  std::vector<std::string> said;
  std::vector<Opened> opened;
  // What the solver screen does while it is open.
  std::function<void(const Entry&)> solving;
  int changes = 0;
  int libraryShown = 0;
  std::unique_ptr<HomeParty> party_;
};

}  // namespace

TEST_F(HomePartyTest, TheHostsPuzzleOpensFromTheLibraryOrIsKeptInItsSharedFolder) {
  useLibrary();
  put("week.puz", puz("Week"));
  party();
  awaitTask(home().rescan());
  auto session = std::make_shared<testing_support::QuietSession>();

  // A puzzle the library holds opens as its own entry.
  awaitTask(party().openShared(puz("Week"), session));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].session, session.get());
  ASSERT_TRUE(opened[0].entry.puzPath);
  EXPECT_EQ(fs::path(*opened[0].entry.puzPath), library / "week.puz");

  // Another is saved into the shared folder, found by the rescan and opened from there.
  const auto other = puz("Guest night", "DOGS.EWES");
  awaitTask(party().openShared(other, session));
  ASSERT_EQ(opened.size(), 2u);
  ASSERT_TRUE(opened[1].entry.puzPath);
  EXPECT_EQ(fs::path(*opened[1].entry.puzPath), library / "Shared" / "Guest night.puz");
  EXPECT_TRUE(party().bytesFor(*opened[1].entry.key).ready());
  EXPECT_EQ(awaitTask(party().bytesFor(*opened[1].entry.key)), other);

  // Unreadable bytes open nothing and say so on the library.
  awaitTask(party().openShared({1, 2, 3}, session));
  // awaitTask() returns normally here, so bad bytes are reported and not thrown. The message
  // arrives as a toast, while the say hook stays silent.
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(toasts, std::vector<std::string>{L10n::current().homeHostPuzzleUnreadable()});
  EXPECT_TRUE(said.empty());
}

TEST_F(HomePartyTest, ASharedPuzzleThatCannotBeWrittenFailsTheOpening) {
  useLibrary();
  party();
  awaitTask(home().rescan());
  // A file where the shared folder goes: the folder cannot be made.
  put("Shared", bytes("not a folder"));
  auto session = std::make_shared<testing_support::QuietSession>();
  // The scan ran while the library was still empty, so no entry can be opened in place of the copy
  // and the write has to be tried. Its error leaves through the awaited task, before the solver
  // hook is reached.
  EXPECT_THROW(awaitTask(party().openShared(puz("Week"), session)), std::exception);
  EXPECT_TRUE(opened.empty());
}

TEST_F(HomePartyTest, TheLibrarysProgressIsReadAgainWhenTheSharedPuzzleCloses) {
  useLibrary();
  put("week.puz", puz("Week"));
  party();
  awaitTask(home().rescan());
  const std::string key = PuzFile::parse(puz("Week")).key();
  // Without this check, a summary left from earlier could satisfy the test after the puzzle
  // closes.
  ASSERT_FALSE(home().summaries.contains(key));
  int rebuilds = 0;
  // Stands in for a player: it saves 42 seconds of progress while the puzzle is open and notes how
  // often the page had changed by then. Only a change reported after closing can make changes
  // greater than rebuilds.
  solving = [&](const Entry& entry) {
    Game game(PuzFile::parse(puz("Week")));
    game.setElapsedSeconds(42);
    Progress::save(game, entry.name);
    rebuilds = changes;
  };
  awaitTask(party().openShared(puz("Week"), std::make_shared<testing_support::QuietSession>()));
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_TRUE(home().summaries.contains(key));
  EXPECT_EQ(home().summaries.at(key).elapsed, 42);
  EXPECT_GT(changes, rebuilds);
}

TEST_F(HomePartyTest, WithoutALibraryFolderTheSharedPuzzleIsKeptBesideTheSettings) {
  // Points the user's data folder into the test's own directory for as long as this object lives,
  // so it comes before party() and before Settings::folder() is asked for.
  testing_support::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
  party();
  auto session = std::make_shared<testing_support::QuietSession>();
  const auto bytes = puz("Loose");
  awaitTask(party().openShared(bytes, session));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].title, "Loose");
  EXPECT_EQ(opened[0].entry.key, PuzFile::parse(bytes).key());
  // The bytes travel in the entry itself, as there is no library scan here that could have listed
  // the file.
  EXPECT_EQ(opened[0].entry.puzBytes, bytes);
  // Kept beside the settings and named after its file, so that a finish is recorded.
  const fs::path shared = Settings::folder() / "Shared";
  ASSERT_TRUE(opened[0].entry.puzPath);
  EXPECT_EQ(fs::path(*opened[0].entry.puzPath), shared / "Loose.puz");
  EXPECT_EQ(opened[0].entry.name, "Loose");
  // A second puzzle of the same title takes the next free name.
  awaitTask(party().openShared(puz("Loose", "DOGS.EWES"), session));
  ASSERT_EQ(opened.size(), 2u);
  ASSERT_TRUE(opened[1].entry.puzPath);
  EXPECT_EQ(fs::path(*opened[1].entry.puzPath), shared / "Loose (2).puz");
  EXPECT_EQ(opened[1].entry.name, "Loose (2)");
}

TEST_F(HomePartyTest, FetchingAReferenceTakesTheLibrarysCopyFirst) {
  useLibrary();
  put("week.puz", puz("Week"));
  party();
  awaitTask(home().rescan());
  PuzzleRef ref;
  ref.feed = "unknown-feed";
  ref.item = "2026-05-01";
  ref.key = PuzFile::parse(puz("Week")).key();
  // The feed is unknown, so the bytes can only have come from the library entry with the same key.
  EXPECT_EQ(awaitTask(party().fetchRef(ref)), puz("Week"));
  // Not in the library, from a feed this device does not know: the feed's problem.
  ref.key = "0123456789abcdef";
  EXPECT_THROW(awaitTask(party().fetchRef(ref)), std::exception);
  EXPECT_EQ(&party().settings(), &home().settings());
  EXPECT_TRUE(static_cast<bool>(party().homeAlive()));
  party().showLibrary();
  EXPECT_EQ(libraryShown, 1);
}

TEST_F(HomePartyTest, AHostsPlayOffersTheLibraryPuzzleToThePartyInsteadOfOpeningIt) {
  useLibrary();
  put("week.puz", puz("Week"));
  std::vector<std::string> offered;
  // This is the page's own solver hook, not the one given to HomeParty in party(), so an entry
  // recorded here was opened by play().
  hooks.openSolver = [this](Entry entry, PuzFile, std::function<void(Entry, int)>) -> Task<void> {
    opened.push_back({std::move(entry), "", nullptr});
    co_return;
  };
  hooks.playForParty = [&offered](std::shared_ptr<PartyController> controller,
                                  std::string key) -> Task<void> {
    EXPECT_TRUE(controller && controller->isHost());
    offered.push_back(std::move(key));
    co_return;
  };
  // Registers a plain pointer to an object the fixture owns, so it is unregistered at the end of
  // the test body, ahead of TearDown().
  party::registerHome(&party());
  awaitTask(home().rescan());
  ASSERT_EQ(home().entries.size(), 1u);
  const Entry week = home().entries[0];
  ASSERT_TRUE(week.key);
  // Keeps the name and path of "week" but has no key, which is what playForParty needs to name a
  // puzzle.
  Entry keyless = week;
  keyless.key.reset();

  struct Case {
    const char* name;
    bool hosting;
    Entry entry;
    std::vector<std::string> offered;
    std::size_t opened;
  };
  const std::vector<Case> cases = {
      {"alone: the solver screen", false, week, {}, 1},
      {"hosting: offered to the party", true, week, {*week.key}, 0},
      {"hosting, no key: nothing", true, keyless, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    offered.clear();
    opened.clear();
    std::shared_ptr<PartyController> controller;
    // Each hosting case adopts a controller of its own and leaves it at the end of the round. The
    // case that plays alone comes first, before there has been a host.
    if (c.hosting) {
      controller = PartyController::adopt(std::make_shared<testing_support::TestHost>());
      ASSERT_TRUE(controller);
    }
    awaitTask(home().play(c.entry, std::nullopt));
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(opened.size(), c.opened);
    // The entry played becomes the suggestion either way.
    EXPECT_EQ(settings->suggestion, week.name);
    if (controller) controller->leave();
  }
  party::unregisterHome(&party());
}
