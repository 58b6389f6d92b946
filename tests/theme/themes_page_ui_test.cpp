// The themes page under the real pointer and keyboard of the X server: a click on a card or a
// swatch uses it, and the keyboard focus shows as a ring on the focused card.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/color_scheme.hpp"
#include "settings/settings.hpp"
#include "support/scoped_env.hpp"
#include "support/ui_test_util.hpp"
#include "theme/theme.hpp"
#include "theme/themes_page.hpp"
#include "theme/ui_theme.hpp"

// From gdkx.h, whose Xlib macros clash with gtest's names.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace quillet {
namespace {

namespace fs = std::filesystem;
using test::waitFor;
using testing_support::ScopedEnv;

struct ThemesPageTest : ::testing::Test {
  fs::path folder;
  std::optional<ScopedEnv> settingsFile;
  std::shared_ptr<Settings> settings = std::make_shared<Settings>();
  Gtk::Window window;
  ThemesPage* page = nullptr;

  void SetUp() override {
    char pattern[] = "/tmp/quillet-themes-XXXXXX";
    folder = mkdtemp(pattern);
    settingsFile.emplace("QUILLET_SETTINGS", (folder / "settings.json").string());
    page = Gtk::make_managed<ThemesPage>(settings);
    window.add(*page);
    window.set_default_size(900, 1000);
    window.show_all();
    ASSERT_TRUE(test::waitForFrame(window));
  }
  void TearDown() override {
    schemeChoice().set(AppScheme::standard());
    window.remove();
    test::drain();
    fs::remove_all(folder);
  }
  Gtk::Widget& shape(const std::string& name) {
    auto* found = test::named<Gtk::Widget>(*page, name);
    EXPECT_NE(found, nullptr) << name;
    return found ? *found : *page;
  }
  // The colour drawn at (x, y) of `widget` when it draws itself alone.
  static std::uint32_t pixel(Gtk::Widget& widget, int x, int y) {
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, widget.get_allocated_width(),
                                               widget.get_allocated_height());
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(widget.gobj(), cr->cobj());
    surface->flush();
    const unsigned char* row = surface->get_data() + y * surface->get_stride();
    return reinterpret_cast<const std::uint32_t*>(row)[x];
  }
};

TEST_F(ThemesPageTest, AClickOnACardOrASwatchUsesIt) {
  test::PointerTurn turn;
  const AppScheme& other = AppScheme::builtIn()[2];
  ASSERT_NE(settings->colorTheme, other.id());
  Gtk::Widget& card = shape("theme-" + other.id());
  // Near a corner of the card, away from its name.
  test::realClick(card, card.get_allocated_width() - 12, card.get_allocated_height() - 12);
  ASSERT_TRUE(waitFor([&] { return settings->colorTheme == other.id(); }));
  EXPECT_EQ(schemeChoice().value(), other);
  EXPECT_EQ(Settings::loadFrom(folder / "settings.json")->colorTheme, other.id());

  const Argb colour = ThemesPage::customSwatches()[5];
  // The page is built anew after a choice: the swatch is looked up afterwards.
  ASSERT_TRUE(waitFor(
      [&] { return test::named<Gtk::Widget>(*page, "second-" + color::hex(colour)) != nullptr; }));
  Gtk::Widget& swatch = shape("second-" + color::hex(colour));
  test::realClick(swatch, swatch.get_allocated_width() / 2, swatch.get_allocated_height() / 2);
  ASSERT_TRUE(waitFor([&] { return settings->colorTheme == "custom"; }));
  EXPECT_EQ(page->second(), colour);
  EXPECT_EQ(settings->customColorEnd, static_cast<std::int64_t>(colour));
}

TEST_F(ThemesPageTest, TheKeyboardFocusShowsOnTheFocusedCardAndEnterUsesIt) {
  ASSERT_EQ(std::system(("xdotool windowfocus --sync " +
                         std::to_string(gdk_x11_window_get_xid(window.get_window()->gobj())))
                            .c_str()),
            0);
  ASSERT_TRUE(waitFor([&] { return window.has_toplevel_focus(); }));
  const std::string firstCard = "theme-" + AppScheme::builtIn()[0].id();
  const std::string secondCard = "theme-" + AppScheme::builtIn()[1].id();
  for (int tabs = 0;
       tabs < 6 && !(window.get_focus() && window.get_focus()->get_name() == firstCard); ++tabs) {
    ASSERT_TRUE(test::realKeys("Tab"));
  }
  ASSERT_NE(window.get_focus(), nullptr);
  ASSERT_EQ(window.get_focus()->get_name(), firstCard);
  ASSERT_TRUE(test::realKeys("Tab"));
  Gtk::Widget* focused = window.get_focus();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->get_name(), secondCard);

  // The ring stands just outside the card's outline, on its left edge half-way down, and
  // only on the focused card.
  Gtk::Widget& second = shape(secondCard);
  Gtk::Widget& first = shape(firstCard);
  const int middle = second.get_allocated_height() / 2;
  const Gdk::RGBA ink = themeColors().ink;
  const std::uint32_t ring = pixel(second, 1, middle);
  EXPECT_EQ(ring >> 24, 0xFFu);
  EXPECT_EQ((ring >> 16) & 0xFF, static_cast<std::uint32_t>(ink.get_red() * 255 + 0.5));
  EXPECT_EQ(pixel(first, 1, middle) >> 24, 0u);

  const std::string chosen = AppScheme::builtIn()[1].id();
  ASSERT_TRUE(test::realKeys("Return"));
  ASSERT_TRUE(waitFor([&] { return settings->colorTheme == chosen; }));
  // The focus stays on the card in the page built anew, which shows it chosen.
  ASSERT_TRUE(waitFor([&] {
    Gtk::Widget* now = window.get_focus();
    return now && now->get_name() == secondCard &&
           now->get_accessible()->get_description() == "selected";
  }));
  EXPECT_TRUE(window.get_focus()->has_visible_focus());
}

}  // namespace
}  // namespace quillet
