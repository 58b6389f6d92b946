/*
 * Plays the host's end of an encrypted session over a test WebSocket server. A joiner's text
 * message carries its key offer; the answer returns this side's key and nonce, and from then on
 * binary messages are opened into `received` while send() seals what goes out. The server's
 * callback fills the state in Impl that the other methods read, so nothing can be sent before the
 * key exchange.
 */
#include "support/sealed_host.hpp"

#include "net/link/secure_link.hpp"
#include "net/wire/joiner_pipe.hpp"
#include "platform/json_in.hpp"
#include "platform/json_write.hpp"
#include "support/ws_server.hpp"

namespace quillet::testing_support {

struct SealedHost::Impl {
  std::optional<std::string> code;
  std::unique_ptr<TestWsServer> server;
  // Borrowed from the server's callback, not owned; set only once keys are agreed.
  TestWsServer::Peer* peer = nullptr;
  std::optional<SecureChannel> channel;
  std::vector<std::string> received;

  void onMessage(TestWsServer::Peer& from, const WireMessage& message) {
    // Any text message counts as a new offer, so a later joiner takes over both the channel and
    // the peer.
    if (!message.binary) {
      // The joiner's key offer opens every connection.
      std::optional<JsonDocument> doc = wire::decode(message);
      if (!doc) return;
      const JsonValue hello = doc->root();
      const KeyOffer offer;
      try {
        channel.emplace(
            offer.agree(false, code.value_or(""), hello["key"].str(), hello["n"].str(), "join"));
      } catch (const KeyOfferError&) {
        // The failed agreement throws before emplace runs, so an earlier channel and peer stay as
        // they were.
        from.close();
        return;
      }
      peer = &from;
      // Sent unsealed, since the joiner needs this key and nonce to build its own channel.
      std::string answer = R"({"t":"key","v":4,"key":)";
      json_write::appendJsonString(answer, offer.publicKey());
      answer += R"(,"n":)";
      json_write::appendJsonString(answer, offer.nonce());
      answer += code ? R"(,"code":true})" : R"(,"code":false})";
      from.sendText(answer);
      return;
    }
    // Binary messages before the key exchange, or from a connection other than the keyed one, are
    // dropped.
    if (!channel || &from != peer) return;
    try {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.data.data());
      received.push_back(channel->open(std::span(bytes, message.data.size())));
    } catch (const SealError&) {
      // A message that does not open ends the connection and leaves no entry in `received`.
      from.close();
    }
  }
};

SealedHost::SealedHost(std::optional<std::string> code) : impl_(std::make_unique<Impl>()) {
  // The code is in place before the server exists, so the callback cannot miss it.
  impl_->code = std::move(code);
  Impl* impl = impl_.get();
  impl_->server =
      std::make_unique<TestWsServer>([impl](TestWsServer::Peer& from, const WireMessage& message) {
        impl->onMessage(from, message);
      });
}

SealedHost::~SealedHost() = default;

int SealedHost::port() const {
  return impl_->server->port();
}

const std::vector<std::string>& SealedHost::received() const {
  return impl_->received;
}

int SealedHost::count(const std::string& t) const {
  int n = 0;
  for (const std::string& text : impl_->received) {
    std::optional<JsonDocument> doc = JsonDocument::parse(text, text.size() + 1);
    if (doc && doc->root()["t"].str() == t) ++n;
  }
  return n;
}

void SealedHost::send(const std::string& text) {
  // Silently does nothing until a joiner has exchanged keys; keyed() tells when that has happened.
  if (!impl_->peer || !impl_->channel) return;
  impl_->peer->sendBinary(impl_->channel->seal(text));
}

void SealedHost::sendRaw(const std::vector<std::uint8_t>& bytes) {
  // Skips the channel, so a test can send bytes that were never sealed.
  if (impl_->peer) impl_->peer->sendBinary(bytes);
}

void SealedHost::close() {
  if (impl_->peer) impl_->peer->close();
}

bool SealedHost::keyed() const {
  // Stays true after the connection closes, as the channel is never reset.
  return impl_->channel.has_value();
}

int SealedHost::closed() const {
  return impl_->server->closed();
}

}  // namespace quillet::testing_support
