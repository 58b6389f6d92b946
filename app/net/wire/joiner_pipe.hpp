#pragma once

// The joiner's connection to the host, as its session talks through it: a pipe over a relay
// Wire, or a direct LAN WebSocket whose frames are sealed, opened by the joiner's half of
// the LAN handshake. Also the one reader of incoming protocol messages (`decode`).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/link/secure_link.hpp"
#include "net/wire/wire_io.hpp"
#include "platform/json_in.hpp"

namespace quillet {

namespace wire {

inline constexpr int protocolVersion = 4;
// The largest sealed frame a joiner opens.
inline constexpr std::size_t joinerFrameLimit = 2097152;

// A text message read as a JSON object: nothing for a binary message, invalid JSON, or
// anything but an object at the top. Never fails.
std::optional<JsonDocument> decode(const WireMessage& message);

}  // namespace wire

// The joiner's view of its connection: incoming message texts, a send and a close.
class JoinerPipe {
 public:
  virtual ~JoinerPipe() = default;
  // Incoming message texts (each a text message), ending with the connection.
  virtual MessageStream& stream() = 0;
  virtual void add(std::string_view text) = 0;
  virtual Task<void> close() = 0;
};

// A pipe over a relay Wire: texts go as text frames.
class WirePipe : public JoinerPipe {
 public:
  explicit WirePipe(Wire wire) : wire_(std::move(wire)) {}
  MessageStream& stream() override { return wire_.stream(); }
  void add(std::string_view text) override { wire_.add(text); }
  Task<void> close() override { return wire_.close(); }

 private:
  Wire wire_;
};

// A direct LAN link to a host: every frame after the handshake is sealed.
class SealedPipe : public JoinerPipe {
 public:
  // Reads a "refused" answer into the failure to throw (an update notice or a text); the
  // session layer knows the refusal codes.
  using RefusalReader = std::function<std::exception_ptr(const JsonValue& refusal)>;

  // Connects to ws://address:port/, sends the hello for `purpose` ("join" or "info") and
  // agrees on a channel from the host's key answer, with `code` (trimmed, upper-case) when
  // the host asks for it. Throws UserMessage: `failureText` when the host cannot be reached
  // or ends the connection first, "no answer" after the limit, "unreadable" for a malformed
  // answer; or what `refusal` gives for a refusal.
  static Task<std::unique_ptr<SealedPipe>> open(std::string address, int port, std::string purpose,
                                                std::string failureText,
                                                std::optional<std::string> code,
                                                RefusalReader refusal);

  ~SealedPipe() override;
  MessageStream& stream() override { return *incoming_; }
  // Sends the text sealed, as one binary frame.
  void add(std::string_view text) override;
  Task<void> close() override;

  struct Core;

 private:
  explicit SealedPipe(std::shared_ptr<Core> core);
  std::shared_ptr<Core> core_;
  std::shared_ptr<MessageStream> incoming_;
};

}  // namespace quillet
