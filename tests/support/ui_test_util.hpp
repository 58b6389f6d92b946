#pragma once

// Helpers of the display tests: running the event loop until a condition holds, failing
// on warnings, and sending input events.

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kit/ui_kit.hpp"

namespace quillet::test {

// The widget named `name` (set_name) in the tree under `root`, `root` included, when it
// is a W; else none.
template <typename W>
W* named(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) return dynamic_cast<W*>(&root);
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (auto* found = named<W>(*child, name)) return found;
    }
  }
  return nullptr;
}

// Runs what the event loop has ready now (events, idle handlers), without waiting.
inline void drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Takes the window's child out and deletes it with everything it listens to, as a page
// that is closed would be (the toolkit's remove() alone would keep it alive).
inline void clearWindow(Gtk::Window& window) {
  if (Gtk::Widget* child = window.get_child()) dropChild(window, *child);
  drain();
}

// Runs the event loop until `done()` holds or `timeoutMs` has passed, and says whether it
// holds. The loop sleeps until something happens, so it returns as soon as it can; the
// time-out only bounds a test whose condition never comes, and is long because a test
// machine running many sanitizer builds at once can starve a window for seconds.
template <typename Condition>
[[nodiscard]] bool waitFor(Condition done, int timeoutMs = 30000) {
  bool expired = false;
  const guint timer = g_timeout_add(
      timeoutMs,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  bool holds = false;
  while (!(holds = done()) && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
  return holds;
}

// Waits until the window of `widget` is on the screen and has painted a frame since the
// call: layout and drawing queued before the call are done.
[[nodiscard]] inline bool waitForFrame(Gtk::Widget& widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget.gobj());
  const bool onScreen = waitFor([&] {
    GdkWindow* window = gtk_widget_get_window(top);
    return gtk_widget_get_mapped(top) && window &&
           !(gdk_window_get_state(window) & GDK_WINDOW_STATE_WITHDRAWN);
  });
  if (!onScreen) return false;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(top);
  const gint64 before = gdk_frame_clock_get_frame_counter(clock);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
  return waitFor([&] { return gdk_frame_clock_get_frame_counter(clock) > before; });
}

// Warnings and criticals fail the display tests: each one is a failure of the test that
// runs when it is logged (see failOnWarnings). A test that provokes one on purpose says so
// with an ExpectLog, which in turn fails the test when no such message came.
class ExpectLog {
 public:
  // Messages of the log domain `domain` ("" for the program's own) that contain `fragment`.
  ExpectLog(std::string domain, std::string fragment)
      : domain_(std::move(domain)), fragment_(std::move(fragment)) {
    std::lock_guard lock(mutex());
    active().push_back(this);
  }
  ~ExpectLog() {
    {
      std::lock_guard lock(mutex());
      std::erase(active(), this);
    }
    EXPECT_GT(seen_, 0) << "no message \"" << fragment_ << "\" from " << domain_;
  }
  ExpectLog(const ExpectLog&) = delete;
  ExpectLog& operator=(const ExpectLog&) = delete;

  // Whether a message was expected; counts it for its expectation.
  static bool matches(const std::string& domain, const std::string& message) {
    std::lock_guard lock(mutex());
    for (ExpectLog* e : active()) {
      if (e->domain_ == domain && message.find(e->fragment_) != std::string::npos) {
        ++e->seen_;
        return true;
      }
    }
    return false;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<ExpectLog*>& active() {
    static std::vector<ExpectLog*> all;
    return all;
  }
  std::string domain_, fragment_;
  int seen_ = 0;
};

// How many warnings and criticals came that no test expected.
inline std::atomic<int>& unexpectedWarnings() {
  static std::atomic<int> count = 0;
  return count;
}

// Makes every warning and critical that no ExpectLog expects a failure of the running
// test (and of the program, when it comes outside a test). Call it once, first.
inline void failOnWarnings() {
  g_log_set_writer_func(
      [](GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
        if (!(level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))) {
          return g_log_writer_default(level, fields, count, nullptr);
        }
        std::string domain, message;
        for (gsize i = 0; i < count; ++i) {
          const char* value = static_cast<const char*>(fields[i].value);
          std::string text =
              fields[i].length < 0 ? std::string(value) : std::string(value, fields[i].length);
          if (std::string_view(fields[i].key) == "GLIB_DOMAIN") domain = std::move(text);
          if (std::string_view(fields[i].key) == "MESSAGE") message = std::move(text);
        }
        if (ExpectLog::matches(domain, message)) return G_LOG_WRITER_HANDLED;
        ++unexpectedWarnings();
        ADD_FAILURE() << ((level & G_LOG_LEVEL_WARNING) ? "warning" : "critical") << " from "
                      << (domain.empty() ? "the program" : domain) << ": " << message;
        return g_log_writer_default(level, fields, count, nullptr);
      },
      nullptr, nullptr);
}

// Real pointer input through the X server (XTest), so that the server and GDK decide
// which window gets it, as they do for the user's mouse. The pointer is shared by every
// window on the display: a test that uses it places its window away from the others'
// (which open in the top-left corner). x and y are in `widget`'s own coordinates; each
// call returns when the loop has handled what the input caused.
// `button` is the X button: 1 primary, 3 secondary, 4 and 5 a wheel's notch up and down.
// Without a click, `press` may hold the button down or let it go after the move.
enum class Press { none, down, up };
void realPointer(Gtk::Widget& widget, int x, int y, bool click, unsigned button = 1,
                 Press press = Press::none);  // in real_pointer.cpp

// Held by a test that uses the real pointer, for as long as its window is on screen: test
// programs that share a display (run by hand under one X server) take turns. The shards
// that ctest runs each have a display of their own (support/own_display.sh).
class PointerTurn {
 public:
  PointerTurn();  // waits for the turn
  ~PointerTurn();
  PointerTurn(const PointerTurn&) = delete;
  PointerTurn& operator=(const PointerTurn&) = delete;

 private:
  int fd_;
};

// A frame around a shown window, made as a reparenting window manager makes one: an X
// window of its own at (x, y) on the screen holds the window `title` pixels down and
// `border` pixels in, so that the window's position (its frame's) and its content's origin
// differ as they do under a real window manager. The window goes back to the screen's root
// when the frame goes, which must be before the window itself goes.
class WindowFrame {  // in window_frame.cpp
 public:
  WindowFrame(Gtk::Window& window, int x, int y, int title, int border);
  ~WindowFrame();
  WindowFrame(const WindowFrame&) = delete;
  WindowFrame& operator=(const WindowFrame&) = delete;

 private:
  Gtk::Window& window_;
  unsigned long frame_ = 0;
};

inline void movePointer(Gtk::Widget& widget, int x, int y) {
  realPointer(widget, x, y, false);
}
inline void realClick(Gtk::Widget& widget, int x, int y, unsigned button = 1) {
  realPointer(widget, x, y, true, button);
}
// A real drag with the primary button, in `steps` moves, each handled before the next.
inline void realDrag(Gtk::Widget& widget, int x0, int y0, int x1, int y1, int steps,
                     const std::function<void()>& eachMove = {}) {
  realPointer(widget, x0, y0, false, 1, Press::down);
  for (int i = 1; i <= steps; ++i) {
    realPointer(widget, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, false);
    if (eachMove) eachMove();
  }
  realPointer(widget, x1, y1, false, 1, Press::up);
}

// The text of the tooltip on screen, or "" when none shows.
inline std::string shownTooltip() {
  std::string text;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    auto* window = GTK_WIDGET(w->data);
    if (!gtk_widget_get_mapped(window) ||
        g_strcmp0(G_OBJECT_TYPE_NAME(window), "GtkTooltipWindow")) {
      continue;
    }
    gtk_container_forall(
        GTK_CONTAINER(window),
        [](GtkWidget* child, gpointer out) {
          auto find = [](auto& self, GtkWidget* widget, std::string& found) -> void {
            if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget)) {
              found += gtk_label_get_text(GTK_LABEL(widget));
            } else if (GTK_IS_CONTAINER(widget)) {
              GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
              for (GList* c = children; c; c = c->next) self(self, GTK_WIDGET(c->data), found);
              g_list_free(children);
            }
          };
          find(find, child, *static_cast<std::string*>(out));
        },
        &text);
  }
  g_list_free(windows);
  return text;
}

