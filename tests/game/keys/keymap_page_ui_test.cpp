/*
 * Runs the keyboard settings page and its dialogs in real windows, from a key press or a choice to
 * the saved file. A test opens a dialog through the page, finds it among the toplevel windows,
 * answers it, and then checks the shared Settings, the JSON on disk and the labels on screen. The
 * fixture sends saves to a temporary folder and counts the page's change callbacks in changes.
 * Later tests measure the layout under other languages and text sizes, which are process-wide and
 * must be put back.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "game/keys/keymap_dialogs.hpp"
#include "game/keys/keymap_page.hpp"
#include "game/keys/shortcuts_dialog.hpp"
#include "l10n/l10n.hpp"
#include "platform/json.hpp"
#include "settings/settings.hpp"
#include "support/scoped_env.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;

using test::waitFor;

// The open dialog of a kind, or none.
template <typename D>
D* openDialog() {
  // Hidden windows are skipped, since a dialog may still be listed after it was closed.
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<D*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

// Returns a reference, so there is nothing to return when the wait fails: it throws, and gtest
// records that as a failure of the test.
template <typename D>
D& waitForDialog() {
  D* found = nullptr;
  EXPECT_TRUE(waitFor([&] { return (found = openDialog<D>()) != nullptr; }));
  if (!found) throw std::runtime_error("no dialog");
  return *found;
}

// The label showing exactly `text` under `root`, or none.
Gtk::Label* findLabel(Gtk::Widget& root, const std::string& text) {
  // The whole text must match, and the root itself is tried before its children, depth first.
  // Visibility is not checked, so a null result means that no label has this text, not even a
  // hidden one.
  if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text() == text)
    return label;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto* found = findLabel(*child, text)) return found;
    }
  }
  return nullptr;
}

// The search starts at the widget itself, and a null widget gives null.
template <typename T>
T* ancestor(Gtk::Widget* w) {
  for (; w; w = w->get_parent()) {
    if (auto* t = dynamic_cast<T*>(w)) return t;
  }
  return nullptr;
}

// A key event as the X server sends it, with the modifiers held.
void key(Gtk::Window& window, guint keyval, bool press, guint state = 0) {
  test::sendKey(window, keyval, press, 0, state);
}

// Ctrl held for Y, both released: a chord, as a player types it.
void chord(Gtk::Window& window, guint modifierKey, guint mask, guint keyval) {
  // X reports the modifiers as they were just before an event. For Ctrl+Y the press of Ctrl
  // therefore carries no mask, while both Y events and the release of Ctrl carry the Ctrl mask.
  // With modifierKey 0 only the plain key is sent.
  if (modifierKey) key(window, modifierKey, true);
  key(window, keyval, true, mask);
  key(window, keyval, false, mask);
  if (modifierKey) key(window, modifierKey, false, mask);
}

struct KeyboardPageTest : ::testing::Test {
  fs::path folder;
  // Optional because their values need the folder, which exists only once SetUp has run.
  std::optional<ScopedEnv> settingsEnv, testRun;
  std::shared_ptr<Settings> settings = std::make_shared<Settings>();
  Gtk::Window window;
  KeyboardPage* page = nullptr;
  int changes = 0;

  void SetUp() override {
    char pattern[] = "/tmp/quillet-keys-XXXXXX";
    // mkdtemp writes the final name into the pattern, so it must be a writable array and not a
    // string literal.
    folder = mkdtemp(pattern);
    settingsEnv.emplace("QUILLET_SETTINGS", (folder / "settings.json").string());
    testRun.emplace("QUILLET_TEST_RUN", "true");
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave a dialog open. It gets the response GTK gives
    // when a window is closed, before the page behind it goes away.
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        d->response(Gtk::RESPONSE_DELETE_EVENT);
      }
    }
    test::clearWindow(window);
    test::drain();
    fs::remove_all(folder);
  }
  void open(bool hostProtects = false, int width = 800) {
    page = Gtk::make_managed<KeyboardPage>(
        settings, [this] { ++changes; }, hostProtects);
    window.add(*page);
    window.set_default_size(width, 900);
    window.show_all();
    // GTK reports a width of 1 for a widget that has not been laid out yet.
    ASSERT_TRUE(waitFor([&] { return page->get_allocated_width() > 1; }));
    test::drain();
  }
  Json saved() {
    // Read anew on each call, so it shows the latest save.
    std::ifstream in(folder / "settings.json");
    return Json::parse(in);
  }
};

TEST_F(KeyboardPageTest, BindingCtrlYToRedoIsSavedAndSurvivesARestart) {
  settings->keymap.choose(KeyPreset::acrossLite);  // which has no redo key
  open();
  page->editAction(KeyAction::redo);
  auto& actions = waitForDialog<ActionDialog>();
  EXPECT_NE(findLabel(actions, "No key"), nullptr);
  actions.add();
  auto& capture = waitForDialog<KeyCaptureDialog>();
  // Nothing can be confirmed until a chord has been captured.
  EXPECT_FALSE(capture.confirmButton().get_sensitive());
  chord(capture, GDK_KEY_Control_L, GDK_CONTROL_MASK, GDK_KEY_y);
  ASSERT_TRUE(capture.captured().has_value());
  EXPECT_EQ(capture.captured()->id(), "Ctrl+Y");
  EXPECT_EQ(capture.verdict(), "");
  EXPECT_EQ(capture.confirmButton().get_label(), "Add");
  ASSERT_TRUE(capture.confirmButton().get_sensitive());
  capture.confirmButton().clicked();

  ASSERT_TRUE(waitFor([&] { return changes == 1; }));
  EXPECT_EQ(settings->keymap.keysFor(KeyAction::redo),
            std::vector<KeyChord>{*KeyChord::parse("Ctrl+Y")});
  // Only what differs from the preset is stored: the one changed action with its full list of
  // keys, and no options.
  EXPECT_EQ(saved()["keymap"],
            Json::parse(R"({"preset":"acrosslite","keys":{"edit.redo":["Ctrl+Y"]},"options":{}})"));
  // The dialog shows the new key, and the page its custom style and reset row.
  EXPECT_NE(findLabel(actions, "Ctrl+Y"), nullptr);
  EXPECT_NE(findLabel(*page, "Custom (based on Across Lite)"), nullptr);
  EXPECT_NE(findLabel(*page, "Reset all to Across Lite"), nullptr);

  // A second Settings read from the file stands for the restarted app; comparing the whole keymaps
  // also catches a loss outside redo.
  auto restarted = Settings::loadFrom(folder / "settings.json");
  EXPECT_EQ(restarted->keymap, settings->keymap);
  EXPECT_EQ(restarted->keymap.match(*KeyChord::parse("Ctrl+Y")), KeyAction::redo);
}

TEST_F(KeyboardPageTest, TheCaptureDialogJudgesEveryChord) {
  open();
  // A refused chord disables the confirm button and says why. A chord that belongs to another
  // action is not refused: the dialog names the owner and the button reads "Replace" instead of
  // "Add". An empty verdict means there is nothing to object to.
  struct Case {
    KeyAction action;
    guint modifier, mask, keyval;
    const char* id;
    const char* verdict;
    bool refused;
    const char* confirm;
  };
  using A = KeyAction;
  for (const Case& c : {
           Case{A::redo, 0, 0, GDK_KEY_Tab, "Tab", "Tab is already Next clue. Replace it?", false,
                "Replace"},
           Case{A::redo, GDK_KEY_Control_L, GDK_CONTROL_MASK, GDK_KEY_q, "Ctrl+Q",
                "Ctrl+Q quits the app, so it can't be a shortcut.", true, "Add"},
           Case{A::redo, GDK_KEY_Shift_L, GDK_SHIFT_MASK, GDK_KEY_A, "Shift+A",
                "Letters and digits type into the grid, so they can't be shortcuts on their own.",
                true, "Add"},
           Case{A::redo, GDK_KEY_Control_L, GDK_CONTROL_MASK, GDK_KEY_y, "Ctrl+Y",
                "That key already does this.", true, "Add"},
           // Esc is captured, it does not close the dialog.
           Case{A::zoomIn, 0, 0, GDK_KEY_Escape, "Escape",
                "Esc is already Start a rebus. Replace it?", false, "Replace"},
           Case{A::pencilHold, 0, 0, GDK_KEY_Super_L, "Meta",
                "Pencil while held needs Shift, Ctrl or Alt on its own.", true, "Add"},
           Case{A::pencilHold, 0, 0, GDK_KEY_Control_R, "Ctrl", "", false, "Add"},
           Case{A::pencilHold, GDK_KEY_Control_L, GDK_CONTROL_MASK, GDK_KEY_p, "Ctrl+P",
                "Pencil while held needs Shift, Ctrl or Alt on its own.", true, "Add"},
       }) {
    auto& capture = KeyCaptureDialog::ask(window, settings->keymap, c.action, [](auto) {});
    if (c.modifier || c.keyval != GDK_KEY_Super_L) {
      chord(capture, c.modifier, c.mask, c.keyval);
    }
    if (c.keyval == GDK_KEY_Super_L || c.keyval == GDK_KEY_Control_R) {
      // A modifier pressed and released on its own.
      key(capture, c.keyval, true);
      key(capture, c.keyval, false);
    }
    ASSERT_TRUE(capture.captured().has_value()) << c.id;
    // The id does not name a side: the right Ctrl key gives "Ctrl" and the left Super key gives
    // "Meta".
    EXPECT_EQ(capture.captured()->id(), c.id);
    EXPECT_EQ(capture.verdict(), c.verdict) << c.id;
    EXPECT_EQ(capture.refused(), c.refused) << c.id;
    EXPECT_EQ(capture.confirmButton().get_sensitive(), !c.refused) << c.id;
    EXPECT_EQ(capture.confirmButton().get_label(), c.confirm) << c.id;
    EXPECT_TRUE(capture.get_visible()) << c.id;
    // Cancelling ends the case without binding anything, so the keymap is the same for the next
    // one.
    capture.response(Gtk::RESPONSE_CANCEL);
    test::drain();
  }
  EXPECT_EQ(changes, 0);
}

TEST_F(KeyboardPageTest, ReplacingMovesTheChordAndANinthKeyIsRefused) {
  open();
  page->editAction(KeyAction::redo);
  auto& actions = waitForDialog<ActionDialog>();
  actions.add();
  auto& capture = waitForDialog<KeyCaptureDialog>();
  // Tab would normally move the focus; here it has to be captured as a chord.
  key(capture, GDK_KEY_Tab, true);
  key(capture, GDK_KEY_Tab, false);
  capture.confirmButton().clicked();
  ASSERT_TRUE(waitFor([&] { return changes == 1; }));
  // A chord has one owner at a time: clueNext loses Tab and keeps its other key, and Tab now
  // matches redo.
  EXPECT_EQ(settings->keymap.keysFor(KeyAction::clueNext),
            std::vector<KeyChord>{*KeyChord::parse("Enter")});
  EXPECT_EQ(settings->keymap.match(*KeyChord::parse("Tab")), KeyAction::redo);

  // redo now has five keys; three more fill it.
  actions.change([this] {
    for (const char* id : {"F2", "F3", "F4"})
      settings->keymap.bind(KeyAction::redo, *KeyChord::parse(id));
  });
  // The limit is eight keys for an action: the five it had and the three just bound.
  ASSERT_TRUE(settings->keymap.isFull(KeyAction::redo));
  auto* addLabel = findLabel(actions, "Add a key");
  ASSERT_NE(addLabel, nullptr);
  // The label sits inside the button, so the search climbs from the text to the widget that can be
  // disabled.
  EXPECT_FALSE(ancestor<Gtk::Button>(addLabel)->get_sensitive());
  EXPECT_NE(findLabel(actions, L10n::current().keymapKeysFull()), nullptr);
  // Reached another way, the capture dialog refuses the ninth too.
  auto& again = KeyCaptureDialog::ask(window, settings->keymap, KeyAction::redo, [](auto) {});
  // Ctrl+M is not refused for itself; the verdict is about the full list.
  chord(again, GDK_KEY_Control_L, GDK_CONTROL_MASK, GDK_KEY_m);
  EXPECT_EQ(again.verdict(), L10n::current().keymapKeysFull());
  EXPECT_FALSE(again.confirmButton().get_sensitive());
  // What was saved reads back whole.
  EXPECT_EQ(Settings::loadFrom(folder / "settings.json")->keymap.keysFor(KeyAction::redo).size(),
            8u);
}

TEST_F(KeyboardPageTest, OptionRowsShowAndChangeTheKeymap) {
  open(true);
  const auto& m = L10n::current();
  // There is no reset row while the keymap equals its preset.
  EXPECT_EQ(findLabel(*page, "Reset all to QUILLET"), nullptr);
  EXPECT_NE(findLabel(*page, "QUILLET"), nullptr);
  // The lock row is on and cannot change while the host protects correct letters.
  EXPECT_NE(findLabel(*page, m.keymapHostProtectsLine()), nullptr);
  EXPECT_NE(findLabel(*page, "On"), nullptr);

  auto options = keyOptions(settings->keymap, m);
  page->pickChoice(14);  // the Enter key
  auto& choice = waitForDialog<ChoiceDialog>();
  // Null is the choice of no action, so plain Enter ends up unbound.
  choice.choose(nullptr);
  ASSERT_TRUE(waitFor([&] { return changes == 1; }));
  EXPECT_FALSE(settings->keymap.plainKey(keys::enter).has_value());
  EXPECT_NE(findLabel(*page, "Only finishes a rebus"), nullptr);
  EXPECT_NE(findLabel(*page, "Custom (based on QUILLET)"), nullptr);

  // These edits bypass the page, so changed() is called to make it show them. Neither value is
  // among the choices of its row, and the row then names it after "Something else".
  settings->keymap.setPlainKey(keys::space, std::nullopt);
  settings->keymap.setPlainKey(keys::del, KeyAction::clueNext);
  page->changed({});
  EXPECT_NE(findLabel(*page, "Something else: No key"), nullptr);
  EXPECT_NE(findLabel(*page, "Something else: Next clue"), nullptr);

  // The switch was on, so one toggle turns it off, and the saved options hold the false.
  page->toggle(6);  // skip finished words
  EXPECT_FALSE(settings->keymap.behavior.skipCompletedWords);
  EXPECT_EQ(saved()["keymap"]["options"]["nav.skip_completed_words"], false);

  // Switching styles while custom asks first.
  page->pickStyle();
  waitForDialog<StyleDialog>().choose(KeyPreset::puzzmo);
  auto& confirm = waitForDialog<ConfirmDialog>();
  EXPECT_EQ(confirm.get_title(), "Switch to Puzzmo?");
  confirm.confirmButton().clicked();
  // Confirming drops the changed keys and options along with the old style, so the file keeps only
  // the preset's name.
  ASSERT_TRUE(waitFor([&] { return settings->keymap.preset == KeyPreset::puzzmo; }));
  EXPECT_FALSE(settings->keymap.isCustom());
  EXPECT_EQ(saved()["keymap"], Json::parse(R"({"preset":"puzzmo","keys":{},"options":{}})"));

  // Choosing the current style while nothing is custom saves nothing.
  int before = changes;
  page->pickStyle();
  waitForDialog<StyleDialog>().choose(KeyPreset::puzzmo);
  test::drain();
  EXPECT_EQ(changes, before);
  EXPECT_EQ(openDialog<ConfirmDialog>(), nullptr);
}

TEST_F(KeyboardPageTest, ShortcutsListOnlyActionsWithShownKeys) {
  settings->keymap.choose(KeyPreset::nyt);
  // The binding still makes the keymap custom, which the style line shows, although the action
  // itself is not listed.
  settings->keymap.bind(KeyAction::checkWord, *KeyChord::parse("Alt+F4"));  // reserved: not shown
  bool edited = false;
  auto& dialog = showShortcuts(window, settings->keymap, [&] { edited = true; });
  EXPECT_NE(findLabel(dialog, "Keyboard style: Custom (based on NYT)"), nullptr);
  EXPECT_NE(findLabel(dialog, "Pencil on or off"), nullptr);
  EXPECT_NE(findLabel(dialog, "Alt (tap)"), nullptr);
  EXPECT_EQ(findLabel(dialog, "Check word"), nullptr);
  // A group's heading goes too when none of its actions has a key to show.
  EXPECT_EQ(findLabel(dialog, "CHECK & REVEAL"), nullptr);
  dialog.changeButton().clicked();
  EXPECT_TRUE(waitFor([&] { return edited; }));
}

// Every key cap under `root`.
void collectCaps(Gtk::Widget& root, std::vector<KeyCap*>& out) {
  // Appends in tree order to the caller's list, which is not cleared first.
  if (auto* cap = dynamic_cast<KeyCap*>(&root)) out.push_back(cap);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) collectCaps(*child, out);
  }
}

TEST_F(KeyboardPageTest, ShortcutCapsFitTheirTextAndSitOnTheirLabelsRow) {
  // The settings object is shared by the whole process, so the old value is kept to be put back at
  // the end.
  const int dpi = Gtk::Settings::get_default()->property_gtk_xft_dpi().get_value();
  settings->keymap.choose(KeyPreset::nyt);
  struct Case {
    const char* language;
    double textScale;
    int width;
  };
  for (const Case& c : {Case{"en_US", 1, 1000}, Case{"en_US", 2, 420}, Case{"de", 1, 420},
                        Case{"de", 2, 420}, Case{"de", 2, 1000}}) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.textScale) + " " +
                 std::to_string(c.width));
    // GTK holds this resolution in 1024ths of a dot per inch: scale 1 gives 96 * 1024 = 98304, and
    // scale 2 gives 196608.
    Gtk::Settings::get_default()->property_gtk_xft_dpi() =
        static_cast<int>(c.textScale * 96 * 1024);
    // Text size, language and theme are set before the windows are built, so that the dialog is
    // made with them from the start.
    L10n::setCurrent(L10n::resolve(c.language));
    applyTheme(false, AppScheme::standard());
    Gtk::Window parent;
    parent.set_default_size(c.width, 900);
    parent.show();
    ASSERT_TRUE(test::waitForFrame(parent));
    auto& dialog = showShortcuts(parent, settings->keymap, [] {});
    ASSERT_TRUE(test::waitForFrame(dialog));
    test::drain();
    std::vector<KeyCap*> caps;
    collectCaps(dialog, caps);
    // Without this floor, a dialog that showed no caps would pass the loops below without checking
    // anything.
    ASSERT_GT(caps.size(), 10u);
    for (KeyCap* cap : caps) {
      int minimum = 0, natural = 0;
      cap->get_preferred_width(minimum, natural);
      // As wide as its text and frame, and inside the dialog's content.
      EXPECT_GE(cap->get_allocated_width(), natural) << cap->get_text();
      Gtk::Widget* row = cap->get_parent();
      ASSERT_NE(row, nullptr);
      Gtk::Widget* column = row->get_parent();
      int x = 0, y = 0;
      // Measured in the column first, to see that the cap does not run off sideways, and then in
      // its own row for the vertical place.
      ASSERT_TRUE(cap->translate_coordinates(*column, 0, 0, x, y));
      EXPECT_GE(x, 0) << cap->get_text();
      EXPECT_LE(x + cap->get_allocated_width(), column->get_allocated_width()) << cap->get_text();
      // On its row, beside its label: the label's middle lies within the cap's row.
      ASSERT_TRUE(cap->translate_coordinates(*row, 0, 0, x, y));
      EXPECT_GE(y, 0);
      EXPECT_LE(y + cap->get_allocated_height(), row->get_allocated_height()) << cap->get_text();
    }
    // The labels' rows hold the caps in the middle of their height when they are beside.
    for (KeyCap* cap : caps) {
      auto* row = dynamic_cast<Gtk::Container*>(cap->get_parent());
      // The label is the row's first child; the others are its caps.
      Gtk::Widget* label = row->get_children().front();
      int lx = 0, ly = 0, cx = 0, cy = 0;
      ASSERT_TRUE(label->translate_coordinates(*row, 0, 0, lx, ly));
      ASSERT_TRUE(cap->translate_coordinates(*row, 0, 0, cx, cy));
      // A cap that starts below the label's bottom edge has wrapped under it, so their middles
      // need not agree.
      if (cy >= ly + label->get_allocated_height()) continue;  // under the label
      const int labelMiddle = ly + label->get_allocated_height() / 2;
      // Starting from the far ends, the loop finds the span that all the row's other children
      // cover together. Caps at 0 to 20 and 24 to 44 span 0 to 44, so their middle is 22 and the
      // label's must lie within 2 pixels of it.
      int top = row->get_allocated_height(), bottom = 0;
      for (Gtk::Widget* child : row->get_children()) {
        if (child == label) continue;
        int x = 0, y = 0;
        child->translate_coordinates(*row, 0, 0, x, y);
        top = std::min(top, y);
        bottom = std::max(bottom, y + child->get_allocated_height());
      }
      EXPECT_NEAR((top + bottom) / 2.0, labelMiddle, 2) << cap->get_text();
    }
    // The dialog is closed while its parent still exists, as the parent is destroyed at the end of
    // each round.
    dialog.response(Gtk::RESPONSE_CLOSE);
    test::drain();
  }
  Gtk::Settings::get_default()->property_gtk_xft_dpi() = dpi;
  L10n::setCurrent(L10n::resolve("en_US"));
  applyTheme(false, AppScheme::standard());
}

// Text at twice its size in a narrow window, in English and in German (long headings and
// key names): the page wraps or shrinks to the window's width instead of running off it.
TEST_F(KeyboardPageTest, ThePageFitsANarrowWindowAtTwiceTheTextSize) {
  // A destructor restores the language, so it also happens when a failed ASSERT leaves the test
  // early.
  struct Restore {
    Locale before = L10n::currentLocale();
    ~Restore() { L10n::setCurrent(before); }
  } restore;
  test::TextScale twice(2);
  for (const char* lang : {"en_US", "de"}) {
    SCOPED_TRACE(lang);
    L10n::setCurrent(L10n::resolve(lang));
    open(false, 400);
    ASSERT_TRUE(test::waitForFrame(window));
    int minimum = 0, natural = 0;
    page->get_preferred_width(minimum, natural);
    // GTK does not make a window narrower than its content's minimum. If the page needed 450
    // pixels, the window would grow past the 400 asked for, so both widths are checked.
    EXPECT_LE(minimum, 400);
    EXPECT_LE(window.get_allocated_width(), 400);
    // A GTK window holds one child, so it is emptied before open() adds the next language's page.
    test::clearWindow(window);
    test::drain();
  }
}

}  // namespace
}  // namespace quillet
