/*
 * Drives the real settings dialog and its pages in a GTK window and checks what the user sees,
 * what the Settings object holds and what reaches the settings file. The fixture points the file
 * at a temporary folder, puts a Navigator in a window and opens the dialog as a task; a change
 * goes from a widget to the settings, then to the file and the change counter. The window's size
 * decides between two panes and a list whose groups open as pages. Widgets are found by name and
 * are often looked up again, since a change can rebuild the rows. Results that need the main loop
 * are waited for.
 */
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "account/storage/account_storage.hpp"
#include "account/sync/account_sync.hpp"
#include "account/sync/sign_in.hpp"
#include "game/assist/life_ring_icon.hpp"
#include "game/dialogs/assist_settings.hpp"
#include "game/dialogs/settings_pages.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "platform/build_switches.hpp"
#include "platform/json.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "sources/views/unofficial_dialog.hpp"
#include "support/scoped_env.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using test::waitFor;
using testing_support::ScopedEnv;

// Gives null when no widget has the name, which the tests also use to check that something is
// absent.
Gtk::Widget* named(Gtk::Widget& root, const std::string& name) {
  return test::named<Gtk::Widget>(root, name);
}

// Searches depth first, starting with the root itself, and takes the first match in child order.
// Called on a row, it finds the row's own switch or menu.
template <typename T>
T* first(Gtk::Widget& root) {
  if (auto* t = dynamic_cast<T*>(&root)) return t;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto* found = first<T>(*child)) return found;
    }
  }
  return nullptr;
}

// The label under `root` that shows `text`.
Gtk::Label* labelShowing(Gtk::Widget& root, const std::string& text) {
  // The whole text must be equal. A label cut short on screen still matches, because get_text
  // returns its full text.
  if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text() == text) {
    return label;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto* found = labelShowing(*child, text)) return found;
    }
  }
  return nullptr;
}

// Looks for a label whose entire text is equal, not one that contains it. Whether the label is
// visible plays no part.
bool showsText(Gtk::Widget& root, const std::string& text) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text() == text) {
    return true;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (showsText(*child, text)) return true;
    }
  }
  return false;
}

// A dialog that has been answered may still be among the top-level windows while hidden, so just
// visible ones count. Gives null if there is none of the type D.
template <typename D>
D* visibleDialog() {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<D*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

struct SettingsDialogTest : ::testing::Test {
  fs::path folder;
  // Optional because the path they need exists only once SetUp has made the folder.
  std::optional<ScopedEnv> settingsEnv, testRun;
  std::shared_ptr<Settings> settings = std::make_shared<Settings>();
  Gtk::Window window;
  // Owned by the window through GTK's managed widgets, as is the label; the pointers here don't
  // keep them alive.
  Navigator* navigator = nullptr;
  Gtk::Label* base = nullptr;
  // The running settings dialog. It becomes ready when the dialog itself is closed, not when a
  // page opened from it is.
  std::optional<Task<void>> task;
  // Counts the calls of the change callback passed in open, so the tests can tell a reported
  // change from one held in memory.
  int changes = 0;

  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quillet-settings-XXXXXX";
    folder = mkdtemp(pattern);
    settingsEnv.emplace("QUILLET_SETTINGS", (folder / "settings.json").string());
    testRun.emplace("QUILLET_TEST_RUN", "true");
    settings->playerName = "Ada";
    navigator = Gtk::make_managed<Navigator>();
    base = Gtk::make_managed<Gtk::Label>("solver");
    // The base page makes the depth 1, so a settings page on top of it is seen as depth 2.
    navigator->push(*base);
    window.add(*navigator);
  }
  // The order matters: open dialogs are answered first, the main loop then runs so that the
  // waiting task can finish, and only after that are the task, the window's contents and the
  // folder taken away.
  void TearDown() override {
    if (auto* d = openSettingsDialog()) d->response(Gtk::RESPONSE_DELETE_EVENT);
    // A test that stops early may leave a question or notice open besides the settings dialog, so
    // visible dialogs of other kinds are closed too.
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        d->response(Gtk::RESPONSE_DELETE_EVENT);
      }
    }
    test::drain();
    task.reset();
    test::clearWindow(window);
    test::drain();
    fs::remove_all(folder);
  }
  // The size picks the layout: 1360 by 920 gives two panes, while 800 by 700 and 400 by 800 give
  // the list alone. The reference returned is good as long as that dialog exists.
  SettingsDialog& open(int width, int height, std::optional<SettingsGroup> group = std::nullopt,
                       bool canChangeAssists = true) {
    window.set_default_size(width, height);
    // GTK uses the default size just for the first showing, so a test that opens the dialog again
    // at another size needs the resize.
    window.resize(width, height);
    window.show_all();
    // The dialog chooses its layout from the space it has, so the window must have its real width
    // before the dialog is started.
    EXPECT_TRUE(waitFor([&] { return window.get_allocated_width() == width; }));
    task.emplace(showSolverSettings(
        *base, settings, canChangeAssists, [this] { ++changes; }, group));
    EXPECT_TRUE(waitFor([] { return openSettingsDialog() && openSettingsDialog()->get_mapped(); }));
    test::drain();
    return *openSettingsDialog();
  }
  // Reads the file anew on each call, so the result shows what was written up to now.
  Json saved() {
    std::ifstream in(folder / "settings.json");
    return Json::parse(in);
  }
  bool savedFile() { return fs::exists(folder / "settings.json"); }
};

