/*
 * Drives PartyAction in a window: from the start dialog through the create dialog to a hosted
 * party, then the button and dialog that go with that party, and also the cancelled flow and the
 * case without a home page. openParty returns a flow that stays pending while the tests find each
 * dialog by its type and answer it; ready() tells that the flow has ended. The results are read
 * from the global activeParty value and from the fixture's home, which receives the team name and
 * counts how often the library was shown.
 */
#include "party/screens/button/party_button.hpp"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

#include "party/screens/bar/party_dialog.hpp"
#include "party/screens/start/start_dialog.hpp"
#include "support/loop_support.hpp"
#include "support/party_screens_support.hpp"

namespace quillet {
namespace {

using namespace testing_support;
using test::waitFor;

using PartyButtonTest = PartyScreensTest;

TEST_F(PartyButtonTest, CreatingAPartyHostsItOnLoopbackAndGreetsTheHost) {
  auto* action = Gtk::make_managed<PartyAction>();
  window.add(*action);
  window.show_all();
  ASSERT_NE(action->button(), nullptr);
  EXPECT_EQ(action->button()->get_tooltip_text(), "Party");
  auto* icon = test::named<PartyIcon>(*action, "party-icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->badge(), std::nullopt);

  auto flow = PartyAction::openParty(*action);
  // No waitFor here: openParty runs up to its first dialog before it returns.
  auto* start = shownWindow<StartPartyDialog>();
  ASSERT_NE(start, nullptr);
  start->choices().createRow().activateRow();
  CreatePartyDialog* create = nullptr;
  ASSERT_TRUE(waitFor([&] { return (create = shownWindow<CreatePartyDialog>()) != nullptr; }));
  // The outer spaces are there to be trimmed: the team name checked below is "Night Owls".
  create->nameField().set_text("  Night Owls ");
  create->response(Gtk::RESPONSE_OK);

  // Hosting starts, the library comes back, and the party-started dialog greets the host.
  PartyDialog* started = nullptr;
  ASSERT_TRUE(waitFor([&] { return (started = shownWindow<PartyDialog>()) != nullptr; }));
  auto controller = party::activeParty().value();
  ASSERT_NE(controller, nullptr);
  ASSERT_NE(controller->host(), nullptr);
  EXPECT_TRUE(controller->host()->lan());
  EXPECT_GT(controller->host()->port(), 0);
  EXPECT_EQ(home->libraryShown, 1);
  EXPECT_EQ(home->settingsObject.teamName, "Night Owls");
  EXPECT_EQ(started->shownTitle(), "Your party has started!");
  EXPECT_NE(labelsUnder(started->content()).find("enter the code"), std::string::npos);

  // The button follows the party: its tooltip and the badge of connected players.
  ASSERT_TRUE(waitFor(
      [&] { return action->button() && action->button()->get_tooltip_text() == "Your party"; }));
  // Looked up again rather than taken from `icon`, as the button may have been rebuilt for the
  // party.
  auto* badgeIcon = test::named<PartyIcon>(*action, "party-icon");
  ASSERT_NE(badgeIcon, nullptr);
  // The host counts as the first player, so the badge goes from 1 to 2 when Bob joins.
  EXPECT_EQ(badgeIcon->badge(), 1);
  auto guest = awaitTask(ClientSession::join("127.0.0.1", controller->host()->port(),
                                             controller->host()->code, 1, "Bob", {}));
  EXPECT_TRUE(waitFor([&] { return badgeIcon->badge() == 2; }));

  started->response(Gtk::RESPONSE_CLOSE);
  ASSERT_TRUE(waitFor([&] { return flow.ready(); }));

  // With a party, a press opens the party dialog, never the start dialog.
  auto again = PartyAction::openParty(*action);
  PartyDialog* dialog = nullptr;
  ASSERT_TRUE(waitFor([&] { return (dialog = shownWindow<PartyDialog>()) != nullptr; }));
  EXPECT_EQ(shownWindow<StartPartyDialog>(), nullptr);
  EXPECT_EQ(dialog->shownTitle(), "Night Owls");
  dialog->response(Gtk::RESPONSE_CLOSE);
  ASSERT_TRUE(waitFor([&] { return again.ready(); }));
  guest->close();
}

TEST_F(PartyButtonTest, CancellingEndsTheFlowAndNoHomeMeansNoButton) {
  auto* action = Gtk::make_managed<PartyAction>();
  window.add(*action);
  window.show_all();
  auto flow = PartyAction::openParty(*action);
  auto* start = shownWindow<StartPartyDialog>();
  ASSERT_NE(start, nullptr);
  start->response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(waitFor([&] { return flow.ready(); }));
  EXPECT_EQ(party::activeParty().value(), nullptr);

  // The first action leaves the window before the home page goes, so it is not on show without the
  // home it was made with.
  test::clearWindow(window);
  home.reset();  // no home page registered
  auto* bare = Gtk::make_managed<PartyAction>();
  window.add(*bare);
  window.show_all();
  EXPECT_EQ(bare->button(), nullptr);
  auto nothing = PartyAction::openParty(*bare);
  // Ready at once, without running the loop: with no home page there is no dialog to wait for.
  EXPECT_TRUE(nothing.ready());
  EXPECT_EQ(shownWindow<StartPartyDialog>(), nullptr);
  home = std::make_unique<HomeDouble>();
}

}  // namespace
}  // namespace quillet
