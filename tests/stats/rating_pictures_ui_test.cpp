// Pictures of the library's small widgets (rating views, feed badges, grid preview, logo,
// notices and the range picker) in both themes, at 1x and 2x text, narrow and wide; only
// when QUILLET_SHOTS names a folder to write them to.

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <string>

#include "about/quillet_logo.hpp"
#include "game/grid/grid_preview.hpp"
#include "kit/ui_kit.hpp"
#include "sources/dates/range_picker.hpp"
#include "sources/views/feed_badge.hpp"
#include "stats/community_stars.hpp"
#include "stats/your_stars_chip.hpp"
#include "support/game_support.hpp"
#include "support/ui_test_util.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Writes the window as it is laid out now to a PNG in the QUILLET_SHOTS folder. That variable must
// be set, as the test makes sure before its first call. An ASSERT here leaves only this helper.
void shot(Gtk::Window& window, const std::string& name) {
  // Before a frame has passed, the window may not have its final size, and the surface is made to
  // that size.
  ASSERT_TRUE(test::waitForFrame(window));
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, window.get_allocated_width(),
                                             window.get_allocated_height());
  // Draws the widget tree into the image and not onto the screen. The temporary context lives
  // until the end of the statement, so the drawing is done before it is released.
  gtk_widget_draw(GTK_WIDGET(window.gobj()), Cairo::Context::create(surface)->cobj());
  surface->write_to_png((fs::path(std::getenv("QUILLET_SHOTS")) / (name + ".png")).string());
}

// Builds a new column on each call. The widgets are managed and the column has no owner until the
// caller adds it to a window, which then destroys it, so one gallery cannot serve two windows.
Gtk::Widget& gallery() {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_border_width(16);
  auto* stars = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  stars->pack_start(*Gtk::make_managed<CommunityStars>(3.4, 12, 16), false, false);
  // The case without a rating: neither an average nor a count.
  stars->pack_start(*Gtk::make_managed<CommunityStars>(std::nullopt, std::nullopt, 16), false,
                    false);
  stars->pack_start(*Gtk::make_managed<YourStarsChip>(4, nullptr), false, false);
  stars->pack_start(*Gtk::make_managed<YourStarsChip>(2, nullptr, true), false, false);
  column->pack_start(*stars, false, false);

  auto* title = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  title->pack_start(*Gtk::make_managed<Gtk::Label>("Le Quotidien"), false, false);
  title->pack_start(*Gtk::make_managed<FeedBadge>("fr", "fr"), false, false);
  title->pack_start(*Gtk::make_managed<FeedBadge>("pt-BR", "br"), false, false);
  title->pack_start(*Gtk::make_managed<FeedBadge>("nn", "no", FeedBadgeLook::both, 0xFF2E7D32),
                    false, false);
  column->pack_start(*Gtk::make_managed<TitleRoom>(*title), false, false);

  std::vector<std::string> rows = {"ABC.DEF", "GHIJKLM", "NOP.QRS", "TUVWXYZ", "ABC.DEF"};
  GridExtras extras{.voids = {3}, .shades = {{9, 0xFFCC00}}, .barsRight = {15}};
  auto* previews = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  auto* preview = Gtk::make_managed<GridPreview>(testing::gridPuzzle(rows, {}, extras));
  preview->set_size_request(220, -1);
  previews->pack_start(*preview, false, false);
  previews->pack_start(*Gtk::make_managed<QuilletLogo>(32), false, false);
  previews->pack_start(*Gtk::make_managed<QuilletLogo>(64), false, false);
  column->pack_start(*previews, false, false);
  return *column;
}

TEST(RatingPictures, WidgetsInBothThemesAndTextSizes) {
  if (!std::getenv("QUILLET_SHOTS")) GTEST_SKIP() << "pictures only with QUILLET_SHOTS";
  auto settings = Gtk::Settings::get_default();
  // Kept to be put back at the end, since the setting and the theme hold for the whole process and
  // would change the tests that run later.
  const int dpi = settings->property_gtk_xft_dpi();
  for (double scale : {1.0, 2.0}) {
    // GTK takes this in 1024ths of a dot per inch: 96 * 1024 = 98304 for normal text, twice that
    // for 2x.
    settings->property_gtk_xft_dpi() = static_cast<int>(scale * 96 * 1024);
    for (bool dark : {false, true}) {
      applyTheme(dark, AppScheme::standard());
      // Goes into the file names so that no picture overwrites another: dark at 2x and 420 wide
      // gives "widgets-dark-2x-420.png".
      const std::string tag = std::string(dark ? "dark" : "light") + (scale > 1 ? "-2x" : "-1x");
      for (int width : {420, 900}) {
        Gtk::Window window;
        window.set_default_size(width, 700);
        window.get_style_context()->add_class("quillet-page");
        window.add(gallery());
        window.show_all();
        shot(window, "widgets-" + tag + "-" + std::to_string(width));

        bool done = false;
        // The picker runs on its own while the test goes on. Fixed dates are passed, not ones
        // taken from the clock, and the callback only notes that the picker has ended.
        detach(range_picker::pickDateRange(Watched<Gtk::Widget>(&window), year(2026) / 1 / 10,
                                           DateRange{year(2026) / 2 / 3, year(2026) / 2 / 9},
                                           year(2026) / 3 / 20, "Show dates"),
               [&](std::optional<DateRange>) { done = true; });
        RangePickerDialog* picker = nullptr;
        // The call hands back no dialog, so it is looked for among the open windows; `picker`
        // keeps the match when the search returns true.
        ASSERT_TRUE(test::waitFor([&] {
          for (auto* w : Gtk::Window::list_toplevels()) {
            if ((picker = dynamic_cast<RangePickerDialog*>(w)) && picker->get_visible())
              return true;
          }
          return false;
        }));
        shot(*picker, "range-" + tag + "-" + std::to_string(width));
        picker->response(Gtk::RESPONSE_CANCEL);
        // The callback writes to `done` by reference, so this round must not end before it has
        // run. It also sees the picker finished before its parent window is destroyed.
        ASSERT_TRUE(test::waitFor([&] { return done; }));
      }
    }
  }
  settings->property_gtk_xft_dpi() = dpi;
  applyTheme(false, AppScheme::standard());
}

}  // namespace
}  // namespace quillet
