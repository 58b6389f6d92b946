#pragma once

// Ending the program by a signal (SIGTERM, SIGINT, SIGHUP): whoever holds unsaved state
// listens and writes it, then the application quits.

#include <sigc++/signal.h>

#include <functional>

namespace quillet::termination {

// Emitted on the main loop when a terminating signal arrived, before the program quits.
// The signal handlers are installed by the first call.
sigc::signal<void()>& signal_terminate();

// What runs after the listeners: quits the default GApplication, or exits when there is
// none. Tests replace it.
std::function<void()>& quit();

}  // namespace quillet::termination
