#pragma once

// One TLS connection to a Google Cast receiver, speaking the Cast channel: it launches the
// program's receiver app, connects to the app's transport, keeps the channel alive with a
// heartbeat and carries the app's messages.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cast/channel/cast_channel.hpp"
#include "cast/channel/cast_message.hpp"
#include "cast/discovery/cast_device.hpp"
#include "platform/async.hpp"
#include "platform/json_fwd.hpp"

namespace quillet {

class TlsClient;

namespace cast {

inline constexpr const char* connectionNamespace = "urn:x-cast:com.google.cast.tp.connection";
inline constexpr const char* heartbeatNamespace = "urn:x-cast:com.google.cast.tp.heartbeat";
inline constexpr const char* receiverNamespace = "urn:x-cast:com.google.cast.receiver";
inline constexpr const char* appNamespace = "urn:x-cast:app.quillet.Quillet";
inline constexpr const char* platformReceiver = "receiver-0";
// The program's registered receiver application.
inline constexpr const char* receiverAppId = "5C1D7A2E";

// The waits of a connection; tests shorten them.
struct ConnectionTiming {
  std::chrono::milliseconds connect{6000};
  std::chrono::milliseconds request{20000};
  std::chrono::milliseconds heartbeat{5000};
};

}  // namespace cast

class CastConnection : public CastChannel, public std::enable_shared_from_this<CastConnection> {
 public:
  // Connects, launches the receiver app and connects to its transport. Throws a
  // UserMessage: castCouldNotReach, castDidNotAnswer, castNotRegistered, castDidNotStart
  // or castConnectionLost.
  static Task<std::shared_ptr<CastConnection>> open(CastDevice device,
                                                    cast::ConnectionTiming timing = {});
  ~CastConnection() override;

  void send(const Json& map) override;
  void close(bool stopApp) override;
  std::vector<std::uint8_t> peerCertificate() const override;

  const std::string& sourceId() const { return sourceId_; }
  const std::optional<std::string>& transportId() const { return transportId_; }
  bool closed() const { return closed_; }

 private:
  struct Pending;
  CastConnection(CastDevice device, std::shared_ptr<TlsClient> socket,
                 cast::ConnectionTiming timing);

  Task<std::string> request(Json payload);
  void sendPayload(const std::string& nameSpace, const std::string& destination,
                   const Json& payload);
  void onData(std::span<const std::uint8_t> chunk);
  bool dispatch(std::span<const std::uint8_t> bytes);
  void ended();
  void startHeartbeat();
  void stopHeartbeat();

  CastDevice device_;
  std::shared_ptr<TlsClient> socket_;
  cast::ConnectionTiming timing_;
  std::string sourceId_;
  std::optional<std::string> transportId_;
  std::optional<std::string> sessionId_;
  unsigned heartbeat_ = 0;
  long long nextRequestId_ = 1;
  std::map<long long, std::shared_ptr<Pending>> pending_;
  cast::FrameSplitter splitter_;
  CastMessageReader reader_;
  bool closed_ = false;
};

}  // namespace quillet
