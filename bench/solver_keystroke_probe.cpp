// How long a keystroke takes to reach the solving screen and show on it: a 21 × 21 puzzle
// on the screen in a 1360 × 920 window, a letter key pressed, and the time from the key
// event to the end of the frame that paints its result. Run it under a display:
//   xvfb-run -a build-bench/bench/solver_keystroke_probe [presses]
// It prints the median, the 95th percentile and the worst time in milliseconds, once for
// the whole wait (which includes waiting for the display's next frame) and once for the
// work alone: handling the key plus painting the frame that shows it.
#include <gdk/gdk.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/model/game.hpp"
#include "game/solver/solver_page.hpp"
#include "probe_screens.hpp"
#include "puzzle/puz_writer.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace {

using Clock = std::chrono::steady_clock;

void sendKey(Gtk::Window& window, guint keyval, bool press) {
  GdkWindow* w = window.get_window()->gobj();
  GdkEvent* e = gdk_event_new(press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  e->key.window = GDK_WINDOW(g_object_ref(w));
  e->key.send_event = TRUE;
  e->key.time = GDK_CURRENT_TIME;
  e->key.keyval = keyval;
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                        keyval, &keys, &n) &&
      n > 0) {
    e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  }
  g_free(keys);
  gdk_event_set_device(
      e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(w))));
  gtk_main_do_event(e);
  gdk_event_free(e);
}

}  // namespace

int main(int argc, char** argv) {
  int presses = argc > 1 ? std::atoi(argv[1]) : 300;
  char folder[] = "/tmp/quillet-probe-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("QUILLET_SETTINGS", (std::string(folder) + "/settings.json").c_str(), 1);
  auto app = Gtk::Application::create("app.quillet.KeystrokeProbe", Gio::APPLICATION_NON_UNIQUE);
  app->register_application();
  quillet::applyTheme(false, quillet::AppScheme::standard());
  auto settings = quillet::Settings::live();
  settings->soundEffects = false;

  Gtk::Window window;
  window.set_default_size(1360, 920);
  auto* navigator = Gtk::make_managed<quillet::Navigator>();
  quillet::Entry entry;
  entry.name = "probe";
  auto* page = Gtk::make_managed<quillet::SolverPage>(entry, quillet::probe::bigPuzzle(), settings);
  navigator->push(*page);
  window.add(*navigator);
  window.show_all();

  GdkFrameClock* clock = nullptr;
  std::vector<double> times, work;
  bool waiting = false;
  Clock::time_point sent, paintStart;
  double handled = 0;
  int done = 0;
  const guint letters[] = {GDK_KEY_a, GDK_KEY_b, GDK_KEY_c, GDK_KEY_d, GDK_KEY_e};
  auto loop = Glib::MainLoop::create();

  std::function<void()> next = [&] {
    if (done >= presses) {
      loop->quit();
      return;
    }
    // Alternate typing with moving back, so that the cursor stays inside the grid.
    guint key = done % 2 == 0 ? letters[done % 5] : GDK_KEY_Left;
    waiting = true;
    sent = Clock::now();
    sendKey(window, key, true);
    sendKey(window, key, false);
    handled = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  };
  // Start once the window has painted and the layout has settled.
  Glib::signal_timeout().connect_once(
      [&] {
        quillet::probe::startIntros();
        clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
        g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                           *static_cast<Clock::time_point*>(data) = Clock::now();
                         }),
                         &paintStart);
        g_signal_connect(
            clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
              (*static_cast<std::function<void()>*>(data))();
            }),
            new std::function<void()>([&] {
              if (!waiting) return;
              waiting = false;
              const auto now = Clock::now();
              times.push_back(std::chrono::duration<double, std::milli>(now - sent).count());
              work.push_back(handled +
                             std::chrono::duration<double, std::milli>(now - paintStart).count());
              ++done;
              Glib::signal_idle().connect_once(next);
            }));
        next();
      },
      1500);
  loop->run();

  auto report = [](const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[static_cast<std::size_t>(q * (v.size() - 1))]; };
    std::printf("%s over %zu presses: median %.2f ms, p95 %.2f ms, max %.2f ms\n", what, v.size(),
                at(0.5), at(0.95), v.back());
  };
  report("keystroke to painted frame", times);
  report("work (key handled, frame painted)", work);
  std::string cmd = std::string("rm -rf ") + folder;
  return std::system(cmd.c_str()) == 0 ? 0 : 1;
}
