// A probe of the Cast subnet scan: while a /24 is scanned, how long does the main loop go
// without running? The /24 is 127.0.0.0/24 on loopback, where a child process answers TLS
// at every address from .1 to .254 (each a full handshake with a fresh P-256 key), so
// that every batch of 64 connects and shakes hands at once. A 1 ms timer on the main loop
// records the longest gap between its runs; the probe prints it and fails when it passes
// 16 ms (one frame). Beside it the probe prints the main thread's own CPU time in that gap,
// the time it waited, ready, for a CPU (a gap on a loaded machine may be the scheduler's, not
// the loop's), the CPU time of the busiest gap, and the wall and CPU time of the whole scan.
//
//   cast_scan_probe [--port N]      (default 18009)

#include <fcntl.h>
#include <gio/gio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cast/discovery/cast_discovery.hpp"
#include "platform/async.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// How long the calling thread has waited, ready to run, for a CPU (the scheduler's run
// queue), from /proc/thread-self/schedstat; 0 where the kernel does not keep it.
double runQueueMs() {
  static const int fd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  text[n] = 0;
  unsigned long long running = 0, waiting = 0;
  if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) return 0;
  return static_cast<double>(waiting) / 1e6;
}

// This process's CPU time (every thread, user and system), without the answering child's.
double processCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// A P-256 key with a self-signed certificate, both in PEM.
std::string certificatePem() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("probe"), -1, -1, 0);
  X509_set_issuer_name(x, name);
  X509_sign(x, key, EVP_sha256());
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(out, x);
  PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(out, &data);
  std::string pem(data, static_cast<std::size_t>(n));
  BIO_free(out);
  X509_free(x);
  EVP_PKEY_free(key);
  return pem;
}

struct Server {
  GTlsCertificate* certificate = nullptr;
  std::vector<GIOStream*> kept;
};

void handshaken(GObject* source, GAsyncResult* result, gpointer) {
  g_tls_connection_handshake_finish(G_TLS_CONNECTION(source), result, nullptr);
}

gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* server = static_cast<Server*>(data);
  // Without a certificate database: the default one reads the system's trust store for
  // every connection, CPU time that no TV takes from the computer that scans.
  GIOStream* tls = static_cast<GIOStream*>(
      g_initable_new(g_tls_backend_get_server_connection_type(g_tls_backend_get_default()), nullptr,
                     nullptr, "base-io-stream", connection, "certificate", server->certificate,
                     "database", nullptr, nullptr));
  if (!tls) return TRUE;
  server->kept.push_back(tls);
  g_tls_connection_handshake_async(G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT, nullptr, handshaken,
                                   nullptr);
  return TRUE;
}

// The child: TLS at 127.0.0.1 to .254 on `port`; writes one byte to `ready` once listening.
[[noreturn]] void serve(int port, int ready) {
  const std::string pem = certificatePem();
  Server server;
  GError* error = nullptr;
  server.certificate =
      g_tls_certificate_new_from_pem(pem.c_str(), static_cast<gssize>(pem.size()), &error);
  if (!server.certificate) {
    std::fprintf(stderr, "cast_scan_probe: no certificate: %s\n", error->message);
    _exit(2);
  }
  GSocketService* service = g_socket_service_new();
  for (int host = 1; host <= 254; ++host) {
    const std::string address = "127.0.0." + std::to_string(host);
    GInetAddress* inet = g_inet_address_new_from_string(address.c_str());
    GSocketAddress* where = g_inet_socket_address_new(inet, static_cast<guint16>(port));
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), where, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_TCP, nullptr, nullptr, &error)) {
      std::fprintf(stderr, "cast_scan_probe: cannot listen at %s: %s\n", address.c_str(),
                   error->message);
      _exit(2);
    }
    g_object_unref(where);
    g_object_unref(inet);
  }
  g_signal_connect(service, "incoming", G_CALLBACK(incoming), &server);
  g_socket_service_start(service);
  const char byte = 1;
  if (write(ready, &byte, 1) != 1) _exit(2);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  int port = 18009;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
  }
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return 2;
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    close(pipeEnds[0]);
    serve(port, pipeEnds[1]);
  }
  close(pipeEnds[1]);
  char byte = 0;
  if (read(pipeEnds[0], &byte, 1) != 1) {
    std::fprintf(stderr, "cast_scan_probe: the answering side did not start\n");
    waitpid(child, nullptr, 0);
    return 2;
  }

  // The main loop's longest pause, measured by a timer that asks to run every millisecond,
  // with the main thread's CPU time in each pause.
  struct Pauses {
    Clock::time_point last = Clock::now();
    double lastCpu = threadCpuMs();
    double lastWait = runQueueMs();
    Clock::duration longest{};
    double longestCpu = 0;   // the main thread's CPU time in the longest pause
    double longestWait = 0;  // and its time waiting for a CPU in it
    double busiest = 0;      // the most CPU time the main thread spent in one pause
  } pauses;
  const guint ticker = g_timeout_add(
      1,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pauses*>(data);
        const Clock::time_point now = Clock::now();
        const double cpu = threadCpuMs();
        const double wait = runQueueMs();
        if (now - p->last > p->longest) {
          p->longest = now - p->last;
          p->longestCpu = cpu - p->lastCpu;
          p->longestWait = wait - p->lastWait;
        }
        if (cpu - p->lastCpu > p->busiest) p->busiest = cpu - p->lastCpu;
        if (now - p->last > std::chrono::milliseconds(16) && std::getenv("PROBE_TRACE"))
          std::fprintf(stderr,
                       "pause %.1f ms: %.1f ms on the main thread, %.1f ms waiting for a CPU\n",
                       std::chrono::duration<double, std::milli>(now - p->last).count(),
                       cpu - p->lastCpu, wait - p->lastWait);
        p->last = now;
        p->lastCpu = cpu;
        p->lastWait = wait;
        return G_SOURCE_CONTINUE;
      },
      &pauses);

  quillet::cast::ScanOptions options;
  options.port = port;
  options.targets = [] {
    std::vector<std::string> all;
    for (int host = 1; host <= 254; ++host) all.push_back("127.0.0." + std::to_string(host));
    return all;
  };
  options.deadline = std::chrono::milliseconds(5000);
  const double cpuBefore = processCpuMs();
  const Clock::time_point start = Clock::now();
  pauses.last = start;
  pauses.lastCpu = threadCpuMs();
  pauses.lastWait = runQueueMs();
  quillet::Task<std::vector<quillet::CastDevice>> scan =
      quillet::scanForCastDevices(std::move(options));
  while (!scan.ready()) g_main_context_iteration(nullptr, TRUE);
  const std::size_t found = scan.get().size();
  const auto took = Clock::now() - start;
  g_source_remove(ticker);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);

  const double cpu = processCpuMs() - cpuBefore;
  const double stallMs = std::chrono::duration<double, std::milli>(pauses.longest).count();
  std::printf(
      "scanned 254 addresses in %.0f ms (%.0f ms of CPU), %zu answered; longest main-loop pause "
      "%.1f ms (%.1f ms of it on the main thread, %.1f ms waiting for a CPU); the most CPU in "
      "one pause %.1f ms\n",
      std::chrono::duration<double, std::milli>(took).count(), cpu, found, stallMs,
      pauses.longestCpu, pauses.longestWait, pauses.busiest);
  if (found != 254) {
    std::fprintf(stderr, "cast_scan_probe: not every address answered\n");
    return 1;
  }
  return stallMs > 16 ? 1 : 0;
}
