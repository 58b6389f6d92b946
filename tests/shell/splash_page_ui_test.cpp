#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "home/page/home_page.hpp"
#include "import/open_files.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "party/invite/invite.hpp"
#include "platform/json.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "shell/quillet_app.hpp"
#include "shell/splash_page.hpp"
#include "shell/version.hpp"
#include "support/ui_test_util.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Every widget of type W at or under `root`.
template <typename W>
std::vector<W*> widgetsIn(Gtk::Widget& root) {
  std::vector<W*> found;
  std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& w) {
    if (auto* match = dynamic_cast<W*>(&w)) found.push_back(match);
    if (auto* container = dynamic_cast<Gtk::Container*>(&w)) {
      for (auto* child : container->get_children()) visit(*child);
    }
  };
  visit(root);
  return found;
}

// The application frame in a window, its settings in a folder of its own.
struct SplashFixture : ::testing::Test {
  fs::path folder;
  std::optional<std::string> oldSettings;
  Gtk::Window window;
  QuilletApp* app = nullptr;

  void SetUp() override {
    char pattern[] = "/tmp/quillet-splash-XXXXXX";
    folder = mkdtemp(pattern);
    if (const char* old = std::getenv("QUILLET_SETTINGS")) oldSettings = old;
    useSettings(folder / "settings.json");
  }
  void TearDown() override {
    // The home page may have offered the release notes: they go with the page.
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) d->hide();
    }
    if (app) test::clearWindow(window);
    invite::pendingJoin().set(std::nullopt);
    pendingOpen().set({});
    test::drain();
    if (oldSettings) {
      setenv("QUILLET_SETTINGS", oldSettings->c_str(), 1);
    } else {
      unsetenv("QUILLET_SETTINGS");
    }
    fs::remove_all(folder);
  }
  void useSettings(const fs::path& file) { setenv("QUILLET_SETTINGS", file.c_str(), 1); }

  void start() {
    // A library folder is set, so Play reaches the home page without the welcome dialog.
    fs::create_directories(folder / "Library");
    Settings::live()->libraryPath = (folder / "Library").string();
    app = Gtk::make_managed<QuilletApp>();
    window.add(*app);
    window.set_default_size(1000, 800);
    window.show_all();
    ASSERT_TRUE(test::waitForFrame(window));
  }
  // Waits until the pages that left the navigator are gone from it.
  [[nodiscard]] bool settled() {
    return test::waitFor([&] { return navigator().get_children().size() == navigator().depth(); });
  }
  Navigator& navigator() { return app->navigator(); }
  SplashPage& splash() {
    // Called while the splash page is the only page.
    return dynamic_cast<SplashPage&>(navigator().top()->page());
  }
  Json stored() {
    std::ifstream in(folder / "settings.json");
    return Json::parse(in);
  }
};

TEST_F(SplashFixture, PlaySavesTheCleanedNameAndOpensTheNextPage) {
  start();
  ASSERT_EQ(navigator().depth(), 1u);
  SplashPage& page = splash();
  page.nameField().set_text("  Ada\tLovelace  ");
  page.playButton().clicked();
  EXPECT_EQ(stored()["playerName"], "Ada Lovelace");
  EXPECT_EQ(page.nameField().get_text(), "Ada Lovelace");
  EXPECT_EQ(navigator().depth(), 2u);
  EXPECT_EQ(window.get_focus(), nullptr);

  // The name changes in the settings while the next page is open; back on the splash
  // page the field shows it.
  Settings::live()->playerName = "Grace";
  test::tapKey(window, GDK_KEY_Escape);
  EXPECT_EQ(navigator().depth(), 1u);
  EXPECT_TRUE(test::waitFor([&] { return page.nameField().get_text() == "Grace"; }))
      << page.nameField().get_text();
}

TEST_F(SplashFixture, ABlankNameBecomesARandomNameAndALongOneIsCut) {
  start();
  SplashPage& page = splash();
  page.nameField().set_text("   ");
  page.play();
  std::string random = stored()["playerName"];
  EXPECT_FALSE(random.empty());
  EXPECT_EQ(random.find(' '), std::string::npos);
  EXPECT_EQ(page.nameField().get_text(), random);
  navigator().pop();
  ASSERT_TRUE(settled());

  // The field refuses a 25th character.
  page.nameField().set_text(std::string(30, 'x'));
  EXPECT_EQ(page.nameField().get_text().size(), 24u);
  page.play();
  EXPECT_EQ(stored()["playerName"], std::string(24, 'x'));
}

