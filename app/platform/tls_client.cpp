#include "platform/tls_client.hpp"

#include <gio/gio.h>

#include <deque>
#include <optional>

namespace quillet {

namespace {

constexpr std::size_t readSize = 64 * 1024;

// One connect in flight: its cancellable, its deadline timer and where the outcome goes.
struct Connecting {
  GCancellable* cancel = g_cancellable_new();
  guint timer = 0;
  GSocketClient* client = g_socket_client_new();
  GIOStream* tls = nullptr;
  std::vector<std::uint8_t> certificate;
  Later<std::optional<std::string>> done;  // none on success, else the reason

  ~Connecting() {
    if (timer) g_source_remove(timer);
    g_object_unref(cancel);
    g_object_unref(client);
    if (tls) g_object_unref(tls);
  }
  void finish(std::optional<std::string> failure) {
    if (timer) {
      g_source_remove(timer);
      timer = 0;
    }
    done.give(std::move(failure));
  }
};

std::string reasonOf(GError* error, const char* fallback) {
  std::string why = error && error->message ? error->message : fallback;
  g_clear_error(&error);
  return why;
}

}  // namespace

struct TlsClient::Impl {
  GIOStream* stream = nullptr;
  GCancellable* cancel = g_cancellable_new();
  std::vector<std::uint8_t> certificate;
  std::vector<std::uint8_t> readBuffer = std::vector<std::uint8_t>(readSize);
  std::deque<std::vector<std::uint8_t>> queue;
  bool writing = false;
  bool closing = false;  // no new writes; close once the queue is written
  bool done = false;     // no callbacks any more
  OnData onData;
  OnEnd onEnd;

  ~Impl() {
    g_object_unref(cancel);
    if (stream) g_object_unref(stream);
  }

  void ended() {
    if (done) return;
    done = true;
    OnEnd callback = std::move(onEnd);
    onData = nullptr;
    onEnd = nullptr;
    g_cancellable_cancel(cancel);
    closeStream();
    if (callback) callback();
  }

  void closeStream() {
    if (!stream) return;
    GIOStream* s = std::exchange(stream, nullptr);
    g_io_stream_close_async(s, G_PRIORITY_DEFAULT, nullptr, &Impl::onClosed, nullptr);
  }
  static void onClosed(GObject* source, GAsyncResult* result, gpointer) {
    g_io_stream_close_finish(G_IO_STREAM(source), result, nullptr);
    g_object_unref(source);
  }

  static void readNext(const std::shared_ptr<Impl>& self) {
    if (self->done || !self->stream) return;
    GInputStream* in = g_io_stream_get_input_stream(self->stream);
    g_input_stream_read_async(in, self->readBuffer.data(), self->readBuffer.size(),
                              G_PRIORITY_DEFAULT, self->cancel, &Impl::onRead,
                              new std::shared_ptr<Impl>(self));
  }
  static void onRead(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Impl>> hold(static_cast<std::shared_ptr<Impl>*>(data));
    std::shared_ptr<Impl> self = *hold;
    GError* error = nullptr;
    const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    g_clear_error(&error);
    if (self->done || self->closing) return;
    if (got <= 0) {
      self->ended();
      return;
    }
    if (self->onData)
      self->onData(
          std::span<const std::uint8_t>(self->readBuffer.data(), static_cast<std::size_t>(got)));
    readNext(self);
  }

