#pragma once

#include <functional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace quillet {

// What the window runner hands the application library when it starts it.
struct RunnerLink {
  // The runner's one window, not shown yet; the application fills it.
  GtkWindow* window = nullptr;
  // The command-line arguments after the program name: a join or TV-claim link among them
  // is taken as the route the program was started with.
  std::vector<std::string> arguments;
  // Called once when the first frame is built: the runner shows the window then, so
  // that nobody sees an empty window.
  std::function<void()> firstFrame;
};

// The application library's entry point: prepares the application's global services,
// fills the window with the application frame and signals its first frame.
void appMain(RunnerLink link);

}  // namespace quillet
