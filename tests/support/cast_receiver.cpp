/*
 * Plays a Cast device for tests: a TLS server with a self-signed certificate that records the
 * messages it decodes and answers heartbeats, launches and screen claims as its public settings
 * say. Each accepted connection becomes a Peer, which runs a chain of asynchronous GIO steps:
 * handshake, then read, split into frames, handle, and read again. Replies go through a queue per
 * peer, written one at a time. The callbacks need a running GLib main loop, and Peer's `gone` flag
 * ends the chain. Test code may also send unprompted messages, raw bytes or drop the newest
 * connection.
 */
#include "support/cast_receiver.hpp"

#include <gio/gio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <deque>
#include <stdexcept>

#include "cast/channel/cast_connection.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"

namespace quillet::testing_support {

namespace {

std::string pemOf(BIO* bio) {
  char* data = nullptr;
  // The pointer leads into the BIO's own memory, so the text has to be copied before the BIO is
  // freed.
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

// The caller owns both the returned certificate and the key in `keyOut` and must free each.
X509* newCertificate(EVP_PKEY** keyOut) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) throw std::runtime_error("key");
  X509* x = X509_new();
  // The field counts from zero, so 2 means X.509 version 3.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  // Valid from an hour ago until a day from now; the start in the past leaves room for small clock
  // differences.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("cast"), -1, -1, 0);
  // Issuer equal to subject makes the certificate self-signed. The signature covers all the
  // fields, so signing has to come last.
  X509_set_issuer_name(x, name);
  X509_sign(x, key, EVP_sha256());
  *keyOut = key;
  return x;
}

// A P-256 key with a self-signed certificate, both in PEM, as GIO reads them.
std::string makeCertificate() {
  EVP_PKEY* key = nullptr;
  X509* x = newCertificate(&key);
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(out, x);
  // The null arguments leave the key unencrypted, so it can be loaded without a passphrase.
  PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::string pem = pemOf(out);
  BIO_free(out);
  X509_free(x);
  EVP_PKEY_free(key);
  return pem;
}

// The kind stands in "type" or, failing that, in "t", as in the app's own messages. Text that is
// not JSON, or has neither as a string, gives an empty kind.
std::string kindOf(const std::string& payload) {
  std::optional<JsonDocument> doc = JsonDocument::parse(payload, 1 << 20);
  if (!doc) return {};
  JsonValue type = doc->root()["type"];
  if (type.isString()) return std::string(type.str());
  JsonValue t = doc->root()["t"];
  return t.isString() ? std::string(t.str()) : std::string();
}

}  // namespace

std::vector<std::uint8_t> selfSignedCertificateDer() {
  EVP_PKEY* key = nullptr;
  X509* x = newCertificate(&key);
  unsigned char* der = nullptr;
  const int n = i2d_X509(x, &der);
  // With a null pointer passed in, i2d_X509 allocates the buffer itself, hence OPENSSL_free. A
  // negative result, meaning failure, gives an empty vector.
  std::vector<std::uint8_t> out(der, der + (n > 0 ? n : 0));
  OPENSSL_free(der);
  X509_free(x);
  EVP_PKEY_free(key);
  return out;
}

struct FakeCastReceiver::Impl {
  // The settings are read through this pointer when a message is answered, so a test can change
  // them between messages.
  FakeCastReceiver* owner = nullptr;
  GSocketService* service = nullptr;
  GTlsCertificate* certificate = nullptr;
  int port = 0;
  int connections = 0;
  std::vector<CastMessage> received;

  // Shared between the `peers` list and every pending operation, each of which holds its own
  // shared_ptr on the heap. Buffer and queue therefore stay alive until GIO has called back, even
  // if the receiver is destroyed first.
  struct Peer {
    Impl* impl = nullptr;
    GIOStream* tls = nullptr;
    GCancellable* cancel = g_cancellable_new();
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(64 * 1024);
    cast::FrameSplitter splitter;
    // The front entry is the one being written. Appending to a deque does not move existing
    // elements, so the pointer that GIO holds stays valid.
    std::deque<std::vector<std::uint8_t>> queue;
    bool writing = false;
    // Set once and never cleared. Callbacks test it before using `impl`, which may already be
    // destroyed by then.
    bool gone = false;
    // The source of the latest message, used as the destination of replies; empty until the first
    // one arrives.
    std::string sender;
    ~Peer() {
      if (tls) g_object_unref(tls);
      g_object_unref(cancel);
    }
  };
  std::vector<std::shared_ptr<Peer>> peers;

  ~Impl() {
    for (auto& p : peers) {
      // The flag comes before the cancellation: callbacks that arrive later see it and return
      // without touching this object.
      p->gone = true;
      g_cancellable_cancel(p->cancel);
    }
    if (service) {
      g_socket_service_stop(service);
      g_socket_listener_close(G_SOCKET_LISTENER(service));
      g_object_unref(service);
    }
    if (certificate) g_object_unref(certificate);
  }

