/*
 * Runs an IPv4 datagram socket on GLib's default main context. The constructor makes, sets up and
 * binds a plain descriptor and then gives it to a GSocket, which the send and multicast methods
 * also use. After `listen`, a source on that socket wakes a callback that reads datagrams and
 * passes them to the receiver. A null `socket` in Impl is the mark of a closed socket, and the
 * methods that need it test for that first.
 */
#include "platform/udp.hpp"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace quillet {

namespace {

// At most this many datagrams are read per wake-up, so that a flood cannot hold the loop.
constexpr int readsPerWake = 64;

// Throws rather than returning a code, so that in the constructor a refused option reaches the
// handler that closes the descriptor.
void setOption(int fd, int level, int name, int value) {
  if (setsockopt(fd, level, name, &value, sizeof value) != 0)
    throw UdpError(std::string("setsockopt: ") + std::strerror(errno));
}

}  // namespace

struct UdpSocket::Impl {
  GSocket* socket = nullptr;
  GSource* source = nullptr;
  Receiver receiver;
  std::vector<char> buffer;
  int port = 0;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  // The receiver may destroy the UdpSocket, and Impl with it. The local copy of the flag outlives
  // both, and the loop tests it before it reads `self` again.
  static gboolean onReadable(GSocket*, GIOCondition, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    std::shared_ptr<bool> alive = self->alive;
    for (int i = 0; i < readsPerWake && *alive && self->socket; ++i) {
      GSocketAddress* from = nullptr;
      GError* error = nullptr;
      const gssize got = g_socket_receive_from(self->socket, &from, self->buffer.data(),
                                               self->buffer.size(), nullptr, &error);
      // An empty queue ends up here as well as a real error. Either way this wake-up is over and
      // the source stays attached.
      if (got < 0) {
        g_clear_error(&error);
        break;
      }
      std::string address;
      if (from && G_IS_INET_SOCKET_ADDRESS(from)) {
        GInetAddress* inet = g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(from));
        gchar* text = g_inet_address_to_string(inet);
        address = text;
        g_free(text);
      }
      if (from) g_object_unref(from);
      // The receiver may close or destroy the socket; its copy of the bytes stays valid.
      const std::string bytes(self->buffer.data(), static_cast<std::size_t>(got));
      // A copy is called because the stored function could be destroyed while it is still running.
      Receiver receiver = self->receiver;
      receiver(bytes, address);
    }
    // Datagrams left over after the 64th make the socket readable again, so the loop comes back
    // for them.
    return G_SOURCE_CONTINUE;
  }

  // The source goes before the socket it watches. Both pointers are cleared, which makes a second
  // call harmless and tells the other methods that the socket is closed.
  void stop() {
    if (source) {
      g_source_destroy(source);
      g_source_unref(source);
      source = nullptr;
    }
    if (socket) {
      g_socket_close(socket, nullptr);
      g_object_unref(socket);
      socket = nullptr;
    }
  }
};

UdpSocket::UdpSocket(const std::string& address, int port, bool broadcast)
    : impl_(std::make_unique<Impl>()) {
  in_addr bindTo{};
  // Host names are refused here, before there is a descriptor to clean up.
  if (inet_pton(AF_INET, address.c_str(), &bindTo) != 1) throw UdpError("not an IPv4 address");
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw UdpError(std::strerror(errno));
  // Until GIO takes the descriptor it belongs to this constructor, and the destructor does not run
  // when a constructor throws. A failure in this block therefore has to pass through the handler
  // below.
  try {
    // GIO's own bind turns port reuse on together with address reuse for datagrams; the
    // options are set here instead, before the socket is handed to GIO.
    setOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
#ifdef SO_REUSEPORT
    setOption(fd, SOL_SOCKET, SO_REUSEPORT, 0);
#endif
    // One hop keeps packets on the local network. The multicast limit can be changed later with
    // `setMulticastHops`.
    setOption(fd, IPPROTO_IP, IP_TTL, 1);
    setOption(fd, IPPROTO_IP, IP_MULTICAST_TTL, 1);
    if (broadcast) setOption(fd, SOL_SOCKET, SO_BROADCAST, 1);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    where.sin_addr = bindTo;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0)
      throw UdpError(std::strerror(errno));
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // Asks for the real port, since a bind to port 0 leaves the choice to the system.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
      throw UdpError(std::strerror(errno));
    impl_->port = ntohs(bound.sin_port);
  } catch (...) {
    ::close(fd);
    throw;
  }
  GError* error = nullptr;
  // On success the GSocket owns the descriptor and closes it; on failure it is still ours to
  // close.
  impl_->socket = g_socket_new_from_fd(fd, &error);
  if (!impl_->socket) {
    std::string why = error ? error->message : "socket";
    g_clear_error(&error);
    ::close(fd);
    throw UdpError(why);
  }
  // A GSocket waits by default even on a non-blocking descriptor. Without this the read loop would
  // hang once the queue is empty.
  g_socket_set_blocking(impl_->socket, FALSE);
}

