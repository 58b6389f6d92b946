// The window's keyboard tells first presses from repeats by the keys it holds down: a key
// whose release it never hears must not turn the next press of that key into a repeat.
#include "shell/hardware_keyboard.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using Phase = HardwareKeyboard::Phase;

std::string nameOf(Phase phase) {
  switch (phase) {
    case Phase::down:
      return "down";
    case Phase::repeat:
      return "repeat";
    case Phase::up:
      return "up";
  }
  return "?";
}

TEST(HardwareKeyboardTest, AKeyReleasedWhileAGrabShadowsTheWindowIsNoLongerHeld) {
  // The steps of a case: "press" and "release" send the D key to the window, "grab" and
  // "ungrab" start and end a grab by a widget of another window, as a modal dialog does.
  struct Case {
    std::vector<std::string> steps;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {{"press", "press"}, {"down", "repeat"}},
      {{"press", "release", "press"}, {"down", "up", "down"}},
      // The release goes to the grabbing window: this one hears only the presses.
      {{"press", "grab", "release", "ungrab", "press"}, {"down", "down"}},
      // A grab that ends before the release changes nothing.
      {{"press", "grab", "ungrab", "release", "press"}, {"down", "up", "down"}},
  };
  Gtk::Window window;
  window.set_default_size(200, 100);
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));
  // Realized, so that it can take the key events, but never shown: the X focus stays.
  Gtk::Window other;
  Gtk::Button grabber;
  other.add(grabber);
  gtk_widget_realize(GTK_WIDGET(grabber.gobj()));
  std::vector<std::string> heard;
  WindowKeyHandler keys(window, [&](const HardwareKeyboard::KeyEvent& event) {
    if (event.keyval == GDK_KEY_d) heard.push_back(nameOf(event.phase));
    return false;
  });
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& step : c.steps) trace += step + " ";
    SCOPED_TRACE(trace);
    heard.clear();
    for (const std::string& step : c.steps) {
      if (step == "press" || step == "release") {
        test::sendKey(window, GDK_KEY_d, step == "press");
      } else if (step == "grab") {
        gtk_grab_add(GTK_WIDGET(grabber.gobj()));
      } else {
        gtk_grab_remove(GTK_WIDGET(grabber.gobj()));
      }
      test::drain();
    }
    EXPECT_EQ(heard, c.heard);
    // Nothing held into the next case.
    test::sendKey(window, GDK_KEY_d, false);
    test::drain();
  }
}

}  // namespace
}  // namespace quillet
