// The window runner: creates the GTK application and its one window and hands the
// window to the application library.
#include <glib.h>

#include "my_application.hpp"

int main(int argc, char** argv) {
  // The program draws with cairo alone and never asks for OpenGL, but GDK on X11 probes
  // GLX when it opens the display (it loads the GL driver and asks the server for its GL
  // visuals) unless told not to: a large part of a start's time before the first frame.
  // A GDK_GL the user set is kept; the one set here is taken away again once GTK has read
  // it (my_application_startup), so that the programs this one starts do not inherit it.
  my_application_disable_gl_probe();
  MyApplication* app = my_application_new();
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
