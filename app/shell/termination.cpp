/*
 * Turns a Unix termination signal into a main-loop callback that first emits the listeners' signal
 * and then runs a replaceable quit step, both kept in function-local statics.
 */
#include "shell/termination.hpp"

#include <gio/gio.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdlib>

namespace quillet::termination {

namespace {

gboolean onSignal(gpointer) {
  signal_terminate().emit();
  if (quit()) quit()();
  // Keeps the source installed, so a second signal runs both steps again.
  return G_SOURCE_CONTINUE;
}

}  // namespace

sigc::signal<void()>& signal_terminate() {
  static sigc::signal<void()> signal;
  static bool installed = [] {
    for (int s : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(s, onSignal, nullptr);
    return true;
  }();
  (void)installed;
  return signal;
}

std::function<void()>& quit() {
  static std::function<void()> q = [] {
    if (GApplication* app = g_application_get_default()) {
      g_application_quit(app);
    } else {
      std::exit(0);
    }
  };
  return q;
}

}  // namespace quillet::termination
