/*
 * Sorts a window's raw key events into first presses, repeats and releases and offers them to the
 * registered handlers. The set of keycodes held down tells a press from a repeat, so it is emptied
 * whenever releases could go unseen. A handler that follows a widget registers through the
 * window's one shared keyboard object and moves its registration when the widget's toplevel
 * changes.
 */
#include "shell/hardware_keyboard.hpp"

#include <gtk/gtk.h>

#include <algorithm>

namespace quillet {

namespace {
const char* const kDataKey = "quillet-hardware-keyboard";
}

HardwareKeyboard& HardwareKeyboard::of(Gtk::Window& window) {
  auto* existing = static_cast<HardwareKeyboard*>(window.get_data(kDataKey));
  if (existing) return *existing;
  auto* keyboard = new HardwareKeyboard(window);
  // The window owns the keyboard and GLib runs this deleter when the window goes, so a reference
  // from here must not outlive the window.
  window.set_data(kDataKey, keyboard, [](void* p) { delete static_cast<HardwareKeyboard*>(p); });
  return *keyboard;
}

HardwareKeyboard::HardwareKeyboard(Gtk::Window& window) {
  // Connected before the window's own handler, which hands keys to the focused control.
  window.signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        // Inserting fails for a keycode already held: holding key 38 gives down, then repeat,
        // until its release erases it. The keycode serves because the keyval can change with Shift
        // while the key stays down.
        bool repeat = !down_.insert(event->hardware_keycode).second;
        return dispatch({repeat ? Phase::repeat : Phase::down, event->keyval,
                         static_cast<Gdk::ModifierType>(event->state), event->hardware_keycode,
                         event->group});
      },
      false);
  window.signal_key_release_event().connect(
      [this](GdkEventKey* event) {
        down_.erase(event->hardware_keycode);
        return dispatch({Phase::up, event->keyval, static_cast<Gdk::ModifierType>(event->state),
                         event->hardware_keycode, event->group});
      },
      false);
  // Keys released while another window had the focus are never reported.
  window.signal_focus_out_event().connect(
      [this](GdkEventFocus*) {
        down_.clear();
        return false;
      },
      false);
  // Nor are those released while a grab elsewhere (a modal dialog) shadows the window: GTK
  // hands its key events to the grabbing window, even when this window keeps the X focus.
  window.signal_grab_notify().connect([this](bool wasGrabbed) {
    // False means a grab has just begun to shadow the window, true that it has ended.
    if (!wasGrabbed) down_.clear();
  });
}

int HardwareKeyboard::addHandler(Handler handler) {
  int id = nextId_++;
  handlers_.emplace_back(id, std::move(handler));
  return id;
}

void HardwareKeyboard::removeHandler(int id) {
  std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
}

bool HardwareKeyboard::dispatch(const KeyEvent& event) {
  // Every handler sees the event; a handler may add or remove handlers meanwhile.
  auto snapshot = handlers_;
  bool handled = false;
  for (auto& [id, handler] : snapshot) {
    // A handler removed by an earlier one during this event is skipped, as what it captured may be
    // gone. One added meanwhile waits for the next event.
    bool stillThere = std::any_of(handlers_.begin(), handlers_.end(),
                                  [id = id](const auto& entry) { return entry.first == id; });
    if (stillThere && handler(event)) handled = true;
  }
  return handled;
}

WindowKeyHandler::WindowKeyHandler(Gtk::Widget& owner, HardwareKeyboard::Handler handler,
                                   std::function<void(Gtk::Window*)> onWindow)
    : owner_(owner), handler_(std::move(handler)), onWindow_(std::move(onWindow)) {
  hierarchy_ = owner_.signal_hierarchy_changed().connect([this](Gtk::Widget*) { follow(); });
  follow();
}

WindowKeyHandler::~WindowKeyHandler() {
  hierarchy_.disconnect();
  leave();
}

void WindowKeyHandler::follow() {
  auto* window = dynamic_cast<Gtk::Window*>(owner_.get_toplevel());
  // A widget outside any window yields its topmost ancestor instead, which the cast turns into
  // none.
  if (window && !window->get_is_toplevel()) window = nullptr;
  // The hierarchy can change within the same window: the registration then keeps its place and
  // `onWindow_` stays silent.
  if (window == window_) return;
  leave();
  if (window) {
    window_ = window;
    id_ = HardwareKeyboard::of(*window).addHandler(handler_);
  }
  if (onWindow_) onWindow_(window_);
}

void WindowKeyHandler::leave() {
  // Ids start at 1, so 0 means not registered.
  if (window_ && id_) HardwareKeyboard::of(*window_).removeHandler(id_);
  window_ = nullptr;
  id_ = 0;
}

bool focusInTextField(Gtk::Window& window) {
  GtkWidget* focus = gtk_window_get_focus(window.gobj());
  // The focus may sit inside a compound control, so the nearest editable or text view upwards
  // decides. A read-only one counts as no text field.
  for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w)) {
    if (GTK_IS_EDITABLE(w) || GTK_IS_TEXT_VIEW(w)) {
      return GTK_IS_TEXT_VIEW(w) ? gtk_text_view_get_editable(GTK_TEXT_VIEW(w))
                                 : gtk_editable_get_editable(GTK_EDITABLE(w));
    }
  }
  return false;
}

}  // namespace quillet
