/*
 * Finds Cast receivers in two ways: a running mDNS search that keeps a merged table of answers,
 * and a one-off scan that tries TLS connections in batches of addresses. In the search, start
 * opens the sockets and asks at once, ask re-arms its own timer, and each datagram goes through
 * the parser and the subnet check into heard, which reports the sorted list when the table has
 * changed. Setting stopped_ ends this for good, since nothing clears it again. The end of the code
 * hands both ways to Caster as services.
 */
#include "cast/discovery/cast_discovery.hpp"

#include <arpa/inet.h>

#include <algorithm>

#include "cast/caster/cast_keys.hpp"
#include "cast/channel/cast_connection.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/discovery/discovery.hpp"
#include "platform/text.hpp"
#include "platform/tls_client.hpp"
#include "platform/udp.hpp"

namespace quillet {

using text::toLower;

namespace {

// An mDNS answer fits in one datagram; larger ones are cut and read as far as they go.
constexpr std::size_t maxDatagram = 9000;

std::optional<std::uint32_t> ipv4(const std::string& text) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
  return ntohl(a.s_addr);
}

std::vector<std::string> defaultScanTargets() {
  std::vector<std::string> own;
  for (const discovery::InterfaceAddress& a : discovery::systemInterfaces())
    own.push_back(a.address);
  return castScanTargets(own);
}

// A completed TLS connection is the whole test; nothing is sent over it and it is destroyed at
// once. Only the address is known then, so it also serves as the id and the model stays empty.
Task<std::optional<CastDevice>> probe(std::string address, int port,
                                      std::chrono::milliseconds deadline) {
  std::shared_ptr<TlsClient> client;
  try {
    client = co_await TlsClient::connect(address, port, deadline);
  } catch (const TlsFailed&) {
    // A failed connection just means no device here, so one silent host does not end the scan.
    client = nullptr;
  }
  if (!client) co_return std::nullopt;
  client->destroy();
  CastDevice d;
  d.id = address;
  d.address = address;
  d.port = port;
  d.friendlyName = L10n::current().castDeviceAt(address);
  d.complete = true;
  co_return d;
}

}  // namespace

namespace cast {

std::vector<CastInterface> castInterfaces() {
  std::vector<CastInterface> out;
  for (const discovery::InterfaceAddress& a : discovery::systemInterfaces())
    if (castInterfaceUsable(a.address)) out.push_back({a.address, a.netmask});
  return out;
}

bool onInterfaceSubnet(const std::string& address, const std::vector<CastInterface>& interfaces) {
  std::optional<std::uint32_t> a = ipv4(address);
  if (!a) return false;
  for (const CastInterface& i : interfaces) {
    std::optional<std::uint32_t> own = ipv4(i.address);
    std::optional<std::uint32_t> mask = i.netmask ? ipv4(*i.netmask) : std::nullopt;
    // A netmask that is present but cannot be parsed also falls back to /24.
    const std::uint32_t m = mask ? *mask : 0xFFFFFF00u;
    if (own && (*own & m) == (*a & m)) return true;
  }
  return false;
}

}  // namespace cast

CastDiscovery::CastDiscovery(OnDevices onDevices, cast::DiscoveryOptions options)
    : onDevices_(std::move(onDevices)), options_(std::move(options)) {}

// The timer and socket callbacks hold a bare `this`, so both must be ended before the members go.
CastDiscovery::~CastDiscovery() {
  stop();
}

// A socket that cannot be opened is left out, so the search is returned even with one socket or
// none.
Task<std::shared_ptr<CastDiscovery>> CastDiscovery::start(OnDevices onDevices,
                                                          cast::DiscoveryOptions options) {
  std::shared_ptr<CastDiscovery> self(new CastDiscovery(std::move(onDevices), std::move(options)));
  self->interfaces_ =
      self->options_.interfaces ? self->options_.interfaces() : std::vector<cast::CastInterface>();
  try {
    // Port 0 lets the system pick a free port, so this socket does not depend on the mDNS port
    // being available; answers sent straight back to the asker arrive here.
    auto socket = std::make_unique<UdpSocket>("0.0.0.0", 0, false);
    self->listen(*socket);
    self->sockets_.push_back(std::move(socket));
  } catch (const UdpError&) {
  }
  try {
    auto socket = std::make_unique<UdpSocket>("0.0.0.0", self->options_.port, false);
    bool joined = false;
    // joinGroup stands left of || so that it runs for every interface; the other way round, the
    // first success would skip the remaining joins.
    for (const cast::CastInterface& i : self->interfaces_)
      joined = socket->joinGroup(self->options_.group, i.address) || joined;
    if (!joined) joined = socket->joinGroup(self->options_.group, "0.0.0.0");
    // Without a membership the group's answers would not arrive, so the socket is dropped at the
    // end of the block.
    if (joined) {
      self->listen(*socket);
      self->sockets_.push_back(std::move(socket));
    }
  } catch (const UdpError&) {
  }
  self->ask();
  co_return self;
}

