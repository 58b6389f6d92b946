/*
 * Runs a scripted libsoup server for tests: a table maps paths to routes, and one handler counts
 * and records each request, then looks its path up and answers by the route's kind. The setters
 * only write tables that the handler reads when a request comes in, so an answer can be changed
 * between requests. Paused answers wait for a timer, for release() or for the server's end.
 * Handling happens on the main context, so nothing is answered until the test iterates it. The raw
 * sockets at the end cover what an HTTP server cannot play: a port that refuses and one that
 * connects but stays mute.
 */
#include "support/http_server.hpp"

#include <arpa/inet.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <stdexcept>

namespace quillet::testing_support {

namespace {

enum class Kind { plain, gzip, chunked, redirect, stallHeaders, stallBody, delayed, held };

// Which fields count depends on `kind`: `status` is read for plain and redirect only,
// `contentType` for plain, `locations` for redirect and `delayMs` for delayed. The other kinds
// that answer set 200 themselves.
struct Route {
  Kind kind = Kind::plain;
  int status = 200;
  std::string body;
  std::string contentType;
  std::vector<std::string> locations;
  int delayMs = 0;
};

std::string gzipOf(const std::string& text) {
  z_stream z{};
  // Window bits 31 are zlib's largest window, 15, plus 16, which selects a gzip header and trailer
  // in place of zlib's own, as Content-Encoding: gzip requires.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // deflateBound gives the worst-case size for this stream's settings, so one deflate call with
  // Z_FINISH can write everything; the string is then cut to the bytes produced.
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

struct TestHttpServer::Impl {
  SoupServer* server = nullptr;
  std::string address;
  int port = 0;
  std::map<std::string, Route> routes;
  std::map<std::string, int> hits;
  int total = 0;
  std::vector<SoupServerMessage*> stalled;
  std::map<std::string, std::vector<SoupServerMessage*>> held;  // each with a reference
  std::vector<TestHttpServer::Received> received;
  // Kept apart from the routes, so a header may be added before or after its path is served and
  // stays when the route is replaced or removed.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> extraHeaders;

  // libsoup calls this on the main loop with the Impl as `data`. Counting and recording come
  // before the route lookup, so requests that end in 404 show up in hits(), totalHits() and
  // received() too.
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                     gpointer data) {
    auto* self = static_cast<Impl*>(data);
    ++self->hits[path];
    ++self->total;
    {
      TestHttpServer::Received request;
      request.method = soup_server_message_get_method(msg);
      request.path = path;
      // The null second argument drops the parameters: "text/plain; charset=utf-8" is recorded as
      // "text/plain". A request without the header leaves the field empty.
      const char* type = soup_message_headers_get_content_type(
          soup_server_message_get_request_headers(msg), nullptr);
      if (type) request.contentType = type;
      const char* origin =
          soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Origin");
      if (origin) request.origin = origin;
      SoupMessageBody* sent = soup_server_message_get_request_body(msg);
      if (sent) {
        GBytes* bytes = soup_message_body_flatten(sent);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        if (size > 0) request.body.assign(data, size);
        g_bytes_unref(bytes);
      }
      self->received.push_back(std::move(request));
    }
    auto it = self->routes.find(path);
    if (it == self->routes.end()) {
      soup_server_message_set_status(msg, 404, nullptr);
      soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_COPY, "not here", 8);
      return;
    }
    const Route& route = it->second;
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    // Added before the switch, so the extra headers go with whichever kind of answer follows; the
    // 404 above has already returned without them.
    for (const auto& [name, value] : self->extraHeaders[path])
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    switch (route.kind) {
      case Kind::plain:
        soup_server_message_set_status(msg, route.status, nullptr);
        soup_server_message_set_response(msg, route.contentType.c_str(), SOUP_MEMORY_COPY,
                                         route.body.data(), route.body.size());
        break;
      case Kind::gzip: {
        std::string packed = gzipOf(route.body);
        soup_server_message_set_status(msg, 200, nullptr);
        soup_message_headers_append(headers, "Content-Encoding", "gzip");
        // SOUP_MEMORY_COPY is needed here because `packed` ends with this block, while libsoup
        // writes the body later.
        soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, packed.data(),
                                         packed.size());
        break;
      }
      case Kind::chunked:
        soup_server_message_set_status(msg, 200, nullptr);
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        // Cuts the body into pieces of at most 1000 bytes: 2500 bytes become 1000, 1000 and 500.
        // An empty body appends no piece and is only completed.
        for (std::size_t at = 0; at < route.body.size(); at += 1000) {
          std::string piece = route.body.substr(at, 1000);
          soup_message_body_append(body, SOUP_MEMORY_COPY, piece.data(), piece.size());
        }
        soup_message_body_complete(body);
        break;
      case Kind::redirect:
        soup_server_message_set_status(msg, route.status, nullptr);
        // Appending, not replacing, lets one answer carry several Location headers; an empty list
        // sends the redirect status with none.
        for (const auto& location : route.locations) {
          soup_message_headers_append(headers, "Location", location.c_str());
        }
        break;
      case Kind::delayed: {
        soup_server_message_set_status(msg, 200, nullptr);
        soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_COPY,
                                         route.body.data(), route.body.size());
        // The answer is filled in before the pause, so the timer has nothing to do but unpause it.
        soup_server_message_pause(msg);
        // This reference belongs to the timer and keeps the message alive until it fires.
        // g_object_unref, given as the destroy notify, drops it when the one-shot source is
        // removed.
        g_object_ref(msg);
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(route.delayMs),
            [](gpointer data) -> gboolean {
              soup_server_message_unpause(static_cast<SoupServerMessage*>(data));
              return G_SOURCE_REMOVE;
            },
            msg, g_object_unref);
        break;
      }
      case Kind::held:
        soup_server_message_set_status(msg, 200, nullptr);
        soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_COPY,
                                         route.body.data(), route.body.size());
        soup_server_message_pause(msg);
        // The list owns this reference; release() or the destructor gives it back.
        self->held[path].push_back(static_cast<SoupServerMessage*>(g_object_ref(msg)));
        break;
      case Kind::stallHeaders:
        soup_server_message_pause(msg);
        self->stalled.push_back(msg);
        break;
      case Kind::stallBody:
        soup_server_message_set_status(msg, 200, nullptr);
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        // Without soup_message_body_complete the chunked body has no end, so the client gets this
        // part and goes on waiting for more.
        soup_message_body_append(body, SOUP_MEMORY_COPY, route.body.data(), route.body.size());
        break;
    }
  }
};