inline GdkDevice* keyboard(GdkWindow* window) {
  return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(window)));
}

// The key that types `keyval` on the display's keyboard (key bindings look keys up by it).
inline guint16 keycodeOf(guint keyval) {
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  guint16 keycode = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                        keyval, &keys, &count) &&
      count > 0) {
    keycode = static_cast<guint16>(keys[0].keycode);
  }
  g_free(keys);
  return keycode;
}

// Sends one key event to `window`, as the X server would, with the modifiers `state` held.
inline void sendKey(Gtk::Window& window, guint keyval, bool press = true, guint16 keycode = 0,
                    guint state = 0) {
  GdkWindow* gdkWindow = window.get_window()->gobj();
  GdkEvent* event = gdk_event_new(press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  event->key.window = GDK_WINDOW(g_object_ref(gdkWindow));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  event->key.state = state;
  event->key.hardware_keycode = keycode ? keycode : keycodeOf(keyval);
  gdk_event_set_device(event, keyboard(gdkWindow));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// Real key presses through the X server (xdotool's key names, as "c a t" or "ctrl+z"),
// sent to the window with the X focus. They come in their own time: the sentinel key F12
// follows them, and this returns once its release has come, when every key before it has
// been handled, so that a check that the keys did NOT do something cannot pass on a key
// still on its way. The sentinel itself never reaches the program. Says whether the keys
// went out and the sentinel came.
[[nodiscard]] inline bool realKeys(const std::string& names, int delayMs = 20) {
  bool sentinelReleased = false;
  gdk_event_handler_set(
      [](GdkEvent* event, gpointer released) {
        if ((event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) &&
            event->key.keyval == GDK_KEY_F12) {
          if (event->type == GDK_KEY_RELEASE) *static_cast<bool*>(released) = true;
          return;
        }
        gtk_main_do_event(event);
      },
      &sentinelReleased, nullptr);
  const std::string command =
      "xdotool key --delay " + std::to_string(delayMs) + " " + names + " F12";
  const bool came = std::system(command.c_str()) == 0 && waitFor([&] { return sentinelReleased; });
  gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                        nullptr);
  return came;
}

// Tells `window` that it has the keyboard focus, as the window manager would: its
// focused control then has the focus for real (and can show it).
inline void focusWindow(Gtk::Window& window) {
  GdkWindow* gdkWindow = window.get_window()->gobj();
  GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
  event->focus_change.window = GDK_WINDOW(g_object_ref(gdkWindow));
  event->focus_change.send_event = TRUE;
  event->focus_change.in = TRUE;
  gdk_event_set_device(event, keyboard(gdkWindow));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// A key pressed and released.
inline void tapKey(Gtk::Window& window, guint keyval) {
  sendKey(window, keyval, true);
  sendKey(window, keyval, false);
}

// Sends one button event (GDK_BUTTON_PRESS or GDK_BUTTON_RELEASE) of `button` to
// `window` at (x, y) of that window.
inline void sendButton(GdkWindow* window, GdkEventType type, guint button, double x, double y) {
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
  GdkEvent* event = gdk_event_new(type);
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.button = button;
  event->button.x = x;
  event->button.y = y;
  gdk_event_set_device(event, pointer);
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// Sends a button press and release of `button` to `window` at (x, y) of that window.
inline void sendClick(GdkWindow* window, guint button, double x, double y, bool release = true) {
  sendButton(window, GDK_BUTTON_PRESS, button, x, y);
  if (release) sendButton(window, GDK_BUTTON_RELEASE, button, x, y);
}

// The texts of the message bars on screen (showMessageBar), oldest first.
inline std::vector<std::string> messageBarTexts() {
  std::vector<std::string> texts;
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (!w->get_visible() || !w->get_style_context()->has_class("quillet-message-bar")) continue;
    if (auto* label = dynamic_cast<Gtk::Label*>(w->get_child())) texts.push_back(label->get_text());
  }
  return texts;
}

}  // namespace quillet::test
