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
//   typeloop PERIOD LETTERS W...
//                              every PERIOD ms types the next letter of LETTERS into the
//                              next of the white cells numbered W (0 for the first white
//                              cell), round the list, until the letters are used up; prints
//                              "typed I V" for each, then "done typing"
//   board                      prints "board V,V,..." ("." for an empty cell)
//   block PORT                 holds the TCP port on every address (bound, not listening),
//                              so that hosting there fails
//   quit
// Events: "cell I VALUE" for every cell whose text changed, "players N", "ended TEXT",
// "lost" (a Wi-Fi host went away), "echoed I V" once a letter this peer typed is on the
// host's board (a guest's came back from the host), "error TEXT" for a command it cannot do.
//
// Like the party controller, the peer carries on when the host role moves: after "lost" it
// runs the Wi-Fi succession and prints "took over PORT EPOCH" when it became the host,
// "rejoined ID PORT" when it joined the new host, or "gave up"; a host that sees another
// host of its party merges into it ("merged PORT", or "stayed" when that host failed to
// prove itself). QUILLET_PARTY_SCALE=N divides every time limit of the party by N.

#include <gio/gio.h>
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/model/game.hpp"
#include "net/client/client_session.hpp"
#include "net/host/host_discovery.hpp"
#include "net/host/host_session.hpp"
#include "net/party/host_party.hpp"
#include "net/succession/party_session.hpp"
#include "net/wire/party_timing.hpp"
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
  bool moving = false;  // a succession or a merge is under way
  // The last letter typed into each cell until it is known to be on the host's board.
  std::map<int, std::string> typedNotEchoed;
  sigc::connection sessionChanged;
  GSocket* blocked = nullptr;
  Lifetime lifetime;

  guint echoWatch = 0;

  ~Peer() {
    if (echoWatch) g_source_remove(echoWatch);
    if (blocked) g_object_unref(blocked);
  }

  Session* session() const {
    if (host) return host.get();
    return guest.get();
  }

  void watch(const std::vector<std::uint8_t>& bytes) {
    // An echo may leave the board as it was: it is looked for every few milliseconds.
    echoWatch = g_timeout_add(
        10,
        [](gpointer data) -> gboolean {
          static_cast<Peer*>(data)->checkEchoes();
          return G_SOURCE_CONTINUE;
        },
        this);
    game = std::make_unique<Game>(PuzFile::parse(bytes));
    shown = game->fill();
    game->signal_changed().connect([this] { report(); });
    follow();
  }

  // Listens to the session in use.
  void follow() {
    sessionChanged.disconnect();
    endShown = false;
    if (Session* s = session()) sessionChanged = s->signal_changed().connect([this] { report(); });
  }

  void checkEchoes() {
    if (!game) return;
    std::vector<CellEdit> unechoed;
    if (!host && guest) unechoed = guest->editReplay().unechoed();
    for (auto it = typedNotEchoed.begin(); it != typedNotEchoed.end();) {
      const auto& [cell, letter] = *it;
      const bool inFlight = std::any_of(unechoed.begin(), unechoed.end(),
                                        [&](const CellEdit& e) { return e.i == cell; });
      if (!inFlight && game->fill()[static_cast<std::size_t>(cell)] == letter) {
        say("echoed " + std::to_string(cell) + " " + letter);
        it = typedNotEchoed.erase(it);
      } else {
        ++it;
      }
    }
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
    if (guest && !host && guest->hostLost && !endShown) {
      endShown = true;
      say("lost");
      if (!moving) later([this] { succeed().detach(); });
    }
    if (host && host->otherHost && !moving) later([this] { merge().detach(); });
    if (s->endText() && !endShown && !moving) {
      endShown = true;
      say("ended " + *s->endText());
    }
    // Echoes are looked at once the session has taken in what changed.
    const Lifetime::Token alive = lifetime.token();
    detail::postToLoop([this, alive] {
      if (alive) checkEchoes();
    });
  }

  // Runs `job` from the loop, outside the session's notification that asked for it: the
  // job may replace the session.
  void later(std::function<void()> job) {
    moving = true;
    const Lifetime::Token alive = lifetime.token();
    detail::postToLoop([alive, job = std::move(job)] {
      if (alive) job();
    });
  }

  Task<void> succeed() {
    moving = true;
    const Lifetime::Token alive = lifetime.token();
    Task<std::unique_ptr<Session>> handing = wifiHandover(*guest);
    std::unique_ptr<Session> next = co_await handing;
    if (!alive) co_return;
    moving = false;
    if (auto* newHost = dynamic_cast<HostSession*>(next.get())) {
      next.release();
      host.reset(newHost);
      if (game && !host->attached()) host->attach(*game);
      guest->dispose();
      guest.reset();
      follow();
      say("took over " + std::to_string(host->port()) + " " + std::to_string(host->party.epoch));
    } else if (auto* joined = dynamic_cast<ClientSession*>(next.get())) {
      next.release();
      guest->detach();
      guest->dispose();
      guest.reset(joined);
      follow();
      if (game) guest->attach(*game);
      say("rejoined " + guest->myId() + " " + std::to_string(guest->lanHost->port));
    } else {
      say("gave up");
    }
    report();
  }

  Task<void> merge() {
    moving = true;
    const Lifetime::Token alive = lifetime.token();
    Task<std::unique_ptr<ClientSession>> merging = mergeInto(*host);
    std::unique_ptr<ClientSession> joined = co_await merging;
    if (!alive) co_return;
    moving = false;
    if (joined) {
      host->detach();
      host->dispose();
      host.reset();
      guest = std::move(joined);
      follow();
      if (game) guest->attach(*game);
      say("merged " + std::to_string(guest->lanHost->port));
    } else {
      say(host->endText() ? "gave up" : "stayed");
    }
    report();
  }

  void typeLetter(int cell, const std::string& letter) {
    game->selectCell(cell);
    game->type(letter);
    const std::string shownLetter = game->fill()[static_cast<std::size_t>(cell)];
    say("typed " + std::to_string(cell) + " " + shownLetter);
    typedNotEchoed[cell] = shownLetter;
    checkEchoes();
  }

  Task<void> typeLoop(int period, std::string letters, std::vector<int> cells) {
    const Lifetime::Token alive = lifetime.token();
    for (std::size_t t = 0; t < letters.size() * cells.size(); ++t) {
      co_await delay(std::chrono::milliseconds(period));
      if (!alive) co_return;
      if (!game) continue;
      typeLetter(cells[t % cells.size()], std::string(1, letters[t / cells.size()]));
    }
    say("done typing");
  }

  Task<void> startHost(std::string file, bool lan, int port) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    HostSession::Options options;
    options.discovery = lan ? HostDiscovery::onLan() : std::make_unique<Silent>();
    options.bind = lan ? LanServer::Bind::anyIpv4 : LanServer::Bind::loopback;
    host = std::make_unique<HostParty>("Host", 0, bytes, "Party", false, std::move(options));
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
    } else if (verb == "typeloop" && game) {
      int period = 100;
      std::string letters;
      words >> period >> letters;
      std::vector<int> white;
      for (int i = 0; i < game->cellCount(); ++i) {
        if (!game->isBlack(i)) white.push_back(i);
      }
      std::vector<int> cells;
      for (std::size_t w; words >> w;) {
        if (w < white.size()) cells.push_back(white[w]);
      }
      if (cells.empty() || letters.empty()) {
        say("error typeloop");
        return;
      }
      typeLoop(period, letters, cells).detach();
    } else if (verb == "block") {
      int port = 0;
      words >> port;
      GSocket* socket =
          g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
      GInetAddress* any = g_inet_address_new_any(G_SOCKET_FAMILY_IPV4);
      GSocketAddress* where = g_inet_socket_address_new(any, static_cast<guint16>(port));
      const bool held = socket && g_socket_bind(socket, where, FALSE, nullptr);
      g_object_unref(where);
      g_object_unref(any);
      if (held) {
        blocked = socket;
        say("blocked " + std::to_string(port));
      } else {
        if (socket) g_object_unref(socket);
        say("error block");
      }
    } else if (verb == "board" && game) {
      std::string line = "board ";
      for (int i = 0; i < game->cellCount(); ++i) {
        if (i) line.push_back(',');
        const std::string& v = game->fill()[static_cast<std::size_t>(i)];
        line += v.empty() ? "." : v;
      }
      say(line);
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
  if (const char* scale = std::getenv("QUILLET_PARTY_SCALE")) {
    PartyTiming::scaleDown(std::max(1, std::atoi(scale)));
  }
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
