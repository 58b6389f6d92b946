#pragma once

// HTTP GET over libsoup on the main loop, as awaitable steps: open a request, then read
// its body chunk by chunk. Redirects are not followed here (the caller decides), and
// every step has a time limit. One `HttpGet` is one request with a client of its own;
// destroying it cuts its connection. It must outlive the steps it has started (keep it
// in the coroutine that awaits them).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/async.hpp"

namespace quillet::http {

// The time limits of one request.
struct Limits {
  // From the start of the request until the connection (with TLS) is made.
  std::chrono::milliseconds connect{15000};
  // From the connection until the response headers have arrived.
  std::chrono::milliseconds headers{30000};
  // The longest wait for the next chunk of the body.
  std::chrono::milliseconds idle{30000};
  // When set, the whole request, body included, ends within this time.
  std::optional<std::chrono::milliseconds> total;
};

// A time limit ran out.
class TimedOut : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The request failed: a malformed address, name lookup, connection, TLS or a malformed
// response.
class Failed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What arrived of a response before its body.
struct Head {
  int status = 0;
  // Every Location header, in order.
  std::vector<std::string> locations;
  // The length the response declares, when it declares one.
  std::optional<std::int64_t> contentLength;
  // Every response header in order, names as received.
  std::vector<std::pair<std::string, std::string>> headers;
  // The first header of that name (in any letter case), or none.
  std::optional<std::string> header(std::string_view name) const;
};

// A request other than a plain GET: its method, headers and body.
struct Request {
  std::string method = "GET";
  std::string address;
  // Extra request headers, in order.
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent with `contentType` when the method takes a body.
  std::string body;
  std::string contentType;
};

class HttpGet {
 public:
  HttpGet(std::string userAgent, Limits limits);
  ~HttpGet();
  HttpGet(const HttpGet&) = delete;
  HttpGet& operator=(const HttpGet&) = delete;

  // Sends a GET to `address` and waits for the response headers. A request made
  // before is closed first. Throws Failed or TimedOut.
  Task<Head> open(std::string address);
  // The same for any request: its method, headers and body. Redirects are not followed.
  Task<Head> open(Request request);
  // The next chunk of the body (at most `max` bytes; compressed bodies arrive
  // decompressed), or none at its end. Throws Failed or TimedOut.
  Task<std::optional<std::vector<std::uint8_t>>> next(std::size_t max = 64 * 1024);
  // Closes the current response without reading the rest of its body.
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Resolves `reference` against `base` (an absolute address), as GLib's
// g_uri_resolve_relative does. None when either does not parse, and for a result that
// cannot be written as an address (no host, and a path that starts with "//").
std::optional<std::string> resolve(const std::string& base, const std::string& reference);
// The lower-case scheme and host of an absolute address (empty texts when it does not parse).
struct Origin {
  std::string scheme;
  std::string host;
};
Origin originOf(const std::string& address);

}  // namespace quillet::http
