// One edit fanned out to 16 receivers over loopback, every end on this one main loop:
// - the floor: a plain libsoup relay that forwards a text frame from one client to 16;
// - the host's letter through the tests' relay to 15 guests and a TV (one "all" envelope);
// - a Wi-Fi host's letter over 16 sealed links (15 guests and a TV).
// Each iteration times one send until the last receiver has it, and the run reports the
// p50 and p99 of those times (microseconds) beside Google Benchmark's mean. The receivers
// share the loop, so their reading is in every figure, the floor's included.

#include <benchmark/benchmark.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/model/game.hpp"
#include "net/party/host_party.hpp"
#include "net/wire/joiner_pipe.hpp"
#include "net/wire/wire_io.hpp"
#include "puzzle/puz_file.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"
#include "support/scoped_env.hpp"
#include "support/test_relay.hpp"

using namespace quillet;
using namespace quillet::testing_support;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kReceivers = 16;

bool smoke() {
  return std::getenv("QUILLET_BENCH_SMOKE") != nullptr;
}

// Everything pending on the loop, done: on loopback, whatever was sent has then arrived.
void drain() {
  for (int i = 0; i < 100000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

// Counts the edits that reach one receiver.
Task<void> countEdits(MessageStream& stream, std::shared_ptr<long> edits) {
  while (std::optional<WireMessage> m = co_await stream.next()) {
    if (m->data.find(R"("t":"edit")") != std::string::npos) ++*edits;
  }
}

struct Receivers {
  std::vector<std::shared_ptr<long>> counts;

  void watch(MessageStream& stream) {
    counts.push_back(std::make_shared<long>(0));
    countEdits(stream, counts.back()).detach();
  }
  bool allHave(long n) const {
    return std::all_of(counts.begin(), counts.end(), [n](const auto& c) { return *c >= n; });
  }
};

// Times `send` until every receiver has its edit, and reports; `prepare` runs before each
// send, untimed.
template <typename Prepare, typename Send>
void timeFanOut(benchmark::State& state, Receivers& receivers, Prepare prepare, Send send) {
  std::vector<double> micros;
  long expected = *receivers.counts.front();
  for (auto _ : state) {
    prepare();
    drain();
    ++expected;
    const Clock::time_point start = Clock::now();
    send(expected);
    if (!runLoopUntil([&] { return receivers.allHave(expected); }, std::chrono::seconds(10))) {
      state.SkipWithError("an edit did not reach every receiver");
      return;
    }
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    micros.push_back(took.count() * 1e6);
  }
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

// ---- The floor: a relay that knows nothing but forwarding.

struct PlainRelay {
  SoupServer* server = soup_server_new(nullptr, nullptr);
  std::vector<SoupWebsocketConnection*> connections;
  int port = 0;

  PlainRelay() {
    soup_server_add_websocket_handler(
        server, nullptr, nullptr, nullptr,
        [](SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* c,
           gpointer data) {
          auto* self = static_cast<PlainRelay*>(data);
          self->connections.push_back(SOUP_WEBSOCKET_CONNECTION(g_object_ref(c)));
          g_signal_connect(c, "message", G_CALLBACK(&PlainRelay::forward), self);
        },
        this, nullptr);
    soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
    GSList* uris = soup_server_get_uris(server);
    port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~PlainRelay() {
    for (SoupWebsocketConnection* c : connections) {
      g_signal_handlers_disconnect_by_data(c, this);
      if (soup_websocket_connection_get_state(c) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_close(c, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
      g_object_unref(c);
    }
    soup_server_disconnect(server);
    g_object_unref(server);
    drain();
  }
  // A text from one client goes to every other.
  static void forward(SoupWebsocketConnection* from, gint, GBytes* bytes, gpointer data) {
    auto* self = static_cast<PlainRelay*>(data);
    gsize size = 0;
    const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    const std::string text(raw, size);
    for (SoupWebsocketConnection* c : self->connections) {
      if (c != from) soup_websocket_connection_send_text(c, text.c_str());
    }
  }
};

void PlainRelayFloor(benchmark::State& state) {
  PlainRelay relay;
  const std::string url = "ws://127.0.0.1:" + std::to_string(relay.port) + "/";
  std::vector<Wire> wires;
  Receivers receivers;
  for (std::size_t i = 0; i < kReceivers; ++i) {
    wires.push_back(awaitTask(Wire::connect(url)));
    receivers.watch(wires.back().stream());
  }
  Wire sender = awaitTask(Wire::connect(url));
  runLoopUntil([&] { return relay.connections.size() == kReceivers + 1; });
  timeFanOut(
      state, receivers, [] {},
      [&](long n) {
        sender.add(R"({"t":"edit","i":0,"v":")" + std::string(n % 2 ? "A" : "B") +
                   R"(","m":0,"p":false,"by":"abcdefgh","n":)" + std::to_string(n) + "}");
      });
  for (Wire& w : wires) awaitTask(w.close());
  awaitTask(sender.close());
}

// ---- The host's own letter, typed into its game at the first cell (the cursor is put
// there untimed; typing then moves it on, and that presence goes out after the edit).

// Once the host holds 15 players and a TV, times its letters to them; then it closes.
void timeHostLetters(benchmark::State& state, HostParty& host, Game& game, Receivers& receivers) {
  if (runLoopUntil(
          [&] { return host.players().size() == kReceivers && host.spectatorCount() == 1; })) {
    timeFanOut(
        state, receivers, [&] { game.setCursorDirect(0, true); },
        [&](long n) { game.type(n % 2 ? "A" : "B"); });
  } else {
    state.SkipWithError("the party did not fill");
  }
  host.close();
  drain();
}

void RelayHostFanOut(benchmark::State& state) {
  TestRelay relay(TestRelay::Options{.keepLog = false});
  ScopedEnv env{"QUILLET_RELAY", relay.url()};
  HostParty host("Hostess", 1, gridBytes(), "Title", false, quietHostOptions(true, false));
  Game game(PuzFile::parse(gridBytes()));
  host.attach(game);
  awaitTask(host.start());
  std::vector<Wire> wires;
  Receivers receivers;
  for (std::size_t i = 0; i + 1 < kReceivers; ++i) {
    wires.push_back(awaitTask(Wire::connect(relay.url() + "/join/" + host.code)));
    wires.back().add(helloOf("P" + std::to_string(i), R"(,"code":")" + host.code + "\""));
    receivers.watch(wires.back().stream());
  }
  const TvTicket ticket = awaitTask(host.tvTicket());
  wires.push_back(
      awaitTask(Wire::connect(relay.url() + "/tv/" + ticket.room + "/" + ticket.ticket)));
  wires.back().add(R"({"t":"hello","v":4,"spectator":true,"code":")" + host.code + "\"}");
  receivers.watch(wires.back().stream());
  timeHostLetters(state, host, game, receivers);
}

void LanHostFanOut(benchmark::State& state) {
  HostParty host("Hostess", 1, gridBytes(), "Title", false, quietHostOptions(false, true));
  Game game(PuzFile::parse(gridBytes()));
  host.attach(game);
  awaitTask(host.start());
  auto refused = [](const JsonValue&) {
    return std::make_exception_ptr(std::runtime_error("refused"));
  };
  std::vector<std::unique_ptr<SealedPipe>> pipes;
  Receivers receivers;
  for (std::size_t i = 0; i < kReceivers; ++i) {
    pipes.push_back(
        awaitTask(SealedPipe::open("127.0.0.1", host.port(), "join", "unreachable", {}, refused)));
    pipes.back()->add(i + 1 < kReceivers ? helloOf("P" + std::to_string(i))
                                         : R"({"t":"hello","v":4,"spectator":true})");
    receivers.watch(pipes.back()->stream());
  }
  timeHostLetters(state, host, game, receivers);
}

const bool registered = [] {
  const int iterations = smoke() ? 20 : 5000;
  for (auto [name, run] : {std::pair{"PlainRelayFloor", &PlainRelayFloor},
                           std::pair{"RelayHostFanOut", &RelayHostFanOut},
                           std::pair{"LanHostFanOut", &LanHostFanOut}}) {
    benchmark::RegisterBenchmark(name, run)
        ->Iterations(iterations)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