TestHttpServer::TestHttpServer() : TestHttpServer("127.0.0.1") {}

TestHttpServer::TestHttpServer(const std::string& address) : impl_(std::make_unique<Impl>()) {
  impl_->address = address;
  impl_->server = soup_server_new("server-header", "quillet-test", nullptr);
  // A null path makes this the handler for every path. It gets the raw Impl pointer, which stays
  // valid because Impl lives on the heap and is freed only after the destructor's body has
  // disconnected the server.
  soup_server_add_handler(impl_->server, nullptr, &Impl::handle, impl_.get(), nullptr);
  impl_->port = listenOn(impl_->server, address);
}

int listenOnLoopback(SoupServer* server) {
  return listenOn(server, "127.0.0.1");
}

int listenOn(SoupServer* server, const std::string& address) {
  GError* error = nullptr;
  GInetAddress* inet = g_inet_address_new_from_string(address.c_str());
  if (!inet) throw std::runtime_error("test server: not an address: " + address);
  // Port 0 asks the system for a free port, so servers running side by side do not collide; the
  // number chosen is read back from the server's URIs below.
  GSocketAddress* where = g_inet_socket_address_new(inet, 0);
  g_object_unref(inet);
  const bool listening =
      soup_server_listen(server, where, static_cast<SoupServerListenOptions>(0), &error);
  g_object_unref(where);
  if (!listening) {
    // Copied first, since freeing the error frees its message.
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error("test server: " + text);
  }
  GSList* uris = soup_server_get_uris(server);
  const int port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return port;
}

