// The people dialog alone, as the host of a party with a guest joined over loopback, and as
// that guest.

#include "party/screens/people/people_dialog.hpp"

#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

#include "kit/run_dialog.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "net/party/host_party.hpp"
#include "net/wire/party_timing.hpp"
#include "party/controller/party.hpp"
#include "party/controller/party_home.hpp"
#include "settings/settings.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"
#include "support/state_folder.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using testing_support::awaitTask;

// Collects label texts depth first, each ended by a newline, so that a search for "\nBR\n" matches
// a whole label and not part of a longer name. Only the label's own visible flag is asked: a label
// inside a hidden container still counts.
std::string labelsUnder(Gtk::Widget& root) {
  std::string all;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) {
    if (label->get_visible()) all += std::string(label->get_text()) + "\n";
  }
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) all += labelsUnder(*child);
  }
  return all;
}

bool has(const std::string& all, const std::string& part) {
  return all.find(part) != std::string::npos;
}

// Stands in for the application behind the party: it has no puzzles, opens nothing and reports
// nothing withdrawn. Its settings are separate from the fixture's, which are the ones the dialog
// gets, so streamer mode set in a test does not reach this object.
struct Home : PartyHome {
  Settings s;
  Lifetime life;
  std::vector<CatalogRow> rows(const std::string&) const override { return {}; }
  Settings& settings() override { return s; }
  Lifetime::Token homeAlive() const override { return life.token(); }
  void say(const std::string&) override {}
  void showLibrary() override {}
  Task<void> openShared(std::vector<std::uint8_t>, std::shared_ptr<Session>) override { co_return; }
  Task<std::optional<std::vector<std::uint8_t>>> bytesFor(std::string) override {
    co_return std::nullopt;
  }
  std::optional<PuzzleRef> refFor(const std::string&) override { return std::nullopt; }
  Task<std::vector<std::uint8_t>> fetchRef(PuzzleRef) override {
    co_return std::vector<std::uint8_t>{};
  }
  bool refWithdrawn(const PuzzleRef&) override { return false; }
  bool puzzleWithdrawn(const std::string&) override { return false; }
};

// Opens the dialog over a real parent window and notes in `closed` when its task has finished. A
// test that needs a party fills `controller`, and the teardown then leaves that party.
class PeopleDialogTest : public testing_support::StateFolderTest {
 protected:
  void SetUp() override {
    StateFolderTest::SetUp();
    L10n::setCurrent(L10n::resolve("en_US"));
    parent.set_default_size(600, 800);
    parent.show();
    ASSERT_TRUE(test::waitForFrame(parent));
  }
  // The order matters. Open dialogs are answered and the loop drained first, because their
  // completion writes to this fixture. Then the party is left and the home unregistered, since
  // what was registered is the address of a member that dies with the fixture. The second drain
  // runs what those two steps queued.
  void TearDown() override {
    // Dialogs still open end now, while the results they report have somewhere to go.
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible())
        d->response(Gtk::RESPONSE_NONE);
    }
    test::drain();
    if (controller) controller->leave();
    party::unregisterHome(&home);
    test::drain();
    PartyTiming::reset();
    StateFolderTest::TearDown();
  }
  // The dialog is created inside `run`, whose task ends only when the dialog does, so it can't be
  // returned from there. The task is detached and the dialog is looked for among the top-level
  // windows until it is mapped. The fixture's settings are filled in here, so callers leave that
  // input alone.
  PeopleDialog& open(PeopleDialog::Inputs in) {
    in.settings = &settings;
    detach(PeopleDialog::run(parent, std::move(in)), [this] { closed = true; });
    PeopleDialog* d = nullptr;
    EXPECT_TRUE(test::waitFor([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        if (auto* p = dynamic_cast<PeopleDialog*>(w); p && p->get_mapped()) d = p;
      }
      return d != nullptr;
    }));
    EXPECT_TRUE(test::waitForFrame(*d));
    return *d;
  }

  Settings settings;
  Home home;
  Gtk::Window parent;
  std::shared_ptr<PartyController> controller;
  bool closed = false;
};

// With no session given, the title falls back to the general players text and the status reads
// offline. Reporting and closing are still offered, but there is no leave button and no player
// count.
TEST_F(PeopleDialogTest, AloneItOffersNothingButItsStatus) {
  const AppLocalizations& m = L10n::current();
  PeopleDialog& d = open({});
  const std::string shown = labelsUnder(d);
  EXPECT_TRUE(has(shown, m.solverPlayersTooltip())) << shown;
  // The window is named as its title reads.
  EXPECT_EQ(d.get_title(), m.solverPlayersTooltip());
  EXPECT_TRUE(has(shown, m.peopleOffline()));
  EXPECT_TRUE(test::named<Gtk::Button>(d, "people-report"));
  EXPECT_TRUE(test::named<Gtk::Button>(d, "people-close"));
  EXPECT_FALSE(test::named<Gtk::Button>(d, "people-leave"));
  EXPECT_FALSE(has(shown, m.sharePlayers(1)));
}

