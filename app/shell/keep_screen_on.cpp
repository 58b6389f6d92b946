/*
 * Feeds signs of activity in the wrapped page to its `ScreenAwake`, and sends links to the
 * clipboard. Presses and keys go in as input, while the window that holds the page decides when it
 * is opened, closed or in the foreground.
 */
#include "shell/keep_screen_on.hpp"

#include <gtkmm/clipboard.h>
#include <gtkmm/window.h>

namespace quillet {

KeepScreenOn::KeepScreenOn(std::shared_ptr<Settings> settings, Gtk::Widget& child)
    : awake_(std::make_unique<ScreenAwake>(std::move(settings))) {
  set_visible_window(false);
  add(child);
  child.show();
  press_ = Gtk::GestureMultiPress::create(*this);
  // Button 0 stands for every mouse button, and the capture phase sees a press before the controls
  // inside.
  press_->set_button(0);
  press_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  press_->signal_pressed().connect([this](int, double, double) { awake_->input(); });
  changed_ = ScreenAwake::changed().signal_changed().connect([this] { awake_->input(); });
  // This may call `windowChanged` at once if the widget already sits in a window, so `awake_` must
  // exist by now.
  keys_ = std::make_unique<WindowKeyHandler>(
      *this,
      [this](const HardwareKeyboard::KeyEvent& e) {
        if (e.phase == HardwareKeyboard::Phase::down) awake_->input();
        return false;  // never consumed
      },
      [this](Gtk::Window* window) { windowChanged(window); });
}

KeepScreenOn::~KeepScreenOn() {
  // Destroying the handler does not report a lost window, so the closing is done by hand next.
  keys_.reset();
  windowChanged(nullptr);
  changed_.disconnect();
}

void KeepScreenOn::windowChanged(Gtk::Window* window) {
  windowState_.disconnect();
  awake_->close();
  if (!window) return;
  windowState_ = window->signal_window_state_event().connect(
      [this](GdkEventWindowState* event) {
        // Maximising and the like also arrive here. Minimising sets the bit in both fields and
        // gives false; restoring clears it in the new state and gives true.
        if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
          awake_->foreground(!(event->new_window_state & GDK_WINDOW_STATE_ICONIFIED));
        }
        return false;
      },
      false);
  awake_->open();
}

bool shareLink(const std::string& link) {
  auto clipboard = Gtk::Clipboard::get();
  if (!clipboard) return false;
  clipboard->set_text(link);
  // Asks for the text to be kept after the program ends.
  clipboard->store();
  return true;
}

}  // namespace quillet
