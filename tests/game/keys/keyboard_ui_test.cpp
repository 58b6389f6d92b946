/*
 * Shows the on-screen keyboard in a real window and checks key positions, taps, long presses and
 * the narrow form. The fixture's open() wires the keyboard's callbacks to the recorders typed,
 * deletes, rebus and pencil, then waits for the layout. Plain taps go through clicked(), while a
 * long press needs pointer events sent to the button's own input window.
 */
#include <gtest/gtest.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

#include "game/keys/keyboard.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using test::waitFor;

// The input window a button takes its clicks in.
GdkWindow* eventWindowOf(Gtk::Widget& button) {
  // A GTK button has no visible window of its own: its input window is a child of the window it is
  // drawn in and carries the button as user data. The child list belongs to GDK and is not freed
  // here.
  for (GList* l = gdk_window_peek_children(button.get_window()->gobj()); l; l = l->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
    if (owner == button.gobj()) return GDK_WINDOW(l->data);
  }
  return nullptr;
}

void releaseButton(GdkWindow* window, double x, double y) {
  GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
  // gdk_event_free drops a reference to the window, so the event must hold one of its own.
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.button = 1;
  event->button.x = x;
  event->button.y = y;
  // GDK warns about a pointer event that holds no device.
  gdk_event_set_device(
      event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

struct KeyboardTest : ::testing::Test {
  Gtk::Window window;
  OnScreenKeyboard* keyboard = nullptr;
  std::vector<std::string> typed;
  int deletes = 0, rebus = 0, pencil = 0;

  void open(const std::string& layout, int width, bool pencilOn = false) {
    OnScreenKeyboard::Options o;
    o.onLetter = [this](const std::string& s) { typed.push_back(s); };
    o.onDelete = [this] { ++deletes; };
    o.onRebus = [this] { ++rebus; };
    o.onSwitchDirection = [] {};
    o.onUndo = [] {};
    o.onPencil = [this] { ++pencil; };
    o.pencilOn = pencilOn;
    o.keyHeight = 44;
    o.layout = layout;
    // Managed, so the window owns the keyboard and the pointer here only borrows it.
    keyboard = Gtk::make_managed<OnScreenKeyboard>(o);
    window.add(*keyboard);
    window.set_default_size(width, 200);
    window.show_all();
    // The position checks need the real allocation, which comes after show_all.
    ASSERT_TRUE(waitFor([&] { return keyboard->get_allocated_width() >= width - 1; }));
  }
  void TearDown() override {
    test::clearWindow(window);
    test::drain();
  }
};

TEST_F(KeyboardTest, KeysShareTheWidthAndTapTheirCallbacks) {
  open("azerty", 600);
  ASSERT_NE(keyboard->letterKey("W"), nullptr);
  keyboard->letterKey("Q")->clicked();
  keyboard->deleteKey().clicked();
  keyboard->rebusKey().clicked();
  EXPECT_EQ(typed, std::vector<std::string>{"Q"});
  EXPECT_EQ(deletes, 1);
  EXPECT_EQ(rebus, 1);
  // 20 units: a letter is 2, the rebus key 3, and azerty's last row has one unit of
  // spacer on each side of its six letters.
  double unit = keyboard->letterKey("A")->get_parent()->get_allocated_width() / 20.0;
  auto x = [&](Gtk::Widget& w) {
    int wx = 0, wy = 0;
    w.translate_coordinates(*keyboard->letterKey("A")->get_parent(), 0, 0, wx, wy);
    // The margin is taken off to get the edge of the key's cell, which is what the units measure.
    return wx - w.get_margin_start();
  };
  // In azerty's last row the rebus key takes units 0 to 3 and a spacer 3 to 4, so W starts at 4.
  // Six letters end at 16, a spacer at 17, and there the delete key starts.
  EXPECT_NEAR(x(*keyboard->letterKey("W")), 4 * unit, 2);
  EXPECT_NEAR(x(*keyboard->letterKey("A")), 0, 2);
  EXPECT_NEAR(x(keyboard->deleteKey()), 17 * unit, 2);
}

TEST_F(KeyboardTest, ALongPressOffersTheAccents) {
  open("spanish", 700);
  Gtk::Button& n = *keyboard->letterKey("N");
  // Pressed and held: the toolkit's long press opens the menu.
  GdkWindow* input = eventWindowOf(n);
  ASSERT_NE(input, nullptr);
  test::sendClick(input, 1, 10, 10, false);
  ASSERT_TRUE(
      waitFor([&] { return keyboard->accentMenu() && keyboard->accentMenu()->get_visible(); }));
  std::vector<std::string> offered;
  for (auto* item : keyboard->accentMenu()->get_children()) {
    offered.push_back(dynamic_cast<Gtk::MenuItem*>(item)->get_label());
  }
  EXPECT_EQ(offered, (std::vector<std::string>{"N", "\u00D1", "\u0147", "\u0143"}));
  // Letting go is not a tap of N.
  releaseButton(input, 10, 10);
  test::drain();
  // Item 0 is the letter itself, so item 2 is its second accent.
  dynamic_cast<Gtk::MenuItem*>(keyboard->accentMenu()->get_children()[2])->activate();
  EXPECT_EQ(typed, std::vector<std::string>{"\u0147"});
  // An open GTK menu grabs the input, so it is closed before the next clicks.
  keyboard->accentMenu()->popdown();
  // Q has no accents: a tap types it and nothing opens.
  keyboard->letterKey("Q")->clicked();
  test::drain();
  test::sendClick(input, 1, 10, 10);  // a short tap of N types N
  EXPECT_EQ(typed, (std::vector<std::string>{"\u0147", "Q", "N"}));
}

TEST_F(KeyboardTest, ANarrowRebusKeyShowsItsGlyph) {
  // 24 units in 300 pixels leave about 12.5 each, so the rebus key has some 37 pixels and its name
  // moves to the tooltip.
  open("russian", 300, true);
  EXPECT_TRUE(waitFor([&] { return keyboard->rebusKey().get_has_tooltip(); }));
  EXPECT_EQ(keyboard->rebusKey().get_tooltip_text(), "Rebus");
  EXPECT_TRUE(keyboard->pencilKey().get_style_context()->has_class("quillet-key-on"));
}

}  // namespace
}  // namespace quillet