  // onIncoming picks up the certificate for each new connection, so replacing it affects only
  // connections accepted afterwards.
  void loadCertificate() {
    if (certificate) g_object_unref(certificate);
    const std::string pem = makeCertificate();
    GError* error = nullptr;
    certificate =
        g_tls_certificate_new_from_pem(pem.c_str(), static_cast<gssize>(pem.size()), &error);
    if (!certificate) throw std::runtime_error(error ? error->message : "certificate");
  }

  static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*,
                             gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GError* error = nullptr;
    GIOStream* tls =
        g_tls_server_connection_new(G_IO_STREAM(connection), self->certificate, &error);
    if (!tls) {
      g_clear_error(&error);
      return TRUE;
    }
    // Counted before the handshake, so a client that rejects the certificate still shows up in
    // connections().
    ++self->connections;
    auto peer = std::make_shared<Peer>();
    peer->impl = self;
    peer->tls = tls;
    self->peers.push_back(peer);
    // GIO carries a plain pointer only, so a heap copy of the shared_ptr travels as user data and
    // onHandshake takes it back.
    g_tls_connection_handshake_async(G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT, peer->cancel,
                                     &Impl::onHandshake, new std::shared_ptr<Peer>(peer));
    return TRUE;
  }

  static void onHandshake(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership of the heap copy, so it is freed on every way out, early returns included.
    std::unique_ptr<std::shared_ptr<Peer>> hold(static_cast<std::shared_ptr<Peer>*>(data));
    std::shared_ptr<Peer> peer = *hold;
    GError* error = nullptr;
    const bool ok = g_tls_connection_handshake_finish(G_TLS_CONNECTION(source), result, &error);
    g_clear_error(&error);
    if (!ok || peer->gone) return;
    readNext(peer);
  }

  static void readNext(const std::shared_ptr<Peer>& peer) {
    GInputStream* in = g_io_stream_get_input_stream(peer->tls);
    g_input_stream_read_async(in, peer->buffer.data(), peer->buffer.size(), G_PRIORITY_DEFAULT,
                              peer->cancel, &Impl::onRead, new std::shared_ptr<Peer>(peer));
  }

  static void onRead(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Peer>> hold(static_cast<std::shared_ptr<Peer>*>(data));
    std::shared_ptr<Peer> peer = *hold;
    GError* error = nullptr;
    const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    g_clear_error(&error);
    if (peer->gone) return;
    // 0 is the end of the stream and a negative value an error. The peer stays in the list, but
    // later writes to it do nothing.
    if (got <= 0) {
      peer->gone = true;
      return;
    }
    Impl* self = peer->impl;
    // A read may end in the middle of a frame or hold several, so the splitter belongs to the peer
    // and lives across reads. Frames that do not decode are skipped.
    peer->splitter.feed(
        std::span<const std::uint8_t>(peer->buffer.data(), static_cast<std::size_t>(got)),
        [&](std::span<const std::uint8_t> bytes) {
          if (auto m = CastMessage::decode(bytes)) self->handle(peer, *m);
          return !peer->gone;
        });
    if (!peer->gone) readNext(peer);
  }

  void reply(const std::shared_ptr<Peer>& peer, const std::string& source,
             const std::string& nameSpace, const std::string& payload) {
    write(peer, cast::frame(CastMessage{source, peer->sender, nameSpace, payload}));
  }

  void write(const std::shared_ptr<Peer>& peer, std::vector<std::uint8_t> bytes) {
    if (peer->gone) return;
    peer->queue.push_back(std::move(bytes));
    writeNext(peer);
  }

  static void writeNext(const std::shared_ptr<Peer>& peer) {
    // A GIO stream allows one pending write, so a second message waits in the queue until
    // onWritten starts it.
    if (peer->writing || peer->queue.empty() || peer->gone) return;
    peer->writing = true;
    GOutputStream* out = g_io_stream_get_output_stream(peer->tls);
    g_output_stream_write_all_async(out, peer->queue.front().data(), peer->queue.front().size(),
                                    G_PRIORITY_DEFAULT, peer->cancel, &Impl::onWritten,
                                    new std::shared_ptr<Peer>(peer));
  }

  static void onWritten(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Peer>> hold(static_cast<std::shared_ptr<Peer>*>(data));
    std::shared_ptr<Peer> peer = *hold;
    g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
    peer->writing = false;
    // Removed only now, because GIO was reading from these bytes until the write ended. With A and
    // B queued, B starts when A is done. A failed write is dropped in the same way, since the
    // result is not looked at.
    if (!peer->queue.empty()) peer->queue.pop_front();
    writeNext(peer);
  }

  void handle(const std::shared_ptr<Peer>& peer, const CastMessage& m) {
    // Recorded before any parsing, so tests also see messages that get no answer, such as payloads
    // that are not JSON.
    received.push_back(m);
    peer->sender = m.sourceId;
    std::optional<JsonDocument> doc = JsonDocument::parse(m.payload, 1 << 20);
    if (!doc) return;
    const JsonValue root = doc->root();
    const std::string kind = kindOf(m.payload);
    // Launch answers repeat this number, which lets the sender match them to its request.
    const long long requestId = root["requestId"].asInt();
    if (m.nameSpace == cast::heartbeatNamespace && kind == "PING") {
      reply(peer, "receiver-0", cast::heartbeatNamespace, R"({"type":"PONG"})");
    } else if (m.nameSpace == cast::receiverNamespace && kind == "LAUNCH") {
      const std::string app = owner->appId.empty() ? cast::receiverAppId : owner->appId;
      Json answer;
      switch (owner->launch) {
        case Launch::silent:
          // The request is on record but stays unanswered, so the sender has to deal with the
          // silence.
          return;
        case Launch::ok:
          answer = Json{{"type", "RECEIVER_STATUS"},
                        {"requestId", requestId},
                        {"status",
                         {{"applications", Json::array({Json{{"appId", app},
                                                             {"transportId", owner->transportId},
                                                             {"sessionId", owner->sessionId}}})}}}};
          break;
        case Launch::notFound:
          answer =
              Json{{"type", "LAUNCH_STATUS"}, {"requestId", requestId}, {"reason", "NOT_FOUND"}};
          break;
        case Launch::launchError:
          answer = Json{{"type", "LAUNCH_ERROR"}, {"requestId", requestId}};
          break;
        case Launch::otherError:
          // A well-formed status whose list of applications is empty: an answer without a session
          // to join.
          answer = Json{{"type", "RECEIVER_STATUS"},
                        {"requestId", requestId},
                        {"status", {{"applications", Json::array()}}}};
          break;
      }
      reply(peer, "receiver-0", cast::receiverNamespace, answer.dump());
    } else if (m.nameSpace == cast::appNamespace && kind == "claim" && owner->screenCode) {
      JsonValue id = root["id"];
      Json answer = {{"t", "screen"}, {"id", std::string(id.str())}, {"code", *owner->screenCode}};
      reply(peer, owner->transportId, cast::appNamespace, answer.dump());
    }
  }
};

