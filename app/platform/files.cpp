#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>

namespace quillet::files {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// Closes the descriptor on every path out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

void syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

void writeAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                 unsigned mode) {
  // Each write has a temporary of its own, so that two writers never share one.
  std::string tmp = path.string() + ".tmp.XXXXXX";
  Fd out{::mkostemp(tmp.data(), O_CLOEXEC)};
  if (out.fd < 0) fail("cannot create", tmp);
  auto failAndRemove = [&](const char* what, const std::filesystem::path& named) {
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    fail(what, named);
  };
  // mkostemp makes the file owner-only; the mode asked for is set exactly.
  if (::fchmod(out.fd, mode) != 0) failAndRemove("cannot set the mode of", tmp);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(out.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failAndRemove("cannot write", tmp);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(out.fd) != 0) failAndRemove("cannot sync", tmp);
  if (::close(out.fd) != 0) {
    out.fd = -1;
    failAndRemove("cannot write", tmp);
  }
  out.fd = -1;
  if (::rename(tmp.c_str(), path.c_str()) != 0) failAndRemove("cannot replace", path);
  syncFolder(path.parent_path());
}

void writeAtomic(const std::filesystem::path& path, std::string_view text, unsigned mode) {
  writeAtomic(path,
              std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size()),
              mode);
}

namespace {

// Reads a regular file whole into `Bytes` (a vector of bytes or a string).
template <typename Bytes>
std::optional<Bytes> readWhole(const std::filesystem::path& path, std::size_t maxBytes) {
  // Opened without blocking, so that a FIFO without a writer cannot stop the caller;
  // anything but a regular file is then refused before it is read.
  Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (in.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return std::nullopt;
  Bytes out;
  // One byte more than the size, so that a file grown meanwhile is noticed.
  out.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == out.size()) {
      if (out.size() > maxBytes) return std::nullopt;
      out.resize(std::min(out.size() * 2, maxBytes + 1));
    }
    ssize_t n = ::read(in.fd, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > maxBytes) return std::nullopt;
  out.resize(done);
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> readAll(const std::filesystem::path& path,
                                                 std::size_t maxBytes) {
  return readWhole<std::vector<std::uint8_t>>(path, maxBytes);
}

std::optional<std::string> readText(const std::filesystem::path& path, std::size_t maxBytes) {
  return readWhole<std::string>(path, maxBytes);
}

std::filesystem::path keepAside(const std::filesystem::path& path, std::string_view label) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  char stamp[32] = "";
  if (::gmtime_r(&now, &utc)) std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = path.string() + "." + std::string(label) + "-" + stamp;
  for (int n = 1; n < 1000; ++n) {
    std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
    if (::link(path.c_str(), aside.c_str()) == 0) {
      syncFolder(path.parent_path());
      return aside;
    }
    if (errno == EEXIST) continue;
    // Without hard links (or when they are not allowed here) the file itself moves.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      syncFolder(path.parent_path());
      return aside;
    }
    if (errno != EEXIST) fail("cannot keep aside", path);
  }
  errno = EEXIST;
  fail("cannot keep aside", path);
}

}  // namespace quillet::files