// Turns the switch of the row named `row` under `root`.
void flip(Gtk::Widget& root, const std::string& row) {
  auto* widget = named(root, row);
  ASSERT_NE(widget, nullptr) << row;
  auto* toggle = first<Gtk::Switch>(*widget);
  ASSERT_NE(toggle, nullptr) << row;
  // Setting the switch from code raises the same property change as a click does, so the row's
  // handler runs. A failed assertion above leaves this function, not the calling test.
  toggle->set_active(!toggle->get_active());
}

TEST_F(SettingsDialogTest, TwoPanesShowAboutFirstAndAChangeIsSavedAndSummarised) {
  auto& dialog = open(1360, 920);
  ASSERT_TRUE(dialog.twoPane());
  EXPECT_EQ(dialog.selected(), SettingsGroup::about);
  auto* area = named(dialog, "settings-two-pane");
  ASSERT_NE(area, nullptr);
  // 920 − 260 = 660 high, 765 wide.
  int w = 0, h = 0;
  area->get_size_request(w, h);
  EXPECT_EQ(w, 765);
  EXPECT_EQ(h, 660);
  EXPECT_NE(named(dialog, "settings-pane-about"), nullptr);
  EXPECT_NE(named(dialog, "settings-about-support"), nullptr);
  // The row names are built from the group ids, so the ids are part of what these tests rely on.
  for (SettingsGroup g : kSettingsGroups) {
    EXPECT_NE(named(dialog, "settings-group-" + std::string(settingsGroupId(g))), nullptr);
  }

  dialog.tapGroup(SettingsGroup::sound);
  ASSERT_TRUE(waitFor([&] { return named(dialog, "settings-pane-sound") != nullptr; }));
  auto* group = named(dialog, "settings-group-sound");
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(showsText(*group, "Effects on, music off"));

  flip(*named(dialog, "settings-pane-sound"), "music");
  // The file is read straight after the callback has been counted, so a change must be saved
  // before it is reported.
  ASSERT_TRUE(waitFor([&] { return changes == 1; }));
  EXPECT_TRUE(settings->music);
  EXPECT_EQ(saved()["music"], true);
  // The row is looked up again on each try, because the list may be rebuilt with the new summary
  // while this waits.
  ASSERT_TRUE(waitFor([&] {
    auto* row = named(dialog, "settings-group-sound");
    return row && showsText(*row, "Effects and music on");
  }));
}

TEST_F(SettingsDialogTest, WithoutTheAccountsSwitchThereIsNoSyncSectionEvenWithAnEngine) {
  // With accounts built in the section may rightly appear, so the test has no meaning there.
  if (build::accountsOn()) GTEST_SKIP() << "a build with accounts";
  // A signed-in engine made the program's own, as start-up does in a build with accounts.
  SignIn signIn;
  signIn.token = "tok";
  // Written before the engine is made, so that the engine finds a sign-in in its storage.
  AccountStorage(folder).writeSignIn(signIn.toText());
  AccountSync::Collaborators with;
  with.storage = AccountStorage(folder);
  AccountSync engine(with);
  ASSERT_TRUE(engine.signIn());
  // The global keeps a plain pointer to this local engine. It must be cleared before the function
  // ends.
  AccountSync::setGlobal(&engine);
  auto& dialog = open(1360, 920, SettingsGroup::you);
  ASSERT_TRUE(waitFor([&] { return named(dialog, "settings-pane-you") != nullptr; }));
  EXPECT_NE(named(dialog, "settings-pane-you"), nullptr);
  // Checked twice, by widget name and by heading text, so a section under another name would be
  // noticed too.
  EXPECT_EQ(named(dialog, "sync"), nullptr);
  EXPECT_FALSE(showsText(dialog, L10n::current().solverSettingsSyncSection()));
  // The dialog is closed and its remaining work done while the engine still exists; only then is
  // the global cleared.
  dialog.response(Gtk::RESPONSE_DELETE_EVENT);
  test::drain();
  AccountSync::setGlobal(nullptr);
}

TEST_F(SettingsDialogTest, OnePaneOpensTheStartGroupAsAPageAndBackReturnsToTheList) {
  // 800 is below the 960 that two panes need, so the stats group opens as a page of the window
  // instead of a pane.
  auto& dialog = open(800, 700, SettingsGroup::stats);
  EXPECT_FALSE(dialog.twoPane());
  ASSERT_NE(named(dialog, "settings-one-pane"), nullptr);
  // After its first frame the stats page covers the dialog.
  ASSERT_TRUE(waitFor([&] { return navigator->depth() == 2; }));
  EXPECT_NE(named(navigator->top()->page(), "settings/stats"), nullptr);
  // The dialog is hidden, not closed, while the page is up. That is why the same reference can be
  // used after going back.
  ASSERT_TRUE(waitFor([&] { return !dialog.get_visible(); }));

  // The families follow the main switch: disabled while stats are hidden.
  auto& page = navigator->top()->page();
  flip(page, "stats-on");
  ASSERT_TRUE(waitFor([&] { return !settings->statsOn; }));
  EXPECT_EQ(saved()["statsOn"], false);
  auto* family = named(page, "stats-family-times");
  ASSERT_NE(family, nullptr);
  // Hiding the stats makes the family's switch insensitive but leaves it on, so the user's choice
  // is kept for when stats return.
  EXPECT_FALSE(first<Gtk::Switch>(*family)->get_sensitive());
  EXPECT_TRUE(first<Gtk::Switch>(*family)->get_active());

  navigator->pop();
  ASSERT_TRUE(waitFor([&] { return dialog.get_visible(); }));
  auto* row = named(dialog, "settings-group-stats");
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(showsText(*row, "Stats are hidden"));
  // Coming back from a page must not end the dialog's task; that takes an answer to the dialog
  // itself.
  EXPECT_FALSE(task->ready());
  dialog.response(Gtk::RESPONSE_OK);
  EXPECT_TRUE(waitFor([&] { return task->ready(); }));
}

