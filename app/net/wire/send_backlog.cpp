#include "net/wire/send_backlog.hpp"

#include <libsoup/soup.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <optional>

#include "net/wire/party_timing.hpp"

namespace quillet {

namespace {

struct TcpCounts {
  std::uint64_t acked = 0;
  bool idle = false;  // nothing sent is waiting or unacknowledged in the kernel
};

// The TCP socket under a WebSocket's stream: libsoup wraps it in a stream of its own, TLS in
// another; both name what they wrap in a property.
GSocket* socketUnder(GIOStream* stream, bool& wrapped) {
  for (int depth = 0; stream && depth < 4; ++depth) {
    if (G_IS_SOCKET_CONNECTION(stream))
      return g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream));
    if (G_IS_TLS_CONNECTION(stream)) wrapped = true;
    GObjectClass* type = G_OBJECT_GET_CLASS(stream);
    const char* property =
        g_object_class_find_property(type, "base-iostream")
            ? "base-iostream"
            : (g_object_class_find_property(type, "base-io-stream") ? "base-io-stream" : nullptr);
    if (!property) return nullptr;
    GIOStream* base = nullptr;
    g_object_get(stream, property, &base, nullptr);
    if (base) g_object_unref(base);  // the wrapper keeps it alive
    stream = base;
  }
  return nullptr;
}

std::optional<TcpCounts> tcpCounts(GSocket* socket) {
  if (!socket || g_socket_is_closed(socket)) return std::nullopt;
  tcp_info info{};
  socklen_t size = sizeof info;
  if (getsockopt(g_socket_get_fd(socket), IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
    return std::nullopt;
  // Kernels before 4.1 do not fill the acknowledged count.
  if (size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
    return std::nullopt;
  TcpCounts counts;
  counts.acked = info.tcpi_bytes_acked;
  const bool notsentKnown =
      size >= offsetof(tcp_info, tcpi_notsent_bytes) + sizeof info.tcpi_notsent_bytes;
  counts.idle = notsentKnown && info.tcpi_notsent_bytes == 0 && info.tcpi_unacked == 0;
  return counts;
}

// A frame's header: two bytes, the longer length forms, and the client's mask.
std::uint64_t frameHeader(std::size_t payload, bool masked) {
  const std::uint64_t length = payload < 126 ? 0 : (payload < 65536 ? 2 : 8);
  return 2 + length + (masked ? 4 : 0);
}

}  // namespace

SendBacklog::~SendBacklog() {
  if (socket_) g_object_unref(socket_);
}

void SendBacklog::attach(SoupWebsocketConnection* connection) {
  if (socket_ || !connection) return;
  bool wrapped = false;
  GSocket* socket = socketUnder(soup_websocket_connection_get_io_stream(connection), wrapped);
  if (!socket) return;
  socket_ = G_SOCKET(g_object_ref(socket));
  masked_ =
      soup_websocket_connection_get_connection_type(connection) == SOUP_WEBSOCKET_CONNECTION_CLIENT;
  // Under TLS the kernel acknowledges records, which are a little longer than what was
  // handed: the count restarts whenever the kernel holds nothing, so that the difference
  // cannot add up over a long connection.
  exact_ = !wrapped;
  if (auto counts = tcpCounts(socket_)) ackedBase_ = ackedSeen_ = counts->acked;
}

void SendBacklog::handed(std::size_t payload) {
  if (socket_) handed_ += payload + frameHeader(payload, masked_);
}

std::uint64_t SendBacklog::unsent() {
  std::optional<TcpCounts> counts = tcpCounts(socket_);
  if (!counts) return 0;
  if (!exact_ && counts->idle) {
    handed_ = 0;
    ackedBase_ = ackedSeen_ = counts->acked;
    return 0;
  }
  ackedSeen_ = std::max(ackedSeen_, counts->acked);
  const std::uint64_t acked = ackedSeen_ - ackedBase_;
  return handed_ > acked ? handed_ - acked : 0;
}

bool SendBacklog::overLimit() {
  const std::uint64_t limit = PartyTiming::current().maxUnsent;
  // Acknowledgements only grow: while the bytes handed since the last one seen stay under
  // the limit, the kernel need not be asked (under TLS it is, now and then, to restart).
  const bool restartDue = !exact_ && ++sinceAsked_ % 64 == 0;
  if (!restartDue && handed_ <= ackedSeen_ - ackedBase_ + limit) return false;
  return unsent() > limit;
}

bool SendBacklog::sent(SoupWebsocketConnection* connection, std::size_t payload) {
  handed(payload);
  if (!dropped_ && overLimit()) {
    dropped_ = true;
    abort(connection);
  }
  return !dropped_;
}

void SendBacklog::abort(SoupWebsocketConnection* connection) {
  if (!connection || soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_CLOSED)
    return;
  bool wrapped = false;
  GSocket* socket = socketUnder(soup_websocket_connection_get_io_stream(connection), wrapped);
  if (!socket || g_socket_is_closed(socket)) {
    soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
    return;
  }
  const linger reset{1, 0};
  setsockopt(g_socket_get_fd(socket), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  g_socket_shutdown(socket, TRUE, TRUE, nullptr);
}

}  // namespace quillet
