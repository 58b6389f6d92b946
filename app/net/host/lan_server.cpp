/*
 * Runs the host's HTTP and WebSocket server on libsoup and turns its C callbacks into the owner's
 * handlers. A request first meets the address check, then the plain handler, which answers with
 * the identity or lets an upgrade pass; an accepted upgrade is wrapped in a socket object and
 * handed to the owner. The callbacks carry a raw pointer to the server's inner state, so the
 * server is disconnected before that state goes. Each socket holds its own reference to its
 * connection, and its signals reach it only through weak pointers.
 */
#include "net/host/lan_server.hpp"

#include <libsoup/soup.h>

#include <algorithm>

#include "net/wire/party_timing.hpp"
#include "net/wire/send_backlog.hpp"

namespace quillet {

namespace {

class SoupLanSocket : public LanSocket {
 public:
  explicit SoupLanSocket(SoupWebsocketConnection* connection) : connection_(connection) {
    g_object_ref(connection_);
    backlog_.attach(connection_);
  }

  ~SoupLanSocket() override {
    // The signals go first, so that the close below cannot call back into an object being
    // destroyed. An id of 0 means listen was never called.
    for (gulong id : {onMessage_, onClosed_}) {
      if (id) g_signal_handler_disconnect(connection_, id);
    }
    if (open())
      soup_websocket_connection_close(connection_, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
    g_object_unref(connection_);
  }

  // Connects the signals; the hooks hold the socket weakly, and a handler keeps it alive
  // while it runs, so that the owner may let it go from inside.
  void listen(std::size_t maxIncoming) {
    soup_websocket_connection_set_max_incoming_payload_size(connection_, maxIncoming);
    const auto ping = std::chrono::duration_cast<std::chrono::seconds>(PartyTiming::current().ping);
    // The interval is in whole seconds, and 0 would switch the pings off. A ping time of 500 ms is
    // cut to 0 by the cast and so becomes 1.
    soup_websocket_connection_set_keepalive_interval(
        connection_, static_cast<guint>(std::max<long long>(1, ping.count())));
    // Each hook belongs to its signal connection and is deleted when that is disconnected, so
    // nobody else may free it.
    auto drop = +[](gpointer data, GClosure*) { delete static_cast<Hook*>(data); };
    onMessage_ = g_signal_connect_data(connection_, "message", G_CALLBACK(&SoupLanSocket::message),
                                       new Hook{weakSelf()}, drop, GConnectFlags(0));
    onClosed_ = g_signal_connect_data(connection_, "closed", G_CALLBACK(&SoupLanSocket::closed),
                                      new Hook{weakSelf()}, drop, GConnectFlags(0));
  }

  // A peer that stopped reading is dropped like a dead one; `onClosed` follows.
  void sendText(std::string_view text) override {
    if (!open() || backlog_.dropped()) return;
    // The library wants text that ends in a zero byte, which a string_view does not promise, hence
    // the copy.
    soup_websocket_connection_send_text(connection_, std::string(text).c_str());
    backlog_.sent(connection_, text.size());
  }
  void sendBinary(std::span<const std::uint8_t> bytes) override {
    if (!open() || backlog_.dropped()) return;
    soup_websocket_connection_send_binary(connection_, bytes.data(), bytes.size());
    backlog_.sent(connection_, bytes.size());
  }
  std::uint64_t unsent() override { return backlog_.unsent(); }
  void close() override {
    if (open()) soup_websocket_connection_close(connection_, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
  }
  // A connection in its closing handshake no longer counts as open, so a second close() does
  // nothing and later sends are dropped.
  bool open() const override {
    return soup_websocket_connection_get_state(connection_) == SOUP_WEBSOCKET_STATE_OPEN;
  }

 private:
  struct Hook {
    std::weak_ptr<SoupLanSocket> socket;
  };
  // Works only once a shared_ptr owns the socket, so listen must be called after make_shared and
  // not from the constructor.
  std::weak_ptr<SoupLanSocket> weakSelf() {
    return std::static_pointer_cast<SoupLanSocket>(shared_from_this());
  }

  static void message(SoupWebsocketConnection* c, gint type, GBytes* bytes, gpointer data) {
    std::shared_ptr<SoupLanSocket> self = static_cast<Hook*>(data)->socket.lock();
    // Messages that still arrive during the closing handshake are not passed on.
    if (!self || soup_websocket_connection_get_state(c) != SOUP_WEBSOCKET_STATE_OPEN) return;
    gsize size = 0;
    const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // An empty message may come with a null pointer; it is passed on as an empty string.
    WireMessage m{type == SOUP_WEBSOCKET_DATA_BINARY, std::string(raw ? raw : "", raw ? size : 0)};
    if (self->onMessage) self->onMessage(m);
  }

  static void closed(SoupWebsocketConnection*, gpointer data) {
    std::shared_ptr<SoupLanSocket> self = static_cast<Hook*>(data)->socket.lock();
    // The owner hears of the end once at most.
    if (!self || self->closedOnce_) return;
    self->closedOnce_ = true;
    if (self->onClosed) self->onClosed();
  }

  SoupWebsocketConnection* connection_;
  SendBacklog backlog_;
  gulong onMessage_ = 0;
  gulong onClosed_ = 0;
  bool closedOnce_ = false;
};

// An unknown address becomes an empty string, which the early handler refuses.
std::string remoteHost(SoupServerMessage* msg) {
  const char* host = soup_server_message_get_remote_host(msg);
  return host ? host : "";
}

}  // namespace

struct LanServer::Impl {
  SoupServer* server = nullptr;
  Handlers handlers;
  std::size_t maxIncoming = 0;

