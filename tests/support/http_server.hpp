#pragma once

// A real HTTP server on 127.0.0.1 (libsoup) for the tests of the download routine and
// of the pages that fetch from the product's site. It runs on the test's main loop:
// run the loop (runLoopUntil, awaitTask) while a client talks to it.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// libsoup's server, declared as libsoup does.
struct _SoupServer;

namespace quillet::testing_support {

class TestHttpServer {
 public:
  TestHttpServer();
  // Listening on another IPv4 address of this machine (a test's own network namespace).
  explicit TestHttpServer(const std::string& address);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // "http://127.0.0.1:<port>" and the address of `path` on it.
  std::string origin() const;
  std::string url(std::string_view path) const;

  // `path` answers `status` with `body` and a declared length.
  void serve(const std::string& path, std::string body, int status = 200,
             const std::string& contentType = "application/json");
  // The same, gzip-compressed on the wire (Content-Encoding: gzip).
  void serveGzip(const std::string& path, const std::string& body);
  // `path` answers 200 with `body` in chunks, without a declared length.
  void serveChunked(const std::string& path, std::string body);
  // `path` answers `status` with these Location headers (none, one or several).
  void redirect(const std::string& path, std::vector<std::string> locations, int status = 302);
  // `path` answers 200 with `body` after `delayMs` milliseconds.
  void serveAfter(const std::string& path, std::string body, int delayMs);
  // `path` answers 200 with `body` once `release(path)` is called, however long that takes;
  // requests after the release are answered at once.
  void serveHeld(const std::string& path, std::string body);
  void release(const std::string& path);
  // `path` never answers.
  void stallHeaders(const std::string& path);
  // `path` sends the headers and `firstPart` of a chunked body, then nothing more.
  void stallBody(const std::string& path, std::string firstPart);
  // Answers of `path` carry this header too (replacing one of the same name added before).
  void addHeader(const std::string& path, const std::string& name, const std::string& value);
  // `path` drops its answer (a path that was served is no longer there: 404).
  void remove(const std::string& path);

  // One request as it arrived.
  struct Received {
    std::string method;
    std::string path;
    std::string contentType;
    std::string body;
    std::string origin;  // the Origin header
  };
  // Every request that arrived, in order.
  const std::vector<Received>& received() const;

  // How many requests reached `path`, and all paths.
  int hits(const std::string& path) const;
  int totalHits() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Makes `server` listen on 127.0.0.1 at a port the system picks, and gives the port.
// Throws std::runtime_error when it cannot.
int listenOnLoopback(::_SoupServer* server);
// The same on another IPv4 address of this machine (a test's own network namespace).
int listenOn(::_SoupServer* server, const std::string& address);

// An address on loopback where nothing listens (connections are refused).
std::string refusedAddress();

// A TCP listener on 127.0.0.1 that accepts nothing and says nothing: an https request
// to it hangs in its TLS handshake.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace quillet::testing_support
