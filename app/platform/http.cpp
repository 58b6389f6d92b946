/*
 * Runs HTTP requests through libsoup as coroutine steps on the main loop. `open` drops any earlier
 * response, sends the request and gathers the response headers; `next` then reads the body one
 * chunk at a time. Both suspend in a `GioCall`, which turns a GIO callback into a resumption, and
 * both arm a timer in the shared `Impl` that cancels the step when it runs too long. GIO errors
 * end in `Impl::fail`, which chooses between TimedOut and Failed. The free functions at the end
 * work on addresses alone.
 */
#include "platform/http.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstring>

#include "platform/text.hpp"

namespace quillet::http {

namespace {

// One GIO asynchronous call, awaited: `start` begins it with the callback and its data;
// the coroutine resumes with the result when GIO calls back (always on the main loop).
class GioCall {
 public:
  using Start = std::function<void(GAsyncReadyCallback, gpointer)>;
  explicit GioCall(Start start) : start_(std::move(start)) {}
  // Releases only the awaiter's own reference, at the end of the co_await expression.
  ~GioCall() {
    if (result_) g_object_unref(result_);
  }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    waiter_ = waiter;
    // GIO gets the bare address of this object, so it must stay in place until `done` runs; as a
    // temporary of the co_await expression it lives in the suspended coroutine's frame.
    start_(&GioCall::done, this);
  }
  // The pointer is borrowed. Call the matching finish function before the coroutine suspends
  // again: it is then still running inside GIO's callback, where the result is held.
  GAsyncResult* await_resume() const noexcept { return result_; }

 private:
  static void done(GObject*, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<GioCall*>(data);
    self->result_ = G_ASYNC_RESULT(g_object_ref(result));
    // Must stay the last statement: the resumed coroutine goes past its co_await and destroys this
    // object.
    self->waiter_.resume();
  }
  Start start_;
  std::coroutine_handle<> waiter_;
  GAsyncResult* result_ = nullptr;
};

std::string messageOf(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  return text;
}

}  // namespace

struct HttpGet::Impl {
  Limits limits;
  SoupSession* session = nullptr;
  SoupMessage* message = nullptr;
  GInputStream* body = nullptr;
  GCancellable* cancellable = nullptr;
  guint timer = 0;
  bool timedOut = false;
  gulong networkHandler = 0;
  // Set by the first `open` when there is a total limit and kept afterwards, so later requests on
  // the same object, such as the hops of a redirect, share one budget.
  std::optional<gint64> deadline;  // monotonic microseconds

  ~Impl() {
    // The timer's callback holds a bare pointer to this object, so it goes first.
    stopTimer();
    closeResponse();
    if (session) {
      soup_session_abort(session);
      g_object_unref(session);
    }
  }

  // Arms the time limit of the current step: when it runs out the step is cancelled.
  void arm(std::chrono::milliseconds limit) {
    stopTimer();
    timedOut = false;
    long long ms = limit.count();
    // The step gets the shorter of its own limit and what is left of the total: with a limit of
    // 30000 ms and 12,000,000 µs to go, 12000 ms. Past the deadline the value is negative and is
    // clamped to 0 below, so the timer fires as soon as the loop gets to it.
    if (deadline) ms = std::min<long long>(ms, (*deadline - g_get_monotonic_time()) / 1000);
    timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::clamp<long long>(ms, 0, G_MAXINT)),
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Impl*>(data);
          // Returning G_SOURCE_REMOVE destroys the source, so its id is forgotten here; otherwise
          // `stopTimer` would remove an id that no longer exists.
          self->timer = 0;
          self->timedOut = true;
          // `closeResponse` clears the cancellable without stopping the timer, hence the check.
          if (self->cancellable) g_cancellable_cancel(self->cancellable);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  void stopTimer() {
    if (timer) g_source_remove(timer);
    timer = 0;
  }

