// The rate dialog's moving parts: the word for the chosen stars cross-fades to the new one
// (at once when the desktop asks for no animations), and the star under the pointer grows
// over a moment under the hand pointer, shrinking back when the pointer leaves.

#include "stats/rate_dialog.hpp"

#include <gdkmm/cursor.h>
#include <gtest/gtest.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <string>

#include "l10n/l10n.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

class RateDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L10n::setCurrent(L10n::resolve("en_US"));
    parent.set_default_size(600, 500);
    parent.show();
  }
  void TearDown() override {
    Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
    test::drain();
  }
  void animations(bool on) { Gtk::Settings::get_default()->property_gtk_enable_animations() = on; }

  // A pointer crossing of star n's input window, as the desktop sends it.
  static void cross(StarRating& rating, int n, bool enter) {
    Gtk::Button& star = rating.star(n);
    GdkEvent* event = gdk_event_new(enter ? GDK_ENTER_NOTIFY : GDK_LEAVE_NOTIFY);
    event->crossing.window = GDK_WINDOW(g_object_ref(star.get_event_window()->gobj()));
    event->crossing.detail = GDK_NOTIFY_ANCESTOR;
    event->crossing.mode = GDK_CROSSING_NORMAL;
    event->crossing.send_event = TRUE;
    gtk_widget_event(GTK_WIDGET(star.gobj()), event);
    gdk_event_free(event);
  }

  static std::string shownWord(RateDialog& dialog) {
    auto* label = dynamic_cast<Gtk::Label*>(dialog.wordStack().get_visible_child());
    return label ? std::string(label->get_text()) : "";
  }

  Gtk::Window parent;
};

TEST_F(RateDialogTest, TheWordCrossFadesUnlessTheDesktopAsksForNoAnimations) {
  for (bool on : {true, false}) {
    animations(on);
    RateDialog dialog(parent, {.title = "Nicely done!", .message = "How was it?", .stars = 2});
    dialog.show();
    ASSERT_TRUE(test::waitForFrame(dialog)) << on;
    EXPECT_EQ(shownWord(dialog), "It was OK") << on;

    dialog.rating().star(3).clicked();
    EXPECT_EQ(dialog.word(), "Good one") << on;
    EXPECT_EQ(shownWord(dialog), "Good one") << on;
    // With animations the old word is still on screen, fading out under the new one.
    EXPECT_EQ(dialog.wordStack().get_transition_running(), on) << on;
    ASSERT_TRUE(test::waitFor([&] { return !dialog.wordStack().get_transition_running(); }));

    dialog.rating().star(3).clicked();  // tapping the rating clears it
    EXPECT_EQ(shownWord(dialog), "No rating") << on;
    EXPECT_EQ(dialog.wordStack().get_transition_running(), on) << on;
    dialog.hide();
  }
}

TEST_F(RateDialogTest, TheStarUnderThePointerGrowsUnderTheHand) {
  for (bool on : {true, false}) {
    animations(on);
    RateDialog dialog(parent, {.title = "Nicely done!", .message = "How was it?", .stars = 2});
    dialog.show();
    ASSERT_TRUE(test::waitForFrame(dialog)) << on;
    StarRating& rating = dialog.rating();
    for (int n = 1; n <= 5; ++n) {
      Glib::RefPtr<Gdk::Window> input = rating.star(n).get_event_window();
      ASSERT_TRUE(input) << n;
      EXPECT_TRUE(input->get_cursor()) << "star " << n << " has the hand";
    }

    cross(rating, 5, true);
    EXPECT_EQ(rating.shown(), 5) << on;
    EXPECT_EQ(rating.targetScaleOf(5), StarRating::hoverScale) << on;
    if (on) {
      EXPECT_LT(rating.scaleOf(5), StarRating::hoverScale);  // it grows, it does not jump
      ASSERT_TRUE(test::waitFor([&] { return rating.scaleOf(5) == StarRating::hoverScale; }));
    } else {
      EXPECT_EQ(rating.scaleOf(5), StarRating::hoverScale);
    }
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(rating.scaleOf(n), 1.0) << n;

    cross(rating, 5, false);
    EXPECT_EQ(rating.shown(), 2) << on;
    EXPECT_EQ(rating.targetScaleOf(5), 1.0) << on;
    if (on) {
      EXPECT_GT(rating.scaleOf(5), 1.0);
    }
    ASSERT_TRUE(test::waitFor([&] { return rating.scaleOf(5) == 1.0; })) << on;
    dialog.hide();
  }
}

}  // namespace
}  // namespace quillet
