/*
 * Opens, lists and reads files below one held folder descriptor. Walking, reading and asking for a
 * time all open their paths through openBeneath, which checks the text of the path and then uses
 * openat2, or openPartByPart once openat2 has proved unavailable. What a path leads to is judged
 * by fstat on the opened descriptor, not by name, so a file swapped after the open cannot change
 * the answer. The only state shared between folders is the flag that remembers the missing
 * openat2.
 */
#include "store/store_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/files.hpp"

namespace quillet::store_io {

namespace {

// Closes the descriptor on every path out.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  // A copy would close the same descriptor a second time, perhaps after the number had been
  // reused.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Whether openat2 answered at all (it is missing on old kernels and refused by some
// sandboxes); once it has not, every later open takes the part-by-part way.
std::atomic<bool> openat2Missing{false};

// Runs before either way of opening, so both refuse the same paths, among them "a//b" and "a/".
// Refusing NUL also means the C string handed to the kernel is the whole path.
bool validRelative(std::string_view relative) {
  if (relative.empty() || relative.front() == '/' || relative.find('\0') != relative.npos) {
    return false;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', start);
    const std::string_view part = relative.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// For "a/b/x.puz" this opens a below folderFd, b below a, then x.puz below b, closing each folder
// once the next open has been tried. folderFd belongs to the caller and stays open. `flags`
// applies to the last part only.
int openPartByPart(int folderFd, std::string_view relative, int flags) {
  int at = folderFd;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', start);
    const std::string part(relative.substr(start, slash - start));
    if (slash == std::string_view::npos) {
      const int fd = ::openat(at, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
      // close may overwrite errno, so the result of the open is kept across it.
      const int saved = errno;
      if (at != folderFd) ::close(at);
      errno = saved;
      return fd;
    }
    const int next =
        ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    const int saved = errno;
    if (at != folderFd) ::close(at);
    if (next < 0) {
      errno = saved;
      return -1;
    }
    at = next;
    start = slash + 1;
  }
}

std::optional<TimePoint> modifiedOf(const struct stat& st) {
  using namespace std::chrono;
  const auto since = seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec);
  return TimePoint(duration_cast<system_clock::duration>(since));
}

}  // namespace

int openBeneath(int folderFd, std::string_view relative, int flags) {
  if (!validRelative(relative)) {
    errno = EINVAL;
    return -1;
  }
  // Relaxed order is enough, as the flag guards no other data: a thread that reads the old value
  // merely tries openat2 once more.
  if (!openat2Missing.load(std::memory_order_relaxed)) {
    const std::string path(relative);
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, folderFd, path.c_str(), &how, sizeof how);
    // Other errors, such as ENOENT or ELOOP, are answers about the path itself and go to the
    // caller without a second attempt.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
    openat2Missing.store(true, std::memory_order_relaxed);
  }
  return openPartByPart(folderFd, relative, flags);
}

std::optional<OpenFolder> OpenFolder::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
  }
  return OpenFolder(fd);
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // Leaving -1 in `other` gives the descriptor one owner, so the other's destructor closes
    // nothing.
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OpenFolder::~OpenFolder() {
  if (fd_ >= 0) ::close(fd_);
}

// Goes depth first with its own stack instead of recursion. Each listing is read whole and its
// descriptor closed before the walk goes deeper, so the number of open descriptors does not grow
// with depth.
void OpenFolder::walkFiles(const std::function<void(const std::string& relative)>& file) const {
  struct Child {
    std::string name;
    bool folder;
  };
  // One frame per folder being walked: its listing, how far the walk is in it, and its
  // identity, so that a folder met again below itself is not walked twice.
  struct Frame {
    std::string prefix;  // "" for the top, else "a/b/"
    std::vector<Child> children;
    std::size_t next = 0;
    dev_t dev = 0;
    ino_t ino = 0;
  };
  // Lists the open folder `fd` (taking it over) into a frame; false when it cannot be.
  auto list = [](int fd, Frame& frame) -> bool {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return false;
    }
    frame.dev = st.st_dev;
    frame.ino = st.st_ino;
    // From here the stream owns the descriptor and closedir closes it; fd needs its own close only
    // when fdopendir fails.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      return false;
    }
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
      const std::string_view name = d->d_name;
      if (name == "." || name == "..") continue;
      unsigned char type = d->d_type;
      // Some file systems do not report the type, so the entry itself is looked at. Whatever is
      // neither file nor folder becomes DT_LNK, which the test below drops.
      if (type == DT_UNKNOWN) {
        struct stat child {};
        if (::fstatat(::dirfd(dir), d->d_name, &child, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISREG(child.st_mode) ? DT_REG : S_ISDIR(child.st_mode) ? DT_DIR : DT_LNK;
      }
      if (type == DT_REG || type == DT_DIR) {
        frame.children.push_back({std::string(name), type == DT_DIR});
      }
    }
    const int failed = errno;
    ::closedir(dir);
    errno = failed;
    return failed == 0;
  };

  std::vector<Frame> stack(1);
  // Opened afresh (not a duplicate, whose listing position the folder's own descriptor
  // would share), so that every walk lists the folder from its start.
  const int top = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (top < 0 || !list(top, stack.back())) {
    throw std::system_error(errno, std::generic_category(), "cannot list the library folder");
  }
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.children.size()) {
      stack.pop_back();
      continue;
    }
    // The position moves on before any descent, so the walk resumes at the next sibling when the
    // subfolder's frame is popped.
    const Child& child = frame.children[frame.next++];
    std::string relative = frame.prefix + child.name;
    if (!child.folder) {
      file(relative);
      continue;
    }
    // Opened by its full path from the top folder, since the parent's descriptor is already
    // closed.
    const int fd = openBeneath(fd_, relative, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    if (fd < 0) continue;  // unreadable, or replaced by a link meanwhile: left out
    Frame below;
    below.prefix = relative + "/";
    if (!list(fd, below)) continue;
    bool walking = false;
    // Only folders still on the stack are compared, so a folder mounted at two separate places is
    // walked at both. Inode numbers are unique only within a device, hence the pair.
    for (const Frame& f : stack) walking = walking || (f.dev == below.dev && f.ino == below.ino);
    // This may move the frames in memory and leave `frame` and `child` dangling, so it has to stay
    // the last step of the round.
    if (!walking) stack.push_back(std::move(below));
  }
}

OpenFolder::Read OpenFolder::read(std::string_view relative, std::uint64_t maxBytes) const {
  Read out;
  // O_NONBLOCK lets the open of a FIFO return without a writer, and O_NOCTTY keeps a terminal from
  // becoming the controlling one; the S_ISREG test then turns both away.
  const Fd in(openBeneath(fd_, relative, O_RDONLY | O_NOCTTY | O_NONBLOCK));
  if (in.fd < 0) return out;
  struct stat st {};
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return out;
  // Set before the size test, so a file that is too large still reports its time.
  out.modified = modifiedOf(st);
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return out;
  out.bytes = files::readOpened(in.fd, static_cast<std::size_t>(maxBytes));
  return out;
}

std::optional<TimePoint> OpenFolder::modified(std::string_view relative) const {
  // O_PATH needs no read permission on the file and does not open a device behind the name.
  // Together with O_NOFOLLOW it can yield a link itself, which the S_ISREG test turns into none.
  const Fd in(openBeneath(fd_, relative, O_PATH));
  struct stat st {};
  if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return modifiedOf(st);
}

}  // namespace quillet::store_io
