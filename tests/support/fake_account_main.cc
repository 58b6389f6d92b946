// The tests' fake account server as a program, for runs of the whole application:
//   fake_account [--progress <puzzle key> <fill letters>]… [--providers <a,b,…>]
//                [--pow <bits>] [--human] [--steam-ticket <hex>] [--reauth <path prefix>]…
// Each --progress stores a puzzle record as another device would have pushed it (plain,
// not sealed). --providers lists the sign-in kinds offered; --pow and --human set what a
// new recovery-key sync must pass; --steam-ticket is the store ticket accepted; each
// --reauth makes the first request under the prefix answer "reauth_needed". Prints "listening
// <origin>" once it listens and runs until SIGTERM or SIGINT; every request is written to stderr as
// it arrives.

#include <glib-unix.h>
#include <glib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "account/records/envelope.hpp"
#include "platform/json.hpp"
#include "support/fake_account_server.hpp"

using namespace quillet;

int main(int argc, char** argv) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto quit = +[](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  {
    testing_support::FakeAccountServer server;
    std::int64_t pow = 8;
    bool human = false;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--progress" && i + 2 < argc) {
        const std::string key = argv[++i];
        const std::string letters = argv[++i];
        Json fill = Json::array();
        for (const char c : letters) fill.push_back(c == '.' ? "" : std::string(1, c));
        const Json p = {{"fill", fill},
                        {"marks", nullptr},
                        {"pencil", Json::array()},
                        {"elapsed", 754},
                        {"solved", false},
                        {"progress", 0.5},
                        {"title", "Synced puzzle"},
                        {"t", 1'900'000'000'000}};
        const Json record = {
            {"p", p}, {"done", nullptr}, {"stars", nullptr}, {"feeds", Json::array()}};
        server.put("puzzle/" + key, envelope::sealWithNonce("puzzle/" + key, record, std::nullopt));
      } else if (arg == "--providers" && i + 1 < argc) {
        std::vector<std::string> kinds;
        gchar** parts = g_strsplit(argv[++i], ",", -1);
        for (gchar** part = parts; *part; ++part) kinds.emplace_back(*part);
        g_strfreev(parts);
        server.setProviders(std::move(kinds));
      } else if (arg == "--pow" && i + 1 < argc) {
        pow = std::stoll(argv[++i]);
        server.setKeyWork(pow, human);
      } else if (arg == "--human") {
        human = true;
        server.setKeyWork(pow, human);
      } else if (arg == "--steam-ticket" && i + 1 < argc) {
        server.setStoreTicket(argv[++i]);
      } else if (arg == "--reauth" && i + 1 < argc) {
        server.inject(argv[++i], testing_support::FakeAccountServer::Fault::reauth);
      } else {
        std::fprintf(stderr, "fake_account: unknown argument %s\n", argv[i]);
        return 2;
      }
    }
    server.onRequest([](const testing_support::FakeAccountServer::Received& request) {
      std::fprintf(stderr, "fake_account: %s %s\n", request.method.c_str(), request.path.c_str());
    });
    std::printf("listening %s\n", server.origin().c_str());
    std::fflush(stdout);
    g_main_loop_run(loop);
  }
  g_main_loop_unref(loop);
  return 0;
}