// Port 0 lets the system choose a free port; port() then tells which one it was.
FakeCastReceiver::FakeCastReceiver() : FakeCastReceiver("127.0.0.1", 0) {}

FakeCastReceiver::FakeCastReceiver(const std::string& address, int port)
    : impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  impl_->loadCertificate();
  impl_->service = g_socket_service_new();
  GInetAddress* loopback = g_inet_address_new_from_string(address.c_str());
  GSocketAddress* where = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
  g_object_unref(loopback);
  GSocketAddress* bound = nullptr;
  GError* error = nullptr;
  // `bound` receives the address really in use, which is where the chosen port is read from.
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(impl_->service), where, G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error)) {
    g_object_unref(where);
    throw std::runtime_error(error ? error->message : "listen");
  }
  g_object_unref(where);
  impl_->port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  // The handler gets a bare pointer to Impl, whose destructor stops the service. It is connected
  // before the service starts, so the first connection finds it in place.
  g_signal_connect(impl_->service, "incoming", G_CALLBACK(&Impl::onIncoming), impl_.get());
  g_socket_service_start(impl_->service);
}

// Defaulted here because unique_ptr needs the complete Impl to destroy it.
FakeCastReceiver::~FakeCastReceiver() = default;

int FakeCastReceiver::port() const {
  return impl_->port;
}

void FakeCastReceiver::swapCertificate() {
  impl_->loadCertificate();
}

const std::vector<CastMessage>& FakeCastReceiver::received() const {
  return impl_->received;
}

int FakeCastReceiver::connections() const {
  return impl_->connections;
}

std::vector<CastMessage> FakeCastReceiver::of(const std::string& nameSpace,
                                              const std::string& kind) const {
  std::vector<CastMessage> out;
  for (const CastMessage& m : impl_->received)
    if (m.nameSpace == nameSpace && (kind.empty() || kindOf(m.payload) == kind)) out.push_back(m);
  return out;
}

void FakeCastReceiver::sendMessage(const std::string& source, const std::string& nameSpace,
                                   const std::string& payload) {
  if (impl_->peers.empty()) return;
  // Goes to the newest connection, addressed to whoever wrote last on it.
  impl_->reply(impl_->peers.back(), source, nameSpace, payload);
}

// Sends the bytes as they stand, without adding a frame, so tests can produce partial or malformed
// ones.
void FakeCastReceiver::sendRaw(std::vector<std::uint8_t> bytes) {
  if (impl_->peers.empty()) return;
  impl_->write(impl_->peers.back(), std::move(bytes));
}

void FakeCastReceiver::dropConnection() {
  if (impl_->peers.empty()) return;
  auto peer = impl_->peers.back();
  // Set before cancelling, so the pending read's callback returns without starting another and
  // queued messages are no longer sent.
  peer->gone = true;
  g_cancellable_cancel(peer->cancel);
  g_io_stream_close_async(peer->tls, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
}

}  // namespace quillet::testing_support
