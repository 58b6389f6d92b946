#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <ostream>
#include <streambuf>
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

// Writes all of `data` to `fd`; false (with errno) on failure.
bool writeAllTo(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Asks the kernel to start writing `fd`'s bytes from `from` to `to` to the disk now,
// without waiting, so that the sync at the end of a large write finds most of them on
// the disk already. Only a hint: a failure shows at that sync.
void startWriteback(int fd, std::uint64_t from, std::uint64_t to) {
  if (to > from) {
    ::sync_file_range(fd, static_cast<off64_t>(from), static_cast<off64_t>(to - from),
                      SYNC_FILE_RANGE_WRITE);
  }
}

// Bytes written between two writeback hints.
constexpr std::uint64_t kWritebackStep = 4u << 20;

// An output buffer of fixed size over a file descriptor; remembers the first failure.
// Pieces larger than the buffer go to the file directly, and every few megabytes the
// writing of what came so far to the disk is started.
class FdBuffer : public std::streambuf {
 public:
  explicit FdBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    const auto size = static_cast<std::size_t>(count);
    if (size <= static_cast<std::size_t>(epptr() - pptr())) {
      std::memcpy(pptr(), data, size);
      pbump(static_cast<int>(size));
      return count;
    }
    if (!drain()) return 0;
    if (size < sizeof buffer_) {
      std::memcpy(pptr(), data, size);
      pbump(static_cast<int>(size));
      return count;
    }
    if (!writeOut(data, size)) return 0;
    return count;
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const bool ok = writeOut(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(buffer_, buffer_ + sizeof buffer_);
    return ok;
  }
  bool writeOut(const char* data, std::size_t size) {
    if (error_ == 0 && !writeAllTo(fd_, data, size)) error_ = errno;
    if (error_ != 0) return false;
    written_ += size;
    if (written_ - started_ >= kWritebackStep) {
      startWriteback(fd_, started_, written_);
      started_ = written_;
    }
    return true;
  }

  int fd_;
  int error_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t started_ = 0;  // where the last writeback hint ended
  char buffer_[1 << 16];
};

// Writes all of `data` to the fresh file `fd` in steps, starting each step's writing to
// the disk as the next is copied; false (with errno) on failure.
bool writeStepwise(int fd, const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const std::size_t step = std::min<std::size_t>(size - done, kWritebackStep);
    if (!writeAllTo(fd, data + done, step)) return false;
    if (done + step < size) startWriteback(fd, done, done + step);
    done += step;
  }
  return true;
}

// Fills a temporary of its own beside `path` with `fill` (false with errno on failure),
// syncs it and renames it over `path`; the temporary is removed on every failure.
// Without `replace`, an existing file at `path` is left alone and the write fails with
// EEXIST.
void replaceWith(const std::filesystem::path& path, unsigned mode,
                 const std::function<bool(int fd)>& fill, bool replace = true) {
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
  bool filled = false;
  try {
    filled = fill(out.fd);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  if (!filled) failAndRemove("cannot write", tmp);
  if (::fsync(out.fd) != 0) failAndRemove("cannot sync", tmp);
  int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) failAndRemove("cannot write", tmp);
  if (replace) {
    if (::rename(tmp.c_str(), path.c_str()) != 0) failAndRemove("cannot replace", path);
  } else if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    // File systems without the no-replace rename: a hard link never replaces either.
    if (errno != EINVAL && errno != ENOSYS) failAndRemove("cannot create", path);
    if (::link(tmp.c_str(), path.c_str()) != 0) failAndRemove("cannot create", path);
    ::unlink(tmp.c_str());
  }
  syncFolder(path.parent_path());
}

}  // namespace

void writeAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                 unsigned mode) {
  replaceWith(path, mode, [&](int fd) {
    return writeStepwise(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  });
}

void writeAtomicNew(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    unsigned mode) {
  replaceWith(
      path, mode,
      [&](int fd) {
        return writeStepwise(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size());
      },
      false);
}

void writeAtomic(const std::filesystem::path& path, std::string_view text, unsigned mode) {
  replaceWith(path, mode, [&](int fd) { return writeStepwise(fd, text.data(), text.size()); });
}

void writeAtomic(const std::filesystem::path& path,
                 const std::function<void(std::ostream&)>& produce, unsigned mode) {
  replaceWith(path, mode, [&](int fd) {
    FdBuffer buffer(fd);
    std::ostream out(&buffer);
    produce(out);
    out.flush();
    errno = buffer.error();
    return buffer.error() == 0;
  });
}

namespace {

// Reads the open file `fd` whole into `Bytes` (a vector of bytes or a string) when it
// is a regular file of at most `maxBytes`.
template <typename Bytes>
std::optional<Bytes> readOpenedWhole(int fd, std::size_t maxBytes, std::size_t spare = 0) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return std::nullopt;
  Bytes out;
  if (spare > 0) out.reserve(static_cast<std::size_t>(st.st_size) + 1 + spare);
  // One byte more than the size, so that a file grown meanwhile is noticed.
  out.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == out.size()) {
      if (out.size() > maxBytes) return std::nullopt;
      out.resize(std::min(out.size() * 2, maxBytes + 1));
    }
    ssize_t n = ::read(fd, out.data() + done, out.size() - done);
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

// Reads a regular file whole into `Bytes` (a vector of bytes or a string).
template <typename Bytes>
std::optional<Bytes> readWhole(const std::filesystem::path& path, std::size_t maxBytes,
                               std::size_t spare = 0) {
  // Opened without blocking, so that a FIFO without a writer cannot stop the caller;
  // anything but a regular file is then refused before it is read.
  Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (in.fd < 0) return std::nullopt;
  return readOpenedWhole<Bytes>(in.fd, maxBytes, spare);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> readOpened(int fd, std::size_t maxBytes) {
  return readOpenedWhole<std::vector<std::uint8_t>>(fd, maxBytes);
}

std::optional<std::vector<std::uint8_t>> readAll(const std::filesystem::path& path,
                                                 std::size_t maxBytes) {
  return readWhole<std::vector<std::uint8_t>>(path, maxBytes);
}

std::optional<std::string> readText(const std::filesystem::path& path, std::size_t maxBytes,
                                    std::size_t spare) {
  return readWhole<std::string>(path, maxBytes, spare);
}

std::optional<std::vector<std::uint8_t>> readHead(const std::filesystem::path& path,
                                                  std::size_t count) {
  Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (in.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::vector<std::uint8_t> out(count);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(in.fd, out.data() + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return out;
}

std::optional<std::filesystem::path> keepUnreadAside(const UnreadFile& unread) {
  struct stat now {};
  if (::lstat(unread.path.c_str(), &now) != 0 ||
      static_cast<std::uint64_t>(now.st_dev) != unread.device ||
      static_cast<std::uint64_t>(now.st_ino) != unread.inode) {
    return std::nullopt;
  }
  return keepAside(unread.path, "damaged");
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
