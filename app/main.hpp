#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace quillet {

// The application library's entry point. The runner calls it once with the window it
// created and the command-line arguments after the program name (which the
// application does not use). The core fills the window and calls `firstFrame` once
// its first frame is drawn, so that the runner can show the window then.
void appMain(GtkWindow* window, std::vector<std::string> arguments, void (*firstFrame)(GtkWindow*));

}  // namespace quillet
