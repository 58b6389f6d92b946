/*
 * Plays the host in a two-step exchange, one channel per connection. A peer's first message must
 * be a hello, whose key fields yield the SecureChannel stored under that peer; later messages must
 * be binary and open with that channel. Anything unexpected closes the connection.
 */
#include "support/info_host.hpp"

#include "net/wire/joiner_pipe.hpp"

namespace quillet::testing_support {

InfoHost::InfoHost(std::string text, TestWsServer::Listen listen)
    : answer(std::move(text)),
      server_([this](TestWsServer::Peer& peer, const WireMessage& m) { onMessage(peer, m); },
              4 << 20, listen) {}

void InfoHost::onMessage(TestWsServer::Peer& peer, const WireMessage& message) {
  auto held = channels_.find(&peer);
  if (held == channels_.end()) {
    std::optional<JsonDocument> hello = wire::decode(message);
    if (!hello) return peer.close();
    const JsonValue r = hello->root();
    KeyOffer offer;
    try {
      channels_.emplace(&peer,
                        offer.agree(false, "", r["key"].str(), r["n"].str(), r["for"].str()));
    } catch (const KeyOfferError&) {
      return peer.close();
    }
    // Sent in plain text, since the joiner needs this key and nonce to derive its own side of the
    // channel.
    peer.sendText(R"({"t":"key","v":4,"key":")" + offer.publicKey() + R"(","n":")" + offer.nonce() +
                  R"(","code":false})");
    if (reply == Reply::hangUp) peer.close();
    return;
  }
  if (!message.binary) return peer.close();
  std::string text;
  try {
    text = held->second.open(
        std::span(reinterpret_cast<const std::uint8_t*>(message.data.data()), message.data.size()));
  } catch (const SealError&) {
    return peer.close();
  }
  if (text != R"({"t":"info"})") return peer.close();
  // Counted before `reply` is checked, so a silent host still reports the request.
  ++requests_;
  if (reply != Reply::answer) return;
  peer.sendBinary(held->second.seal(answer));
  peer.close();
}

}  // namespace quillet::testing_support
