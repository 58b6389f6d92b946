#include "main.hpp"

#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include "full_screen_io.hpp"
#include "quillet_app.hpp"
#include "settings.hpp"

namespace quillet {

void appMain(RunnerLink link) {
  // The runner made the window through GTK's own interface: teach gtkmm its types.
  Gtk::Main::init_gtkmm_internals();

  // The settings' first use loads the settings file.
  auto settings = Settings::live();
  if (settings->fullScreen) setFullScreen(true);

  auto* window = Glib::wrap(link.window);
  auto* app = Gtk::make_managed<QuilletApp>();
  window->add(*app);
  app->show();
  if (link.firstFrame) link.firstFrame();
}

}  // namespace quillet