  static void writeNext(const std::shared_ptr<Impl>& self) {
    if (self->writing || self->done || !self->stream) return;
    if (self->queue.empty()) {
      if (self->closing) {
        self->done = true;
        self->closeStream();
      }
      return;
    }
    self->writing = true;
    GOutputStream* out = g_io_stream_get_output_stream(self->stream);
    const std::vector<std::uint8_t>& front = self->queue.front();
    g_output_stream_write_all_async(out, front.data(), front.size(), G_PRIORITY_DEFAULT,
                                    self->cancel, &Impl::onWritten,
                                    new std::shared_ptr<Impl>(self));
  }
  static void onWritten(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Impl>> hold(static_cast<std::shared_ptr<Impl>*>(data));
    std::shared_ptr<Impl> self = *hold;
    GError* error = nullptr;
    const bool ok =
        g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
    g_clear_error(&error);
    self->writing = false;
    if (!self->queue.empty()) self->queue.pop_front();
    if (self->done) return;
    if (!ok) {
      if (self->closing) {
        self->done = true;
        self->closeStream();
      } else {
        self->ended();
      }
      return;
    }
    writeNext(self);
  }
};

TlsClient::TlsClient() : impl_(std::make_shared<Impl>()) {}

TlsClient::~TlsClient() {
  destroy();
}

namespace {

gboolean onAccept(GTlsConnection*, GTlsCertificate* certificate, GTlsCertificateFlags,
                  gpointer data) {
  auto* c = static_cast<Connecting*>(data);
  GByteArray* der = nullptr;
  g_object_get(certificate, "certificate", &der, nullptr);
  if (der) {
    c->certificate.assign(der->data, der->data + der->len);
    g_byte_array_unref(der);
  }
  return TRUE;
}

void onHandshake(GObject* source, GAsyncResult* result, gpointer data) {
  auto* c = static_cast<Connecting*>(data);
  GError* error = nullptr;
  if (!g_tls_connection_handshake_finish(G_TLS_CONNECTION(source), result, &error)) {
    c->finish(reasonOf(error, "handshake failed"));
    return;
  }
  c->finish(std::nullopt);
}

void onConnected(GObject* source, GAsyncResult* result, gpointer data) {
  auto* c = static_cast<Connecting*>(data);
  GError* error = nullptr;
  GSocketConnection* tcp = g_socket_client_connect_finish(G_SOCKET_CLIENT(source), result, &error);
  if (!tcp) {
    c->finish(reasonOf(error, "connection failed"));
    return;
  }
  // No certificate authority vouches for these peers: the connection is made without a
  // database, so that the system's trust store is not loaded (on the loop, for every
  // connection), and every certificate goes to the handler that keeps it.
  GTlsBackend* backend = g_tls_backend_get_default();
  auto* tls = static_cast<GIOStream*>(
      g_initable_new(g_tls_backend_get_client_connection_type(backend), nullptr, &error,
                     "base-io-stream", tcp, "database", nullptr, nullptr));
  g_object_unref(tcp);
  if (!tls) {
    c->finish(reasonOf(error, "TLS is not available"));
    return;
  }
  c->tls = tls;
  g_signal_connect(tls, "accept-certificate", G_CALLBACK(onAccept), c);
  g_tls_connection_handshake_async(G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT, c->cancel,
                                   &onHandshake, c);
}

// The TLS backend (GnuTLS and the modules it opens) loads on first use, which takes a
// tenth of a second or more: it loads on a worker, so that the loop goes on painting. It
// loads once: connects that come meanwhile wait for that load rather than start workers
// of their own, since starting a thread waits for the dynamic linker's lock, which the
// loading worker holds, and the loop would wait with it.
Task<void> loadBackend() {
  static bool loaded = false;
  static bool loading = false;
  static std::vector<Later<bool>> waiting;
  if (loaded) co_return;
  if (loading) {
    Later<bool> done;
    waiting.push_back(done);
    co_await done;
    co_return;
  }
  loading = true;
  // The connection's class is made there too: making it reads the backend's settings.
  auto load = [] {
    GTlsBackend* backend = g_tls_backend_get_default();
    if (!backend) return false;
    g_type_class_unref(g_type_class_ref(g_tls_backend_get_client_connection_type(backend)));
    return true;
  };
  co_await runInWorker(load);
  loaded = true;
  loading = false;
  for (Later<bool>& w : std::exchange(waiting, {})) w.give(true);
}

}  // namespace

Task<std::shared_ptr<TlsClient>> TlsClient::connect(std::string address, int port,
                                                    std::chrono::milliseconds deadline) {
  // Before the deadline starts, since that time is not the peer's.
  co_await loadBackend();
  GSocketAddress* where =
      g_inet_socket_address_new_from_string(address.c_str(), static_cast<guint>(port));
  if (!where) throw TlsFailed("not an address: " + address);
  // Owned by this coroutine's frame; the callbacks above finish it before it goes.
  auto connecting = std::make_unique<Connecting>();
  Connecting* c = connecting.get();
  // The peers are devices on the local network: no proxy stands between, and none is
  // looked up for every connection.
  g_socket_client_set_enable_proxy(c->client, FALSE);
  c->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(deadline.count()),
      [](gpointer data) -> gboolean {
        auto* c = static_cast<Connecting*>(data);
        c->timer = 0;
        g_cancellable_cancel(c->cancel);
        return G_SOURCE_REMOVE;
      },
      c, nullptr);
  g_socket_client_connect_async(c->client, G_SOCKET_CONNECTABLE(where), c->cancel, &onConnected, c);
  g_object_unref(where);
  std::optional<std::string> failure = co_await c->done;
  if (failure) {
    if (c->tls) g_signal_handlers_disconnect_by_data(c->tls, c);
    throw TlsFailed(*failure);
  }
  g_signal_handlers_disconnect_by_data(c->tls, c);
  std::shared_ptr<TlsClient> client(new TlsClient());
  client->impl_->stream = std::exchange(c->tls, nullptr);
  client->impl_->certificate = std::move(c->certificate);
  co_return client;
}

const std::vector<std::uint8_t>& TlsClient::peerCertificate() const {
  return impl_->certificate;
}

void TlsClient::listen(OnData onData, OnEnd onEnd) {
  if (impl_->done) return;
  impl_->onData = std::move(onData);
  impl_->onEnd = std::move(onEnd);
  Impl::readNext(impl_);
}

void TlsClient::write(std::vector<std::uint8_t> bytes) {
  if (impl_->done || impl_->closing || !impl_->stream) return;
  impl_->queue.push_back(std::move(bytes));
  Impl::writeNext(impl_);
}

void TlsClient::closeAfterFlush() {
  if (impl_->done || impl_->closing) return;
  impl_->closing = true;
  impl_->onData = nullptr;
  impl_->onEnd = nullptr;
  // Reading stops; writing goes on until the queue is empty.
  Impl::writeNext(impl_);
}

void TlsClient::destroy() {
  if (impl_->done && !impl_->stream) return;
  impl_->done = true;
  impl_->onData = nullptr;
  impl_->onEnd = nullptr;
  impl_->queue.clear();
  g_cancellable_cancel(impl_->cancel);
  impl_->closeStream();
}

}  // namespace quillet
