/*
 * Exercises the descriptor-based file access in store_io on a temporary tree that mixes ordinary
 * files with things that must be refused: a link to a file, a link to a folder and a FIFO. One
 * test reads by relative path through OpenFolder, one walks the whole tree, and one calls
 * openBeneath directly on a directory descriptor. Refusals are expected as empty optionals or
 * negative descriptors, not as exceptions.
 */
#include "store/store_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace quillet;
namespace fs = std::filesystem;

namespace {

class StoreIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quillet-storeio-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    library = root / "Library";
    outside = root / "Outside";
    fs::create_directories(library / "Added");
    fs::create_directories(outside);
    put(outside / "secret.puz", "outside");
    put(library / "Added/in.puz", "inside");
    fs::create_symlink(outside / "secret.puz", library / "Added/link.puz");
    fs::create_directory_symlink(outside, library / "Out");
    // A plain blocking open of a FIFO for reading waits until a writer appears, so a wrong open
    // mode would hang the test here instead of failing it.
    ASSERT_EQ(::mkfifo((library / "Added/fifo.puz").c_str(), 0644), 0);
  }
  void TearDown() override { fs::remove_all(root); }

  static void put(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path root, library, outside;
};

}  // namespace

TEST_F(StoreIoTest, ReadsOnlyRegularFilesBelowTheFolderWithoutLinks) {
  const auto folder = store_io::OpenFolder::open(library);
  ASSERT_TRUE(folder);
  // An empty `bytes` means that the read must be refused; `modified` says whether a modification
  // time is expected.
  struct Case {
    std::string path;
    std::optional<std::string> bytes;
    bool modified;
  };
  const std::vector<Case> cases = {
      {"Added/in.puz", "inside", true},
      {"Added/link.puz", std::nullopt, false},  // a link at the end
      {"Out/secret.puz", std::nullopt, false},  // a link on the way
      {"../Outside/secret.puz", std::nullopt, false},
      {"Added/../Added/in.puz", std::nullopt, false},
      {(outside / "secret.puz").string(), std::nullopt, false},
      {"Added/fifo.puz", std::nullopt, false},  // opened without waiting for a writer
      {"Added", std::nullopt, false},
      {"Added/missing.puz", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto read = folder->read(c.path, 1000);
    EXPECT_EQ(read.bytes
                  ? std::optional<std::string>(std::string(read.bytes->begin(), read.bytes->end()))
                  : std::nullopt,
              c.bytes);
    EXPECT_EQ(read.modified.has_value(), c.modified);
    EXPECT_EQ(folder->modified(c.path).has_value(), c.modified);
  }
  // Over the limit: not read, but its time is known.
  const auto capped = folder->read("Added/in.puz", 5);
  EXPECT_FALSE(capped.bytes);
  EXPECT_TRUE(capped.modified);

  EXPECT_FALSE(store_io::OpenFolder::open(root / "Nowhere"));
}

TEST_F(StoreIoTest, WalksEveryRegularFileOnceWithoutLinks) {
  put(library / "Sources/Feed/a.puz", "a");
  put(library / "Sources/Feed/Deep/b.pdf", "b");
  put(library / "top.txt", "t");
  // This link leads back to the top, so a walk that followed it would list files again under
  // Sources/Loop.
  fs::create_directory_symlink(library, library / "Sources/Loop");
  const auto folder = store_io::OpenFolder::open(library);
  // Directory streams keep a position; a second walk over the same OpenFolder would come back
  // short if the first one left it at the end.
  for (int walk = 0; walk < 2; ++walk) {
    std::vector<std::string> files;
    folder->walkFiles([&](const std::string& relative) { files.push_back(relative); });
    // Directory order is unspecified, hence the sort. It compares bytes, so "Deep/b.pdf" precedes
    // "a.puz": 'D' is below 'a'.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Added/in.puz", "Sources/Feed/Deep/b.pdf",
                                               "Sources/Feed/a.puz", "top.txt"}))
        << "walk " << walk;
  }
}

TEST_F(StoreIoTest, OpenBeneathRefusesPathsThatLeave) {
  const int top = ::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(top, 0);
  for (const char* path : {"", "/etc/passwd", "..", "Added/..", "./Added/in.puz", "Added//in.puz",
                           "Out/secret.puz", "Added/link.puz"}) {
    const int fd = store_io::openBeneath(top, path, O_RDONLY);
    EXPECT_LT(fd, 0) << path;
    // Closed even when the expectation failed, so that a wrongly opened descriptor does not leak.
    if (fd >= 0) ::close(fd);
  }
  const int fd = store_io::openBeneath(top, "Added/in.puz", O_RDONLY);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
  ::close(top);
}