TEST_F(SettingsDialogTest, MusicOffOnTheSoundPageShowsInTheListAfterBack) {
  // Music starts on here so that the one flip turns it off.
  settings->music = true;
  auto& dialog = open(800, 700);
  dialog.tapGroup(SettingsGroup::sound);
  ASSERT_TRUE(waitFor([&] { return navigator->depth() == 2; }));
  flip(navigator->top()->page(), "music");
  ASSERT_TRUE(waitFor([&] { return !settings->music; }));
  navigator->pop();
  // The dialog has to be visible again and its row renewed, so both are checked together on a
  // freshly found row.
  ASSERT_TRUE(waitFor([&] {
    auto* row = named(dialog, "settings-group-sound");
    return dialog.get_visible() && row && showsText(*row, "Effects on, music off");
  }));
}

TEST_F(SettingsDialogTest, TurningAssistsOnAsksFirst) {
  auto& dialog = open(1360, 920, SettingsGroup::assist);
  ASSERT_EQ(dialog.selected(), SettingsGroup::assist);
  auto* pane = named(dialog, "settings-pane-assist");
  ASSERT_NE(pane, nullptr);
  // The detailed rules are left out while assists are off; they appear at the end of the test,
  // once the question is confirmed.
  EXPECT_EQ(named(*pane, "assist-settings"), nullptr);

  // Kept from before the flip, to see that this very switch falls back at once and not just a
  // rebuilt one.
  auto* assistSwitch = first<Gtk::Switch>(*named(*pane, "assist-switch"));
  flip(*pane, "assist-switch");
  // Nothing shows on while the question waits for its answer.
  EXPECT_FALSE(assistSwitch->get_active());
  KitDialog* ask = nullptr;
  ASSERT_TRUE(waitFor([&] { return (ask = visibleDialog<KitDialog>()) != nullptr; }));
  EXPECT_FALSE(first<Gtk::Switch>(*named(*pane, "assist-switch"))->get_active());
  // The question shows the life ring in colour.
  auto* ring = first<LifeRingIcon>(*ask);
  ASSERT_NE(ring, nullptr);
  int side = 0, height = 0;
  ring->get_size_request(side, height);
  EXPECT_EQ(side, 34);
  ask->response(Gtk::RESPONSE_CANCEL);
  // The question must be gone before the flip further down, or the next wait would find the old
  // dialog instead of a new one.
  ASSERT_TRUE(waitFor([&] { return visibleDialog<KitDialog>() == nullptr; }));
  test::drain();
  // A refusal leaves no trace: no setting changed, no file written and nothing reported.
  EXPECT_FALSE(settings->assistsEnabled);
  EXPECT_FALSE(savedFile());
  EXPECT_EQ(changes, 0);
  // The pane may have been rebuilt after the answer, so the old pointer is replaced before it is
  // used again.
  pane = named(dialog, "settings-pane-assist");
  EXPECT_FALSE(first<Gtk::Switch>(*named(*pane, "assist-switch"))->get_active());

  flip(*pane, "assist-switch");
  ASSERT_TRUE(waitFor([&] { return (ask = visibleDialog<KitDialog>()) != nullptr; }));
  ask->response(Gtk::RESPONSE_OK);
  ASSERT_TRUE(waitFor([&] { return settings->assistsEnabled; }));
  EXPECT_EQ(saved()["assistsEnabled"], true);
  ASSERT_TRUE(waitFor([&] { return named(*pane, "assist-settings") != nullptr; }));
}

TEST_F(SettingsDialogTest, AGuestWithoutAHostSeesThatTheHostDecides) {
  // Turned on in the guest's own settings on purpose: the pane has no switch and the summary still
  // reads "Off", since the host decides.
  settings->assistsEnabled = true;
  auto& dialog = open(1360, 920, SettingsGroup::assist, false);
  auto* pane = named(dialog, "settings-pane-assist");
  ASSERT_NE(pane, nullptr);
  EXPECT_NE(named(*pane, "assist-host-sets"), nullptr);
  EXPECT_EQ(named(*pane, "assist-switch"), nullptr);
  EXPECT_TRUE(showsText(*named(dialog, "settings-group-assist"), "Off"));
}

