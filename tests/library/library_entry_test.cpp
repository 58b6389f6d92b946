/*
 * Exercises the library calls that replace, delete and read an entry's files, on real files in a
 * temporary directory made afresh for each test. A test writes files, points an Entry's path
 * fields at them, runs the call and then looks at the disk. Library and Outside are siblings under
 * one root, so a stored path can leave the library and still land where TearDown cleans up.
 */
#include "library/library_entry.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "support/loop_support.hpp"

using namespace quillet;
using quillet::testing_support::awaitTask;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view s) {
  return {s.begin(), s.end()};
}

class LibraryEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quillet-entry-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    library = root / "Library";
    outside = root / "Outside";
    fs::create_directories(library / "Added");
    fs::create_directories(outside);
  }
  void TearDown() override { fs::remove_all(root); }

  static void put(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    // The unnamed stream is closed at the end of the statement, so the text has reached the file
    // before the code under test opens it.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path root, library, outside;
};

}  // namespace

TEST_F(LibraryEntryTest, ReplacesOnlyAPuzFile) {
  struct Case {
    std::string file;
    bool replaced;
  };
  // Only the last extension counts, in either case: "Y.PUZ" is replaced, while "X.puz.xd" counts
  // as .xd and keeps its old bytes.
  for (const Case& c : {Case{"X.puz", true}, Case{"Y.PUZ", true}, Case{"X.ipuz", false},
                        Case{"X.jpz", false}, Case{"X.puz.xd", false}}) {
    SCOPED_TRACE(c.file);
    const fs::path path = library / "Added" / c.file;
    put(path, "old");
    Entry e;
    e.puzPath = path.string();
    awaitTask(library::replacePuzBytes(e, bytesOf("new bytes")));
    EXPECT_EQ(contents(path), c.replaced ? "new bytes" : "old");
  }
  // An entry without a puzPath has nothing to replace; the call must finish quietly.
  Entry none;
  EXPECT_NO_THROW(awaitTask(library::replacePuzBytes(none, bytesOf("x"))));
}

TEST_F(LibraryEntryTest, AFailedReplaceLeavesThePuzzleWhole) {
  const fs::path path = library / "Added" / "X.puz";
  const std::string old(4096, 'o');
  put(path, old);
  Entry e;
  e.puzPath = path.string();
  // Files may grow to 100 bytes only: the write of 4 KiB fails halfway.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write fail with an error that can be thrown.
  const auto previous = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit drops. The hard limit stays, so the saved value can be set again without
  // privileges.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool failed = false;
  try {
    awaitTask(library::replacePuzBytes(e, Bytes(4096, 'n')));
  } catch (const std::system_error&) {
    failed = true;
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  EXPECT_TRUE(failed) << "the failure reaches the caller";
  // Writing straight into the file would have left at most 100 bytes of 'n' here instead of 4096
  // of 'o'.
  EXPECT_EQ(contents(path), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(library / "Added"), {}), 1)
      << "no temporary left behind";
}

TEST_F(LibraryEntryTest, DeletesOnlyFilesInsideTheLibrary) {
  fs::create_directory_symlink(outside, library / "Out");
  struct Case {
    std::string what;
    std::string path;  // as the entry stores it
    fs::path file;     // where the file lies
    bool deleted;
  };
  const std::string lib = library.string();
  // Comparing path text alone is not enough: "LibraryTwin/G.puz" and "Library/Out/F.puz" both
  // begin with the library's path, yet lie outside it. A path with ".." is refused even when it
  // leads back in, as for E.puz.
  const std::vector<Case> cases = {
      {"inside", lib + "/Added/A.puz", library / "Added/A.puz", true},
      {"deeper", lib + "/Sources/Feed/B.pdf", library / "Sources/Feed/B.pdf", true},
      {"outside", outside.string() + "/C.puz", outside / "C.puz", false},
      {"up and out", lib + "/Added/../../Outside/D.puz", outside / "D.puz", false},
      {"up and back in", lib + "/Added/../Added/E.puz", library / "Added/E.puz", false},
      {"through a linked folder", lib + "/Out/F.puz", outside / "F.puz", false},
      {"a sibling whose name starts alike", lib + "Twin/G.puz", root / "LibraryTwin/G.puz", false},
  };
  for (const Case& c : cases) put(c.file, "x");
  for (const char* libraryPath : {"", "/"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + (*libraryPath ? " (library path ends in /)" : ""));
      // Written again because the pass with the other spelling of the library path has already
      // deleted A.puz and B.pdf.
      put(c.file, "x");
      Entry e;
      e.puzPath = c.path;
      EXPECT_NO_THROW(awaitTask(library::deleteEntryFiles(e, lib + libraryPath)));
      EXPECT_EQ(!fs::exists(c.file), c.deleted);
    }
  }

  // All three of an entry's files, one of them named twice.
  put(library / "Added/X.puz", "x");
  put(library / "Added/X.pdf", "x");
  put(library / "Guardian official-pdf/X.pdf", "x");
  Entry e;
  e.puzPath = lib + "/Added/X.puz";
  e.pdfPath = lib + "/Added/X.pdf";
  e.officialPdfPath = lib + "/Guardian official-pdf/X.pdf";
  awaitTask(library::deleteEntryFiles(e, lib));
  EXPECT_FALSE(fs::exists(library / "Added/X.puz"));
  EXPECT_FALSE(fs::exists(library / "Added/X.pdf"));
  EXPECT_FALSE(fs::exists(library / "Guardian official-pdf/X.pdf"));
  EXPECT_NO_THROW(awaitTask(library::deleteEntryFiles(e, lib))) << "already gone";
}

TEST_F(LibraryEntryTest, ReadsAnEntrysPuzzleAndPdf) {
  Entry held;
  held.puzBytes = bytesOf("in memory");
  // No such file exists, so the bytes can only come from memory: held bytes win over the path.
  held.puzPath = (library / "Added/Missing.puz").string();
  EXPECT_EQ(library::readPuz(held), bytesOf("in memory"));

  Entry onDisk;
  put(library / "Added/P.puz", "puz bytes");
  onDisk.puzPath = (library / "Added/P.puz").string();
  EXPECT_EQ(library::readPuz(onDisk), bytesOf("puz bytes"));

  put(library / "Added/P.pdf", "%PDF-1.4");
  EXPECT_EQ(awaitTask(library::readPdf((library / "Added/P.pdf").string())), bytesOf("%PDF-1.4"));
  EXPECT_THROW(awaitTask(library::readPdf((library / "Added/None.pdf").string())),
               std::system_error);
}
