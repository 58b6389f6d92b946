/*
 * Runs LibraryStore against a real folder tree in a fresh temporary directory. The fixture makes a
 * library folder and a sibling Outside folder; the tests pass relative paths to the store and then
 * look at the disk through std::filesystem, so the store's own answers are not the only evidence.
 * Outside is the witness: whatever path is given, nothing may appear or change there.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "store/library_store.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

class LibraryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/quillet-library-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    library = root / "Library";
    outside = root / "Outside";
    fs::create_directories(library);
    fs::create_directories(outside);
  }
  void TearDown() override { fs::remove_all(root); }

  static std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path root, library, outside;
};

std::vector<std::uint8_t> bytesOf(std::string_view s) {
  return {s.begin(), s.end()};
}

}  // namespace

TEST_F(LibraryStoreTest, WritesReplacesAndDeletesInsideTheFolder) {
  const LibraryStore store(library.string());
  const std::string path = "Sources/My Feed/2024-03-05 - Title.puz";
  EXPECT_FALSE(store.existsSync(path));
  store.writeSync(path, bytesOf("first"));
  EXPECT_TRUE(store.existsSync(path));
  EXPECT_EQ(contents(library / path), "first");
  store.writeSync(path, bytesOf("second"));
  EXPECT_EQ(contents(library / path), "second");

  // A write that must not replace anything leaves the file as it was.
  try {
    // EXPECT_THROW could check the exception type only; the catch is needed to compare its code
    // with EEXIST.
    store.writeNewSync(path, bytesOf("third"));
    ADD_FAILURE() << "an existing file was replaced";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), EEXIST);
  }
  EXPECT_EQ(contents(library / path), "second");
  // The default-constructed end iterator makes this a count of the folder's entries: 1 means the
  // file alone.
  EXPECT_EQ(std::distance(fs::directory_iterator(library / "Sources/My Feed"), {}), 1)
      << "no temporary left behind";

  store.removeSync(path);
  EXPECT_FALSE(fs::exists(library / path));
  EXPECT_NO_THROW(store.removeSync(path));
  EXPECT_NO_THROW(store.removeSync("Nowhere/at all.puz"));
}

TEST_F(LibraryStoreTest, RelativePathsNeverLeaveTheFolder) {
  const LibraryStore store(library.string());
  // From the library folder, "Added/../../Outside/x.puz" resolves to the sibling folder, so a
  // write that got through would show up in the last check. Paths such as "./x.puz" would stay
  // inside but are refused for their form.
  for (const char* hostile : {"/etc/passwd", "../Outside/x.puz", "Added/../../Outside/x.puz", "",
                              "Added//x.puz", "./x.puz", "Added/.", "Added/x.puz/"}) {
    EXPECT_THROW(store.writeSync(hostile, bytesOf("x")), LibraryPathError) << hostile;
    EXPECT_THROW(store.existsSync(hostile), LibraryPathError) << hostile;
    EXPECT_THROW(store.removeSync(hostile), LibraryPathError) << hostile;
  }
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(LibraryStoreTest, LinkedFoldersAreNotFollowedOut) {
  const LibraryStore store(library.string());
  fs::create_directory_symlink(outside, library / "Added");
  EXPECT_THROW(store.writeSync("Added/x.puz", bytesOf("x")), LibraryPathError);
  EXPECT_THROW(store.writeNewSync("Added/Deeper/x.puz", bytesOf("x")), LibraryPathError);
  EXPECT_TRUE(fs::is_empty(outside));

  // A link as the last part is the file itself: deleting it removes the link only, and
  // it counts as taken.
  std::ofstream(outside / "target.puz") << "keep";
  fs::create_symlink(outside / "target.puz", library / "link.puz");
  EXPECT_TRUE(store.existsSync("link.puz"));
  store.removeSync("link.puz");
  // fs::exists follows links and the target is still there, so false proves that the link itself
  // went.
  EXPECT_FALSE(fs::exists(library / "link.puz"));
  EXPECT_EQ(contents(outside / "target.puz"), "keep");

  // The library folder itself may be reached through a link.
  fs::create_directory_symlink(library, root / "Via");
  LibraryStore((root / "Via").string()).writeSync("Shared/y.puz", bytesOf("y"));
  EXPECT_EQ(contents(library / "Shared/y.puz"), "y");
}
