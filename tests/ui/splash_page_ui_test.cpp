#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "back_nav.hpp"
#include "platform/json.hpp"
#include "quillet_app.hpp"
#include "settings.hpp"
#include "splash_page.hpp"
#include "ui/ui_test_util.hpp"
#include "ui_kit.hpp"
#include "ui_theme.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;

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
    if (app) window.remove();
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

TEST_F(SplashFixture, StartsWithTheStoredName) {
  {
    std::ofstream out(folder / "settings.json");
    out << R"({"playerName": "Marie"})";
  }
  start();
  EXPECT_EQ(splash().nameField().get_text(), "Marie");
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
