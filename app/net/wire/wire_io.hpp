#pragma once

// A plain WebSocket connection seen as a stream of incoming messages with a send and a
// close: it carries every relay connection, and the joiner's direct LAN pipe sits on it.
// A Wire can also be built over any such triple (a stream, a sender and a closer), so that
// code can speak through a connection another part already holds.

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/async.hpp"

namespace quillet {

// One WebSocket message: a text, or the bytes of a binary frame.
struct WireMessage {
  bool binary = false;
  std::string data;

  bool operator==(const WireMessage&) const = default;
};

struct MessageStreamState {
  std::deque<WireMessage> queue;
  bool ended = false;
  std::coroutine_handle<> waiter;
};

// Incoming messages in order, then their end. One reader awaits `next()` at a time.
class MessageStream {
 public:
  void push(WireMessage message);
  // No message follows; a reader waiting now gets none.
  void end();
  bool ended() const { return state_->ended; }

  struct Next {
    std::shared_ptr<MessageStreamState> state;
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiter) noexcept;
    std::optional<WireMessage> await_resume();
  };
  // The next message, or none once the stream has ended and every message has been read.
  Next next() { return Next{state_}; }

  struct NextWithin {
    std::shared_ptr<MessageStreamState> state;
    std::chrono::milliseconds limit;
    std::coroutine_handle<> waiter;
    unsigned timer = 0;
    bool timedOut = false;
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> handle) noexcept;
    // Throws WireTimedOut when nothing came within the limit.
    std::optional<WireMessage> await_resume();
  };
  // The same, waiting at most `limit`. The awaiter must not be left while it waits.
  NextWithin nextWithin(std::chrono::milliseconds limit) { return NextWithin{state_, limit, {}}; }

 private:
  std::shared_ptr<MessageStreamState> state_ = std::make_shared<MessageStreamState>();
};

// Nothing arrived within a limit.
class WireTimedOut : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The connection failed, or did not stand within its limit.
class WireFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Wire {
 public:
  using Sender = std::function<void(const WireMessage&)>;
  using Closer = std::function<Task<void>()>;

  struct Options {
    // Frames above this many bytes end the connection (the library's own cap; the
    // protocol's readers test their limits after reading).
    std::size_t maxIncoming = 128 * 1024;
    // When set, a connection that does not stand within it fails with WireFailed.
    std::optional<std::chrono::milliseconds> connectLimit;
  };

  Wire(std::shared_ptr<MessageStream> stream, Sender sender, Closer closer);

  // Opens a WebSocket client connection to `url` (ws:// or wss://; no extra headers, no
  // subprotocol) that pings at the party's ping interval. Throws WireFailed.
  static Task<Wire> connect(std::string url, Options options);
  static Task<Wire> connect(std::string url) { return connect(std::move(url), Options{}); }

  MessageStream& stream() { return *stream_; }
  std::shared_ptr<MessageStream> sharedStream() const { return stream_; }
  // Sends one text frame, or one binary frame. Nothing happens on a closed connection.
  void add(std::string_view text) const;
  void addBinary(std::span<const std::uint8_t> bytes) const;
  void send(const WireMessage& message) const { sender_(message); }
  // Closes the connection and completes once it is closed.
  Task<void> close() const;

 private:
  std::shared_ptr<MessageStream> stream_;
  Sender sender_;
  Closer closer_;
};

}  // namespace quillet