// A waiting invite and files handed to the program are named over the art until Play
// takes them.
TEST_F(SplashFixture, AWaitingInviteAndOpenedFilesAreNamed) {
  invite::pendingJoin().set(std::string("D37SDY"));
  start();
  SplashPage& page = splash();
  EXPECT_TRUE(page.inviteLine().get_mapped());
  EXPECT_EQ(page.inviteLine().get_text(),
            "You're invited to game D37SDY. Press Play Now! to join.");
  EXPECT_FALSE(page.openedFilesLine().get_visible());

  pendingOpen().set({"/tmp/a.puz", "/tmp/b.puz"});
  EXPECT_TRUE(test::waitFor([&] { return page.openedFilesLine().get_mapped(); }));
  EXPECT_EQ(page.openedFilesLine().get_text(), "Press Play Now! to add the 2 files you opened.");
  pendingOpen().set({"/tmp/a.puz"});
  EXPECT_EQ(page.openedFilesLine().get_text(), "Press Play Now! to add the file you opened.");

  invite::pendingJoin().set(std::nullopt);
  pendingOpen().set({});
  EXPECT_FALSE(page.inviteLine().get_visible());
  EXPECT_FALSE(page.openedFilesLine().get_visible());
}

TEST_F(SplashFixture, StartsWithTheStoredName) {
  {
    std::ofstream out(folder / "settings.json");
    out << R"({"playerName": "Marie"})";
  }
  start();
  EXPECT_EQ(splash().nameField().get_text(), "Marie");
}

// The program shows only the frame itself (no show_all): every layer down to the splash
// page shows on its own.
TEST_F(SplashFixture, TheFrameShownAloneShowsTheSplashPage) {
  fs::create_directories(folder / "Library");
  Settings::live()->libraryPath = (folder / "Library").string();
  app = Gtk::make_managed<QuilletApp>();
  window.add(*app);
  window.set_default_size(1000, 800);
  app->show();
  window.show();
  ASSERT_TRUE(test::waitForFrame(window));
  EXPECT_TRUE(splash().get_mapped());
  EXPECT_TRUE(splash().playButton().get_mapped());
}

TEST_F(SplashFixture, KeysPlayOnlyOutsideTheNameField) {
  start();
  SplashPage& page = splash();
  page.nameField().grab_focus();
  page.nameField().set_text("Bo");
  test::tapKey(window, GDK_KEY_space);
  EXPECT_EQ(navigator().depth(), 1u);
  // Enter in the field submits it: that plays.
  page.nameField().activate();
  EXPECT_EQ(navigator().depth(), 2u);
  EXPECT_EQ(stored()["playerName"], "Bo");

  test::tapKey(window, GDK_KEY_Escape);
  ASSERT_EQ(navigator().depth(), 1u);
  ASSERT_TRUE(settled());
  window.unset_focus();
  test::tapKey(window, GDK_KEY_KP_Enter);
  EXPECT_EQ(navigator().depth(), 2u);
  // Enter while the next page is on top does nothing here.
  test::tapKey(window, GDK_KEY_Return);
  EXPECT_EQ(navigator().depth(), 2u);
}

TEST_F(SplashFixture, AFailedSaveIsShownAndTheUserCanGoOn) {
  // The settings' folder would have to be made inside a file: the save fails.
  std::ofstream(folder / "blocker") << "not a folder";
  useSettings(folder / "blocker" / "settings.json");
  start();
  SplashPage& page = splash();
  page.nameField().set_text("Ada");
  page.play();

  ConfirmDialog* dialog = nullptr;
  ASSERT_TRUE(test::waitFor([&] {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<ConfirmDialog*>(w); d && d->get_visible()) dialog = d;
    }
    return dialog != nullptr;
  }));
  EXPECT_EQ(navigator().depth(), 1u);
  EXPECT_NE(dialog->get_title().raw().find("Could not save"), std::string::npos);
  dialog->confirmButton().clicked();
  EXPECT_TRUE(test::waitFor([&] { return navigator().depth() == 2u; }));
  EXPECT_EQ(Settings::live()->playerName, "Ada");
}