// The flag falls before Impl is freed, so an `onReadable` still on the stack stops its loop.
UdpSocket::~UdpSocket() {
  *impl_->alive = false;
  impl_->stop();
}

int UdpSocket::port() const {
  return impl_->port;
}

void UdpSocket::listen(Receiver receiver, std::size_t maxBytes) {
  // A second call is ignored and the first receiver stays.
  if (!impl_->socket || impl_->source) return;
  impl_->receiver = std::move(receiver);
  impl_->buffer.assign(maxBytes + 1, 0);
  impl_->source = g_socket_create_source(impl_->socket, G_IO_IN, nullptr);
  // The source holds a bare pointer to Impl, so `stop` must run before Impl is freed.
  g_source_set_callback(impl_->source, G_SOURCE_FUNC(&Impl::onReadable), impl_.get(), nullptr);
  g_source_attach(impl_->source, nullptr);
}

bool UdpSocket::sendTo(const std::string& address, int port, std::span<const std::uint8_t> bytes) {
  return sendTo(address, port,
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool UdpSocket::sendTo(const std::string& address, int port, std::string_view bytes) {
  if (!impl_->socket) return false;
  GInetAddress* inet = g_inet_address_new_from_string(address.c_str());
  if (!inet) return false;
  GSocketAddress* to = g_inet_socket_address_new(inet, static_cast<guint16>(port));
  g_object_unref(inet);
  GError* error = nullptr;
  const gssize sent =
      g_socket_send_to(impl_->socket, to, bytes.data(), bytes.size(), nullptr, &error);
  g_object_unref(to);
  g_clear_error(&error);
  // A failed send gives -1 and so false; an empty datagram gives 0 and counts as sent.
  return sent == static_cast<gssize>(bytes.size());
}

namespace {

bool parseIpv4(const std::string& text, in_addr& out) {
  return inet_pton(AF_INET, text.c_str(), &out) == 1;
}

}  // namespace

bool UdpSocket::joinGroup(const std::string& group, const std::string& interfaceAddress) {
  if (!impl_->socket) return false;
  ip_mreq request{};
  if (!parseIpv4(group, request.imr_multiaddr) ||
      !parseIpv4(interfaceAddress, request.imr_interface))
    return false;
  return setsockopt(g_socket_get_fd(impl_->socket), IPPROTO_IP, IP_ADD_MEMBERSHIP, &request,
                    sizeof request) == 0;
}

bool UdpSocket::setMulticastInterface(const std::string& interfaceAddress) {
  if (!impl_->socket) return false;
  in_addr address{};
  if (!parseIpv4(interfaceAddress, address)) return false;
  return setsockopt(g_socket_get_fd(impl_->socket), IPPROTO_IP, IP_MULTICAST_IF, &address,
                    sizeof address) == 0;
}

bool UdpSocket::setMulticastLoopback(bool on) {
  if (!impl_->socket) return false;
  const unsigned char value = on ? 1 : 0;
  return setsockopt(g_socket_get_fd(impl_->socket), IPPROTO_IP, IP_MULTICAST_LOOP, &value,
                    sizeof value) == 0;
}

bool UdpSocket::setMulticastHops(int hops) {
  if (!impl_->socket) return false;
  // Clamped before the cast, which would otherwise turn 256 into 0; 300 becomes 255 and -1 becomes
  // 0.
  const unsigned char value = static_cast<unsigned char>(std::clamp(hops, 0, 255));
  return setsockopt(g_socket_get_fd(impl_->socket), IPPROTO_IP, IP_MULTICAST_TTL, &value,
                    sizeof value) == 0;
}

void UdpSocket::close() {
  impl_->stop();
}

bool UdpSocket::closed() const {
  return impl_->socket == nullptr;
}

}  // namespace quillet
