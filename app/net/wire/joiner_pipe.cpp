/*
 * Opens a joiner's direct connection to a host and turns its sealed frames into plain message
 * texts. The opening steps run in a fixed order: connect, send a plain hello with a key offer,
 * wait for one answer, then agree on a channel or throw. After that a detached reader unseals
 * incoming frames into a stream for the session, while sends are sealed on the same channel. Pipe
 * and reader share one core, which lives until both have let go of it.
 */
#include "net/wire/joiner_pipe.hpp"

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "net/wire/party_timing.hpp"
#include "platform/json_write.hpp"
#include "platform/text.hpp"
#include "platform/user_message.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

namespace wire {

std::optional<JsonDocument> decode(const WireMessage& message) {
  if (message.binary) return std::nullopt;
  std::optional<JsonDocument> doc = JsonDocument::parse(message.data, message.data.size());
  // Valid JSON such as [1] is refused too, so callers can look up members on the root without
  // checking its kind.
  if (!doc || !doc->root().isObject()) return std::nullopt;
  return doc;
}

}  // namespace wire

struct SealedPipe::Core {
  Wire wire;
  SecureChannel channel;
  std::shared_ptr<MessageStream> incoming = std::make_shared<MessageStream>();
  // Set once a frame has been unsealed; from then on a plain text message, even a refusal, breaks
  // the connection.
  bool sealedSeen = false;
};

namespace {

bool isRefusal(const WireMessage& message) {
  std::optional<JsonDocument> doc = wire::decode(message);
  if (!doc) return false;
  const JsonValue t = doc->root()["t"];
  return t.isString() && t.str() == "refused";
}

// Reads the host's frames after the handshake until the connection ends or breaks a rule.
Task<void> readFrames(std::shared_ptr<SealedPipe::Core> core) {
  MessageStream& from = core->wire.stream();
  while (true) {
    std::optional<WireMessage> message = co_await from.next();
    if (!message) break;
    bool keep = true;
    if (message->binary) {
      // A frame of exactly 2097152 bytes is still opened; one byte more ends the connection.
      if (message->data.size() > wire::joinerFrameLimit) {
        keep = false;
      } else {
        try {
          const auto* bytes = reinterpret_cast<const std::uint8_t*>(message->data.data());
          // The unsealed text is passed on marked as a text message, since `decode` rejects binary
          // ones.
          core->incoming->push(
              WireMessage{false, core->channel.open(std::span(bytes, message->data.size()))});
          core->sealedSeen = true;
        } catch (const SealError&) {
          keep = false;
        }
      }
    } else if (!core->sealedSeen && isRefusal(*message)) {
      // A plain refusal (a wrong code) before the first sealed frame reaches the session.
      core->incoming->push(std::move(*message));
    } else {
      keep = false;
    }
    if (!keep) {
      Task<void> closing = core->wire.close();
      co_await closing;
      break;
    }
  }
  // Reached however the loop ends, so a session waiting on the stream learns that nothing more
  // will come.
  core->incoming->end();
}

// Builds {"t":"hello","v":4,"for":…,"key":…,"n":…}; the three strings are escaped as JSON.
std::string helloText(std::string_view purpose, const KeyOffer& offer) {
  std::string out = R"({"t":"hello","v":)" + std::to_string(wire::protocolVersion) + R"(,"for":)";
  json_write::appendJsonString(out, purpose);
  out += R"(,"key":)";
  json_write::appendJsonString(out, offer.publicKey());
  out += R"(,"n":)";
  json_write::appendJsonString(out, offer.nonce());
  out += '}';
  return out;
}

}  // namespace

SealedPipe::SealedPipe(std::shared_ptr<Core> core)
    : core_(std::move(core)), incoming_(core_->incoming) {}

// A destructor can't await, so the close runs detached.
SealedPipe::~SealedPipe() {
  // The reader ends with the connection and lets the core go.
  core_->wire.close().detach();
}

void SealedPipe::add(std::string_view text) {
  const std::vector<std::uint8_t> frame = core_->channel.seal(text);
  core_->wire.addBinary(frame);
}

Task<void> SealedPipe::close() {
  Task<void> closing = core_->wire.close();
  co_await closing;
}

Task<std::unique_ptr<SealedPipe>> SealedPipe::open(std::string address, int port,
                                                   std::string purpose, std::string failureText,
                                                   std::optional<std::string> code,
                                                   RefusalReader refusal) {
  const PartyTiming& timing = PartyTiming::current();
  // A colon marks an IPv6 literal, which a URL needs in brackets to keep it apart from the port.
  const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
  std::optional<Wire> connected;
  try {
    Wire::Options options;
    // One byte over the limit still reaches the reader, which refuses it.
    options.maxIncoming = wire::joinerFrameLimit + 1;
    options.connectLimit = timing.connect;
    Task<Wire> connecting =
        Wire::connect("ws://" + host + ":" + std::to_string(port) + "/", options);
    connected.emplace(co_await connecting);
  } catch (const WireFailed&) {
    throw UserMessage(failureText);
  }
  Wire wire = std::move(*connected);

  const KeyOffer offer;
  wire.add(helloText(purpose, offer));

  std::optional<WireMessage> first;
  // C++ allows no co_await inside a catch handler, so the handler only sets this flag and the
  // close happens after it.
  bool timedOut = false;
  try {
    first = co_await wire.stream().nextWithin(timing.firstAnswer);
  } catch (const WireTimedOut&) {
    timedOut = true;
  }
  if (timedOut) {
    Task<void> closing = wire.close();
    co_await closing;
    throw UserMessage(msg::netHostNoAnswer());
  }
  // The connection ended before any answer.
  if (!first) throw UserMessage(failureText);

  std::optional<JsonDocument> answer = wire::decode(*first);
  const JsonValue root = answer ? answer->root() : JsonValue();
  const JsonValue t = root["t"];
  if (t.isString() && t.str() == "refused") {
    // The failure is read from the answer first and thrown only once the connection is closed.
    std::exception_ptr failure = refusal(root);
    Task<void> closing = wire.close();
    co_await closing;
    std::rethrow_exception(failure);
  }

  std::optional<SecureChannel> channel;
  const JsonValue key = root["key"];
  const JsonValue nonce = root["n"];
  if (t.isString() && t.str() == "key" && key.isString() && nonce.isString()) {
    std::string derivationCode;
    // An information handshake never carries a code.
    if (root["code"].isTrue() && code && purpose != "info")
      derivationCode = text::toUpper(puz::trimText(*code));
    try {
      channel.emplace(offer.agree(true, derivationCode, key.str(), nonce.str(), purpose));
    } catch (const KeyOfferError&) {
    }
  }
  // Empty both for a malformed answer and when the agreement threw, so the two end in the same
  // message.
  if (!channel) {
    Task<void> closing = wire.close();
    co_await closing;
    throw UserMessage(msg::netHostSentUnreadable());
  }

  auto core = std::make_shared<Core>(Core{std::move(wire), std::move(*channel)});
  readFrames(core).detach();
  // The constructor is private, which rules out std::make_unique.
  co_return std::unique_ptr<SealedPipe>(new SealedPipe(core));
}

}  // namespace quillet