  void closeResponse() {
    if (cancellable) {
      // Cancelling comes before the references are dropped, so that an operation still running
      // ends with an error instead of going on. A cancelled object stays cancelled, which is why
      // each `open` makes a new one.
      g_cancellable_cancel(cancellable);
      g_object_unref(cancellable);
      cancellable = nullptr;
    }
    if (body) {
      g_object_unref(body);
      body = nullptr;
    }
    if (message) {
      // The session may hold the message longer than we do, and the handler's data is a bare
      // pointer to this object.
      if (networkHandler) g_signal_handler_disconnect(message, networkHandler);
      networkHandler = 0;
      g_object_unref(message);
      message = nullptr;
    }
  }

  // The failure for a GIO error of the current step.
  [[noreturn]] void fail(GError* error) {
    // Takes ownership of `error`. A cancellation counts as a time-out only when our timer caused
    // it; one that comes from closing the response becomes Failed. A time-out reported by the
    // system itself is TimedOut as well.
    bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    bool timeout = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    std::string text = messageOf(error);
    g_error_free(error);
    if ((cancelled && timedOut) || timeout) throw TimedOut(text);
    throw Failed(text);
  }

  static void onNetworkEvent(SoupMessage*, GSocketClientEvent event, GIOStream*, gpointer data) {
    // The connection stands (TLS included): from here the headers' limit counts.
    auto* self = static_cast<Impl*>(data);
    // Without a running timer no step is waiting for headers, so none is started.
    if (event == G_SOCKET_CLIENT_COMPLETE && self->timer) self->arm(self->limits.headers);
  }
};

HttpGet::HttpGet(std::string userAgent, Limits limits) : impl_(std::make_unique<Impl>()) {
  impl_->limits = limits;
  // No I/O time-out of libsoup's own: the limits above are ours.
  impl_->session = soup_session_new_with_options("user-agent", userAgent.c_str(), "timeout", 0u,
                                                 "idle-timeout", 0u, nullptr);
}

HttpGet::~HttpGet() = default;

void HttpGet::close() {
  impl_->closeResponse();
}

Task<Head> HttpGet::open(std::string address) {
  Request request;
  request.address = std::move(address);
  return open(std::move(request));
}

std::optional<std::string> Head::header(std::string_view name) const {
  // Lengths are compared first, so that "Content" does not match "Content-Type"; `name` need not
  // end in a NUL, so the comparison is bounded by its size.
  for (const auto& [key, value] : headers)
    if (key.size() == name.size() &&
        g_ascii_strncasecmp(key.c_str(), name.data(), name.size()) == 0)
      return value;
  return std::nullopt;
}

