#pragma once

// What one WebSocket connection holds for its peer: the bytes handed to libsoup (each frame
// with its header) less the bytes the peer's TCP stack has acknowledged. libsoup keeps no
// count of its own send queue, so this is how a connection tells a peer that has stopped
// reading, whose frames would otherwise pile up without end, from one that is just slow.

#include <cstddef>
#include <cstdint>

typedef struct _GSocket GSocket;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace quillet {

class SendBacklog {
 public:
  SendBacklog() = default;
  ~SendBacklog();
  SendBacklog(const SendBacklog&) = delete;
  SendBacklog& operator=(const SendBacklog&) = delete;

  // Starts counting on an open connection; what went before (its handshake) is not counted.
  void attach(SoupWebsocketConnection* connection);
  // One data message of `payload` bytes went to libsoup.
  void handed(std::size_t payload);
  // The bytes handed that the peer has not acknowledged; 0 without a TCP socket underneath.
  std::uint64_t unsent();
  // Whether the peer lags behind by more than the party's limit.
  bool overLimit();

  // Counts one message handed to libsoup, and drops the connection once its peer lags
  // behind by more than the party's limit. True while the connection stands.
  bool sent(SoupWebsocketConnection* connection, std::size_t payload);
  // Whether the connection was dropped for lagging; nothing more is sent on it.
  bool dropped() const { return dropped_; }

  // Ends a connection whose peer stopped reading: both directions of its socket are shut
  // and the socket is reset when libsoup closes it, so libsoup reports the connection closed
  // at once instead of waiting for a closing handshake that such a peer never answers, and
  // what was queued for it is freed.
  static void abort(SoupWebsocketConnection* connection);

 private:
  GSocket* socket_ = nullptr;
  bool masked_ = false;  // a client masks its frames: 4 more bytes each
  bool exact_ = true;    // plain TCP: every byte acknowledged is one handed
  std::uint64_t handed_ = 0;
  std::uint64_t ackedBase_ = 0;  // acknowledged before counting began
  std::uint64_t ackedSeen_ = 0;  // the most acknowledged seen since then
  unsigned sinceAsked_ = 0;
  bool dropped_ = false;
};

}  // namespace quillet
