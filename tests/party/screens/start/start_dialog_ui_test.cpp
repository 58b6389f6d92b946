/*
 * Runs the start and create dialogs over a real window and checks what their tasks answer. A test
 * starts a task, finds the dialog it opened among the toplevel windows, works its rows, switches
 * and name field, and then waits for the task to be ready. The create dialog is also built
 * directly to look at its opening state. Accepting it must change the settings in memory and on
 * disk, while cancelling must touch neither.
 */
#include "party/screens/start/start_dialog.hpp"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "settings/settings.hpp"
#include "support/state_folder.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using test::waitFor;

// The shown dialog of type D, if any.
template <typename D>
D* shown() {
  // Looks through the toplevels because the ask functions return a task and not the dialog. The
  // visibility test skips a dialog that has closed but still exists, which matters when a loop
  // opens one after another.
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<D*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

// The window is the parent of the dialogs. The state folder is set up first and torn down last,
// after the drain has run what is still queued against it.
struct StartDialogsTest : testing_support::StateFolderTest {
  Gtk::Window window;
  void SetUp() override {
    StateFolderTest::SetUp();
    window.set_default_size(900, 700);
    window.show();
    ASSERT_TRUE(test::waitForFrame(window));
  }
  void TearDown() override {
    test::drain();
    StateFolderTest::TearDown();
  }
};

TEST_F(StartDialogsTest, TheStartDialogAnswersWithTheChosenRowOrNothing) {
  struct Case {
    const char* what;
    std::optional<PartyStart> want;
  };
  for (const Case& c : {Case{"create", PartyStart::create}, Case{"join", PartyStart::join},
                        Case{"cancel", std::nullopt}}) {
    // The dialog is already shown when ask() returns, so it can be looked up without running the
    // main loop first.
    auto task = StartPartyDialog::ask(window);
    StartPartyDialog* dialog = shown<StartPartyDialog>();
    ASSERT_NE(dialog, nullptr) << c.what;
    ASSERT_TRUE(test::waitForFrame(*dialog));
    // Cancelling gives an empty answer, not an error. The two rows answer as soon as they are
    // activated, with no further button.
    if (!c.want) {
      dialog->response(Gtk::RESPONSE_CANCEL);
    } else if (*c.want == PartyStart::create) {
      dialog->choices().createRow().activateRow();
    } else {
      dialog->choices().joinRow().activateRow();
    }
    ASSERT_TRUE(waitFor([&] { return task.ready(); })) << c.what;
    EXPECT_EQ(task.get(), c.want) << c.what;
  }
}

TEST_F(StartDialogsTest, TheCreateDialogOpensOnWifiWithANewNameAndTheStoredCodeChoice) {
  for (bool stored : {true, false}) {
    // Built directly and not through askCreateParty, so no task runs and hiding it is enough to
    // end the pass.
    CreatePartyDialog dialog(window, stored);
    dialog.show();
    ASSERT_TRUE(test::waitForFrame(dialog));
    EXPECT_FALSE(std::string(dialog.nameField().get_text()).empty());
    EXPECT_TRUE(dialog.shownChosen(false));
    EXPECT_FALSE(dialog.shownChosen(true));
    EXPECT_FALSE(dialog.askSwitch().get_active());
    EXPECT_TRUE(dialog.codeRow().get_visible());
    EXPECT_EQ(dialog.codeSwitch().get_active(), stored);
    EXPECT_EQ(dialog.intro(),
              "Everyone picks from your library, plays, and comes back for the next one.");

    // The argument picks the row: true is online, false is this Wi-Fi. Going online turns asking
    // on and hides the code row without a touch on either switch.
    dialog.kindRow(true).activateRow();
    EXPECT_TRUE(dialog.shownChosen(true));
    EXPECT_TRUE(dialog.askSwitch().get_active());
    EXPECT_FALSE(dialog.codeRow().get_visible());
    dialog.askSwitch().set_active(false);  // the user's own value
    dialog.kindRow(true).activateRow();    // the chosen row again: kept
    EXPECT_FALSE(dialog.askSwitch().get_active());
    dialog.kindRow(false).activateRow();  // the other row: discarded, Wi-Fi does not ask
    EXPECT_FALSE(dialog.askSwitch().get_active());
    EXPECT_TRUE(dialog.codeRow().get_visible());
    dialog.hide();
  }
  // The intro line names what the dialog was opened for; the TV wins.
  EXPECT_EQ(CreatePartyDialog(window, true, false, true).intro(),
            "Friends join you on this puzzle, with your board as it is.");
  // The third argument stands for the TV and the fourth for an open puzzle. With both set, the
  // TV's line is shown.
  EXPECT_EQ(CreatePartyDialog(window, true, true, true).intro(),
            "The TV shows the party: its lobby, its puzzles and who's playing.");
}

TEST_F(StartDialogsTest, ABadNameKeepsTheDialogOpenUntilItIsMended) {
  auto settings = std::make_shared<Settings>();
  settings->teamName = "Last Time";
  settings->requireCode = true;
  // The same settings object is read again after the task has ended, to see what the dialog stored
  // in it.
  auto task = askCreateParty(window, *settings);
  auto* dialog = shown<CreatePartyDialog>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(test::waitForFrame(*dialog));
  // The stored team name is not offered again; the field opens with another one.
  EXPECT_NE(std::string(dialog->nameField().get_text()), "Last Time");

  dialog->nameField().set_text("   ");
  dialog->nameField().activate();  // Enter starts
  // Gives the task a chance to finish, so that finding it not ready shows that the blank name
  // really held the dialog open.
  test::drain();
  EXPECT_FALSE(task.ready());
  EXPECT_EQ(dialog->nameError(), "Give your party a name.");
  dialog->nameField().set_text(" ");  // any edit clears the error
  EXPECT_EQ(dialog->nameError(), std::nullopt);
  dialog->nameField().set_text(std::string(33, 'x'));  // the field stops at 32
  EXPECT_EQ(dialog->nameField().get_text().size(), 32u);
  dialog->dice();
  EXPECT_FALSE(std::string(dialog->nameField().get_text()).empty());

  dialog->nameField().set_text("  Crossword Owls  ");
  // The code switch belongs to the Wi-Fi choice, so it is turned off there before going online.
  // Its value must survive being hidden.
  dialog->kindRow(false).activateRow();
  dialog->codeSwitch().set_active(false);
  dialog->kindRow(true).activateRow();  // online: the code choice is hidden, still returned
  dialog->response(Gtk::RESPONSE_OK);
  ASSERT_TRUE(waitFor([&] { return task.ready(); }));
  // Asking is on because online turns it on and the user left it so. The code is off as chosen on
  // Wi-Fi, and the name has lost its outer spaces.
  EXPECT_EQ(task.get(),
            (std::optional<PartyOptions>(PartyOptions{true, true, false, "Crossword Owls"})));
  EXPECT_EQ(settings->teamName, "Crossword Owls");
  EXPECT_FALSE(settings->requireCode);
  // Read back from the file, which proves that the choices were saved and not just changed in
  // memory.
  auto saved = Settings::loadFrom(Settings::file());
  EXPECT_EQ(saved->teamName, "Crossword Owls");
  EXPECT_FALSE(saved->requireCode);
}

TEST_F(StartDialogsTest, CancellingLeavesTheSettingsAlone) {
  auto settings = std::make_shared<Settings>();
  settings->teamName = "Last Time";
  auto task = askCreateParty(window, *settings, true);
  auto* dialog = shown<CreatePartyDialog>();
  ASSERT_NE(dialog, nullptr);
  // An edit made before cancelling must be dropped with the dialog.
  dialog->nameField().set_text("Other");
  dialog->response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(waitFor([&] { return task.ready(); }));
  EXPECT_EQ(task.get(), std::nullopt);
  EXPECT_EQ(settings->teamName, "Last Time");
  // No settings file may exist at all: cancelling must not write one, not even with unchanged
  // values.
  EXPECT_FALSE(std::filesystem::exists(Settings::file()));
}

}  // namespace
}  // namespace quillet
