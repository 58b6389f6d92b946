#include "main.hpp"

#include <gtkmm.h>

namespace quillet {

void appMain(GtkWindow* window, std::vector<std::string> /*arguments*/, void (*firstFrame)(GtkWindow*)) {
  auto* win = Glib::wrap(window);
  auto* label = Gtk::make_managed<Gtk::Label>("QUILLET");
  win->add(*label);
  label->show();
  label->signal_draw().connect(
      [window, firstFrame, done = false](const Cairo::RefPtr<Cairo::Context>&) mutable {
        if (!done && firstFrame) {
          done = true;
          firstFrame(window);
        }
        return false;
      },
      false);
  if (firstFrame) {
    // A window that is not yet mapped never draws: show it; the draw then confirms.
    firstFrame(window);
  }
}

}  // namespace quillet