// Requests still held are dropped without being unpaused. The server is disconnected while impl_
// still exists, because callbacks run by the loop below may use it.
TestHttpServer::~TestHttpServer() {
  for (auto& [path, messages] : impl_->held) {
    for (SoupServerMessage* msg : messages) g_object_unref(msg);
  }
  soup_server_disconnect(impl_->server);
  g_object_unref(impl_->server);
  // Let the closed connections' callbacks run before the test's next steps.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// The reference is to the live list: running the loop again may add requests and move the
// elements, so copy one that must outlast that.
const std::vector<TestHttpServer::Received>& TestHttpServer::received() const {
  return impl_->received;
}

std::string TestHttpServer::origin() const {
  return "http://" + impl_->address + ":" + std::to_string(impl_->port);
}
std::string TestHttpServer::url(std::string_view path) const {
  return origin() + std::string(path);
}

void TestHttpServer::addHeader(const std::string& path, const std::string& name,
                               const std::string& value) {
  auto& headers = impl_->extraHeaders[path];
  std::erase_if(headers, [&](const auto& h) { return h.first == name; });
  headers.emplace_back(name, value);
}

void TestHttpServer::serve(const std::string& path, std::string body, int status,
                           const std::string& contentType) {
  impl_->routes[path] = Route{Kind::plain, status, std::move(body), contentType, {}};
}
void TestHttpServer::serveGzip(const std::string& path, const std::string& body) {
  impl_->routes[path] = Route{Kind::gzip, 200, body, "", {}};
}
void TestHttpServer::serveChunked(const std::string& path, std::string body) {
  impl_->routes[path] = Route{Kind::chunked, 200, std::move(body), "", {}};
}
void TestHttpServer::redirect(const std::string& path, std::vector<std::string> locations,
                              int status) {
  impl_->routes[path] = Route{Kind::redirect, status, "", "", std::move(locations)};
}
void TestHttpServer::serveAfter(const std::string& path, std::string body, int delayMs) {
  Route route{Kind::delayed, 200, std::move(body), "", {}};
  route.delayMs = delayMs;
  impl_->routes[path] = std::move(route);
}
void TestHttpServer::serveHeld(const std::string& path, std::string body) {
  impl_->routes[path] = Route{Kind::held, 200, std::move(body), "", {}};
}
// Turns the route plain first, so later requests are answered at once with the same content type
// as the held ones. Waiting requests are looked up separately and go out even if the route has
// been replaced or removed meanwhile; with none waiting, only the route changes.
void TestHttpServer::release(const std::string& path) {
  auto route = impl_->routes.find(path);
  if (route != impl_->routes.end() && route->second.kind == Kind::held) {
    route->second.kind = Kind::plain;
    route->second.contentType = "application/octet-stream";
  }
  const auto waiting = impl_->held.find(path);
  if (waiting == impl_->held.end()) return;
  for (SoupServerMessage* msg : waiting->second) {
    soup_server_message_unpause(msg);
    g_object_unref(msg);
  }
  impl_->held.erase(waiting);
}
void TestHttpServer::stallHeaders(const std::string& path) {
  impl_->routes[path] = Route{Kind::stallHeaders, 0, "", "", {}};
}
void TestHttpServer::stallBody(const std::string& path, std::string firstPart) {
  impl_->routes[path] = Route{Kind::stallBody, 200, std::move(firstPart), "", {}};
}
// Erases only the route; hit counts, extra headers and requests already held for the path stay.
void TestHttpServer::remove(const std::string& path) {
  impl_->routes.erase(path);
}

int TestHttpServer::hits(const std::string& path) const {
  auto it = impl_->hits.find(path);
  return it == impl_->hits.end() ? 0 : it->second;
}
int TestHttpServer::totalHits() const {
  return impl_->total;
}

std::string refusedAddress() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // The bind used port 0, so the port the system picked has to be read back, and before the socket
  // is closed.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  ::close(fd);  // bound but never listened on: nothing answers there
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

SilentListener::SilentListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Listening is enough for clients to connect: the kernel completes the TCP handshake for queued
  // connections though accept is never called.
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd_, 8) != 0) {
    throw std::runtime_error("silent listener");
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
}

SilentListener::~SilentListener() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace quillet::testing_support
