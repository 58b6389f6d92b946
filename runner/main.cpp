// The window runner: creates the GTK application and its one window and hands the
// window to the application library.
#include "my_application.hpp"

int main(int argc, char** argv) {
  MyApplication* app = my_application_new();
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
