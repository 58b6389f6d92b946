/*
 * Shows the badge and its flame in real GTK windows and checks them once test::waitForFrame has
 * succeeded. The first test reads state, sizes, texts and positions from the laid-out widgets, for
 * a streak at risk and one that is not; the second reads painted colours back from an offscreen
 * window.
 */
#include "stats/flame/streak_badge.hpp"

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/window.h>

#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

// The un-premultiplied pixel at (x, y) of a widget's offscreen picture.
guint32 pixelAt(const Glib::RefPtr<Gdk::Pixbuf>& picture, int x, int y) {
  // Rows lie rowstride bytes apart, which can be more than width × channels, so y has to be
  // multiplied by the stride.
  const guint8* p =
      picture->get_pixels() + y * picture->get_rowstride() + x * picture->get_n_channels();
  return (guint32(p[0]) << 16) | (guint32(p[1]) << 8) | p[2];
}

TEST(StreakBadgeTest, ShowsTheFlameBesideTheCountWithOneLabel) {
  struct Case {
    bool atRisk;
    FlameState state;
  };
  for (Case c : {Case{false, FlameState::lit}, Case{true, FlameState::resting}}) {
    Gtk::Window window;
    StreakBadge badge("12", "12-day streak", c.atRisk, 24);
    window.add(badge);
    window.show_all();
    ASSERT_TRUE(test::waitForFrame(window));
    EXPECT_EQ(badge.flame().state(), c.state);
    EXPECT_EQ(badge.flame().get_allocated_width(), 19);  // 0.8 × 24, rounded
    EXPECT_EQ(badge.flame().get_allocated_height(), 24);
    EXPECT_EQ(badge.get_tooltip_text(), "12-day streak");
    EXPECT_EQ(badge.get_accessible()->get_name(), "12-day streak");
    EXPECT_EQ(badge.count().get_text(), "12");
    // The count starts 4 pixels after the flame.
    Gtk::Allocation flame = badge.flame().get_allocation();
    Gtk::Allocation count = badge.count().get_allocation();
    EXPECT_EQ(count.get_x() - (flame.get_x() + flame.get_width()), 4);
  }
}

TEST(StreakBadgeTest, TheFlameWidgetPaintsItsState) {
  Gtk::OffscreenWindow window;
  // At size 40 the inner drop is 20 tall and centred at 0.68 × 40 = 27.2, so it spans about 17.2
  // to 37.2 and holds (16, 30).
  StreakFlame flame(FlameState::lit, 40);
  window.add(flame);
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));
  // The picture can still be null here, so wait for one before reading pixels.
  ASSERT_TRUE(test::waitFor([&] { return bool(window.get_pixbuf()); }));
  auto picture = window.get_pixbuf();
  ASSERT_TRUE(picture);
  // Inside the inner drop: amber; beside the tip: not painted by the flame.
  EXPECT_EQ(pixelAt(picture, 16, 30), 0xFBBF24u);
  EXPECT_NE(pixelAt(picture, 1, 1), 0xF97316u);
  EXPECT_NE(pixelAt(picture, 1, 1), 0xFBBF24u);
}

}  // namespace
}  // namespace quillet
