// The peers of the casting tests in network namespaces (see cast_netns_test.cpp):
//   cast_peer tv ADDRESS        a Cast receiver on ADDRESS:8009 answering mDNS questions,
//                               and a DIAL device answering SSDP searches with the app installed
//   cast_peer search SECONDS    searches by mDNS, by the subnet scan and by SSDP, printing
//                               what it finds, then ends
// Each prints one line per finding; lan_netns.sh prefixes them with the peer's name.

#include <arpa/inet.h>
#include <glib-unix.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cast/dial/fire_tv_search.hpp"
#include "cast/discovery/cast_discovery.hpp"
#include "platform/udp.hpp"
#include "support/cast_receiver.hpp"
#include "support/http_server.hpp"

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

std::vector<std::uint8_t> answer(const std::string& address) {
  const std::string instance = "Den-TV-0123456789abcdef0123456789abcdef._googlecast._tcp.local";
  std::vector<std::uint8_t> out = {0, 0, 0x84, 0, 0, 0, 0, 4, 0, 0, 0, 0};
  std::vector<std::uint8_t> ptr;
  name(ptr, instance);
  record(out, "_googlecast._tcp.local", 12, ptr);
  std::vector<std::uint8_t> txt;
  for (std::string s : {"id=feedface", "fn=Den TV", "md=Chromecast"}) {
    txt.push_back(static_cast<std::uint8_t>(s.size()));
    txt.insert(txt.end(), s.begin(), s.end());
  }
  record(out, instance, 16, txt);
  std::vector<std::uint8_t> srv = {0, 0, 0, 0, 0x1F, 0x49};  // port 8009
  name(srv, "den.local");
  record(out, instance, 33, srv);
  in_addr a{};
  inet_pton(AF_INET, address.c_str(), &a);
  const auto* b = reinterpret_cast<const std::uint8_t*>(&a.s_addr);
  record(out, "den.local", 1, {b[0], b[1], b[2], b[3]});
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

int runTv(const std::string& address) {
  testing_support::FakeCastReceiver receiver(address, 8009);
  UdpSocket mdns("0.0.0.0", 5353, false);
  mdns.joinGroup("224.0.0.251", address);
  mdns.setMulticastInterface(address);
  mdns.setMulticastLoopback(false);
  mdns.listen(
      [&](std::string_view bytes, const std::string&) {
        if (bytes.size() < 12 || (static_cast<unsigned char>(bytes[2]) & 0x80)) return;
        mdns.sendTo("224.0.0.251", 5353, answer(address));
      },
      2048);

  testing_support::TestHttpServer http(address);
  http.serve(
      "/dd.xml",
      "<root><device><friendlyName>Attic Fire</friendlyName><manufacturer>Amazon</manufacturer>"
      "<modelName>AFTMM</modelName><UDN>uuid:fire-77</UDN></device></root>",
      200, "text/xml");
  http.addHeader("/dd.xml", "Application-URL", http.url("/apps"));
  http.serve("/apps/Quillet", "<service><name>Quillet</name></service>", 200, "text/xml");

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
  cast::ScanOptions scan;
  detach(scanForCastDevices(scan), [&](std::vector<CastDevice> found) {
    for (const CastDevice& d : found) say("scan " + d.id + " " + d.name());
    say("scan done");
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "tv") == 0) return runTv(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "search") == 0) return runSearch(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: cast_peer tv ADDRESS | search SECONDS\n");
  return 2;
}
