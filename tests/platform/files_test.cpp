#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace quillet;

namespace {

class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quillet-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(FilesTest, WritesWholeFileAndLeavesNoTemporary) {
  auto path = dir / "state.json";
  files::writeAtomic(path, std::string_view("{\"a\":1}"));
  files::writeAtomic(path, std::string_view("{\"b\":2}"));
  EXPECT_EQ(files::readText(path).value(), "{\"b\":2}");
  EXPECT_FALSE(fs::exists(dir / "state.json.tmp"));
}

TEST_F(FilesTest, SecretFilesAreOwnerOnlyEvenOverALooseTemporary) {
  auto path = dir / "secret.json";
  files::writeAtomic(dir / "secret.json.tmp", std::string_view("old"), 0666);
  files::writeAtomic(path, std::string_view("x"), 0600);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FilesTest, FailedWriteKeepsTheOldFile) {
  auto path = dir / "keep.json";
  files::writeAtomic(path, std::string_view("old"));
  fs::create_directory(dir / "keep.json.tmp");  // the temporary cannot be created
  EXPECT_THROW(files::writeAtomic(path, std::string_view("new")), std::system_error);
  EXPECT_EQ(files::readText(path).value(), "old");
}

TEST_F(FilesTest, ReadRefusesMissingFoldersAndOversizedFiles) {
  EXPECT_FALSE(files::readAll(dir / "missing").has_value());
  EXPECT_FALSE(files::readAll(dir).has_value());
  files::writeAtomic(dir / "big", std::string(100, 'x'));
  EXPECT_FALSE(files::readAll(dir / "big", 99).has_value());
  EXPECT_EQ(files::readAll(dir / "big", 100)->size(), 100u);
}

}  // namespace
