/*
 * Runs a libsoup server on a free loopback port and keeps a record of what clients send. The
 * constructor registers the handler, listens and reads the port back; from then on everything
 * arrives through main loop callbacks, so a test must iterate the loop to see progress. Each
 * accepted connection gets a peer, and each message is recorded before the script may answer
 * through that peer. Impl is the shared state behind the callbacks, and the destructor unhooks
 * them before it goes.
 */
#include "support/ws_server.hpp"

#include <libsoup/soup.h>

#include <stdexcept>

namespace quillet::testing_support {

namespace {

class SoupPeer : public TestWsServer::Peer {
 public:
  // Takes over the caller's reference, which the destructor gives back, so the caller must pass
  // one of its own.
  explicit SoupPeer(SoupWebsocketConnection* c) : connection(c) {}
  ~SoupPeer() override { g_object_unref(connection); }
  // Guards both sends and close: libsoup accepts them only in the open state, so a script may
  // answer a connection that is already closing and the call does nothing.
  bool open() const {
    return soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN;
  }
  void sendText(const std::string& text) override {
    if (open()) soup_websocket_connection_send_text(connection, text.c_str());
  }
  void sendBinary(const std::vector<std::uint8_t>& bytes) override {
    if (open()) soup_websocket_connection_send_binary(connection, bytes.data(), bytes.size());
  }
  void close() override {
    if (open()) soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
  }
  SoupWebsocketConnection* connection;
};

}  // namespace

struct TestWsServer::Impl {
  SoupServer* server = nullptr;
  int port = 0;
  Script script;
  std::size_t maxIncoming = 0;
  std::vector<WireMessage> received;
  std::vector<std::unique_ptr<SoupPeer>> peers;
  int accepted = 0;
  int closed = 0;

  static void connected(SoupServer*, SoupServerMessage*, const char*,
                        SoupWebsocketConnection* connection, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    ++self->accepted;
    // Must be set before any message is read. The default of 4 << 20 is 4194304 bytes; libsoup
    // takes 0 as no limit.
    soup_websocket_connection_set_max_incoming_payload_size(connection, self->maxIncoming);
    auto peer = std::make_unique<SoupPeer>(G_TYPE_CHECK_INSTANCE_CAST(
        g_object_ref(connection), soup_websocket_connection_get_type(), SoupWebsocketConnection));
    SoupPeer* raw = peer.get();
    // The vector owns peers by pointer, so raw stays valid when later connections make it grow.
    self->peers.push_back(std::move(peer));
    struct Hook {
      Impl* impl;
      SoupPeer* peer;
    };
    auto* hook = new Hook{self, raw};
    auto onMessage = +[](SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
      auto* h = static_cast<Hook*>(data);
      gsize size = 0;
      const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      // GBytes may give a null pointer for an empty message, which std::string must not be given.
      WireMessage m{type == SOUP_WEBSOCKET_DATA_BINARY, std::string(raw ? raw : "", size)};
      h->impl->received.push_back(m);
      if (h->impl->script) h->impl->script(*h->peer, m);
    };
    // GLib calls this when the handler is disconnected or the connection is finalized, so each
    // hook is freed with its handler.
    auto dropHook = +[](gpointer data, GClosure*) { delete static_cast<Hook*>(data); };
    g_signal_connect_data(connection, "message", G_CALLBACK(onMessage), hook, dropHook,
                          GConnectFlags(0));
    auto onClosed =
        +[](SoupWebsocketConnection*, gpointer data) { ++static_cast<Impl*>(data)->closed; };
    g_signal_connect(connection, "closed", G_CALLBACK(onClosed), self);
  }
};

TestWsServer::TestWsServer(Script script, std::size_t maxIncoming)
    : impl_(std::make_unique<Impl>()) {
  impl_->script = std::move(script);
  impl_->maxIncoming = maxIncoming;
  impl_->server = soup_server_new("server-header", "quillet-test", nullptr);
  soup_server_add_websocket_handler(impl_->server, nullptr, nullptr, nullptr, &Impl::connected,
                                    impl_.get(), nullptr);
  GError* error = nullptr;
  // Port 0 lets the system choose a free one, so servers can run side by side.
  if (!soup_server_listen_local(impl_->server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error("test server: " + text);
  }
  GSList* uris = soup_server_get_uris(impl_->server);
  impl_->port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

TestWsServer::~TestWsServer() {
  // The "closed" handlers carry Impl itself as data and can be found by it; the message handlers
  // carry a Hook and are matched by signal below.
  for (auto& peer : impl_->peers) {
    g_signal_handlers_disconnect_by_data(peer->connection, impl_.get());
  }
  for (auto& peer : impl_->peers) {
    peer->close();
    // The message hooks go with their handlers.
    g_signal_handlers_disconnect_matched(
        peer->connection, G_SIGNAL_MATCH_ID,
        g_signal_lookup("message", G_OBJECT_TYPE(peer->connection)), 0, nullptr, nullptr, nullptr);
  }
  impl_->peers.clear();
  soup_server_disconnect(impl_->server);
  g_object_unref(impl_->server);
  // Runs what is already pending, without blocking, while Impl still exists.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

int TestWsServer::port() const {
  return impl_->port;
}
std::string TestWsServer::url() const {
  return "ws://127.0.0.1:" + std::to_string(impl_->port) + "/";
}
const std::vector<WireMessage>& TestWsServer::received() const {
  return impl_->received;
}
int TestWsServer::accepted() const {
  return impl_->accepted;
}
int TestWsServer::closed() const {
  return impl_->closed;
}

}  // namespace quillet::testing_support