Task<Head> HttpGet::open(Request request) {
  const std::string& address = request.address;
  Impl& d = *impl_;
  d.closeResponse();
  GError* parseError = nullptr;
  GUri* uri =
      g_uri_parse(address.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &parseError);
  if (!uri) d.fail(parseError);
  d.message = soup_message_new_from_uri(request.method.c_str(), uri);
  g_uri_unref(uri);
  if (!d.message) throw Failed("not an http address: " + address);
  SoupMessageHeaders* requestHeaders = soup_message_get_request_headers(d.message);
  for (const auto& [name, value] : request.headers) {
    // Replacing means that a name listed twice is sent once, with the later value.
    soup_message_headers_replace(requestHeaders, name.c_str(), value.c_str());
  }
  // Any other method gets a body, even an empty one. The comparison is case-sensitive, as HTTP
  // methods are.
  if (request.method != "GET" && request.method != "HEAD") {
    GBytes* bytes = g_bytes_new(request.body.data(), request.body.size());
    soup_message_set_request_body_from_bytes(
        d.message, request.contentType.empty() ? nullptr : request.contentType.c_str(), bytes);
    g_bytes_unref(bytes);
  }
  soup_message_add_flags(d.message, SOUP_MESSAGE_NO_REDIRECT);
  d.networkHandler =
      g_signal_connect(d.message, "network-event", G_CALLBACK(&Impl::onNetworkEvent), &d);
  d.cancellable = g_cancellable_new();
  if (d.limits.total && !d.deadline) {
    // Milliseconds to the microseconds of the monotonic clock: 60000 ms become 60,000,000.
    d.deadline = g_get_monotonic_time() + d.limits.total->count() * 1000;
  }
  // Covers the connection only; `onNetworkEvent` re-arms the timer with the headers' limit once
  // that stands.
  d.arm(d.limits.connect);

  SoupSession* session = d.session;
  SoupMessage* message = d.message;
  GCancellable* cancellable = d.cancellable;
  GAsyncResult* result = co_await GioCall([=](GAsyncReadyCallback callback, gpointer data) {
    soup_session_send_async(session, message, G_PRIORITY_DEFAULT, cancellable, callback, data);
  });
  d.stopTimer();
  GError* error = nullptr;
  d.body = soup_session_send_finish(session, result, &error);
  // Only a failed exchange ends here. A status such as 404 is an ordinary response with a body to
  // read.
  if (!d.body) d.fail(error);

  Head head;
  head.status = static_cast<int>(soup_message_get_status(message));
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    if (g_ascii_strcasecmp(name, "Location") == 0) head.locations.emplace_back(value);
    head.headers.emplace_back(name, value);
  }
  // A chunked response declares no length and leaves this empty. For a compressed body the length
  // counts the compressed bytes, so the chunks from `next` can add up to more.
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    head.contentLength = soup_message_headers_get_content_length(headers);
  }
  co_return head;
}

Task<std::optional<std::vector<std::uint8_t>>> HttpGet::next(std::size_t max) {
  Impl& d = *impl_;
  if (!d.body) throw Failed("no response to read");
  // Armed anew for each chunk, so a slow but steady body may take any time unless a total limit is
  // set.
  d.arm(d.limits.idle);
  GInputStream* body = d.body;
  GCancellable* cancellable = d.cancellable;
  GAsyncResult* result = co_await GioCall([=](GAsyncReadyCallback callback, gpointer data) {
    g_input_stream_read_bytes_async(body, max, G_PRIORITY_DEFAULT, cancellable, callback, data);
  });
  d.stopTimer();
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(body, result, &error);
  if (!bytes) d.fail(error);
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
  std::optional<std::vector<std::uint8_t>> chunk;
  // A read of zero bytes is the end of the stream and leaves `chunk` empty. A shorter read than
  // `max` is not the end.
  if (size > 0) chunk.emplace(data, data + size);
  g_bytes_unref(bytes);
  co_return chunk;
}

std::optional<std::string> resolve(const std::string& base, const std::string& reference) {
  // The encoded flag keeps percent escapes as written. With a base path of "/x/y", the reference
  // "../z" gives "/z".
  GUri* baseUri = g_uri_parse(base.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!baseUri) return std::nullopt;
  GUri* uri = g_uri_parse_relative(baseUri, reference.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  g_uri_unref(baseUri);
  if (!uri) return std::nullopt;
  // Removing dot segments can leave a path that starts with "//" and no host ("http:/.//2"
  // gives "http:" with the path "//2"); written out it would read as a host, and GLib
  // refuses to write it with a critical warning. Such an address names nothing.
  const char* path = g_uri_get_path(uri);
  std::optional<std::string> result;
  if (g_uri_get_host(uri) != nullptr || path[0] != '/' || path[1] != '/') {
    gchar* written = g_uri_to_string(uri);
    if (written) result = written;
    g_free(written);
  }
  g_uri_unref(uri);
  return result;
}

Origin originOf(const std::string& address) {
  Origin origin;
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return origin;
  // Scheme and host ignore letter case, so lowering them lets callers compare plain strings.
  if (const char* scheme = g_uri_get_scheme(uri)) origin.scheme = text::toLower(scheme);
  if (const char* host = g_uri_get_host(uri)) origin.host = text::toLower(host);
  g_uri_unref(uri);
  return origin;
}

}  // namespace quillet::http
