// The themes, about, playtesters and what's-new pages in the running application frame.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "about/about_page.hpp"
#include "about/playtesters_page.hpp"
#include "about/shell_pages.hpp"
#include "about/whats_new_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "shell/quillet_app.hpp"
#include "support/fit_checks.hpp"
#include "support/http_server.hpp"
#include "support/loop_support.hpp"
#include "support/scoped_env.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"
#include "theme/themes_page.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing_support::runLoopUntil;
using testing_support::ScopedEnv;
using testing_support::TestHttpServer;

// Every widget below `root` (itself included) that satisfies `match`.
void collect(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match,
             std::vector<Gtk::Widget*>& out) {
  // A match is recorded before its children are visited, so results come in tree order and
  // `front()` is an outer widget rather than one nested in it.
  if (match(root)) out.push_back(&root);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) collect(*child, match, out);
  }
}
std::vector<Gtk::Widget*> find(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match) {
  std::vector<Gtk::Widget*> out;
  collect(root, match, out);
  return out;
}
// Hidden widgets count too, because only the name is compared. Null means that no widget has the
// name, which the tests use to show that a row is absent.
Gtk::Widget* named(Gtk::Widget& root, const std::string& name) {
  auto found = find(root, [&](Gtk::Widget& w) { return w.get_name() == name; });
  return found.empty() ? nullptr : found.front();
}
// The whole text has to be equal, and the label has to be visible and mapped. A label that exists
// but has not been shown yet gives false, so callers let the loop run first.
bool showsText(Gtk::Widget& root, const std::string& text) {
  return !find(root, [&](Gtk::Widget& w) {
            auto* label = dynamic_cast<Gtk::Label*>(&w);
            return label && label->get_text() == text && label->get_is_drawable();
          }).empty();
}

// Members are built in the order they stand: `server` comes before `site`, whose value is the
// server's origin, and both variables are set before the window exists. `settingsFile` is optional
// because its path is known only once SetUp has made the folder.
struct ShellPagesTest : ::testing::Test {
  fs::path folder;
  TestHttpServer server;
  std::optional<ScopedEnv> settingsFile;
  ScopedEnv testRun{"QUILLET_TEST_RUN", "true"};
  ScopedEnv site{"QUILLET_SITE", server.origin()};
  Gtk::Window window;
  QuilletApp* app = nullptr;

  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quillet-pages-XXXXXX";
    folder = mkdtemp(pattern);
    // Set before the app is built, so that settings looked up from then on lead into this test's
    // own folder.
    settingsFile.emplace("QUILLET_SETTINGS", (folder / "settings.json").string());
    // A managed widget belongs to the container it is added to, so `app` is a borrowed pointer,
    // good only while the window holds it.
    app = Gtk::make_managed<QuilletApp>();
    window.add(*app);
    window.set_default_size(1000, 800);
    window.show_all();
    settle();
  }
  void TearDown() override {
    // The widgets go first and the loop gets another turn while the folder is still there;
    // deleting the folder comes last.
    test::clearWindow(window);
    settle();
    fs::remove_all(folder);
  }
  // Lets queued layout and drawing happen: a frame of the window, then what is ready.
  void settle() {
    // EXPECT records a frame that never came but does not leave the function, so the queued work
    // is still drained.
    EXPECT_TRUE(test::waitForFrame(window));
    test::drain();
  }
  Navigator& navigator() { return app->navigator(); }
  // Looked up afresh on each call, so after a push or a pop it means the new top page. A reference
  // kept from before would still mean the old one.
  Gtk::Widget& top() { return navigator().top()->page(); }
  template <typename Page>
  Page* topPage() {
    // Null when the page on top is of another type, so a test can use the result to check which
    // page is open.
    auto found = find(top(), [](Gtk::Widget& w) { return dynamic_cast<Page*>(&w) != nullptr; });
    return found.empty() ? nullptr : dynamic_cast<Page*>(found.front());
  }
  // On success the loop settles once more, so that the caller's next checks see drawn widgets. On
  // a timeout `&&` stops short: nothing settles and the result is false.
  bool waitFor(const std::function<bool()>& done) { return runLoopUntil(done) && (settle(), true); }

  // Saves what the window shows when QUILLET_SHOTS names a folder (for looking at it).
  void shot(const std::string& name) {
    // Ordinary runs leave here, without the extra settling and without writing a picture.
    const char* dir = std::getenv("QUILLET_SHOTS");
    if (!dir) return;
    settle();
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, window.get_allocated_width(),
                                               window.get_allocated_height());
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(window.gobj()), cr->cobj());
    surface->write_to_png((fs::path(dir) / (name + ".png")).string());
  }
};