TEST_F(SettingsDialogTest, ABlankNameStoresARandomOneAndTheFieldKeepsWhatWasTyped) {
  auto& dialog = open(1360, 920, SettingsGroup::you);
  auto* entry = dynamic_cast<Gtk::Entry*>(named(dialog, "settings-name"));
  ASSERT_NE(entry, nullptr);
  // set_text raises the changed signal before it returns, so the stored name can be checked
  // without waiting for the main loop.
  entry->set_text("   ");
  EXPECT_EQ(entry->get_text(), "   ");
  EXPECT_FALSE(settings->playerName.empty());
  // The stored name must be neither empty nor hold a space, while the field still shows the three
  // spaces typed.
  EXPECT_EQ(settings->playerName.find(' '), std::string::npos);
  EXPECT_EQ(saved()["playerName"], settings->playerName);
  entry->set_text("  Grace  ");
  // The spaces around the name are cut off in the setting.
  EXPECT_EQ(settings->playerName, "Grace");
  // The field is the one being typed in: the rows were not built again under it.
  EXPECT_EQ(dynamic_cast<Gtk::Entry*>(named(dialog, "settings-name")), entry);
  ASSERT_TRUE(waitFor([&] { return showsText(*named(dialog, "settings-group-you"), "Grace"); }));
}

TEST_F(SettingsDialogTest, TheGridSizeIsSavedOnReleaseOnly) {
  auto& dialog = open(1360, 920, SettingsGroup::grid);
  auto* slider = dynamic_cast<Gtk::Scale*>(named(dialog, "grid-size"));
  ASSERT_NE(slider, nullptr);
  // Moving the slider updates the size in memory at once, so the effect can follow the drag, but
  // writes no file and reports no change.
  slider->set_value(0.75);
  EXPECT_DOUBLE_EQ(settings->gridSize, 0.75);
  EXPECT_FALSE(savedFile());
  EXPECT_EQ(changes, 0);
  // Zeroed first, so that the fields not set here have defined values. Type and button are what
  // mark it as a release of the main button.
  GdkEventButton release{};
  release.type = GDK_BUTTON_RELEASE;
  release.button = 1;
  // GdkEvent is a union that includes the button event, which is why the pointer can be cast.
  slider->event(reinterpret_cast<GdkEvent*>(&release));
  ASSERT_TRUE(waitFor([&] { return changes == 1; }));
  EXPECT_EQ(saved()["gridSize"], 0.75);
}

TEST_F(SettingsDialogTest, AnswersUnderCluesTurnOnFromTheGridGroup) {
  // Set to off explicitly, so the flip turns it on whatever the default is.
  settings->answersUnderClues = false;
  auto& dialog = open(1360, 920, SettingsGroup::grid);
  flip(dialog, "answers-under-clues");
  ASSERT_TRUE(waitFor([&] { return changes == 1; }));
  EXPECT_TRUE(settings->answersUnderClues);
  EXPECT_EQ(saved()["answersUnderClues"], true);
  // The rebuilt group shows the row switched on, between the clue bar's rows and the timer.
  auto* row = named(dialog, "answers-under-clues");
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(first<Gtk::Switch>(*row)->get_active());
  auto siblings = row->get_parent()->get_children();
  auto at = std::find(siblings.begin(), siblings.end(), row);
  // These three checks come first because std::prev and std::next below need a neighbour on either
  // side.
  ASSERT_NE(at, siblings.end());
  ASSERT_NE(at, siblings.begin());
  ASSERT_NE(std::next(at), siblings.end());
  EXPECT_EQ((*std::prev(at))->get_name(), "clue-bar-arrows");
  EXPECT_EQ((*std::next(at))->get_name(), "show-timer");
}

TEST_F(SettingsDialogTest, AFailedSaveIsShownAndTheChangeStays) {
  // A folder where the settings file should be: the save fails.
  fs::create_directories(folder / "settings.json" / "x");
  auto& dialog = open(1360, 920, SettingsGroup::party);
  flip(*named(dialog, "settings-pane-party"), "streamer-mode");
  // The change is reported even though the file could not be written, so the program still follows
  // the setting in memory.
  ASSERT_TRUE(waitFor([&] { return changes == 1; }));
  EXPECT_TRUE(settings->streamerMode);
  EXPECT_NE(named(dialog, "settings-save-error"), nullptr);
}

TEST_F(SettingsDialogTest, ThemesAndKeyboardPagesOpenFromTheDialog) {
  auto& dialog = open(1360, 920, SettingsGroup::look);
  auto* colours = dynamic_cast<ListRow*>(named(dialog, "colors"));
  ASSERT_NE(colours, nullptr);
  // Stands for a tap on the row. The page is then pushed on the navigator and the dialog hides.
  colours->activateRow();
  ASSERT_TRUE(waitFor([&] { return navigator->depth() == 2 && !dialog.get_visible(); }));
  navigator->pop();
  ASSERT_TRUE(waitFor([&] { return dialog.get_visible(); }));
  // Whatever the page changed is saved and reported when it closes.
  EXPECT_EQ(changes, 1);

  dialog.tapGroup(SettingsGroup::keyboard);
  ASSERT_TRUE(waitFor([&] { return named(dialog, "settings-pane-keyboard") != nullptr; }));
  auto* keys = dynamic_cast<ListRow*>(named(dialog, "keyboard-shortcuts"));
  ASSERT_NE(keys, nullptr);
  keys->activateRow();
  ASSERT_TRUE(waitFor([&] { return navigator->depth() == 2; }));
  navigator->pop();
  ASSERT_TRUE(waitFor([&] { return dialog.get_visible(); }));
}

TEST_F(SettingsDialogTest, TypingSwitchesChangeTheKeymap) {
  auto& dialog = open(1360, 920, SettingsGroup::keyboard);
  // Taken from the settings instead of assumed, so the test holds for either default.
  const bool before = settings->spaceClears();
  flip(dialog, "space-clears");
  ASSERT_TRUE(waitFor([&] { return settings->spaceClears() != before; }));
  EXPECT_EQ(changes, 1);
  // The switch has no setting of its own in this check: its effect is read through the keymap, and
  // that is what the file must contain.
  EXPECT_TRUE(saved().contains("keymap"));
}

