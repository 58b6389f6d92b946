// Real pointer input for the display tests, through the X server's XTest extension.
// Xlib's macros clash with gtkmm's names: its headers come last, in this file alone.
#include <gtkmm/widget.h>

#include "ui/ui_test_util.hpp"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace quillet::test {

void realPointer(Gtk::Widget& widget, int x, int y, bool click) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget.gobj());
  int wx = 0, wy = 0, rootX = 0, rootY = 0;
  gtk_widget_translate_coordinates(widget.gobj(), toplevel, x, y, &wx, &wy);
  GdkWindow* top = gtk_widget_get_window(toplevel);
  gdk_window_get_origin(top, &rootX, &rootY);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(top));
  // Above any other test program's windows.
  gdk_window_raise(top);
  XTestFakeMotionEvent(display, -1, rootX + wx, rootY + wy, CurrentTime);
  if (click) {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
  }
  // The server has made every event of the input once this round trip is back.
  XSync(display, False);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace quillet::test