TEST_F(ShellPagesTest, TheSplashPageOpensTheAboutPageWithItsSupportersAndLinks) {
  // The reply is in place before the button is clicked, so it is there whenever the page asks for
  // it.
  server.serve("/supporters.json",
               R"({"tiers": [{"name": "Gold", "supporters": ["Ada Lovelace", "Grace"]},
                             {"name": "Friends", "supporters": ["Bo", "Cy", "Di"]}]})");
  auto buttons = find(top(), [](Gtk::Widget& w) {
    return w.get_style_context()->has_class("quillet-splash-about");
  });
  ASSERT_EQ(buttons.size(), 1u);
  dynamic_cast<Gtk::Button*>(buttons[0])->clicked();
  settle();
  // The about page is pushed over the splash page and does not replace it, hence a depth of two.
  ASSERT_EQ(navigator().depth(), 2u);
  AboutPage* about = topPage<AboutPage>();
  ASSERT_NE(about, nullptr);
  const AppLocalizations& t = L10n::current();
  // Two conditions, because names that have been loaded need not be on screen yet: the second
  // holds only once the label is mapped.
  ASSERT_TRUE(
      waitFor([&] { return about->supportersLoaded() && showsText(top(), "Ada Lovelace"); }));
  EXPECT_TRUE(showsText(top(), "Friends"));
  // The direct build: Patreon and Ko-fi, no store review row.
  EXPECT_TRUE(showsText(top(), t.aboutPatreonButton()));
  EXPECT_EQ(named(top(), "review"), nullptr);
  for (const char* row :
       {"whats-new", "playtesters", "web-site", "privacy", "rules", "report", "licences"}) {
    EXPECT_NE(named(top(), row), nullptr) << row;
  }
  shot("about");

  // A support switch changes the setting and saves it.
  bool floating = Settings::live()->floatingSupportButton;
  auto switches = find(*named(top(), "about-floating-support"),
                       [](Gtk::Widget& w) { return dynamic_cast<Gtk::Switch*>(&w) != nullptr; });
  ASSERT_EQ(switches.size(), 1u);
  // Turning the switch to the opposite of the value read above makes a real change whatever the
  // default is. The file is read with no turn of the loop in between, so the save has to be done
  // before set_active returns.
  dynamic_cast<Gtk::Switch*>(switches[0])->set_active(!floating);
  EXPECT_EQ(Settings::loadFrom(folder / "settings.json")->floatingSupportButton, !floating);

  // The licences row opens the licences page with the notes of start-up.
  registerLicenceNotes();
  dynamic_cast<ListRow*>(named(top(), "licences"))->activateRow();
  settle();
  ASSERT_NE(topPage<LicencesPage>(), nullptr);
  EXPECT_TRUE(showsText(top(), "Country flags"));
  // Back to the about page, because the what's-new row is looked up there next.
  navigator().pop();
  settle();

  // What's new: the latest notes in a dialog that "Let's play" closes.
  WhatsNewDialog* dialog = nullptr;
  // The dialog is a window of its own and not a page of the navigator, so it is looked for among
  // GTK's toplevel windows, and their number must grow.
  auto before = Gtk::Window::list_toplevels().size();
  dynamic_cast<ListRow*>(named(top(), "whats-new"))->activateRow();
  settle();
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<WhatsNewDialog*>(w); d && d->get_visible()) dialog = d;
  }
  ASSERT_NE(dialog, nullptr);
  EXPECT_GT(Gtk::Window::list_toplevels().size(), before);
  shot("whats-new");
  dialog->letsPlayButton().clicked();
  settle();
  // A dialog that was merely hidden would still be in this list, so closing has to destroy it.
  // `dialog` must not be used after this point.
  for (auto* w : Gtk::Window::list_toplevels())
    EXPECT_EQ(dynamic_cast<WhatsNewDialog*>(w), nullptr);
}