TEST_F(SettingsDialogTest, UnofficialFeedsTurnOnOnlyThroughTheDisclaimer) {
  auto& dialog = open(1360, 920, SettingsGroup::puzzles);
  flip(*named(dialog, "settings-pane-puzzles"), "unofficial-feeds");
  UnofficialDisclaimerDialog* notice = nullptr;
  ASSERT_TRUE(waitFor([&] { return (notice = visibleDialog<UnofficialDisclaimerDialog>()); }));
  notice->response(Gtk::RESPONSE_CANCEL);
  // Even a refusal is counted as one change, though the setting stays off. The counts below go on
  // from there: 2 after agreeing and 3 after turning the feeds off.
  ASSERT_TRUE(waitFor([&] { return changes == 1; }));
  EXPECT_FALSE(settings->unofficialFeeds);
  // Looked up again, since the pane may have been rebuilt after the answer. The new switch must
  // show off.
  auto* row = named(*named(dialog, "settings-pane-puzzles"), "unofficial-feeds");
  EXPECT_FALSE(first<Gtk::Switch>(*row)->get_active());

  flip(*named(dialog, "settings-pane-puzzles"), "unofficial-feeds");
  ASSERT_TRUE(waitFor([&] { return (notice = visibleDialog<UnofficialDisclaimerDialog>()); }));
  notice->response(Gtk::RESPONSE_OK);
  ASSERT_TRUE(waitFor([&] { return changes == 2; }));
  EXPECT_TRUE(settings->unofficialFeeds);
  EXPECT_EQ(saved()["unofficialFeeds"], true);

  // Turning them off asks nothing.
  flip(*named(dialog, "settings-pane-puzzles"), "unofficial-feeds");
  ASSERT_TRUE(waitFor([&] { return changes == 3; }));
  EXPECT_EQ(visibleDialog<UnofficialDisclaimerDialog>(), nullptr);
  EXPECT_EQ(saved()["unofficialFeeds"], false);
}

TEST_F(SettingsDialogTest, UnofficialFeedsThatCannotBeSavedStayOnAndTheFailureShows) {
  // A folder in place of the file makes the save fail, and the folder inside it keeps the path
  // from being removed as an empty one.
  fs::create_directories(folder / "settings.json" / "x");
  auto& dialog = open(1360, 920, SettingsGroup::puzzles);
  flip(*named(dialog, "settings-pane-puzzles"), "unofficial-feeds");
  UnofficialDisclaimerDialog* notice = nullptr;
  ASSERT_TRUE(waitFor([&] { return (notice = visibleDialog<UnofficialDisclaimerDialog>()); }));
  notice->response(Gtk::RESPONSE_OK);
  ASSERT_TRUE(waitFor([&] { return changes == 1; }));
  // Agreeing to the notice takes effect in memory even when it can't be written.
  EXPECT_TRUE(settings->unofficialFeeds);
  auto* error = dynamic_cast<Gtk::Label*>(named(dialog, "settings-save-error"));
  ASSERT_NE(error, nullptr);
  // Just the start is compared: the catalogue text with an empty detail is the fixed part, and the
  // reason for the failure may follow it.
  EXPECT_TRUE(error->get_text().raw().starts_with(L10n::current().printCouldNotSave("")));
}

// The catalogue follows the language choice, as the application frame makes it; the
// language and catalogue before the test come back after it.
struct FollowLanguage {
  // Members are set in this order, so the choice and the locale are stored before the connection
  // that can change the catalogue is made.
  std::string choice = L10n::choice().value();
  Locale locale = L10n::currentLocale();
  sigc::connection frame = L10n::choice().signal_changed().connect(
      [] { L10n::setCurrent(L10n::resolve(L10n::choice().value())); });
  ~FollowLanguage() {
    // Disconnected first, so that putting the old choice back does not resolve a new catalogue;
    // the exact old locale is then set directly.
    frame.disconnect();
    L10n::choice().set(choice);
    L10n::setCurrent(locale);
  }
};

