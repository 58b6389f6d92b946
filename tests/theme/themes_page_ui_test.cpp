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
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"
#include "theme/text_scaling.hpp"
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
    test::clearWindow(window);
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

// Text at twice its size: each card's name is drawn whole at the scaled size (its white
// ink reaches as far as the whole name does), inside its card, and the cards fit a narrow
// window.
TEST_F(ThemesPageTest, SchemeNamesAreWholeAtTwiceTheTextSize) {
  test::TextScale twice(2);
  Gtk::Window narrow;
  auto* enlarged = Gtk::make_managed<ThemesPage>(settings);
  narrow.add(*enlarged);
  narrow.set_default_size(400, 800);
  narrow.show_all();
  ASSERT_TRUE(test::waitForFrame(narrow));
  EXPECT_LE(narrow.get_allocated_width(), 400);

  // The chosen card (the first) also shows a white check: the others are measured.
  for (std::size_t i = 1; i < AppScheme::builtIn().size(); ++i) {
    const AppScheme& scheme = AppScheme::builtIn()[i];
    SCOPED_TRACE(scheme.id());
    auto* card = test::named<Gtk::Widget>(*enlarged, "theme-" + scheme.id());
    ASSERT_NE(card, nullptr);
    auto layout = card->create_pango_layout(scheme.name());
    Pango::FontDescription font = card->get_style_context()->get_font();
    font.set_weight(Pango::WEIGHT_HEAVY);
    font.set_absolute_size(TextScaling::app(2, 15) * PANGO_SCALE);
    layout->set_font_description(font);
    int nameWidth = 0, nameHeight = 0;
    layout->get_pixel_size(nameWidth, nameHeight);

    const int w = card->get_allocated_width(), h = card->get_allocated_height();
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
    gtk_widget_draw(card->gobj(), Cairo::Context::create(surface)->cobj());
    surface->flush();
    int right = -1;
    for (int y = 0; y < h; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(surface->get_data() + y * surface->get_stride());
      for (int x = 0; x < w; ++x) {
        const std::uint32_t p = row[x];
        const bool white = (p >> 24) == 0xFF && ((p >> 16) & 0xFF) > 235 &&
                           ((p >> 8) & 0xFF) > 235 && (p & 0xFF) > 235;
        // The card's own ground is light too: only the gradient strip's upper part counts.
        if (white && y < nameHeight + 24) right = std::max(right, x);
      }
    }
    // 4 px of focus room and 10 px of padding before the name.
    EXPECT_GE(right, 4 + 10 + nameWidth - 4) << "the name is cut";
    EXPECT_LT(right, w - 4);
  }
}

}  // namespace
}  // namespace quillet