TEST_F(ShellPagesTest, SupportersThatCannotBeHadLeaveThePageUsable) {
  const AppLocalizations& t = L10n::current();
  // Three replies that give no names: a long run of spaces, which holds no JSON value, text that
  // is not JSON, and sound JSON whose only name is blank. They all have to end in the same line on
  // the page.
  for (auto serve : std::vector<std::function<void()>>{
           [&] { server.serve("/supporters.json", std::string(70000, ' ')); },
           [&] { server.serve("/supporters.json", "garbage"); },
           [&] {
             server.serve("/supporters.json",
                          R"({"tiers": [{"name": "Gold", "supporters": ["  "]}]})");
           }}) {
    serve();
    // A new page in each round, so that loading starts again with the reply just served; the pop
    // below keeps the pages from piling up.
    openAboutPage(top(), Settings::live());
    settle();
    AboutPage* about = topPage<AboutPage>();
    // The flag means that loading has ended, not that it went well: it has to turn true for the
    // bad replies too, or the page would wait for ever.
    ASSERT_TRUE(waitFor([&] { return about->supportersLoaded(); }));
    EXPECT_TRUE(showsText(top(), t.aboutNoSupporters()));
    navigator().pop();
    settle();
  }
}

TEST_F(ShellPagesTest, PlaytestersLoadSearchAndRecover) {
  const AppLocalizations& t = L10n::current();
  // Down at first: the failure line and "Try again".
  server.serve("/playtesters.json", std::string(70000, ' '));
  navigator().push(*Gtk::make_managed<PlaytestersPage>());
  auto* page = topPage<PlaytestersPage>();
  ASSERT_TRUE(waitFor([&] { return page->state() == PlaytestersPage::State::failed; }));
  EXPECT_TRUE(showsText(top(), t.playtestersLoadFailed()));

  std::string names;
  // Gives "Bob 0","Anna 1","Bob 2" and so on up to "Anna 39": 20 of each, with a comma before
  // every name but the first.
  for (int i = 0; i < 40; ++i)
    names += (i ? ",\"" : "\"") + std::string(i % 2 ? "Anna " : "Bob ") + std::to_string(i) + "\"";
  server.serve("/playtesters.json", R"({"playtesters": [)" + names + R"(], "unnamed": 3})");
  // The same page object goes through all three replies; reload() makes it ask again.
  page->reload();
  ASSERT_TRUE(waitFor([&] { return page->state() == PlaytestersPage::State::names; }));
  ASSERT_NE(page->searchField(), nullptr);  // 40 names
  EXPECT_EQ(page->shownNames().size(), 40u);
  EXPECT_TRUE(showsText(top(), t.playtestersUnnamedMore(3)));
  shot("playtesters");
  // Typed in lower case, yet it finds the 20 names with "Anna", so the search ignores case. The
  // line about the three unnamed testers is gone while a search is on.
  page->searchField()->set_text("anna");
  settle();
  EXPECT_EQ(page->shownNames().size(), 20u);
  EXPECT_FALSE(showsText(top(), t.playtestersUnnamedMore(3)));
  page->searchField()->set_text("zzz");
  settle();
  EXPECT_TRUE(showsText(top(), t.playtestersNoMatch()));

  // A 404 is told apart from the broken reply at the start: it leads to `soon` and not to
  // `failed`.
  server.serve("/playtesters.json", "{}", 404);
  page->reload();
  ASSERT_TRUE(waitFor([&] { return page->state() == PlaytestersPage::State::soon; }));
  EXPECT_TRUE(showsText(top(), t.playtestersSoon()));
}

TEST_F(ShellPagesTest, TheThemesPageAppliesEveryChoiceAtOnce) {
  const auto& swatches = ThemesPage::customSwatches();
  // The checked places show the layout: reds at 0, 12 and 24, each darker than the one before,
  // then three greys from 36, which makes 3 × 12 + 3 = 39.
  ASSERT_EQ(swatches.size(), 39u);
  EXPECT_EQ(swatches[0], 0xFFE75555u);
  EXPECT_EQ(swatches[12], 0xFFD61F1Fu);
  EXPECT_EQ(swatches[24], 0xFF981616u);
  EXPECT_EQ(swatches[36], 0xFFB8BAC7u);
  EXPECT_EQ(swatches[37], 0xFF70758Fu);
  EXPECT_EQ(swatches[38], 0xFF383B47u);

  // The page gets the same settings object that the test goes on reading, so a choice shows here
  // without loading anything.
  auto settings = Settings::live();
  navigator().push(*Gtk::make_managed<ThemesPage>(settings));
  settle();
  auto* page = topPage<ThemesPage>();
  ASSERT_NE(page, nullptr);
  // The page has a first colour to show although no custom colour is stored: opening it must not
  // write one into the settings.
  EXPECT_EQ(page->first(), 0xFFE11D48u);
  EXPECT_FALSE(page->adjusted());
  EXPECT_EQ(named(top(), "custom-adjusted"), nullptr);
  EXPECT_FALSE(settings->customColorStart.has_value());
  shot("themes");

  // A swatch switches to the custom scheme and stores both picks.
  page->pick(true, swatches[0]);
  settle();
  // One pick has to reach three places: the live settings, the file and the scheme that the app is
  // using.
  EXPECT_EQ(settings->colorTheme, "custom");
  EXPECT_EQ(Settings::loadFrom(folder / "settings.json")->customColorStart, 0xFFE75555);
  EXPECT_EQ(schemeChoice().value().id(), "custom");
  // This swatch is adjusted as the first colour but, further down, not as the second, so the two
  // places have different limits.
  EXPECT_TRUE(page->adjusted());
  EXPECT_NE(named(top(), "custom-adjusted"), nullptr);
  // The first colour goes back to the value it had on opening, which needed no adjusting, so the
  // next check depends on the second colour alone.
  page->pick(true, 0xFFE11D48);
  page->pick(false, swatches[0]);  // as the second colour 3.6:1 is enough
  settle();
  EXPECT_FALSE(page->adjusted());

  // A built-in scheme keeps the custom picks.
  page->use(AppScheme::builtIn()[1]);
  settle();
  EXPECT_EQ(settings->colorTheme, AppScheme::builtIn()[1].id());
  EXPECT_EQ(settings->customColorEnd, 0xFFE75555);
  EXPECT_EQ(schemeChoice().value(), AppScheme::builtIn()[1]);
  // schemeChoice() is reached without the fixture and outlives it, so the standard scheme is put
  // back for the tests that follow.
  page->use(AppScheme::standard());
}

