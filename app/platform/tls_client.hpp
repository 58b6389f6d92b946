#pragma once

// A TLS client connection over TCP on the main loop (GIO with glib-networking) for peers
// that present certificates of their own making: every certificate is accepted and kept,
// so that the caller can recognise the peer later. The whole connect, TCP and handshake,
// has one deadline. Reads arrive as callbacks; writes are queued and go out in order.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async.hpp"

namespace quillet {

// The connection could not be made within its deadline or failed.
class TlsFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TlsClient {
 public:
  using OnData = std::function<void(std::span<const std::uint8_t> chunk)>;
  using OnEnd = std::function<void()>;

  // Connects to the IPv4 `address` and `port` and completes the handshake within
  // `deadline`. Throws TlsFailed.
  static Task<std::shared_ptr<TlsClient>> connect(std::string address, int port,
                                                  std::chrono::milliseconds deadline);
  ~TlsClient();
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  // The DER bytes of the certificate the peer presented.
  const std::vector<std::uint8_t>& peerCertificate() const;

  // Starts reading: every chunk goes to `onData`; the end of the stream or its first
  // error runs `onEnd` once. Neither runs after `destroy`.
  void listen(OnData onData, OnEnd onEnd);
  // Queues `bytes`; they are written after the bytes queued before. A failed write runs
  // `onEnd`. Nothing happens once the connection is closing or destroyed.
  void write(std::vector<std::uint8_t> bytes);
  // Writes what is queued, then closes. No callback runs after this call.
  void closeAfterFlush();
  // Closes at once, dropping what is queued. No callback runs after this call.
  void destroy();

  struct Impl;

 private:
  TlsClient();
  std::shared_ptr<Impl> impl_;
};

}  // namespace quillet
