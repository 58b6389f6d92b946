// The peers of the casting tests in network namespaces (see cast_netns_test.cpp):
//   cast_peer tv ADDRESS [ID NAME KIND]
//                               a Cast receiver on ADDRESS:8009 answering mDNS questions as
//                               device ID called NAME ("_" for spaces), and a DIAL device
//                               answering SSDP searches; KIND "ok" (the default) has the app
//                               on both, "missing" on neither, "swap" shows a new certificate
//                               to every new connection. Prints the app messages it gets,
//                               the mDNS questions it answers and the DIAL requests.
//   cast_peer search SECONDS    searches by mDNS and by SSDP, and after six seconds by the
//                               subnet scan, printing what it finds, then ends
//   cast_peer sender            hosts a party on a relay on its own loopback and brings the
//                               TVs of the LAN into it every way there is, printing each end
// Each prints one line per finding; lan_netns.sh prefixes them with the peer's name.

#include <arpa/inet.h>
#include <glib-unix.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cast/caster/cast_keys.hpp"
#include "cast/caster/cast_timer.hpp"
#include "cast/caster/caster.hpp"
#include "cast/channel/cast_connection.hpp"
#include "cast/dial/fire_tv_search.hpp"
#include "cast/discovery/cast_discovery.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/host/host_session.hpp"
#include "platform/json_in.hpp"
#include "platform/udp.hpp"
#include "platform/user_message.hpp"
#include "support/cast_receiver.hpp"
#include "support/host_support.hpp"
#include "support/http_server.hpp"
#include "support/test_relay.hpp"

using namespace quillet;

namespace {

void name(std::vector<std::uint8_t>& out, const std::string& dotted) {
  std::size_t at = 0;
  while (at < dotted.size()) {
    std::size_t dot = dotted.find('.', at);
    if (dot == std::string::npos) dot = dotted.size();
    out.push_back(static_cast<std::uint8_t>(dot - at));
    out.insert(out.end(), dotted.begin() + at, dotted.begin() + dot);
    at = dot + 1;
  }
  out.push_back(0);
}

void record(std::vector<std::uint8_t>& out, const std::string& owner, int type,
            const std::vector<std::uint8_t>& data) {
  name(out, owner);
  out.insert(out.end(),
             {0, static_cast<std::uint8_t>(type), 0, 1, 0, 0, 0, 120,
              static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())});
  out.insert(out.end(), data.begin(), data.end());
}

// The code the fake Fire TV's app shows after a launch.
constexpr const char* kFireTvCode = "FVT3KM2XQR";

// How a fake TV is set up.
struct TvKind {
  std::string id = "feedface";
  std::string name = "Den TV";
  std::string kind = "ok";
};

std::vector<std::uint8_t> answer(const std::string& address, const TvKind& tv) {
  const std::string instance = "TV-" + tv.id + "._googlecast._tcp.local";
  std::vector<std::uint8_t> out = {0, 0, 0x84, 0, 0, 0, 0, 4, 0, 0, 0, 0};
  std::vector<std::uint8_t> ptr;
  name(ptr, instance);
  record(out, "_googlecast._tcp.local", 12, ptr);
  std::vector<std::uint8_t> txt;
  for (std::string s : {"id=" + tv.id, "fn=" + tv.name, std::string("md=Chromecast")}) {
    txt.push_back(static_cast<std::uint8_t>(s.size()));
    txt.insert(txt.end(), s.begin(), s.end());
  }
  record(out, instance, 16, txt);
  std::vector<std::uint8_t> srv = {0, 0, 0, 0, 0x1F, 0x49};  // port 8009
  name(srv, tv.id + ".local");
  record(out, instance, 33, srv);
  in_addr a{};
  inet_pton(AF_INET, address.c_str(), &a);
  const auto* b = reinterpret_cast<const std::uint8_t*>(&a.s_addr);
  record(out, tv.id + ".local", 1, {b[0], b[1], b[2], b[3]});
  return out;
}

// SSDP answers go to the searcher's own port: a plain socket, watched on the loop.
struct SsdpResponder {
  int fd = -1;
  std::string location;
};

gboolean onSsdp(int fd, GIOCondition, gpointer data) {
  auto* self = static_cast<SsdpResponder*>(data);
  char buffer[2048];
  sockaddr_in from{};
  socklen_t length = sizeof from;
  const ssize_t got =
      recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
  if (got > 0 && std::string(buffer, static_cast<std::size_t>(got)).rfind("M-SEARCH", 0) == 0) {
    const std::string reply =
        "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nLocation: " + self->location +
        "\r\nST: urn:dial-multiscreen-org:service:dial:1\r\n\r\n";
    sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
  }
  return G_SOURCE_CONTINUE;
}

