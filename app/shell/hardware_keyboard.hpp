#pragma once

#include <gtkmm/window.h>

#include <functional>
#include <set>
#include <vector>

namespace quillet {

// The key events of one window, told apart into first presses, repeats and releases,
// offered to every registered handler before the focused control sees them. A key that
// any handler reports as handled goes no further.
class HardwareKeyboard {
 public:
  enum class Phase { down, repeat, up };
  struct KeyEvent {
    Phase phase;
    guint keyval;
    Gdk::ModifierType state;
    // The key on the keyboard and the layout group, to find its unshifted meaning.
    guint16 keycode = 0;
    guint8 group = 0;
  };
  using Handler = std::function<bool(const KeyEvent&)>;

  // The keyboard of `window`, made at the first use and kept with the window.
  static HardwareKeyboard& of(Gtk::Window& window);

  // Returns an id for `removeHandler`.
  int addHandler(Handler handler);
  void removeHandler(int id);

 private:
  explicit HardwareKeyboard(Gtk::Window& window);
  bool dispatch(const KeyEvent& event);

  std::vector<std::pair<int, Handler>> handlers_;
  std::set<guint16> down_;
  int nextId_ = 1;
};

// A key handler of the window that holds `owner`: registered with that window's
// keyboard while `owner` sits in a toplevel window, moved along when it changes windows,
// removed when it leaves its window or when this object goes. `onWindow`, when given,
// hears of every change of window (none once `owner` has left), after the handler has
// moved.
class WindowKeyHandler {
 public:
  WindowKeyHandler(Gtk::Widget& owner, HardwareKeyboard::Handler handler,
                   std::function<void(Gtk::Window*)> onWindow = {});
  ~WindowKeyHandler();
  WindowKeyHandler(const WindowKeyHandler&) = delete;
  WindowKeyHandler& operator=(const WindowKeyHandler&) = delete;

  // The window the handler is registered with, or none.
  Gtk::Window* window() const { return window_; }

 private:
  void follow();
  void leave();

  Gtk::Widget& owner_;
  HardwareKeyboard::Handler handler_;
  std::function<void(Gtk::Window*)> onWindow_;
  Gtk::Window* window_ = nullptr;
  int id_ = 0;
  sigc::connection hierarchy_;
};

// Whether the focused control of `window` edits text (keys there type, they do not
// navigate).
bool focusInTextField(Gtk::Window& window);

}  // namespace quillet