TEST_F(PeopleDialogTest, TheHostSeesEveryoneAndRemovesAGuest) {
  const AppLocalizations& m = L10n::current();
  // The home is registered before the controller adopts the party; the teardown undoes it.
  party::registerHome(&home);
  auto host = std::make_shared<HostParty>("Ada", 2, std::vector<std::uint8_t>{}, "", true,
                                          testing_support::quietHostOptions(false, true));
  awaitTask(host->start());
  controller = PartyController::adopt(host);
  ASSERT_TRUE(controller);
  std::unique_ptr<ClientSession> guest =
      awaitTask(ClientSession::join("127.0.0.1", host->port(), host->code, 4, "Bob Roe", {}));
  // The join has completed for the guest, but the host's list is a separate view of it and is
  // waited for on its own. The count is 2 because the host is a player too.
  ASSERT_TRUE(test::waitFor([&] { return host->players().size() == 2; }));
  // Set before the dialog opens, so the labels read first already show "Bob Roe" as "BR".
  settings.streamerMode = true;

  bool left = false;
  PeopleDialog::Inputs in;
  in.session = host;
  in.controller = controller;
  in.onLeaveParty = [&left] { left = true; };
  PeopleDialog& d = open(in);
  std::string shown = labelsUnder(d);
  EXPECT_TRUE(has(shown, m.peopleWifiParty())) << shown;
  auto* title = test::named<Gtk::Label>(d, "people-title");
  ASSERT_TRUE(title);
  EXPECT_FALSE(d.get_title().empty());
  EXPECT_EQ(d.get_title(), title->get_text());
  EXPECT_TRUE(has(shown, m.peopleRoomCode()));
  EXPECT_TRUE(has(shown, m.sharePlayers(2)));
  EXPECT_TRUE(has(shown, m.partyPlayerYou("Ada")));  // the own name in full
  EXPECT_TRUE(has(shown, "\nBR\n"));                 // the guest as initials
  EXPECT_TRUE(test::named<Gtk::Button>(d, "people-rename-party"));
  EXPECT_FALSE(test::named<Gtk::Button>(d, "people-remove-" + host->myId()));
  // "Back to menu" only outside the lobby.
  EXPECT_FALSE(test::named<Gtk::Button>(d, "people-back-to-menu")->get_visible());

  // The button's name ends in the player's id. Using the id the guest knows itself by also shows
  // that both ends agree on it.
  auto* remove = test::named<Gtk::Button>(d, "people-remove-" + guest->myId());
  ASSERT_TRUE(remove);
  remove->clicked();
  // The click brings up a second top-level window, found by its type once mapped. The guest is
  // removed after its confirm button is clicked.
  ConfirmDialog* ask = nullptr;
  ASSERT_TRUE(test::waitFor([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* c = dynamic_cast<ConfirmDialog*>(w); c && c->get_mapped()) ask = c;
    }
    return ask != nullptr;
  }));
  ask->confirmButton().clicked();
  // The removal is followed through three places: the guest's session gets an end text, the host's
  // list drops from 2 players to 1, and the dialog, still open, redraws its count.
  ASSERT_TRUE(test::waitFor([&] { return guest->endText().has_value(); }));
  ASSERT_TRUE(test::waitFor([&] { return host->players().size() == 1; }));
  ASSERT_TRUE(test::waitFor([&] { return has(labelsUnder(d), m.sharePlayers(1)); }));
  EXPECT_FALSE(closed);

  test::named<Gtk::Button>(d, "people-leave-party")->clicked();
  // Both flags are awaited together, so the test doesn't depend on whether the callback or the
  // closing comes first.
  ASSERT_TRUE(test::waitFor([&] { return closed && left; }));
}

TEST_F(PeopleDialogTest, AGuestSeesThePlayersWithoutRemoving) {
  const AppLocalizations& m = L10n::current();
  testing_support::TestHost host;
  awaitTask(host.start());
  // The join yields a unique pointer; it becomes shared here because the dialog's inputs and the
  // test both hold the session.
  std::shared_ptr<ClientSession> guest(
      awaitTask(ClientSession::join("127.0.0.1", host.port(), std::nullopt, 4, "Bob", {})));
  bool left = false;
  PeopleDialog::Inputs in;
  in.session = guest;
  in.onLeave = [&left] { left = true; };
  PeopleDialog& d = open(in);
  // The labels are polled until both players are listed, and only then read once for the checks
  // below.
  ASSERT_TRUE(test::waitFor([&] { return has(labelsUnder(d), m.sharePlayers(2)); }));
  const std::string shown = labelsUnder(d);
  EXPECT_TRUE(has(shown, m.peoplePlayingIn("Hostess"))) << shown;
  EXPECT_EQ(d.get_title(), m.peoplePlayingIn("Hostess"));
  EXPECT_FALSE(has(shown, m.peopleSolveTogether()));
  EXPECT_FALSE(test::named<Gtk::Button>(d, "people-remove-" + host.myId()));
  test::named<Gtk::Button>(d, "people-leave")->clicked();
  ASSERT_TRUE(test::waitFor([&] { return closed && left; }));
  // The callback given above only sets a flag, so the test closes the session itself.
  guest->close();
}

}  // namespace
}  // namespace quillet