TEST_F(SplashFixture, ThePictureIsInTheChosenScheme) {
  {
    std::ofstream out(folder / "settings.json");
    out << R"({"colorTheme": "sunrise", "themeMode": "dark"})";
  }
  start();
  EXPECT_EQ(schemeChoice().value().id(), "sunrise");
  EXPECT_TRUE(themeColors().dark);
  EXPECT_EQ(themeColors().schemeStart, rgba(0xFFBE185D));
  // Near the top-left corner (between the grid's lines) the page shows the scheme's
  // first gradient colour. The page is drawn into an image: other windows on the same
  // display cannot cover it there.
  auto image = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 40, 40);
  gtk_widget_draw(GTK_WIDGET(window.gobj()), Cairo::Context::create(image)->cobj());
  image->flush();
  const unsigned char* p = image->get_data() + 20 * image->get_stride() + 20 * 4;  // B, G, R
  EXPECT_NEAR(p[2], 0xBE, 12);
  EXPECT_NEAR(p[1], 0x18, 12);
  EXPECT_NEAR(p[0], 0x5D, 12);
  applyTheme(false, AppScheme::standard());
}

// The splash page alone in a window away from the other tests' windows (they open in the
// top-left corner), for tests that use the real pointer. Play is counted, and the page it
// "opens" closes at once.
struct LoneSplashFixture : SplashFixture {
  SplashPage* page = nullptr;
  int plays = 0;
  std::optional<test::PointerTurn> turn;

  void startAlone() {
    turn.emplace();
    applyTheme(false, AppScheme::standard());
    page = Gtk::make_managed<SplashPage>(Settings::live(),
                                         [this](Gtk::Widget&, std::function<void()> closed) {
                                           ++plays;
                                           closed();
                                         });
    window.add(*page);
    // One of two places, so that a second test program on the same display (the run
    // under another locale) rarely takes the same one.
    window.set_default_size(500, 560);
    window.move(1410, getpid() % 2 ? 20 : 620);
    window.show_all();
    ASSERT_TRUE(test::waitFor([&] { return page->playButton().get_allocated_width() > 1; }));
  }
  void TearDown() override {
    if (page) test::clearWindow(window);
    window.hide();
    SplashFixture::TearDown();
    turn.reset();
  }
};

TEST_F(SplashFixture, TheIconFitsTheWindowOnTheFrameOfEachResize) {
  start();
  SplashPage& page = splash();
  // Every layout of the page is checked right after it: the icon already has the size
  // of this page size, and its room holds it and the gap under it.
  struct Layout {
    int shorter, size, width, height;
  };
  std::vector<Layout> layouts;
  page.signal_size_allocate().connect([&](Gtk::Allocation& a) {
    SplashIcon& icon = page.icon();
    layouts.push_back({std::min(a.get_width(), a.get_height()), icon.size(),
                       icon.get_allocated_width(), icon.get_allocated_height()});
  });
  for (auto [w, h] : {std::pair{400, 560}, std::pair{1500, 1000}, std::pair{700, 450}}) {
    window.resize(w, h);
    ASSERT_TRUE(test::waitFor([&] {
      return page.get_allocated_width() == w && page.get_allocated_height() == h;
    })) << w
        << "x" << h;
    ASSERT_FALSE(layouts.empty());
    for (const Layout& l : layouts) {
      int size = SplashArt::iconSize(l.shorter);
      EXPECT_EQ(l.size, size) << w << "x" << h;
      EXPECT_EQ(l.width, size) << w << "x" << h;
      EXPECT_EQ(l.height, size + SplashIcon::gapBelow(size)) << w << "x" << h;
    }
    layouts.clear();
  }
}

TEST_F(LoneSplashFixture, OnlyThePlayButtonsFaceTakesClicks) {
  startAlone();
  PlayNowButton& play = page->playButton();
  int w = play.get_allocated_width(), h = play.get_allocated_height();
  // The button is the face: its padding of 16 above and below the 34-pixel icon.
  EXPECT_GE(h, 16 + 34 + 16);
  // Below the face (where the glow is drawn), and in the corner of its box outside the
  // pill, nothing happens.
  test::realClick(play, w / 2, h + 33);
  test::realClick(play, 2, 2);
  EXPECT_EQ(plays, 0);
  test::realClick(play, w / 2, h / 2);
  EXPECT_TRUE(test::waitFor([&] { return plays == 1; }));
}

