#pragma once

// A Cast receiver for tests: a TLS server on 127.0.0.1 with a self-signed certificate made
// at start (and swapped on request), speaking the Cast channel: CONNECT, PING/PONG,
// LAUNCH, STOP and RECEIVER_STATUS on the platform side, and the program's app messages
// ("claim" answered by "screen", "join" recorded). Every message it receives is kept.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cast/channel/cast_message.hpp"

namespace quillet::testing_support {

// The DER bytes of a fresh self-signed certificate.
std::vector<std::uint8_t> selfSignedCertificateDer();

class FakeCastReceiver {
 public:
  enum class Launch { ok, notFound, launchError, otherError, silent };

  FakeCastReceiver();
  // Listening on `address` and `port` (0: the system picks).
  FakeCastReceiver(const std::string& address, int port);
  ~FakeCastReceiver();
  FakeCastReceiver(const FakeCastReceiver&) = delete;
  FakeCastReceiver& operator=(const FakeCastReceiver&) = delete;

  int port() const;
  // A fresh key and certificate for the next connections.
  void swapCertificate();

  // How LAUNCH is answered; the code "claim" is answered with (none: no answer).
  Launch launch = Launch::ok;
  std::optional<std::string> screenCode = std::string("K7PM2XQRHT");
  std::string appId;  // the app id LAUNCH gets back; the program's by default
  std::string transportId = "transport-7";
  std::string sessionId = "session-3";

  // Messages received, in order, and the number of connections accepted.
  const std::vector<CastMessage>& received() const;
  int connections() const;
  // Messages of one namespace, or whose payload has `type` / "t" equal to `kind`.
  std::vector<CastMessage> of(const std::string& nameSpace, const std::string& kind = "") const;

  // Sends to the last connection: a message from `source` on `nameSpace` to the sender.
  void sendMessage(const std::string& source, const std::string& nameSpace,
                   const std::string& payload);
  // Raw bytes to the last connection.
  void sendRaw(std::vector<std::uint8_t> bytes);
  // Closes the last connection from this side.
  void dropConnection();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::testing_support
