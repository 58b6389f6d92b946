// The party dialog and the people dialog over a 400 px window at twice the text size: each
// keeps inside the window, as host, as guest and in streamer mode.

#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/window.h>

#include <memory>
#include <sstream>
#include <string>

#include "l10n/l10n.hpp"
#include "party/screens/bar/party_dialog.hpp"
#include "party/screens/people/people_dialog.hpp"
#include "support/loop_support.hpp"
#include "support/party_screens_support.hpp"
#include "support/text_scale.hpp"

namespace quillet {
namespace {

using namespace testing_support;
using test::waitFor;

// The chain of widest children under `root`, with their natural widths: what a failure
// shows, so that the child that asks for the width is named.
void widestChain(Gtk::Widget& root, std::ostringstream& out, int depth = 0) {
  int minimum = 0, natural = 0;
  root.get_preferred_width(minimum, natural);
  out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << G_OBJECT_TYPE_NAME(root.gobj())
      << " '" << std::string(root.get_name()) << "' min " << minimum << " nat " << natural
      << " alloc " << root.get_allocated_width() << '\n';
  auto* container = dynamic_cast<Gtk::Container*>(&root);
  if (!container || depth > 40) return;
  for (Gtk::Widget* child : container->get_children()) {
    if (!child->get_visible()) continue;
    int childMin = 0, childNat = 0;
    child->get_preferred_width(childMin, childNat);
    // The root is written whatever its width, a child only when its minimum passes 300: in a 400
    // px window a box that needs 380 is followed down, a label that needs 120 is left out.
    // Siblings that both pass are both written.
    if (childMin > 300) widestChain(*child, out, depth + 1);
  }
}

// Gives each test an English 400 px wide window and expectFits, which finds the dialog a test has
// just opened, measures it and closes it. Tests open one dialog at a time, since the search goes
// by type alone.
struct PartyDialogsFitTest : PartyScreensTest {
  void SetUp() override {
    PartyScreensTest::SetUp();
    L10n::setCurrent(L10n::resolve("en_US"));
    window.resize(400, 800);
    // resize only asks; the width is granted while the loop runs. expectFits measures against this
    // allocated width, so a test body must not start before it is 400, and a failed ASSERT in
    // SetUp keeps the body from running.
    ASSERT_TRUE(waitFor([&] { return window.get_allocated_width() == 400; }));
  }
  // Waits for the shown dialog of type D to be drawn and checks its width against the window.
  template <typename D>
  void expectFits(const std::string& what) {
    SCOPED_TRACE(what);
    D* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] {
      dialog = shownWindow<D>();
      return dialog && dialog->get_mapped();
    }));
    // Mapped does not yet mean laid out: after a frame the allocated widths read below are real
    // ones.
    ASSERT_TRUE(test::waitForFrame(*dialog));
    std::ostringstream chain;
    widestChain(*dialog, chain);
    // Equal widths pass: 400 in a 400 px window is fine, 401 fails and prints the chain collected
    // above.
    EXPECT_LE(dialog->get_allocated_width(), window.get_allocated_width()) << chain.str();
    // The dialog must be gone before the next call, which may look for the same type; drain lets
    // the loop work off the response.
    dialog->response(Gtk::RESPONSE_CLOSE);
    test::drain();
  }
};

// Each language's longer texts and both settings of streamer mode (its note under the code).
struct Mode {
  const char* language;
  bool streamer;
};
constexpr Mode kModes[] = {{"en_US", false}, {"en_US", true}, {"de", false}, {"de", true}};

std::string nameOf(const Mode& mode) {
  return std::string(mode.language) + (mode.streamer ? " streamer" : "");
}

TEST_F(PartyDialogsFitTest, ThePartyDialogFitsFourHundredPixelsAtTwiceTheTextSize) {
  test::TextScale twice(2);
  home->settingsObject.teamName = "The Tuesday Night Crossword Society";
  for (const Mode& mode : kModes) {
    L10n::setCurrent(L10n::resolve(mode.language));
    home->settingsObject.streamerMode = mode.streamer;
    {
      auto controller = awaitTask(PartyController::start(*home, false, std::nullopt));
      ASSERT_TRUE(controller);
      auto started = showPartyStarted(window, controller);
      expectFits<PartyDialog>("host, started, " + nameOf(mode));
      // With a TV: the TV's view and its music too.
      controller->host()->party.tv.screens = {"tvaaaaaa"};
      controller->host()->party.tv.music = true;
      // showPartyStarted and showPartyDialog both put up a PartyDialog, so expectFits has to close
      // the first before this one opens.
      auto shown = showPartyDialog(window, controller);
      expectFits<PartyDialog>("host with a TV, " + nameOf(mode));
      controller->leave();
      test::drain();
    }
    {
      TestHost host({.requireCode = true, .puz = {}});
      host.party.team = "Crossword Club of the Long Evenings";
      awaitTask(host.start());
      auto guest =
          awaitTask(ClientSession::join("127.0.0.1", host.port(), host.code, 1, "Bob", {}));
      auto controller = PartyController::joined(std::move(guest), *home);
      // A guest's state can still be null right after joining; the dialog is opened once there is
      // one to show.
      ASSERT_TRUE(waitFor([&] { return controller->state() != nullptr; }));
      auto shown = showPartyDialog(window, controller);
      expectFits<PartyDialog>("guest, " + nameOf(mode));
      // The guest leaves before its host closes, and drain runs what is left in the loop while
      // both objects still exist.
      controller->leave();
      host.close();
      test::drain();
    }
  }
  L10n::setCurrent(L10n::resolve("en_US"));
}

TEST_F(PartyDialogsFitTest, ThePeopleDialogFitsFourHundredPixelsAtTwiceTheTextSize) {
  test::TextScale twice(2);
  home->settingsObject.teamName = "The Tuesday Night Crossword Society";
  for (const Mode& mode : kModes) {
    L10n::setCurrent(L10n::resolve(mode.language));
    home->settingsObject.streamerMode = mode.streamer;
    {
      PeopleDialog::Inputs in;
      in.settings = &home->settingsObject;
      // With neither session nor controller set, this is the dialog outside a party; the callbacks
      // are empty because nothing here presses their controls.
      in.onCreateParty = [] {};
      in.onJoinParty = [] {};
      auto shown = PeopleDialog::run(window, in);
      expectFits<PeopleDialog>("alone, " + nameOf(mode));
    }
    {
      auto controller = awaitTask(PartyController::start(*home, false, std::nullopt));
      ASSERT_TRUE(controller);
      PeopleDialog::Inputs in;
      in.settings = &home->settingsObject;
      in.session = controller->session();
      in.controller = controller;
      auto shown = PeopleDialog::run(window, in);
      expectFits<PeopleDialog>("hosting a party, " + nameOf(mode));
      controller->leave();
      test::drain();
    }
    {
      TestHost host({.requireCode = true, .puz = {}});
      awaitTask(host.start());
      // Shared, because the dialog's inputs hold the session too; with no controller in this case
      // the test closes it itself.
      std::shared_ptr<ClientSession> guest(
          awaitTask(ClientSession::join("127.0.0.1", host.port(), host.code, 1, "Bob", {})));
      PeopleDialog::Inputs in;
      in.settings = &home->settingsObject;
      in.session = guest;
      in.onLeave = [] {};
      auto shown = PeopleDialog::run(window, in);
      expectFits<PeopleDialog>("guest, " + nameOf(mode));
      guest->close();
      host.close();
      test::drain();
    }
  }
  // The current language outlives the test, and the loop ends on German.
  L10n::setCurrent(L10n::resolve("en_US"));
}

}  // namespace
}  // namespace quillet
