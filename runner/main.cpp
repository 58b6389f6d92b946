// The window runner: creates the GTK application and its one window and hands the
// window to the application library.
#include <gtk/gtk.h>

#include "main.hpp"

namespace {

constexpr const char* kAppId = "app.quillet.Quillet";

void firstFrame(GtkWindow* window) { gtk_widget_show(GTK_WIDGET(window)); }

void activate(GtkApplication* app, gpointer) {
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "QUILLET");
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 920);
  gtk_widget_set_size_request(window, 400, 560);
  quillet::appMain(GTK_WINDOW(window), {}, firstFrame);
}

}  // namespace

int main(int argc, char** argv) {
  g_set_prgname(kAppId);
  GtkApplication* app = gtk_application_new(kAppId, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
