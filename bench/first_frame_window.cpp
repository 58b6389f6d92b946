// The smallest gtkmm program that opens a window like QUILLET's and reports its first
// frame the same way: the yardstick of the start-up benchmark (bench/startup.sh).
#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/label.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Opens one window with a label, prints a line at its first draw and, when
// QUILLET_REPORT_FIRST_FRAME is "exit", quits after it.
int main(int argc, char** argv) {
  auto app = Gtk::Application::create("app.quillet.MinimalWindow", Gio::APPLICATION_NON_UNIQUE);
  Gtk::ApplicationWindow* window = nullptr;
  app->signal_activate().connect([&] {
    window = new Gtk::ApplicationWindow();
    app->add_window(*window);
    window->set_title("Minimal");
    window->set_default_size(1360, 920);
    auto* label = Gtk::make_managed<Gtk::Label>("Minimal window");
    window->add(*label);
    label->show();
    // The handler must disconnect itself, but its connection exists only once connect() has
    // returned; the shared pointer lets it read the value stored afterwards.
    auto first = std::make_shared<sigc::connection>();
    *first = window->signal_draw().connect(
        [first, app](const Cairo::RefPtr<Cairo::Context>&) {
          first->disconnect();
          std::printf("minimal: first frame\n");
          std::fflush(stdout);
          const char* mode = std::getenv("QUILLET_REPORT_FIRST_FRAME");
          if (mode && std::strcmp(mode, "exit") == 0) {
            // Quitting from an idle callback lets the draw handler return first.
            Glib::signal_idle().connect_once([app] { app->quit(); }, Glib::PRIORITY_HIGH_IDLE);
          }
          return false;
        },
        true);
    window->show();
  });
  int status = app->run(argc, argv);
  delete window;
  return status;
}