TEST_F(LoneSplashFixture, TheVersionShowsItsTooltip) {
  startAlone();
  Gtk::Label& version = page->versionLabel();
  // The pointer comes onto the version from elsewhere on the page, and comes again after a
  // while without a tooltip (another program on the display may have moved it).
  gint64 hoverStart = 0;
  // Wakes the wait now and then, so that it can come again.
  guint tick = g_timeout_add(
      200, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  EXPECT_TRUE(test::waitFor([&] {
    if (g_get_monotonic_time() - hoverStart > 1500 * 1000) {
      test::movePointer(*page, 10, 10);
      test::movePointer(version, version.get_allocated_width() / 2,
                        version.get_allocated_height() / 2);
      hoverStart = g_get_monotonic_time();
    }
    return !test::shownTooltip().empty();
  }));
  g_source_remove(tick);
  EXPECT_EQ(test::shownTooltip(), appVersionLabel());
  test::movePointer(*page, 10, 10);
}

TEST_F(SplashFixture, TheRandomNameButtonIsAButtonInTheField) {
  start();
  SplashPage& page = splash();
  Gtk::Entry& name = page.nameField();
  Gtk::Button& die = page.randomNameButton();
  EXPECT_EQ(die.get_tooltip_text(), L10n::current().splashRandomNameTooltip());

  // Tab goes from the text to the die; Space there rolls a name and does not play.
  name.set_text("");
  name.grab_focus();
  test::tapKey(window, GDK_KEY_Tab);
  ASSERT_EQ(window.get_focus(), &die);
  test::tapKey(window, GDK_KEY_space);
  EXPECT_TRUE(test::waitFor([&] { return !name.get_text().empty(); }));
  EXPECT_EQ(navigator().depth(), 1u);

  // The longest name stays in the text's own room, left of the die.
  name.set_text(std::string(24, 'W'));
  ASSERT_TRUE(test::waitFor([&] { return name.get_allocated_width() > 1; }));
  int nameRight = 0, y = 0, dieLeft = 0;
  name.translate_coordinates(page, name.get_allocated_width(), 0, nameRight, y);
  die.translate_coordinates(page, 0, 0, dieLeft, y);
  EXPECT_LE(nameRight, dieLeft);
}

TEST_F(SplashFixture, TheHintIsInTheFieldsColours) {
  start();
  SplashPage& page = splash();
  page.nameField().set_text("");
  Gtk::Label* hint = nullptr;
  for (auto* label : widgetsIn<Gtk::Label>(page)) {
    if (label->get_text() == L10n::current().solverSettingsNameHint()) hint = label;
  }
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->get_visible());
  // White at 60 % on the field's white at 16 %: far from GTK's grey.
  Gdk::RGBA color = hint->get_style_context()->get_color(hint->get_state_flags());
  EXPECT_NEAR(color.get_red(), 1, 0.01);
  EXPECT_NEAR(color.get_green(), 1, 0.01);
  EXPECT_NEAR(color.get_blue(), 1, 0.01);
  EXPECT_NEAR(color.get_alpha(), 0.6, 0.01);
  page.nameField().set_text("Ada");
  EXPECT_FALSE(hint->get_visible());
}

TEST_F(SplashFixture, TheNextPagesTextsComeFromTheCatalogue) {
  {
    std::ofstream out(folder / "settings.json");
    out << R"({"language": "de"})";
  }
  const std::string choiceBefore = L10n::choice().value();
  start();
  ASSERT_EQ(L10n::currentLocale().languageCode, "de");
  splash().play();
  ASSERT_EQ(navigator().depth(), 2u);
  Gtk::Widget& next = navigator().top()->page();
  auto homes = widgetsIn<HomePage>(next);
  ASSERT_EQ(homes.size(), 1u);
  // The empty library's count line and the header's settings button, in German.
  EXPECT_TRUE(test::waitFor([&] { return homes[0]->bodyShown() == "empty"; }));
  EXPECT_EQ(homes[0]->header().countText(), "Noch keine Rätsel");
  auto buttons = homes[0]->header().buttons();
  ASSERT_FALSE(buttons.empty());
  EXPECT_EQ(buttons.back()->label().get_text(), "Einstellungen");
  L10n::choice().set(choiceBefore);
}

TEST(SplashArtTest, IconSizeFollowsTheShorterSide) {
  EXPECT_EQ(SplashArt::iconSize(200), 96);
  EXPECT_EQ(SplashArt::iconSize(500), 140);
  EXPECT_EQ(SplashArt::iconSize(920), 180);
}