TEST_F(SettingsDialogTest, PickingALanguageRelabelsTheWholeDialogQuietly) {
  // Declared before the dialog is opened, so the catalogue follows the menu's first change.
  FollowLanguage follow;
  auto& dialog = open(1360, 920, SettingsGroup::look);
  // Kept as a copy, because the current catalogue changes during the test.
  const std::string english = L10n::current().commonSettings();
  auto* heading = dynamic_cast<Gtk::Label*>(named(dialog, "settings-heading"));
  auto* done = dynamic_cast<Gtk::Button*>(named(dialog, "settings-done"));
  ASSERT_NE(heading, nullptr);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(heading->get_text(), english);
  auto* menu = first<Gtk::ComboBoxText>(*named(dialog, "language"));
  ASSERT_NE(menu, nullptr);
  // The menu's own choice, as a pick from its list makes it; a warning or critical on the
  // way fails the test.
  menu->set_active_id("de");
  ASSERT_TRUE(waitFor([&] { return settings->language == "de"; }));
  EXPECT_EQ(saved()["language"], "de");
  const AppLocalizations& german = L10n::current();
  ASSERT_NE(german.commonSettings(), english);
  // The heading is the same widget as before: the frame of the dialog is relabelled in place,
  // while the rows are fetched again below.
  ASSERT_TRUE(waitFor([&] { return heading->get_text() == german.commonSettings(); }));
  EXPECT_EQ(dialog.get_title(), german.commonSettings());
  EXPECT_EQ(done->get_label(), german.commonDone());
  // The rows of the group and the list beside them speak German too.
  auto* again = first<Gtk::ComboBoxText>(*named(dialog, "language"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->get_active_id(), "de");
  EXPECT_TRUE(showsText(*named(dialog, "language"), german.settingsLanguageSection()));
  EXPECT_TRUE(showsText(*named(dialog, "settings-group-look"),
                        settingsGroupName(SettingsGroup::look, german)));

  // And back, through the same menu.
  again->set_active_id("en_US");
  ASSERT_TRUE(waitFor([&] { return heading->get_text() == english; }));
  EXPECT_EQ(done->get_label(), L10n::current().commonDone());
}

// Every group at twice the text size in a narrow window, where it opens as a page of the
// window: long choices in the menus are cut rather than widening the window.
TEST_F(SettingsDialogTest, EveryGroupFitsANarrowWindowAtTwiceTheTextSize) {
  test::TextScale twice(2);
  for (SettingsGroup group : kSettingsGroups) {
    SCOPED_TRACE(settingsGroupId(group));
    open(400, 800, group);
    ASSERT_TRUE(test::waitForFrame(window));
    // GTK widens a window whose contents need more than it was given, so a width still within 400
    // shows that the group's minimum fits.
    EXPECT_LE(window.get_allocated_width(), 400);
    // One round must be cleared before the next: the dialog is answered, pages left on the
    // navigator are popped, the main loop finishes, and then the task is dropped.
    if (auto* d = openSettingsDialog()) d->response(Gtk::RESPONSE_DELETE_EVENT);
    while (navigator->depth() > 1) navigator->pop();
    test::drain();
    task.reset();
  }
}

// A long one-word name in the list's "You" row, in a 400-pixel window with twice the text:
// it stays on one line, cut short, and is never split inside the word with a hyphen.
TEST_F(SettingsDialogTest, ThePlayersNameInTheListIsNeverSplit) {
  test::TextScale twice(2);
  const std::string name = "NumbatGuavaPelicanFig";
  settings->playerName = name;
  auto& dialog = open(400, 800);
  // The row lies in the list here, not in a narrow column beside a pane, so the single pane is a
  // condition of the test.
  ASSERT_FALSE(dialog.twoPane());
  ASSERT_TRUE(test::waitForFrame(dialog));
  auto* row = named(dialog, "settings-group-you");
  ASSERT_NE(row, nullptr);
  Gtk::Label* shown = labelShowing(*row, name);
  ASSERT_NE(shown, nullptr);
  // The label must not be wider than its row; together with the single line this leaves cutting as
  // the way to fit the name.
  EXPECT_LE(shown->get_allocated_width(), row->get_allocated_width());
  EXPECT_EQ(shown->get_layout()->get_line_count(), 1);
  // Too long for the line at this size: the end is cut with an ellipsis.
  EXPECT_TRUE(shown->get_layout()->is_ellipsized());
}

// A dark theme for the life of the object.
struct DarkTheme {
  // The theme is shared by the program, so the destructor sets the light one again for the tests
  // that follow.
  DarkTheme() { applyTheme(true, AppScheme::standard()); }
  ~DarkTheme() { applyTheme(false, AppScheme::standard()); }
};

std::string backgroundOf(Gtk::Widget& widget) {
  GtkStyleContext* style = widget.get_style_context()->gobj();
  GdkRGBA* colour = nullptr;
  // The property is read for the widget's present state, so a chosen segment gives its chosen
  // colour. GTK allocates the colour returned, and the caller must free it.
  gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &colour,
                        nullptr);
  // The second argument asks for a copy, so the original can be freed on the next line.
  Gdk::RGBA wrapped(colour, true);
  gdk_rgba_free(colour);
  return hexOf(wrapped);
}

TEST_F(SettingsDialogTest, TheProductNameAndTheThemeChoiceFollowADarkTheme) {
  // Comes before the dialog, so its widgets are built with the dark colours. The theme mode in the
  // settings is separate: it decides which segment is shown as chosen.
  DarkTheme dark;
  settings->themeMode = "dark";
  auto& dialog = open(1360, 920, SettingsGroup::about);
  const ThemeColors& c = themeColors();
  ASSERT_TRUE(c.dark);
  auto* name = dynamic_cast<Gtk::Label*>(named(dialog, "settings-about-name"));
  ASSERT_NE(name, nullptr);
  // Colours are compared as hex text, which also makes a failure readable.
  EXPECT_EQ(hexOf(name->get_style_context()->get_color(name->get_state_flags())), hexOf(c.ink));

  dialog.tapGroup(SettingsGroup::look);
  ASSERT_TRUE(waitFor([&] { return named(dialog, "settings-pane-look") != nullptr; }));
  for (const char* mode : {"system", "light", "dark"}) {
    SCOPED_TRACE(mode);
    const bool chosen = std::string(mode) == "dark";
    auto* segment = named(dialog, std::string("theme-mode-") + mode);
    ASSERT_NE(segment, nullptr);
    // The loop goes over all three segments, so it also shows that the two not chosen keep the
    // card's colours.
    EXPECT_EQ(backgroundOf(*segment), hexOf(chosen ? c.secondaryContainer : c.card));
    auto style = segment->get_style_context();
    EXPECT_EQ(hexOf(style->get_color(style->get_state())),
              hexOf(chosen ? c.onSecondaryContainer : c.ink));
  }
}

