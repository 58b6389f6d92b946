// The tests' relay server as a program, for end-to-end runs of peers in other processes:
//   test_relay [--port N] [--all-addresses] [--promote-on-loss] [--resume-window MS]
// Prints "listening <url>" once it listens and runs until SIGTERM or SIGINT.

#include <glib-unix.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/test_relay.hpp"

int main(int argc, char** argv) {
  quillet::testing_support::TestRelay::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      options.port = std::atoi(argv[++i]);
    } else if (arg == "--all-addresses") {
      options.loopbackOnly = false;
    } else if (arg == "--promote-on-loss") {
      options.promoteOnHostLoss = true;
    } else if (arg == "--resume-window" && i + 1 < argc) {
      options.resumeWindowMs = static_cast<unsigned>(std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "test_relay: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto quit = +[](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  {
    quillet::testing_support::TestRelay relay(options);
    std::string url = relay.url();
    if (!options.loopbackOnly) url = "ws://0.0.0.0:" + std::to_string(relay.port());
    std::printf("listening %s\n", url.c_str());
    std::fflush(stdout);
    g_main_loop_run(loop);
  }
  g_main_loop_unref(loop);
  return 0;
}