// lan_netns.sh ends its peers with SIGINT.
void quitOnInterrupt(GMainLoop* loop) {
  g_unix_signal_add(
      SIGINT,
      [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
}

// Prints every app message and launch the receiver got since the last call, and answers a
// DIAL launch with the app's status naming the launch and its code, a moment later.
struct TvWatch {
  testing_support::FakeCastReceiver* receiver = nullptr;
  testing_support::TestHttpServer* http = nullptr;
  TvKind tv;
  std::size_t messages = 0;
  std::size_t requests = 0;
  std::vector<std::string> launches;  // DIAL launch tags, answered on the next tick
  int swappedAt = 0;                  // the connection count at the last swap
};

gboolean watchTv(gpointer data) {
  auto* w = static_cast<TvWatch*>(data);
  for (const std::string& tag : w->launches)
    w->http->serve("/apps/Quillet",
                   "<service><name>Quillet</name><state>running</state><additionalData><launch>" +
                       tag + "</launch><screen>" + kFireTvCode +
                       "</screen></additionalData></service>",
                   200, "text/xml");
  w->launches.clear();
  const std::vector<CastMessage>& got = w->receiver->received();
  for (; w->messages < got.size(); ++w->messages) {
    const CastMessage& m = got[w->messages];
    std::optional<JsonDocument> doc = JsonDocument::parse(m.payload, 1 << 20);
    if (!doc) continue;
    const JsonValue root = doc->root();
    auto text = [&](std::string_view key) {
      return root[key].isString() ? std::string(root[key].str()) : std::string("-");
    };
    if (m.nameSpace == cast::receiverNamespace && text("type") == "LAUNCH") {
      std::printf("launch %d\n", w->receiver->connections());
    } else if (m.nameSpace == cast::appNamespace && text("t") == "join") {
      std::printf("join %s %s\n", text("room").c_str(), text("ticket").c_str());
    } else if (m.nameSpace == cast::appNamespace) {
      std::printf("app %s\n", text("t").c_str());
    }
  }
  const auto& requests = w->http->received();
  for (; w->requests < requests.size(); ++w->requests) {
    const auto& r = requests[w->requests];
    if (r.method == "GET") std::printf("dial get %s\n", r.path.c_str());
    if (r.method != "POST") continue;
    const std::size_t at = r.body.find("launch=");
    if (at != std::string::npos) w->launches.push_back(r.body.substr(at + 7));
    std::printf("dial launch %s\n", r.body.substr(0, r.body.find('&')).c_str());
  }
  // Every new connection is shown another certificate than the last.
  if (w->tv.kind == "swap" && w->receiver->connections() > 0) {
    if (w->swappedAt != w->receiver->connections()) {
      w->swappedAt = w->receiver->connections();
      w->receiver->swapCertificate();
    }
  }
  std::fflush(stdout);
  return G_SOURCE_CONTINUE;
}

int runTv(const std::string& address, const TvKind& tv) {
  testing_support::FakeCastReceiver receiver(address, 8009);
  if (tv.kind == "missing") receiver.launch = testing_support::FakeCastReceiver::Launch::notFound;
  if (tv.kind == "swap") receiver.screenCode = "WFTN3KM2XQ";
  UdpSocket mdns("0.0.0.0", 5353, false);
  mdns.joinGroup("224.0.0.251", address);
  mdns.setMulticastInterface(address);
  mdns.setMulticastLoopback(false);
  mdns.listen(
      [&](std::string_view bytes, const std::string&) {
        if (bytes.size() < 12 || (static_cast<unsigned char>(bytes[2]) & 0x80)) return;
        mdns.sendTo("224.0.0.251", 5353, answer(address, tv));
        std::printf("mdns answered\n");
        std::fflush(stdout);
      },
      2048);

  // The first TV's DIAL side keeps the name the search test knows.
  const bool first = tv.id == TvKind().id;
  const std::string fireName = first ? "Attic Fire" : tv.name + " Fire";
  const std::string fireId = first ? "uuid:fire-77" : "uuid:fire-" + tv.id;
  testing_support::TestHttpServer http(address);
  http.serve("/dd.xml",
             "<root><device><friendlyName>" + fireName +
                 "</friendlyName><manufacturer>Amazon</manufacturer>"
                 "<modelName>AFTMM</modelName><UDN>" +
                 fireId + "</UDN></device></root>",
             200, "text/xml");
  http.addHeader("/dd.xml", "Application-URL", http.url("/apps"));
  http.serve("/apps/Quillet", "<service><name>Quillet</name></service>",
             tv.kind == "missing" ? 404 : 200, "text/xml");
  TvWatch watch;
  watch.receiver = &receiver;
  watch.http = &http;
  watch.tv = tv;
  g_timeout_add(100, &watchTv, &watch);

  SsdpResponder ssdp;
  ssdp.location = http.url("/dd.xml");
  ssdp.fd = socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  setsockopt(ssdp.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(1900);
  bind(ssdp.fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
  ip_mreq join{};
  inet_pton(AF_INET, "239.255.255.250", &join.imr_multiaddr);
  inet_pton(AF_INET, address.c_str(), &join.imr_interface);
  setsockopt(ssdp.fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join);
  g_unix_fd_add(ssdp.fd, G_IO_IN, &onSsdp, &ssdp);

  std::printf("ready\n");
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  quitOnInterrupt(loop);
  g_main_loop_run(loop);
  g_source_remove_by_user_data(&ssdp);
  g_source_remove_by_user_data(&watch);
  close(ssdp.fd);
  g_main_loop_unref(loop);
  return 0;
}

int runSearch(int seconds) {
  std::set<std::string> said;
  auto say = [&](const std::string& line) {
    if (said.insert(line).second) {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    }
  };
  cast::DiscoveryOptions options;
  Task<std::shared_ptr<CastDiscovery>> starting = CastDiscovery::start(
      [&](std::vector<CastDevice> devices) {
        for (const CastDevice& d : devices)
          say("cast " + d.id + " " + d.address + ":" + std::to_string(d.port) + " " + d.name());
      },
      options);
  // The scan starts when the caster's would, once the search has run a while: a receiver
  // that is still starting up is not refused at the scan's one try.
  CastTimer scanTimer;
  scanTimer.start(Caster::Services().scanAfter, [&] {
    cast::ScanOptions scan;
    detach(scanForCastDevices(scan), [&](std::vector<CastDevice> found) {
      for (const CastDevice& d : found) say("scan " + d.id + " " + d.name());
      say("scan done");
    });
  });
  std::unique_ptr<FireTvSearch> fire = FireTvSearch::create(dial::SearchOptions());
  fire->signal_changed().connect([&] {
    for (const FireTv& tv : fire->tvs())
      say("firetv " + tv.id + " " + tv.name + (tv.installed ? " installed" : " missing"));
  });
  fire->start();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add_seconds(
      static_cast<guint>(seconds),
      [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  quitOnInterrupt(loop);
  g_main_loop_run(loop);
  if (starting.ready()) starting.get()->stop();
  fire->dispose();
  g_main_loop_unref(loop);
  return 0;
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Waits on the loop until `done` holds, for at most `limit`.
Task<bool> waitUntil(std::function<bool()> done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) co_return false;
    co_await delay(std::chrono::milliseconds(50));
  }
  co_return true;
}

// The relay's frames of kind `t` from `from` (a prefix) to `to` (a prefix).
std::vector<JsonDocument> relayFrames(const testing_support::TestRelay& relay, const std::string& t,
                                      const std::string& from, const std::string& to) {
  std::vector<JsonDocument> out;
  for (const auto& f : relay.log()) {
    if (!f.from.starts_with(from) || !f.to.starts_with(to)) continue;
    std::optional<JsonDocument> doc = JsonDocument::parse(f.text, 1 << 20);
    if (doc && doc->root()["t"].isString() && doc->root()["t"].str() == t)
      out.push_back(std::move(*doc));
  }
  return out;
}

std::string field(const JsonDocument& doc, std::string_view key) {
  const JsonValue v = doc.root()[key];
  return v.isString() ? std::string(v.str()) : std::string("-");
}

// The host's side: a party on the relay, a caster and a Fire TV search on the LAN. Every way
// to a TV is taken once, and its end printed.
Task<void> bringTvs(testing_support::TestRelay& relay, GMainLoop* loop) {
  const AppLocalizations& m = L10n::current();
  HostSession host("Host", 0, testing_support::gridBytes(), "Title", false,
                   testing_support::quietHostOptions(true, false));
  Task<void> starting = host.start();
  co_await starting;
  if (host.startError || !host.roomCode()) {
    say("no room: " + host.startError.value_or("none"));
    g_main_loop_quit(loop);
    co_return;
  }
  say("room " + *host.roomCode());
  Caster::Services services = Caster::desktopServices();
  services.keys = std::make_shared<CastKeys>(std::nullopt);
  std::unique_ptr<Caster> caster = Caster::create(std::move(services));
  Caster::Claim claim = [&host](std::string code) { return host.claimTv(std::move(code)); };
  Caster::Ticket ticket = [&host]() -> Task<std::optional<TvTicket>> {
    Task<TvTicket> asking = host.tvTicket();
    TvTicket t = co_await asking;
    co_return t;
  };
  auto targetNamed = [&](const std::string& name) -> std::optional<CastTarget> {
    for (const CastTarget& t : caster->targets())
      if (t.name == name) return t;
    return std::nullopt;
  };
  // Connects and joins the party as the cast dialog does; prints how it ended.
  auto bring = [&](std::string name, bool withTicket) -> Task<void> {
    std::optional<CastTarget> target = targetNamed(name);
    if (!target) {
      say(name + ": not found");
      co_return;
    }
    std::optional<std::string> result;
    try {
      Task<void> connecting = caster->connect(*target);
      co_await connecting;
      Task<std::optional<std::string>> joining =
          caster->joinParty(claim, withTicket ? ticket : nullptr);
      result = co_await joining;
    } catch (const UserMessage& e) {
      result = e.what();
    }
    if (!result) {
      say(name + ": in the party");
    } else if (*result == m.castNotRegistered(name)) {
      say(name + ": castNotRegistered");
    } else if (*result == m.castFireTvNoCode(name)) {
      say(name + ": castFireTvNoCode");
    } else {
      say(name + ": " + *result);
    }
  };

  caster->search().detach();
  Task<bool> found =
      waitUntil([&] { return caster->targets().size() >= 3; }, std::chrono::seconds(15));
  if (!co_await found) say("targets: " + std::to_string(caster->targets().size()));

  // A ticket from the relay, handed to the TV app.
  Task<void> step1 = bring("Den TV", true);
  co_await step1;
  caster->disconnect();

  // No ticket: the code the TV app reports is claimed at the relay, where a TV shows it.
  relay.giveNextScreen("K7PM2XQRHT");
  testing_support::FakeTvScreen screen(relay.url());
  Task<bool> shown = waitUntil([&] { return screen.code().has_value(); }, std::chrono::seconds(10));
  co_await shown;
  Task<void> step2 = bring("Den TV", false);
  co_await step2;
  caster->disconnect();

  // A receiver without the app.
  Task<void> step3 = bring("Hall TV", true);
  co_await step3;

  // A receiver that shows another key on its second connection than on its first.
  Task<void> step4 = bring("Loft TV", true);
  co_await step4;
  caster->disconnect();
  Task<void> step5 = bring("Loft TV", true);
  co_await step5;
  caster->disconnect();
  caster->stopSearching();

  // Fire TVs: the one with the app is launched, and the code it reports is claimed.
  std::unique_ptr<FireTvSearch> fire = FireTvSearch::create(dial::SearchOptions());
  fire->start();
  Task<bool> fireFound =
      waitUntil([&] { return fire->tvs().size() >= 3; }, std::chrono::seconds(15));
  co_await fireFound;
  for (const FireTv& tv : fire->tvs())
    say("firetv " + tv.name + (tv.installed ? " installed" : " missing"));
  relay.giveNextScreen(kFireTvCode);
  testing_support::FakeTvScreen fireScreen(relay.url());
  Task<bool> fireShown =
      waitUntil([&] { return fireScreen.code().has_value(); }, std::chrono::seconds(10));
  co_await fireShown;
  for (const FireTv& tv : fire->tvs()) {
    if (tv.name != "Attic Fire") continue;
    try {
      Task<std::string> launching = fire->launch(tv, std::string("en_US"));
      const std::string code = co_await launching;
      Task<std::optional<std::string>> claiming = host.claimTv(code);
      std::optional<std::string> claimed = co_await claiming;
      say("firetv " + code + (claimed ? ": " + *claimed : ": in the party"));
    } catch (const FireTvLaunchFailed& e) {
      say(std::string("firetv failed: ") + e.what());
    }
  }
  fire->dispose();

  // What the relay issued and what reached it: every ticket, every claim.
  for (const JsonDocument& d : relayFrames(relay, "tvticket", "relay", "host"))
    say("issued " + field(d, "room") + " " + field(d, "ticket"));
  for (const JsonDocument& d : relayFrames(relay, "claim", "host", "relay"))
    say("relay claim " + field(d, "code"));
  say("relay tickets " + std::to_string(relayFrames(relay, "tvticket", "host", "relay").size()));
  host.close();
  say("done");
  g_main_loop_quit(loop);
}

int runSender() {
  testing_support::TestRelay relay;
  g_setenv("QUILLET_RELAY", relay.url().c_str(), TRUE);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  quitOnInterrupt(loop);
  bringTvs(relay, loop).detach();
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "tv") == 0) return runTv(argv[2], TvKind());
  if (argc == 6 && std::strcmp(argv[1], "tv") == 0) {
    std::string name = argv[4];
    std::replace(name.begin(), name.end(), '_', ' ');
    return runTv(argv[2], TvKind{argv[3], name, argv[5]});
  }
  if (argc == 2 && std::strcmp(argv[1], "sender") == 0) return runSender();
  if (argc == 3 && std::strcmp(argv[1], "search") == 0) return runSearch(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: cast_peer tv ADDRESS [ID NAME KIND] | search SECONDS | sender\n");
  return 2;
}