// The scroller around `widget`.
Gtk::ScrolledWindow* scrollerOf(Gtk::Widget& widget) {
  // Starts at the parent and takes the nearest scroller, so a widget inside nested ones gets the
  // inner one.
  for (Gtk::Widget* up = widget.get_parent(); up; up = up->get_parent()) {
    if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(up)) return scroller;
  }
  return nullptr;
}

TEST_F(SettingsDialogTest, TheWheelOverAControlScrollsThePageAndChangesNoSetting) {
  test::PointerTurn turn;
  settings->gridSize = 0.5;
  auto& dialog = open(1360, 920, SettingsGroup::grid);
  // Each setting is read as text, so the layouts and the numeric size can share one comparison.
  struct Case {
    const char* control;
    std::function<std::string()> setting;
  };
  const Case cases[] = {
      {"clue-lists", [&] { return settings->clueLayout; }},
      {"sideways", [&] { return settings->sidewaysLayout; }},
      {"grid-size", [&] { return std::to_string(settings->gridSize); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    auto* control = named(dialog, c.control);
    ASSERT_NE(control, nullptr);
    auto* pane = scrollerOf(*control);
    ASSERT_NE(pane, nullptr);
    auto adjustment = pane->get_vadjustment();
    // The control in the middle of the pane, with room to scroll down.
    int x = 0, y = 0;
    ASSERT_TRUE(control->translate_coordinates(*pane->get_child(), 0, 0, x, y));
    // Half a page is taken off to bring the control near the middle: a top at 500 with a page of
    // 400 asks for 300. The clamp keeps the value between the start and the last full page.
    adjustment->set_value(std::clamp(y - adjustment->get_page_size() / 2, adjustment->get_lower(),
                                     adjustment->get_upper() - adjustment->get_page_size()));
    ASSERT_TRUE(test::waitForFrame(dialog));
    const double top = adjustment->get_value();
    // At the very bottom a turn of the wheel could not move the pane, and the wait below would
    // fail for the wrong reason.
    ASSERT_LT(top, adjustment->get_upper() - adjustment->get_page_size());
    const std::string before = c.setting();
    // One notch of the wheel, down.
    test::realClick(*control, control->get_allocated_width() / 2,
                    control->get_allocated_height() / 2, 5);
    // The movement proves that the wheel turn has arrived. Late work is then run before the
    // setting is compared, so a delayed change would also be caught.
    ASSERT_TRUE(waitFor([&] { return adjustment->get_value() > top; }));
    test::drain();
    EXPECT_EQ(c.setting(), before);
  }
  // Checked after the three controls together: a save or a report caused by one of them would show
  // here.
  EXPECT_FALSE(savedFile());
  EXPECT_EQ(changes, 0);
}

// Whether the row of `group` is in sight in the list of groups.
bool rowInSight(SettingsDialog& dialog, SettingsGroup group) {
  auto* list = scrollerOf(*named(dialog, "settings-groups"));
  auto* row = named(dialog, "settings-group-" + std::string(settingsGroupId(group)));
  int x = 0, y = 0;
  if (!list || !row || !row->translate_coordinates(*list, 0, 0, x, y)) return false;
  return y >= 0 && y + row->get_allocated_height() <= list->get_allocated_height();
}

TEST_F(SettingsDialogTest, AGroupPickedLowInTheListLeavesTheListWhereItWas) {
  test::PointerTurn turn;
  auto& dialog = open(1360, 920);
  ASSERT_TRUE(dialog.twoPane());
  auto* list = scrollerOf(*named(dialog, "settings-groups"));
  ASSERT_NE(list, nullptr);
  auto adjustment = list->get_vadjustment();
  // The greatest scroll value is the full height less one page. The check that follows makes sure
  // the list really has something to scroll.
  const double bottom = adjustment->get_upper() - adjustment->get_page_size();
  ASSERT_GT(bottom, 0);
  adjustment->set_value(bottom);
  ASSERT_TRUE(test::waitForFrame(dialog));
  auto* last = named(dialog, "settings-group-puzzles");
  ASSERT_NE(last, nullptr);
  // A real click, unlike tapGroup, also takes the path of pointer and focus, where a list might
  // scroll by itself.
  test::realClick(*last, last->get_allocated_width() / 2, last->get_allocated_height() / 2);
  ASSERT_TRUE(waitFor([&] { return named(dialog, "settings-pane-puzzles") != nullptr; }));
  ASSERT_TRUE(test::waitForFrame(dialog));
  EXPECT_EQ(dialog.selected(), SettingsGroup::puzzles);
  // Found again after the group was chosen, in case the list was rebuilt. Its position must still
  // equal the old one exactly.
  list = scrollerOf(*named(dialog, "settings-groups"));
  EXPECT_DOUBLE_EQ(list->get_vadjustment()->get_value(), bottom);
  EXPECT_TRUE(rowInSight(dialog, SettingsGroup::puzzles));
}

// A group low in the list stays in sight of the list: in a 400 by 800 window, once its
// page is closed and the list comes back; in two panes, when the dialog starts at it.
TEST_F(SettingsDialogTest, TheListKeepsTheChosenGroupInSight) {
  {
    SCOPED_TRACE("one pane");
    auto& dialog = open(400, 800, SettingsGroup::puzzles);
    ASSERT_FALSE(dialog.twoPane());
    ASSERT_TRUE(waitFor([&] { return navigator->depth() == 2; }));
    ASSERT_TRUE(waitFor([&] { return !dialog.get_visible(); }));
    navigator->pop();
    ASSERT_TRUE(waitFor([&] { return dialog.get_visible(); }));
    // The list can be scrolled properly only once it has been laid out, so a frame and the
    // remaining work are waited for before the row's place is measured.
    ASSERT_TRUE(test::waitForFrame(dialog));
    test::drain();
    auto* list = scrollerOf(*named(dialog, "settings-groups"));
    ASSERT_NE(list, nullptr);
    // The list is longer than its room: the chosen row had to be scrolled to.
    ASSERT_GT(list->get_vadjustment()->get_upper(), list->get_vadjustment()->get_page_size());
    EXPECT_TRUE(rowInSight(dialog, SettingsGroup::puzzles));
    // This dialog is closed and its task finished before the second block opens another one in the
    // same window.
    dialog.response(Gtk::RESPONSE_OK);
    ASSERT_TRUE(waitFor([&] { return task->ready(); }));
  }
  {
    SCOPED_TRACE("two panes");
    auto& dialog = open(1360, 920, SettingsGroup::puzzles);
    ASSERT_TRUE(dialog.twoPane());
    ASSERT_TRUE(test::waitForFrame(dialog));
    test::drain();
    auto* list = scrollerOf(*named(dialog, "settings-groups"));
    ASSERT_NE(list, nullptr);
    // Two panes have more height but still less than the list needs, so here too the row is in
    // sight because of scrolling.
    ASSERT_GT(list->get_vadjustment()->get_upper(), list->get_vadjustment()->get_page_size());
    EXPECT_TRUE(rowInSight(dialog, SettingsGroup::puzzles));
  }
}

// The assist page on its own: edits go into the rules object and are reported once each.
TEST(AssistSettingsPageTest, EditsTheRulesInPlace) {
  AssistRules rules;
  int told = 0;
  Gtk::Window window;
  // The first callback gives a reference, so the page works on the caller's own rules and needs no
  // copy back. The second one is told of changes and makes the page editable.
  auto* page = Gtk::make_managed<AssistSettingsPage>([&]() -> AssistRules& { return rules; },
                                                     [&] { ++told; });
  window.add(*page);
  window.set_default_size(600, 800);
  window.show_all();
  ASSERT_TRUE(waitFor([&] { return named(*page, "assist-action-revealErrors") != nullptr; }));
  EXPECT_EQ(named(*page, "assist-host-status"), nullptr);

  // Removing an action and adding it again ends with the default rules, yet counts as two reports:
  // a report follows the edit and not a difference in the result.
  page->change([](AssistRules& r) { r.allowed.erase(AssistAction::revealErrors); });
  page->change([](AssistRules& r) { r.allowed.insert(AssistAction::revealErrors); });
  EXPECT_EQ(rules, AssistRules());
  EXPECT_EQ(told, 2);

  // Choosing the mode that is already chosen still reports.
  dynamic_cast<ListRow*>(named(*page, "assist-mode-off"))->activateRow();
  EXPECT_EQ(told, 3);
  dynamic_cast<ListRow*>(named(*page, "assist-mode-grid"))->activateRow();
  EXPECT_EQ(rules.checking, CheckMode::grid);
  flip(*page, "assist-lifesaver-askFriend");
  // The first mode tap made the count 3, choosing the grid mode makes it 4, and this switch makes
  // it 5.
  ASSERT_TRUE(waitFor([&] { return !rules.lifesavers.contains(Lifesaver::askFriend); }));
  EXPECT_EQ(told, 5);
  // Takes the page out while the rules and the counter its callbacks refer to still exist.
  test::clearWindow(window);
  test::drain();
}

// A null second callback turns the page into a display: the host's status line appears, and values
// stand as text where switches would be.
TEST(AssistSettingsPageTest, WithoutACallbackItOnlyShows) {
  AssistRules rules;
  rules.checking = CheckMode::word;
  // A copy to compare with, since the page holds a way to the original.
  const AssistRules before = rules;
  Gtk::Window window;
  auto* page =
      Gtk::make_managed<AssistSettingsPage>([&]() -> AssistRules& { return rules; }, nullptr);
  window.add(*page);
  window.show_all();
  ASSERT_TRUE(waitFor([&] { return named(*page, "assist-host-status") != nullptr; }));
  auto* row = dynamic_cast<ListRow*>(named(*page, "assist-mode-grid"));
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->tappable());
  // Activated although it is not tappable, to show that the row has no effect even when it is
  // reached from code.
  row->activateRow();
  EXPECT_EQ(rules, before);
  EXPECT_EQ(first<Gtk::Switch>(*page), nullptr);
  // The words come from the default rules, as just the checking mode was changed here.
  EXPECT_TRUE(showsText(*named(*page, "assist-protect-correct"), "Off"));
  EXPECT_TRUE(showsText(*named(*page, "assist-show-revealed"), "On"));
  test::clearWindow(window);
  test::drain();
}

}  // namespace
}  // namespace quillet