TEST(PlayNowButtonTest, HopsThenWigglesThenShines) {
  auto start = PlayNowButton::motionAt(0);
  EXPECT_NEAR(start.hop, 0, 1e-9);
  EXPECT_LT(start.shine, 0);
  EXPECT_NEAR(PlayNowButton::motionAt(0.165).hop, 1, 1e-9);
  auto wiggle = PlayNowButton::motionAt(0.33 + 0.27 / 8);
  EXPECT_EQ(wiggle.hop, 0);
  EXPECT_NEAR(wiggle.wiggle, 1 - 1.0 / 8, 1e-9);
  auto shine = PlayNowButton::motionAt(0.8);
  EXPECT_EQ(shine.wiggle, 0);
  EXPECT_NEAR(shine.shine, 0.5, 1e-9);
}

// The stretched picture paints the gradient that cairo paints itself, within two levels of
// each channel at every pixel, for window sizes from the smallest up and for colours far
// apart; one painter follows a new size and new colours.
TEST(DiagonalGradientTest, PaintsCairosOwnGradient) {
  struct Case {
    int width, height;
    std::array<const char*, 3> colours;
  };
  const Case cases[] = {
      {1360, 920, {"#5B21B6", "#4F46E5", "#0284C7"}},
      {400, 560, {"#5B21B6", "#4F46E5", "#0284C7"}},
      {400, 560, {"#FFFFFF", "#000000", "#FF00FF"}},
      {1921, 1203, {"#BE185D", "#C2410C", "#B45309"}},
      {643, 1001, {"#1E1B4B", "#3730A3", "#0F172A"}},
  };
  DiagonalGradient painter;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.colours[1]);
    const std::array<Gdk::RGBA, 3> colours{Gdk::RGBA(c.colours[0]), Gdk::RGBA(c.colours[1]),
                                           Gdk::RGBA(c.colours[2])};
    auto paintedBy = [&](const std::function<void(const Cairo::RefPtr<Cairo::Context>&)>& paint) {
      auto image = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, c.width, c.height);
      auto cr = Cairo::Context::create(image);
      cr->set_source_rgb(0.5, 0.5, 0.5);
      cr->paint();
      paint(cr);
      image->flush();
      return image;
    };
    auto expected = paintedBy([&](const Cairo::RefPtr<Cairo::Context>& cr) {
      auto gradient = Cairo::LinearGradient::create(0, 0, c.width, c.height);
      const double at[] = {0, 0.52, 1};
      for (int i = 0; i < 3; ++i) {
        gradient->add_color_stop_rgb(at[i], colours[i].get_red(), colours[i].get_green(),
                                     colours[i].get_blue());
      }
      cr->set_source(gradient);
      cr->paint();
    });
    auto painted = paintedBy([&](const Cairo::RefPtr<Cairo::Context>& cr) {
      painter.paint(cr, c.width, c.height, colours);
    });
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < c.height; ++y) {
      const unsigned char* a = expected->get_data() + y * expected->get_stride();
      const unsigned char* b = painted->get_data() + y * painted->get_stride();
      for (int x = 0; x < c.width * 4; ++x) {
        if (x % 4 == 3) continue;
        const int difference = std::abs(a[x] - b[x]);
        if (difference > worst) {
          worst = difference;
          worstX = x / 4;
          worstY = y;
        }
      }
    }
    EXPECT_LE(worst, 2) << "at " << worstX << "," << worstY;
  }
}

TEST(GridLinesTest, FadingLinesEvery44Pixels) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 200, 200);
  auto cr = Cairo::Context::create(surface);
  GridLines::paint(cr, 200, 200);
  surface->flush();
  auto alphaAt = [&](int x, int y) {
    return surface->get_data()[y * surface->get_stride() + x * 4 + 3];
  };
  EXPECT_GT(alphaAt(44, 10), 0);                 // a vertical line near the top
  EXPECT_EQ(alphaAt(20, 10), 0);                 // between lines
  EXPECT_GT(alphaAt(10, 88), 0);                 // a horizontal line
  EXPECT_GT(alphaAt(44, 10), alphaAt(44, 150));  // fading downwards
  EXPECT_EQ(alphaAt(44, 190), 0);                // gone below 85 %
}

}  // namespace
}  // namespace quillet
