#include "support/stall_proxy.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quillet::testing_support {

namespace {

// A receive buffer this small fills after a few frames once nobody reads it.
constexpr int kReceiveBuffer = 8192;

int loopbackSocket() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("stall proxy: no socket");
  return fd;
}

// Port 0 lets the system pick a free port, which the constructor relies on.
sockaddr_in loopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// Writes all of it; false when the other side is gone.
bool writeAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed peer an
    // error return here instead of a SIGPIPE that would end the test process.
    const ssize_t n = send(fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

struct Pair {
  int client = -1;
  int server = -1;
  // Set when nothing more may be read from the server's socket; data from the client still goes to
  // it.
  bool serverStalled = false;
  bool clientStalled = false;
  // Both descriptors are closed once this is set, so they must not be polled or closed again.
  bool done = false;
};

}  // namespace

struct StallProxy::Impl {
  int serverPort = 0;
  int listener = -1;
  int port = 0;
  // A pipe: other threads write a byte to wake[1], and run() polls wake[0].
  int wake[2] = {-1, -1};
  std::atomic<bool> stop{false};
  std::mutex mutex;  // guards `pairs`' stall flags and the counts
  // Pairs are added but not erased, so an index into the list keeps its meaning from one poll to
  // the next.
  std::vector<Pair> pairs;
  int connections = 0;
  int ended = 0;
  std::thread thread;

  // Takes the mutex itself, so run() must call it before locking.
  void accept() {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = loopbackSocket();
    // Set before connect, so that the small window holds from the handshake on.
    setsockopt(server, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    const sockaddr_in to = loopbackAddress(serverPort);
    if (connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
      close(client);
      close(server);
      return;
    }
    std::lock_guard lock(mutex);
    pairs.push_back(Pair{client, server});
    ++connections;
  }

  // Call with the mutex held, or after the thread was joined, and once per pair.
  void end(Pair& pair) {
    close(pair.client);
    close(pair.server);
    pair.done = true;
    ++ended;
  }

  void run() {
    char buffer[16384];
    while (!stop) {
      // Slots 0 and 1 are fixed; the k-th live pair follows with its client at 2 + 2k and its
      // server at 3 + 2k.
      std::vector<pollfd> polled{{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
      // Maps a polled pair back to its index in `pairs`, as finished ones are skipped. With pair 0
      // done and pairs 1 and 2 live, owners is {1, 2}, and k = 1 reads slots 4 and 5 for pair 2.
      std::vector<std::size_t> owners;
      {
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
          if (pairs[i].done) continue;
          // A stalled side still reports its end (errors and hang-ups always are), but no
          // more data is taken from it.
          polled.push_back({pairs[i].client, short(pairs[i].clientStalled ? 0 : POLLIN), 0});
          polled.push_back({pairs[i].server, short(pairs[i].serverStalled ? 0 : POLLIN), 0});
          owners.push_back(i);
        }
      }
      // No timeout: a stall or a stop gets noticed through the wake pipe. A failed poll, such as
      // an interrupted one, is tried again with a fresh list.
      if (poll(polled.data(), polled.size(), -1) < 0) continue;
      if (polled[1].revents) {
        char drain[64];
        [[maybe_unused]] const ssize_t n = read(wake[0], drain, sizeof drain);
      }
      // Comes before any reference into `pairs` is taken, since adding a pair can move the
      // vector's storage. The new pair is not in owners and gets its turn in the next round.
      if (polled[0].revents & POLLIN) accept();
      std::lock_guard lock(mutex);
      for (std::size_t k = 0; k < owners.size(); ++k) {
        Pair& pair = pairs[owners[k]];
        const pollfd& clientSide = polled[2 + 2 * k];
        const pollfd& serverSide = polled[3 + 2 * k];
        // Carries what one side sent to the other; false once either has gone.
        auto carry = [&](const pollfd& polledSide, bool stalled, int from, int to) {
          if (!polledSide.revents) return true;
          // The flag is read after the poll, so data reported just before a stall took effect is
          // left unread too.
          if (stalled) return !(polledSide.revents & (POLLERR | POLLHUP));
          const ssize_t n = recv(from, buffer, sizeof buffer, 0);
          return n > 0 && writeAll(to, buffer, n);
        };
        // When the client's side has gone, the server's side is not carried any more in this
        // round.
        const bool alive = carry(clientSide, pair.clientStalled, pair.client, pair.server) &&
                           carry(serverSide, pair.serverStalled, pair.server, pair.client);
        if (!alive) end(pair);
      }
    }
  }
};

StallProxy::StallProxy(int serverPort) : impl_(std::make_unique<Impl>()) {
  impl_->serverPort = serverPort;
  impl_->listener = loopbackSocket();
  // Accepted connections take the listener's receive buffer.
  setsockopt(impl_->listener, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
  sockaddr_in address = loopbackAddress(0);
  socklen_t size = sizeof address;
  if (bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(impl_->listener, 16) != 0 ||
      getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      pipe2(impl_->wake, O_CLOEXEC) != 0) {
    throw std::runtime_error("stall proxy: cannot listen");
  }
  impl_->port = ntohs(address.sin_port);
  // Started last, when the listener, the port and the pipe are set. The thread uses the raw Impl
  // pointer, which stays valid because the destructor joins before Impl is freed.
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

StallProxy::~StallProxy() {
  // Set before the wake byte is written, so the woken loop finds it.
  impl_->stop = true;
  [[maybe_unused]] const ssize_t n = write(impl_->wake[1], "x", 1);
  // After the join nobody else touches the pairs, so they are ended without the lock.
  impl_->thread.join();
  for (Pair& pair : impl_->pairs) {
    if (!pair.done) impl_->end(pair);
  }
  close(impl_->listener);
  close(impl_->wake[0]);
  close(impl_->wake[1]);
}

int StallProxy::port() const {
  return impl_->port;
}

void StallProxy::stall(Side side) {
  {
    std::lock_guard lock(impl_->mutex);
    for (Pair& pair : impl_->pairs)
      (side == Side::server ? pair.serverStalled : pair.clientStalled) = true;
  }
  // Wakes the poll so that it starts again without asking for data from the stalled side.
  [[maybe_unused]] const ssize_t n = write(impl_->wake[1], "x", 1);
}

int StallProxy::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

int StallProxy::ended() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ended;
}

}  // namespace quillet::testing_support