  static void early(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const std::string address = remoteHost(msg);
    // Without an address or without a predicate the answer is also no. Setting a status this early
    // keeps the later handlers from running.
    if (address.empty() || !self->handlers.allow || !self->handlers.allow(address)) {
      soup_server_message_set_status(msg, SOUP_STATUS_FORBIDDEN, nullptr);
    }
  }

  static void plain(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // A WebSocket upgrade goes on to the WebSocket handler.
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    if (soup_message_headers_header_contains(headers, "Upgrade", "websocket")) return;
    const std::string body = self->handlers.identity ? self->handlers.identity() : "{}";
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    // The library must copy the body, which is a local string and ends with this function.
    soup_server_message_set_response(msg, "application/json; charset=utf-8", SOUP_MEMORY_COPY,
                                     body.data(), body.size());
  }

  static void socket(SoupServer*, SoupServerMessage* msg, const char*,
                     SoupWebsocketConnection* connection, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    auto lanSocket = std::make_shared<SoupLanSocket>(connection);
    // The owner should set its callbacks inside onSocket: an event that finds none is lost. With
    // no onSocket handler the last reference goes at the end of this function, and the socket
    // closes itself.
    lanSocket->listen(self->maxIncoming);
    if (self->handlers.onSocket) self->handlers.onSocket(std::move(lanSocket), remoteHost(msg));
  }
};

LanServer::LanServer(Handlers handlers, std::size_t maxIncoming) : impl_(std::make_unique<Impl>()) {
  impl_->handlers = std::move(handlers);
  impl_->maxIncoming = maxIncoming;
  impl_->server = soup_server_new("server-header", "quillet", nullptr);
  soup_server_add_early_handler(impl_->server, nullptr, &Impl::early, impl_.get(), nullptr);
  soup_server_add_handler(impl_->server, nullptr, &Impl::plain, impl_.get(), nullptr);
  soup_server_add_websocket_handler(impl_->server, nullptr, nullptr, nullptr, &Impl::socket,
                                    impl_.get(), nullptr);
}

LanServer::~LanServer() {
  // Stops the callbacks while the state they point to still exists; only then is the server's
  // reference given up.
  disconnect();
  g_object_unref(impl_->server);
}

void LanServer::listen(Bind bind, int port) {
  // A negative port is treated as 0, which lets the system choose.
  GSocketAddress* address = g_inet_socket_address_new_from_string(
      bind == Bind::loopback ? "127.0.0.1" : "0.0.0.0", static_cast<guint>(std::max(0, port)));
  GError* error = nullptr;
  const gboolean ok =
      soup_server_listen(impl_->server, address, SoupServerListenOptions(0), &error);
  g_object_unref(address);
  if (!ok) {
    // The text is copied before the error is freed, since the exception outlives it.
    std::string text = error && error->message ? error->message : "listening failed";
    if (error) g_error_free(error);
    throw WireFailed(text);
  }
  port_ = 0;
  // With port 0 the real port is known only after listening, so it is read from the first address
  // the server reports.
  GSList* uris = soup_server_get_uris(impl_->server);
  for (GSList* u = uris; u; u = u->next) {
    if (port_ == 0) port_ = g_uri_get_port(static_cast<GUri*>(u->data));
  }
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

void LanServer::disconnect() {
  if (impl_->server) soup_server_disconnect(impl_->server);
  port_ = 0;
}

}  // namespace quillet
