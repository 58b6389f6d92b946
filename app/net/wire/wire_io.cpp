/*
 * Joins libsoup's callbacks to coroutines. Wire::connect() starts a handshake, and once it stands
 * SoupLink hooks the connection's signals: an accepted message goes into a MessageStream's queue,
 * and the closed signal ends the stream. A reader awaits that queue, with or without a time limit,
 * and gets what is queued before it learns of the end. Sending runs the other way, through the
 * Wire's sender to libsoup, with a SendBacklog counting what was handed over. Sender and closer
 * share the SoupLink, so the connection is closed when its last holder goes.
 */
#include "net/wire/wire_io.hpp"

#include <libsoup/soup.h>

#include <algorithm>

#include "net/wire/party_timing.hpp"
#include "net/wire/send_backlog.hpp"

namespace quillet {

// ---- MessageStream

void MessageStream::push(WireMessage message) {
  // Messages after the end are discarded, so a reader that was told of the end does not get one
  // later.
  if (state_->ended) return;
  state_->queue.push_back(std::move(message));
  // The waiter is taken out of the state before it is handed on, so a second push, or an end,
  // before the reader runs cannot schedule it twice.
  if (auto waiter = std::exchange(state_->waiter, nullptr)) detail::resumeWhenIdle(waiter);
}

void MessageStream::end() {
  if (state_->ended) return;
  state_->ended = true;
  if (auto waiter = std::exchange(state_->waiter, nullptr)) detail::resumeWhenIdle(waiter);
}

bool MessageStream::Next::await_ready() const noexcept {
  // Queued messages count even after the end, so the reader drains the queue first.
  return !state->queue.empty() || state->ended;
}

void MessageStream::Next::await_suspend(std::coroutine_handle<> waiter) noexcept {
  state->waiter = waiter;
}

std::optional<WireMessage> MessageStream::Next::await_resume() {
  // An empty queue here means the stream has ended, since push() fills the queue before it wakes
  // the reader.
  if (state->queue.empty()) return std::nullopt;
  WireMessage message = std::move(state->queue.front());
  state->queue.pop_front();
  return message;
}

bool MessageStream::NextWithin::await_ready() const noexcept {
  return !state->queue.empty() || state->ended;
}

// Arms a timer beside the waiter. Whichever comes first, the timer or a push() or end(), takes the
// waiter out of the state, and the other finds it gone. The timer holds a plain pointer to this
// awaiter, which must therefore stay in place until await_resume() removes the timer. A negative
// limit counts as 0.
void MessageStream::NextWithin::await_suspend(std::coroutine_handle<> handle) noexcept {
  waiter = handle;
  state->waiter = handle;
  timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<long long>(0, limit.count())),
      [](gpointer data) -> gboolean {
        auto* self = static_cast<NextWithin*>(data);
        // GLib drops the source after this callback, so the id is cleared to keep await_resume()
        // from removing it a second time.
        self->timer = 0;
        // A message or the end that came first has already taken the waiter.
        if (self->state->waiter == self->waiter) {
          self->state->waiter = nullptr;
          self->timedOut = true;
          detail::resumeWhenIdle(self->waiter);
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

std::optional<WireMessage> MessageStream::NextWithin::await_resume() {
  if (timer) g_source_remove(timer);
  timer = 0;
  // A message pushed between the timeout and this resumption does not undo the timeout; it stays
  // queued for the next read.
  if (timedOut) throw WireTimedOut("nothing arrived in time");
  if (state->queue.empty()) return std::nullopt;
  WireMessage message = std::move(state->queue.front());
  state->queue.pop_front();
  return message;
}

// ---- Wire

Wire::Wire(std::shared_ptr<MessageStream> stream, Sender sender, Closer closer)
    : stream_(std::move(stream)), sender_(std::move(sender)), closer_(std::move(closer)) {}

void Wire::add(std::string_view text) const {
  sender_(WireMessage{false, std::string(text)});
}

void Wire::addBinary(std::span<const std::uint8_t> bytes) const {
  sender_(WireMessage{true, std::string(bytes.begin(), bytes.end())});
}

Task<void> Wire::close() const {
  Task<void> closing = closer_();
  co_await closing;
}

namespace {

// One libsoup client connection: its signals feed the stream; it lives as long as the
// Wire's sender and closer hold it.
struct SoupLink {
  // Null until attach(), which takes over the reference that the finished handshake returned.
  SoupWebsocketConnection* connection = nullptr;
  std::shared_ptr<MessageStream> stream = std::make_shared<MessageStream>();
  // Must be set before the handshake begins, as attach() derives the library's cap from it.
  std::size_t maxIncoming = 0;
  gulong onMessage = 0;
  gulong onClosed = 0;
  std::vector<Later<bool>> closeWaiters;
  SendBacklog backlog;

  // The handlers go first, since they carry a plain pointer to this link. Without them the close
  // below cannot reach closed(), so the stream is ended by hand for a reader that still shares it.
  ~SoupLink() {
    if (!connection) return;
    g_signal_handler_disconnect(connection, onMessage);
    g_signal_handler_disconnect(connection, onClosed);
    if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN) {
      soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
    }
    g_object_unref(connection);
    stream->end();
  }

  bool open() const {
    return connection &&
           soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN;
  }

  void attach(SoupWebsocketConnection* c) {
    connection = c;
    backlog.attach(c);
    // The library's cap sits one byte above ours, so that a frame just over the limit
    // is read and refused here the same way as a larger one is by the library.
    soup_websocket_connection_set_max_incoming_payload_size(connection, maxIncoming + 1);
    // libsoup takes whole seconds: 20000 ms gives 20, while a ping scaled down to 200 ms gives 0,
    // which is raised to 1 because 0 would turn the pings off.
    const auto ping = std::chrono::duration_cast<std::chrono::seconds>(PartyTiming::current().ping);
    soup_websocket_connection_set_keepalive_interval(
        connection, static_cast<guint>(std::max<long long>(1, ping.count())));
    onMessage = g_signal_connect(connection, "message", G_CALLBACK(&SoupLink::message), this);
    onClosed = g_signal_connect(connection, "closed", G_CALLBACK(&SoupLink::closed), this);
  }

  static void message(SoupWebsocketConnection* c, gint type, GBytes* bytes, gpointer data) {
    auto* self = static_cast<SoupLink*>(data);
    // Once this side has begun to close, nothing more is taken.
    if (soup_websocket_connection_get_state(c) != SOUP_WEBSOCKET_STATE_OPEN) return;
    gsize size = 0;
    const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // With a limit of 131072, a frame of 131073 bytes passes the library's cap and is refused
    // here; none of it reaches the stream.
    if (size > self->maxIncoming) {
      soup_websocket_connection_close(c, SOUP_WEBSOCKET_CLOSE_TOO_BIG, nullptr);
      return;
    }
    // GLib may give a null pointer for an empty message, from which no std::string can be built;
    // the message is still pushed, with empty data.
    self->stream->push(WireMessage{type == SOUP_WEBSOCKET_DATA_BINARY,
                                   std::string(raw ? raw : "", raw ? size : 0)});
  }

  static void closed(SoupWebsocketConnection*, gpointer data) {
    auto* self = static_cast<SoupLink*>(data);
    self->stream->end();
    for (Later<bool>& waiter : std::exchange(self->closeWaiters, {})) waiter.give(true);
  }
};

// Closes the link and waits for the close to complete; the link lives in the coroutine's
// frame until then.
Task<void> closeLink(std::shared_ptr<SoupLink> link) {
  if (!link->open()) co_return;
  Later<bool> closed;
  // Registered before the close is requested, so that closed() finds it however soon the signal
  // comes.
  link->closeWaiters.push_back(closed);
  soup_websocket_connection_close(link->connection, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
  co_await closed;
}

// ws:// and wss:// as the HTTP addresses libsoup's handshake starts from.
std::string httpAddress(std::string url) {
  if (url.starts_with("ws://")) return "http://" + url.substr(5);
  if (url.starts_with("wss://")) return "https://" + url.substr(6);
  return url;
}

// The state of one handshake, shared by the coroutine in Wire::connect(), which reads the outcome,
// and libsoup's callback, which writes it. The timer holds a plain pointer to this state, so the
// destructor has to remove it.
struct Connecting {
  SoupSession* session = nullptr;
  // Takes the connection's signals the moment it stands: a server that speaks first (the
  // relay's room answer) must not lose its first frame before the awaiting side resumes.
  std::shared_ptr<SoupLink> link = std::make_shared<SoupLink>();
  GCancellable* cancellable = g_cancellable_new();
  guint timer = 0;
  bool timedOut = false;
  Later<SoupWebsocketConnection*> done;
  std::string error;

  ~Connecting() {
    if (timer) g_source_remove(timer);
    g_object_unref(cancellable);
    if (session) g_object_unref(session);
  }

  static void finished(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<Connecting*>(data);
    GError* error = nullptr;
    SoupWebsocketConnection* c =
        soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
    // The error text is stored before `done` is given, because a null connection makes connect()
    // read it and throw.
    if (error) {
      self->error = error->message ? error->message : "connection failed";
      g_error_free(error);
    }
    if (c) self->link->attach(c);
    self->done.give(c);
  }
};

}  // namespace

Task<Wire> Wire::connect(std::string url, Options options) {
  GUri* uri = g_uri_parse(httpAddress(url).c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) throw WireFailed("not an address: " + url);
  SoupMessage* request = soup_message_new_from_uri("GET", uri);
  g_uri_unref(uri);
  if (!request) throw WireFailed("not an address: " + url);

  // Kept alive by the callback's reference until libsoup has called back.
  auto connecting = std::make_shared<Connecting>();
  connecting->link->maxIncoming = options.maxIncoming;
  // Zero turns off the session's own timeouts, so a quiet connection is not cut for being quiet.
  // The handshake then has no limit from here except connectLimit, when that is set.
  connecting->session = soup_session_new_with_options("timeout", 0u, "idle-timeout", 0u, nullptr);
  if (options.connectLimit) {
    connecting->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT,
        static_cast<guint>(std::max<long long>(0, options.connectLimit->count())),
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Connecting*>(data);
          self->timer = 0;
          // Set before cancelling, so that when the cancelled handshake comes back as a failure,
          // connect() reports the limit and not the library's text.
          self->timedOut = true;
          g_cancellable_cancel(self->cancellable);
          return G_SOURCE_REMOVE;
        },
        connecting.get(), nullptr);
  }
  auto* holder = new std::shared_ptr<Connecting>(connecting);
  soup_session_websocket_connect_async(
      connecting->session, request, nullptr, nullptr, G_PRIORITY_DEFAULT, connecting->cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* held = static_cast<std::shared_ptr<Connecting>*>(data);
        Connecting::finished(source, result, held->get());
        delete held;
      },
      holder);
  g_object_unref(request);

  Later<SoupWebsocketConnection*> done = connecting->done;
  SoupWebsocketConnection* connection = co_await done;
  if (!connection) {
    throw WireFailed(connecting->timedOut ? "no connection in time" : connecting->error);
  }

  std::shared_ptr<SoupLink> link = connecting->link;
  Sender sender = [link](const WireMessage& message) {
    // After a drop the socket is shut, but libsoup may still report the connection open, so the
    // backlog's flag is tested as well.
    if (!link->open() || link->backlog.dropped()) return;
    if (message.binary) {
      soup_websocket_connection_send_binary(link->connection, message.data.data(),
                                            message.data.size());
    } else {
      soup_websocket_connection_send_text(link->connection, message.data.c_str());
    }
    // A peer that stopped reading is dropped like a dead one: the stream ends.
    link->backlog.sent(link->connection, message.data.size());
  };
  Closer closer = [link] { return closeLink(link); };
  co_return Wire(link->stream, std::move(sender), std::move(closer));
}

}  // namespace quillet
