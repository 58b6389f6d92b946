// The tests' relay server as a program, for end-to-end runs of peers in other processes:
//   test_relay [--port N] [--all-addresses] [--promote-on-loss] [--resume-window MS]
//              [--screen CODE] [--log]
// Prints "listening <url>" once it listens and runs until SIGTERM or SIGINT. With --screen a
// TV screen of its own shows CODE (so that a claim of that code finds it); with --log every
// frame that crosses the relay is printed as "frame FROM -> TO: TEXT".

#include <glib-unix.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "support/test_relay.hpp"

int main(int argc, char** argv) {
  quillet::testing_support::TestRelay::Options options;
  std::optional<std::string> screen;
  bool printLog = false;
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
    } else if (arg == "--screen" && i + 1 < argc) {
      screen = argv[++i];
    } else if (arg == "--log") {
      printLog = true;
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
    std::unique_ptr<quillet::testing_support::FakeTvScreen> tv;
    if (screen) {
      relay.giveNextScreen(*screen);
      tv = std::make_unique<quillet::testing_support::FakeTvScreen>(relay.url());
    }
    // The log is printed as it grows, a few times a second.
    struct Printer {
      const quillet::testing_support::TestRelay* relay;
      std::size_t printed = 0;
    } printer{&relay};
    const guint printing =
        printLog ? g_timeout_add(
                       100,
                       +[](gpointer data) -> gboolean {
                         auto* p = static_cast<Printer*>(data);
                         const auto& log = p->relay->log();
                         for (; p->printed < log.size(); ++p->printed)
                           std::printf("frame %s -> %s: %s\n", log[p->printed].from.c_str(),
                                       log[p->printed].to.c_str(), log[p->printed].text.c_str());
                         std::fflush(stdout);
                         return G_SOURCE_CONTINUE;
                       },
                       &printer)
                 : 0;
    std::printf("listening %s\n", url.c_str());
    std::fflush(stdout);
    g_main_loop_run(loop);
    if (printing) g_source_remove(printing);
  }
  g_main_loop_unref(loop);
  return 0;
}
