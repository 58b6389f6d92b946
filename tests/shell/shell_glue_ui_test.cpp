/*
 * Runs small pieces of the shell on a live GTK display: key delivery through KeepScreenOn, the
 * clipboard text left by shareLink, and the rows built by languageSettingsRows. The lock function,
 * the locale and the language choice are static, so a test that changes one saves it first and
 * puts it back at its end. The row tests read the built widgets through two small helpers, by
 * widget name and by drop-down.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include "l10n/l10n.hpp"
#include "settings/language_settings.hpp"
#include "settings/settings.hpp"
#include "shell/keep_screen_on.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

TEST(KeepScreenOnTest, KeysReachThePageAndTheLockIsNeverTaken) {
  int lockCalls = 0;
  auto saved = ScreenAwake::setLock();
  ScreenAwake::setLock() = [&](bool) { ++lockCalls; };
  {
    Gtk::Window window;
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    int pageKeys = 0;
    // The last argument, false, connects this handler ahead of the entry's own, which would take
    // the letter and end the signal before a later handler saw it. Returning false lets the key go
    // on.
    entry->signal_key_press_event().connect(
        [&](GdkEventKey*) {
          ++pageKeys;
          return false;
        },
        false);
    auto* keep = Gtk::make_managed<KeepScreenOn>(nullptr, *entry);
    window.add(*keep);
    window.show_all();
    EXPECT_TRUE(test::waitForFrame(window));
    EXPECT_TRUE(keep->awake().isOpen());
    entry->grab_focus();
    test::tapKey(window, GDK_KEY_a);
    EXPECT_EQ(pageKeys, 1);
    test::clearWindow(window);
    test::drain();
  }
  // Counted once the window is gone, so a lock call made during teardown would show too.
  EXPECT_EQ(lockCalls, 0);
  ScreenAwake::setLock() = saved;
}

TEST(ShareLinkTest, PutsExactlyTheLinkOnTheClipboard) {
  const std::string link = "https://quillet.app/join/ABCD-1234";
  EXPECT_TRUE(shareLink(link));
  EXPECT_EQ(Gtk::Clipboard::get()->wait_for_text(), link);
}

std::vector<std::string> names(const std::vector<Gtk::Widget*>& rows) {
  std::vector<std::string> out;
  for (auto* row : rows) out.push_back(row->get_name());
  return out;
}

// Looks at the row's direct children only and gives nullptr if none is a combo. The row itself
// must be a Gtk::Container.
Gtk::ComboBoxText* dropDown(Gtk::Widget* row) {
  for (auto* child : dynamic_cast<Gtk::Container*>(row)->get_children()) {
    if (auto* combo = dynamic_cast<Gtk::ComboBoxText*>(child)) return combo;
  }
  return nullptr;
}

TEST(LanguageSettingsRowsTest, TheReportRowIsForNonEnglishLocalesOnly) {
  Locale before = L10n::currentLocale();
  auto settings = std::make_shared<Settings>();
  auto ignore = [](std::function<void()>) {};
  for (auto [locale, expected] :
       {std::pair{Locale{"en", "US"}, std::vector<std::string>{"language"}},
        std::pair{Locale{"en", "GB"}, std::vector<std::string>{"language"}},
        std::pair{Locale{"fr", "CA"}, std::vector<std::string>{"language", "report-translation"}},
        std::pair{Locale{"pl", ""}, std::vector<std::string>{"language", "report-translation"}}}) {
    L10n::setCurrent(locale);
    EXPECT_EQ(names(languageSettingsRows(settings, ignore)), expected) << locale.toString();
  }
  L10n::setCurrent(before);
}

TEST(LanguageSettingsRowsTest, ShowsTheStoredChoiceAndAppliesANewOne) {
  auto settings = std::make_shared<Settings>();
  std::string choiceBefore = L10n::choice().value();
  int updates = 0;
  // Runs the change at once, so a count of 1 also means that the setting has been written.
  auto update = [&](std::function<void()> change) {
    ++updates;
    change();
  };
  // "en" is no language id (they are en_US and en_GB): it shows as the device language.
  settings->language = "en";
  auto rows = languageSettingsRows(settings, update);
  auto* combo = dropDown(rows[0]);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->get_active_id(), "system");
  EXPECT_EQ(combo->get_active_text(), L10n::current().settingsLanguageDevice());

  combo->set_active_id("fr_CA");
  // The change lays the rows out again, the menu included: it comes once the menu settled.
  EXPECT_EQ(updates, 0);
  ASSERT_TRUE(test::waitFor([&] { return updates == 1; }));
  // Lets leftover events run, so that a second update arriving late would break the count below.
  test::drain();
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(settings->language, "fr_CA");
  EXPECT_EQ(L10n::choice().value(), "fr_CA");
  L10n::choice().set(choiceBefore);

  // The rows are built anew here, since the stored language is read when they are made.
  settings->language = "de";
  EXPECT_EQ(dropDown(languageSettingsRows(settings, update)[0])->get_active_id(), "de");
}

}  // namespace
}  // namespace quillet
