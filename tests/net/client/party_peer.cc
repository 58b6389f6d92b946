// A headless party peer on the logic library: it hosts a Wi-Fi party or joins one, with a
// Game on a puzzle file, driven by commands on stdin, and prints what happens, one line per
// event. Tests start it over loopback, or inside network namespaces they made, and end it
// by its process id (or with "quit").
//
// Commands, one per line:
//   host FILE [loopback|lan] [PORT]
//                              host the puzzle; prints "hosting PORT CODE". "loopback" binds
//                              127.0.0.1 and announces nothing; "lan" binds every address
//                              and announces (only ever inside a test's own namespace);
//                              PORT, when given, is the port to try first.
//   join ADDRESS PORT [CODE]   join a LAN host; prints "joined ID" or "failed TEXT"
//   type CELL LETTERS          types at a cell
//   quit
// Events: "cell I VALUE" for every cell whose text changed, "players N", "ended TEXT",
// "lost" (a Wi-Fi host went away), "error TEXT" for a command it cannot do.

#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/model/game.hpp"
#include "net/client/client_session.hpp"
#include "net/host/host_discovery.hpp"
#include "net/host/host_session.hpp"
#include "puzzle/puz_file.hpp"

using namespace quillet;

namespace {

GMainLoop* mainLoop = nullptr;

void say(const std::string& line) {
  std::cout << line << std::endl;
}

class Silent : public HostDiscovery {
 public:
  std::vector<std::string> localAddresses() override { return {}; }
  Task<void> announce(std::string, discovery::PartyStamp, int) override { co_return; }
  void stopAnnouncing() override {}
  Task<void> watch(std::string, std::string, PartyWatch::OnOther) override { co_return; }
  void stopWatching() override {}
};

struct Peer {
  std::unique_ptr<HostSession> host;
  std::unique_ptr<ClientSession> guest;
  std::unique_ptr<Game> game;
  std::vector<std::string> shown;
  std::size_t playersShown = 0;
  bool endShown = false;
  Lifetime lifetime;

  Session* session() const {
    if (host) return host.get();
    return guest.get();
  }

  void watch(const std::vector<std::uint8_t>& bytes) {
    game = std::make_unique<Game>(PuzFile::parse(bytes));
    shown = game->fill();
    game->signal_changed().connect([this] { report(); });
    session()->signal_changed().connect([this] { report(); });
  }

  void report() {
    if (game) {
      const std::vector<std::string>& fill = game->fill();
      for (std::size_t i = 0; i < fill.size() && i < shown.size(); ++i) {
        if (fill[i] != shown[i]) say("cell " + std::to_string(i) + " " + fill[i]);
      }
      shown = fill;
    }
    Session* s = session();
    if (!s) return;
    if (s->players().size() != playersShown) {
      playersShown = s->players().size();
      say("players " + std::to_string(playersShown));
    }
    if (guest && guest->hostLost && !endShown) {
      endShown = true;
      say("lost");
    }
    if (s->endText() && !endShown) {
      endShown = true;
      say("ended " + *s->endText());
    }
  }

  Task<void> startHost(std::string file, bool lan, int port) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    HostSession::Options options;
    options.discovery = lan ? HostDiscovery::onLan() : std::make_unique<Silent>();
    options.bind = lan ? LanServer::Bind::anyIpv4 : LanServer::Bind::loopback;
    host = std::make_unique<HostSession>("Host", 0, bytes, "Party", false, std::move(options));
    if (port > 0) host->savedPort = port;
    watch(bytes);
    host->attach(*game);
    const Lifetime::Token alive = lifetime.token();
    Task<void> starting = host->start();
    co_await starting;
    if (!alive) co_return;
    say("hosting " + std::to_string(host->port()) + " " + host->code);
  }

  Task<void> join(std::string address, int port, std::optional<std::string> code) {
    const Lifetime::Token alive = lifetime.token();
    try {
      Task<std::unique_ptr<ClientSession>> joining =
          ClientSession::join(address, port, std::move(code), 1, "Peer", {});
      std::unique_ptr<ClientSession> joined = co_await joining;
      if (!alive) co_return;
      guest = std::move(joined);
    } catch (const std::exception& e) {
      if (alive) say(std::string("failed ") + e.what());
      co_return;
    }
    if (guest->hasPuzzle()) {
      watch(guest->puzBytes);
      guest->attach(*game);
    }
    say("joined " + guest->myId());
    report();
  }

  void command(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "quit") {
      g_main_loop_quit(mainLoop);
    } else if (verb == "host" && !session()) {
      std::string file, where;
      int port = 0;
      words >> file >> where >> port;
      startHost(file, where == "lan", port).detach();
    } else if (verb == "join" && !session()) {
      std::string address, code;
      int port = 0;
      words >> address >> port >> code;
      join(address, port, code.empty() ? std::nullopt : std::optional(code)).detach();
    } else if (verb == "type" && game) {
      int cell = -1;
      std::string letters;
      words >> cell >> letters;
      if (cell < 0 || cell >= game->cellCount()) {
        say("error cell");
        return;
      }
      game->selectCell(cell);
      game->type(letters);
    } else if (!verb.empty()) {
      say("error " + verb);
    }
  }
};

}  // namespace

int main() {
  mainLoop = g_main_loop_new(nullptr, FALSE);
  auto peer = std::make_unique<Peer>();
  std::string pending;
  struct Input {
    Peer* peer;
    std::string* pending;
  } input{peer.get(), &pending};
  g_unix_fd_add(
      STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP),
      [](gint fd, GIOCondition, gpointer data) -> gboolean {
        auto* in = static_cast<Input*>(data);
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
          g_main_loop_quit(mainLoop);
          return G_SOURCE_REMOVE;
        }
        in->pending->append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = in->pending->find('\n')) != std::string::npos) {
          const std::string line = in->pending->substr(0, end);
          in->pending->erase(0, end + 1);
          in->peer->command(line);
        }
        return G_SOURCE_CONTINUE;
      },
      &input);
  g_unix_signal_add(
      SIGINT,
      [](gpointer) -> gboolean {
        g_main_loop_quit(mainLoop);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  g_main_loop_run(mainLoop);
  if (peer->guest) peer->guest->detach();
  if (peer->host) peer->host->detach();
  peer.reset();
  g_main_loop_unref(mainLoop);
  return 0;
}
