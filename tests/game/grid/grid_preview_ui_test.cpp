#include "game/grid/grid_preview.hpp"

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <cstdint>
#include <cstdlib>

#include "about/quillet_logo.hpp"
#include "game/grid/grid_preview_painter.hpp"
#include "support/game_support.hpp"
#include "support/puz_builder.hpp"
#include "support/ui_test_util.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

using test::waitFor;
using testing::gridPuzzle;

TEST(GridPreviewView, TakesTheWidthGivenAtTheGridsShape) {
  Gtk::Window window;
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // 4 wide, 2 high: half as tall as wide.
  auto* preview = Gtk::make_managed<GridPreview>(gridPuzzle({"ABCD", "EFGH"}));
  column->pack_start(*preview, false, false);
  column->set_size_request(300, -1);
  window.add(*column);
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));
  ASSERT_TRUE(waitFor([&] { return preview->get_allocated_width() == 300; }));
  EXPECT_EQ(preview->get_allocated_height(), 150);

  // Another puzzle of another shape takes its own height.
  preview->setPuzzle(gridPuzzle({"AB", "CD", "EF"}));
  ASSERT_TRUE(waitFor([&] { return preview->get_allocated_height() == 450; }));
}

// The preview is a printed grid: paper, ink and lines keep their own colours on either
// theme, and only the circles follow the scheme's primary colour of the theme on screen.
TEST(GridPreviewView, KeepsThePapersColoursOnEitherThemeAndCirclesInItsPrimary) {
  testing::RawPuz raw;
  raw.width = 2;
  raw.height = 2;
  raw.solution = "A.CD";
  raw.clues = {"a", "b"};
  raw.sections = {{"GEXT", std::string("\x80\0\0\0", 4)}};  // square 0 circled
  const PuzFile puzzle = PuzFile::parse(testing::buildPuz(raw));
  ASSERT_TRUE(puzzle.circles()[0]);

  // The widget drawn as the window would draw it, read back as 0xAARRGGBB.
  auto paint = [](Gtk::Widget& w) {
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w.get_allocated_width(),
                                               w.get_allocated_height());
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(w.gobj(), cr->cobj());
    surface->flush();
    return surface;
  };
  auto at = [](const Cairo::RefPtr<Cairo::ImageSurface>& s, int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(s->get_data() + y * s->get_stride())[x];
  };
  // Whether `seen` is `primary` laid over white at some opacity (the ring's 80 % times
  // how much of the pixel the ring covers).
  auto tintOf = [](Argb seen, Argb primary) {
    auto ch = [](Argb c, int shift) { return int((c >> shift) & 0xFF); };
    int most = 16;
    for (int shift : {8, 0}) {
      if (255 - ch(primary, shift) > 255 - ch(primary, most)) most = shift;
    }
    const double opacity = (255.0 - ch(seen, most)) / (255 - ch(primary, most));
    if (opacity < 0.3 || opacity > 1.01) return false;
    for (int shift : {16, 8, 0}) {
      const double expected = 255 - opacity * (255 - ch(primary, shift));
      if (std::abs(expected - ch(seen, shift)) > 4) return false;
    }
    return true;
  };

  Argb rings[2] = {};
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    applyTheme(dark, AppScheme::standard());
    Gtk::Window window;
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto* preview = Gtk::make_managed<GridPreview>(puzzle);
    column->pack_start(*preview, false, false);
    column->set_size_request(200, -1);  // squares of 100
    window.add(*column);
    window.show_all();
    ASSERT_TRUE(test::waitForFrame(window));
    ASSERT_TRUE(waitFor([&] { return preview->get_allocated_height() == 200; }));
    const auto surface = paint(*preview);
    EXPECT_EQ(at(surface, 50, 50), 0xFFFFFFFFu) << std::hex << at(surface, 50, 50);
    EXPECT_EQ(at(surface, 150, 50), GridPreviewPainter::ink) << std::hex << at(surface, 150, 50);
    EXPECT_EQ(at(surface, 50, 150), 0xFFFFFFFFu) << std::hex << at(surface, 50, 150);
    // The ring of radius 44 about (50, 50), 1.4 wide: its leftmost point is at x = 6.
    const Argb primary = toArgb(themeColors().primary);
    rings[dark] = at(surface, 6, 50);
    EXPECT_TRUE(tintOf(rings[dark], primary))
        << std::hex << rings[dark] << " for the primary " << primary;
  }
  applyTheme(false, AppScheme::standard());
  // The scheme's primary differs between the two: the ring changed with it.
  EXPECT_NE(rings[0], rings[1]);
}

TEST(QuilletLogoView, TakesItsSizeAndNoMore) {
  Gtk::Window window;
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  auto* logo = Gtk::make_managed<QuilletLogo>(32);
  box->pack_start(*logo, true, true);
  box->set_size_request(200, 120);
  window.add(*box);
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));
  EXPECT_EQ(logo->get_allocated_width(), 32);
  EXPECT_EQ(logo->get_allocated_height(), 32);
}

}  // namespace
}  // namespace quillet
