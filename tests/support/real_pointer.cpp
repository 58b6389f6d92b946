// Real pointer input for the display tests, through the X server's XTest extension.
// Xlib's macros clash with gtkmm's names: its headers come last, in this file alone.
#include <fcntl.h>
#include <gtkmm/widget.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "support/ui_test_util.hpp"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace quillet::test {

PointerTurn::PointerTurn() {
  // One pointer per display: only test programs on the same display take turns.
  std::string display = gdk_display_get_name(gdk_display_get_default());
  for (char& c : display) {
    if (c == '/') c = '_';
  }
  std::string path = std::string(g_get_tmp_dir()) + "/quillet-ui-tests-pointer" + display + ".lock";
  fd_ = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) flock(fd_, LOCK_EX);
}

PointerTurn::~PointerTurn() {
  if (fd_ >= 0) close(fd_);  // gives the turn back
}

void realPointer(Gtk::Widget& widget, int x, int y, bool click, unsigned button, Press press) {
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
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
  } else if (press != Press::none) {
    XTestFakeButtonEvent(display, button, press == Press::down ? True : False, CurrentTime);
  }
  // The server has made every event of the input once this round trip is back.
  XSync(display, False);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace quillet::test