void CastDiscovery::listen(UdpSocket& socket) {
  socket.setMulticastLoopback(false);
  socket.setMulticastHops(255);
  socket.listen(
      [this](std::string_view bytes, const std::string& from) {
        if (stopped_) return;
        std::vector<CastDevice> list =
            parseCastAnswer(std::span<const std::uint8_t>(
                                reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                            from);
        // An address that lies on none of the computer's networks is not trusted: the device
        // is reached where the answer came from.
        for (CastDevice& d : list)
          if (d.address != from && !cast::onInterfaceSubnet(d.address, interfaces_))
            d.address = from;
        heard(std::move(list));
      },
      maxDatagram);
}

// With the default schedule the questions go out at 0, 1, 3, 7 and 22 seconds, then every 15.
void CastDiscovery::ask() {
  if (stopped_) return;
  const std::vector<std::uint8_t> question = mdnsQuery();
  for (const auto& socket : sockets_) {
    if (interfaces_.empty()) {
      socket->sendTo(options_.group, options_.port, question);
      continue;
    }
    for (const cast::CastInterface& i : interfaces_) {
      // The outgoing interface is a setting of the socket, not of the packet, so it must be set
      // before each send.
      socket->setMulticastInterface(i.address);
      socket->sendTo(options_.group, options_.port, question);
    }
  }
  const std::size_t step = static_cast<std::size_t>(asked_);
  ++asked_;
  const std::chrono::milliseconds wait =
      step < options_.schedule.size() ? options_.schedule[step] : options_.every;
  timer_.start(wait, [this] { ask(); });
}

// Goes back to the short waits at the front of the schedule. The devices already found are kept.
void CastDiscovery::askAgain() {
  if (stopped_) return;
  timer_.cancel();
  asked_ = 0;
  ask();
}

void CastDiscovery::stop() {
  stopped_ = true;
  timer_.cancel();
  for (auto& socket : sockets_) socket->close();
  sockets_.clear();
}

void CastDiscovery::heard(std::vector<CastDevice> list) {
  bool changed = false;
  for (CastDevice& d : list) {
    auto held = found_.find(d.id);
    if (held != found_.end()) {
      CastDevice candidate = held->second.mergedWith(d);
      // The merged record is compared, not the raw answer, so an incomplete answer about a device
      // held as complete counts as no change and causes no report.
      if (held->second.sameAs(candidate)) continue;
      held->second = std::move(candidate);
    } else {
      // The limit holds back new ids only; devices already held are still updated when the table
      // is full.
      if (found_.size() >= options_.maxDevices) continue;
      const std::string id = d.id;
      found_.emplace(id, std::move(d));
    }
    changed = true;
  }
  if (changed && !stopped_ && onDevices_) onDevices_(devices());
}

std::vector<CastDevice> CastDiscovery::devices() const {
  std::vector<CastDevice> out;
  for (const auto& [id, d] : found_) out.push_back(d);
  // The map yields ids in order and the sort is stable, so devices with equal names keep the same
  // order from one report to the next.
  std::stable_sort(out.begin(), out.end(), [](const CastDevice& a, const CastDevice& b) {
    return toLower(a.name()) < toLower(b.name());
  });
  return out;
}

// A batch must finish before the next one starts. By default 254 silent hosts make four batches
// (64, 64, 64, 62) of up to 1.5 seconds each, about 6 seconds in all.
Task<std::vector<CastDevice>> scanForCastDevices(cast::ScanOptions options) {
  const std::vector<std::string> targets =
      options.targets ? options.targets() : defaultScanTargets();
  std::vector<CastDevice> found;
  // A batch of zero would never move `start` forward, and a zero `together` below would divide by
  // zero.
  const std::size_t batch = std::max<std::size_t>(options.batch, 1);
  for (std::size_t start = 0; start < targets.size(); start += batch) {
    std::vector<Task<std::optional<CastDevice>>> running;
    const std::size_t together = std::max<std::size_t>(options.startTogether, 1);
    for (std::size_t i = start; i < std::min(targets.size(), start + batch); ++i) {
      if (i > start && (i - start) % together == 0) co_await delay(options.startApart);
      running.push_back(probe(targets[i], options.port, options.deadline));
    }
    // Awaited in target order, so the result follows the addresses and not the speed of the
    // answers.
    for (auto& task : running) {
      std::optional<CastDevice> d = co_await task;
      if (d) found.push_back(std::move(*d));
    }
  }
  co_return found;
}

namespace {

// Caster's services take no options and expect base class pointers, so these wrappers supply the
// defaults and convert the pointer on return.
Task<std::shared_ptr<CastChannel>> openConnection(CastDevice device) {
  cast::ConnectionTiming timing;
  std::shared_ptr<CastConnection> c = co_await CastConnection::open(std::move(device), timing);
  co_return c;
}

Task<std::shared_ptr<CastSearch>> startDiscovery(
    std::function<void(std::vector<CastDevice>)> onDevices) {
  cast::DiscoveryOptions options;
  std::shared_ptr<CastDiscovery> d =
      co_await CastDiscovery::start(std::move(onDevices), std::move(options));
  co_return d;
}

Task<std::vector<CastDevice>> scanDefault() {
  cast::ScanOptions options;
  std::vector<CastDevice> found = co_await scanForCastDevices(std::move(options));
  co_return found;
}

}  // namespace

Caster::Services Caster::desktopServices() {
  Services s;
  s.open = &openConnection;
  s.discover = &startDiscovery;
  s.scan = &scanDefault;
  s.keys = std::make_shared<CastKeys>(CastKeys::defaultPath());
  return s;
}

}  // namespace quillet