// The child `x` makes settings.json a folder that is not empty, which neither a write nor a rename
// can turn into a file.
TEST_F(ShellPagesTest, AThemeThatCannotBeSavedIsUsedAndTheFailureShown) {
  // A folder where the settings file should be: the save fails.
  fs::create_directories(folder / "settings.json" / "x");
  auto settings = Settings::live();
  navigator().push(*Gtk::make_managed<ThemesPage>(settings));
  settle();
  auto* page = topPage<ThemesPage>();
  ASSERT_NE(page, nullptr);
  page->use(AppScheme::builtIn()[1]);
  // With an empty detail this is only the fixed start of the message. The bar's text has to be
  // longer than that, so the reason for the failure must follow it.
  const std::string couldNotSave = L10n::current().printCouldNotSave("");
  ASSERT_TRUE(waitFor([&] {
    for (const std::string& text : test::messageBarTexts()) {
      if (text.starts_with(couldNotSave) && text.size() > couldNotSave.size()) return true;
    }
    return false;
  }));
  // A failed save does not undo the choice: the live settings and the scheme in use both keep it.
  EXPECT_EQ(settings->colorTheme, AppScheme::builtIn()[1].id());
  EXPECT_EQ(schemeChoice().value(), AppScheme::builtIn()[1]);
  page->use(AppScheme::standard());
}

// Over a narrow window at twice the text size, with long texts: the what's-new dialog and
// a message bar with an action wrap their texts inside the window's width; the dialog is
// as high as its notes, with no empty band under them.
TEST(NarrowWindowTest, WhatsNewAndMessageBarsFitTheWindow) {
  // Set before any widget is made, so that all of them are measured with the doubled text.
  test::TextScale twice(2);
  Gtk::Window window;
  window.set_default_size(400, 800);
  window.set_resizable(false);
  window.show();
  ASSERT_TRUE(test::waitForFrame(window));
  const std::string line =
      "Soft sounds as you type and check, and calm music if you switch it on in Settings.";
  WhatsNew entry{"3.4", "What's new in QUILLET 3.4", {{"", "Sounds and music", line}}};
  WhatsNewDialog dialog(window, entry);
  dialog.show();
  ASSERT_TRUE(test::waitForFrame(dialog));
  test::expectFitsSmallestWindow(dialog);
  Gtk::ScrolledWindow* scroller = test::firstScroller(dialog);
  ASSERT_NE(scroller, nullptr);
  test::expectNoEmptyBand(*scroller);
  // Hidden before the message bar comes up, so that the bar is measured without the dialog over
  // the window.
  dialog.hide();

  showMessageBar(window, "Skipped 3 files: " + line, std::string("Details"), [] {});
  Gtk::Window* bar = nullptr;
  ASSERT_TRUE(test::waitFor([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w->get_visible() && w->get_style_context()->has_class("quillet-message-bar")) bar = w;
    }
    // GTK gives a widget a width of 1 until its first layout, so a larger value shows that the bar
    // has really been measured.
    return bar && bar->get_allocated_width() > 1;
  }));
  EXPECT_LE(bar->get_allocated_width(), 400);
}

}  // namespace
}  // namespace quillet
