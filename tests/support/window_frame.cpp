// A window manager's frame for the display tests, made with Xlib. Xlib's macros clash with
// gtkmm's names: its headers come last, in this file alone.
#include <gtkmm/window.h>

#include "support/ui_test_util.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace quillet::test {

WindowFrame::WindowFrame(Gtk::Window& window, int x, int y, int title, int border)
    : window_(window) {
  GdkWindow* top = window.get_window()->gobj();
  Display* display = GDK_WINDOW_XDISPLAY(top);
  const int width = gdk_window_get_width(top);
  const int height = gdk_window_get_height(top);
  frame_ = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y,
                               static_cast<unsigned>(width + 2 * border),
                               static_cast<unsigned>(height + title + border), 0, 0, 0x808080);
  XMapWindow(display, frame_);
  // A mapped window is unmapped, moved into the frame and mapped again by the server.
  XReparentWindow(display, GDK_WINDOW_XID(top), frame_, border, title);
  XSync(display, False);
}

WindowFrame::~WindowFrame() {
  GdkWindow* top = window_.get_window() ? window_.get_window()->gobj() : nullptr;
  if (!top) return;
  Display* display = GDK_WINDOW_XDISPLAY(top);
  XReparentWindow(display, GDK_WINDOW_XID(top), DefaultRootWindow(display), 0, 0);
  XDestroyWindow(display, frame_);
  XSync(display, False);
}

}  // namespace quillet::test
