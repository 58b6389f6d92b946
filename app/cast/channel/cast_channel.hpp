#pragma once

// What the caster needs of an open connection to the program's receiver app on a TV: send
// it app messages, close it, and hear of its messages and of its end.

#include <functional>
#include <vector>

#include "platform/json_fwd.hpp"

namespace quillet {

class JsonValue;

class CastChannel {
 public:
  virtual ~CastChannel() = default;
  // Sends a JSON object to the app; nothing when the app's transport is not known.
  virtual void send(const Json& map) = 0;
  // Closes the connection; with `stopApp` the receiver app is stopped too. No callback
  // runs afterwards.
  virtual void close(bool stopApp) = 0;
  // The DER certificate the receiver presented (empty when unknown).
  virtual std::vector<std::uint8_t> peerCertificate() const { return {}; }

  // Run once when the connection ends by itself.
  std::function<void()> onEnded;
  // Run for every app message (a JSON object) from the TV.
  std::function<void(const JsonValue&)> onMessage;
};

}  // namespace quillet
