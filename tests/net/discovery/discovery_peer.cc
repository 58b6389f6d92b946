// A discovery peer for the tests that run on a LAN of network namespaces: it hosts (a test
// host answering information requests, announced by the real announcer), browses, watches
// or floods, and prints what it sees, one line per event, until SIGINT or its time is up.
//
//   discovery_peer host ID PARTY EPOCH RANK NAME
//   discovery_peer browse
//   discovery_peer watch PARTY SELFID
//   discovery_peer flood COUNT PARTY
//
// It is only ever started inside a namespace that a test made (lan_netns.sh).

#include <glib-unix.h>
#include <glib.h>

#include <cstdio>
#include <iostream>
#include <set>
#include <string>

#include "net/discovery/announcer.hpp"
#include "net/discovery/game_browser.hpp"
#include "net/discovery/party_watch.hpp"
#include "platform/udp.hpp"
#include "support/info_host.hpp"

using namespace quillet;

namespace {

GMainLoop* mainLoop = nullptr;

void say(const std::string& line) {
  std::cout << line << std::endl;
}

int usage() {
  std::cerr << "usage: discovery_peer host ID PARTY EPOCH RANK NAME | browse | watch PARTY SELFID"
               " | flood COUNT PARTY\n";
  return 2;
}

void runLoop() {
  g_unix_signal_add(
      SIGINT,
      [](gpointer) -> gboolean {
        g_main_loop_quit(mainLoop);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  g_main_loop_run(mainLoop);
}

int host(char** argv) {
  testing_support::InfoHost info(GameInfo{argv[6], "LAN game", 2, false, 1}.toJson(),
                                 testing_support::TestWsServer::Listen::everyAddress);
  Announcer announcer;
  Task<void> starting =
      announcer.start(argv[2], {argv[3], std::stoll(argv[4]), std::stoll(argv[5])}, info.port());
  std::string targets = "targets";
  for (const std::string& t : announcer.targets()) targets += " " + t;
  say(targets);
  say("hosting " + std::to_string(info.port()));
  runLoop();
  announcer.stop();
  say("requests " + std::to_string(info.requests()));
  return starting.ready() ? 0 : 1;
}

int browse() {
  GameBrowser browser;
  std::set<std::string> listed;
  std::size_t mostRecords = 0;
  std::size_t mostRequests = 0;
  browser.signal_changed().connect([&] {
    mostRecords = std::max(mostRecords, browser.records().size());
    mostRequests = std::max(mostRequests, browser.requestsRunning());
    for (const GameAnnouncement& g : browser.games()) {
      const std::string line =
          "game " + g.id + " " + g.address + " " + std::to_string(g.port) + " " + g.info->host;
      if (listed.insert(line).second) say(line);
    }
  });
  browser.start().detach();
  if (browser.error()) say("error " + *browser.error());
  runLoop();
  say("most records " + std::to_string(mostRecords) + " requests " + std::to_string(mostRequests));
  std::string now = "listed";
  for (const GameAnnouncement& g : browser.games()) now += " " + g.id;
  say(now);
  browser.dispose();
  return 0;
}

int watch(char** argv) {
  PartyWatch partyWatch(argv[2], argv[3],
                        [](const std::string& address, int port, std::int64_t epoch,
                           std::int64_t rank, const std::string&) {
                          say("other " + address + " " + std::to_string(port) + " " +
                              std::to_string(epoch) + " " + std::to_string(rank));
                        });
  partyWatch.start().detach();
  say(partyWatch.listening() ? "watching" : "not watching");
  runLoop();
  return 0;
}

// Announcements of many made-up games (and, with PARTY, of made-up hosts of that party
// with an epoch of 0), sent every 100 ms to this LAN's broadcast addresses.
int flood(char** argv) {
  const int count = std::stoi(argv[2]);
  const std::string party = argv[3];
  UdpSocket socket("0.0.0.0", 0, true);
  std::vector<std::string> targets = discovery::broadcastTargets(discovery::systemInterfaces());
  struct Round {
    UdpSocket* socket;
    std::vector<std::string> targets;
    int count;
    std::string party;
    int round = 0;
    long sent = 0;
  } state{&socket, targets, count, party};
  g_timeout_add(
      100,
      [](gpointer data) -> gboolean {
        auto* r = static_cast<Round*>(data);
        for (int i = 0; i < r->count; ++i) {
          const std::string id = "f" + std::to_string(r->round) + "x" + std::to_string(i);
          const std::string made = discovery::announcement(id, {r->party, 0, 0}, 1 + (i % 60000));
          for (const std::string& t : r->targets)
            if (r->socket->sendTo(t, discovery::port, made)) ++r->sent;
        }
        ++r->round;
        return G_SOURCE_CONTINUE;
      },
      &state);
  runLoop();
  say("sent " + std::to_string(state.sent));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  mainLoop = g_main_loop_new(nullptr, FALSE);
  const std::string mode = argv[1];
  int status = 2;
  if (mode == "host" && argc == 7) {
    status = host(argv);
  } else if (mode == "browse" && argc == 2) {
    status = browse();
  } else if (mode == "watch" && argc == 4) {
    status = watch(argv);
  } else if (mode == "flood" && argc == 4) {
    status = flood(argv);
  } else {
    status = usage();
  }
  g_main_loop_unref(mainLoop);
  return status;
}
