#pragma once

// Helpers of the display tests: running the event loop and sending input events.

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>

namespace quillet::test {

// Runs the event loop for a few frames: pending events, idle handlers and the frame
// clock's layout and paint passes.
inline void pump() {
  gint64 until = g_get_monotonic_time() + 60 * 1000;
  while (g_get_monotonic_time() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

inline GdkDevice* keyboard(GdkWindow* window) {
  return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(window)));
}

// Sends one key event to `window`, as the X server would.
inline void sendKey(Gtk::Window& window, guint keyval, bool press = true, guint16 keycode = 0) {
  GdkWindow* gdkWindow = window.get_window()->gobj();
  GdkEvent* event = gdk_event_new(press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  event->key.window = GDK_WINDOW(g_object_ref(gdkWindow));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  event->key.hardware_keycode = keycode ? keycode : static_cast<guint16>(keyval & 0xFF);
  gdk_event_set_device(event, keyboard(gdkWindow));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// A key pressed and released.
inline void tapKey(Gtk::Window& window, guint keyval) {
  sendKey(window, keyval, true);
  sendKey(window, keyval, false);
}

// Sends a button press and release of `button` to `window` at (x, y) of that window.
inline void sendClick(GdkWindow* window, guint button, double x, double y,
                      bool release = true) {
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    if (type == GDK_BUTTON_RELEASE && !release) break;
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
}

}  // namespace quillet::test
