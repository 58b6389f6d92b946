/*
 * Wraps a child widget and reports user activity around it to a ScreenAwake, which is open only
 * while the wrapper sits in a top-level window. Presses arrive through a gesture on the wrapper,
 * keys and minimising through handlers on the window; attach and detach move those handlers when
 * the widget changes windows. A separate helper puts a link on the clipboard.
 */
#include "keep_screen_on.hpp"

#include <gtkmm/clipboard.h>
#include <gtkmm/window.h>

#include "hardware_keyboard.hpp"

namespace quillet {

KeepScreenOn::KeepScreenOn(std::shared_ptr<Settings> settings, Gtk::Widget& child)
    : awake_(std::make_unique<ScreenAwake>(std::move(settings))) {
  set_visible_window(false);
  add(child);
  child.show();
  press_ = Gtk::GestureMultiPress::create(*this);
  press_->set_button(0);
  // Capture runs before the child's own handling, so presses the child consumes are still noticed;
  // button 0 means any button.
  press_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  press_->signal_pressed().connect([this](int, double, double) { awake_->input(); });
  changed_ = ScreenAwake::changed().signal_changed().connect([this] { awake_->input(); });
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { attach(); });
}

KeepScreenOn::~KeepScreenOn() {
  detach();
  // The signal outlives this widget, and its handler captures this.
  changed_.disconnect();
  awake_->close();
}

void KeepScreenOn::attach() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window == window_) return;
  detach();
  // An unparented widget's toplevel is not a window, so removal ends here, already detached.
  if (!window || !window->get_is_toplevel()) return;
  window_ = window;
  keyHandler_ =
      HardwareKeyboard::of(*window).addHandler([this](const HardwareKeyboard::KeyEvent& e) {
        if (e.phase == HardwareKeyboard::Phase::down) awake_->input();
        return false;  // never consumed
      });
  windowState_ = window->signal_window_state_event().connect(
      [this](GdkEventWindowState* event) {
        if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
          awake_->foreground(!(event->new_window_state & GDK_WINDOW_STATE_ICONIFIED));
        }
        return false;
      },
      false);
  awake_->open();
}

void KeepScreenOn::detach() {
  if (window_ && keyHandler_) HardwareKeyboard::of(*window_).removeHandler(keyHandler_);
  windowState_.disconnect();
  if (window_) awake_->close();
  window_ = nullptr;
  keyHandler_ = 0;
}

bool shareLink(const std::string& link) {
  auto clipboard = Gtk::Clipboard::get();
  if (!clipboard) return false;
  clipboard->set_text(link);
  // Asks for the text to outlast the program.
  clipboard->store();
  return true;
}

}  // namespace quillet
