/*
 * Exercises writing, reading and setting aside files in a fresh temporary folder for each test. A
 * write must either put the whole new content in place or leave what was there, so the tests look
 * both at the file's content and at the folder's list of names, where a leftover temporary would
 * show. Reads must turn away what is not an ordinary file within the size limit.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quillet;

namespace {

class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quillet-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// Sorted because directory_iterator promises no order, and the tests compare whole lists.
std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(FilesTest, WritesWholeFileAndLeavesNoTemporary) {
  auto path = dir / "state.json";
  files::writeAtomic(path, std::string_view("{\"a\":1}"));
  files::writeAtomic(path, std::string_view("{\"b\":2}"));
  EXPECT_EQ(files::readText(path).value(), "{\"b\":2}");
  EXPECT_EQ(names(dir), std::vector<std::string>{"state.json"});
}

TEST_F(FilesTest, WrittenFilesHaveExactlyTheModeAsked) {
  auto path = dir / "secret.json";
  // Under this mask an ordinary creation with 0644 would end as 0600. The mask belongs to the
  // whole process, so it is put back straight after the write.
  mode_t old = ::umask(0077);  // the mode asked for is not narrowed by the umask
  files::writeAtomic(dir / "open.json", std::string_view("x"), 0644);
  ::umask(old);
  files::writeAtomic(path, std::string_view("x"), 0600);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir / "open.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(FilesTest, FailedWriteKeepsTheOldFileAndNoTemporary) {
  auto path = dir / "keep.json";
  // The inner file makes the folder non-empty and also serves as the old content that must survive
  // the failed write.
  fs::create_directory(path);  // a folder that holds something cannot be replaced
  files::writeAtomic(path / "inside", std::string_view("old"));
  EXPECT_THROW(files::writeAtomic(path, std::string_view("new")), std::system_error);
  EXPECT_EQ(files::readText(path / "inside").value(), "old");
  EXPECT_EQ(names(dir), std::vector<std::string>{"keep.json"});
  // A folder that does not exist.
  EXPECT_THROW(files::writeAtomic(dir / "no" / "file", std::string_view("x")), std::system_error);
}

TEST_F(FilesTest, StreamedWriteIsWholeOrNothing) {
  auto path = dir / "log.json";
  auto lines = [](std::ostream& out) {
    for (int i = 0; i < 100000; ++i) out << "line " << i << '\n';
  };
  files::writeAtomic(path, lines);
  std::string text = files::readText(path).value();
  // Each line has six characters besides its number. The digits add up to 10 + 180 + 2700 + 36000
  // + 450000 = 488890, and 600000 more make 1088890.
  EXPECT_EQ(text.size(), 1088890u);
  EXPECT_TRUE(text.ends_with("line 99999\n"));

  auto breaks = [](std::ostream& out) {
    // The writer fails only after putting out 200000 bytes, so a partial text exists by then; it
    // must not reach the file, and the exception must come through with its own type.
    out << std::string(200000, 'x');
    throw std::runtime_error("stop");
  };
  EXPECT_THROW(files::writeAtomic(path, breaks), std::runtime_error);
  EXPECT_EQ(files::readText(path).value(), text);
  EXPECT_EQ(names(dir), std::vector<std::string>{"log.json"});
}

// Pieces smaller than the stream's buffer, as large and larger, one after another, and a
// single text over several of the steps in which large files are written: the file holds
// exactly the bytes in their order.
TEST_F(FilesTest, LargeWritesKeepEveryByteInItsPlace) {
  std::string expected;
  // The counter runs on across the pieces, so the letters form one unbroken cycle of 23. As 65536
  // leaves 9 when divided by 23, a block that is lost, doubled or moved by that much shifts the
  // letters and shows.
  std::size_t next = 0;
  auto piece = [&](std::size_t size) {
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>('a' + next++ % 23);
    expected += out;
    return out;
  };
  std::vector<std::string> pieces;
  for (const std::size_t size :
       {std::size_t{1}, std::size_t{65535}, std::size_t{65536}, std::size_t{65537}, std::size_t{3},
        std::size_t{5u << 20}, std::size_t{100}, std::size_t{1u << 20}, std::size_t{9u << 20}}) {
    pieces.push_back(piece(size));
  }
  const auto path = dir / "large.json";
  files::writeAtomic(path, [&](std::ostream& out) {
    for (const std::string& p : pieces) {
      // A single character goes through put and longer pieces through write, two different ways
      // into the stream's buffer, mixed in one file.
      if (p.size() == 1) {
        out.put(p[0]);
      } else {
        out.write(p.data(), static_cast<std::streamsize>(p.size()));
      }
    }
  });
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing more than 15 MiB of text twice.
  EXPECT_TRUE(files::readText(path) == expected);
  files::writeAtomic(dir / "whole.json", std::string_view(expected));
  EXPECT_TRUE(files::readText(dir / "whole.json") == expected);
  EXPECT_EQ(names(dir), (std::vector<std::string>{"large.json", "whole.json"}));
  // Asked for, room for more bytes is left past the text's end.
  const auto text = files::readText(path, 64u << 20, 64);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), expected.size());
  EXPECT_GE(text->capacity(), expected.size() + 64);
}

// A FIFO without a writer would block an ordinary open for ever.
TEST_F(FilesTest, ReadRefusesFifosWithoutWaiting) {
  auto fifo = dir / "settings.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(files::readAll(fifo).has_value());
  // A device is refused too, although opening it would not block.
  EXPECT_FALSE(files::readAll("/dev/null").has_value());
}

TEST_F(FilesTest, KeepAsideNeverReplacesAnEarlierCopy) {
  auto path = dir / "settings.json";
  files::writeAtomic(path, std::string_view("first"));
  // The same file and label are used twice, so the two names can differ only in what follows
  // "damaged-".
  fs::path one = files::keepAside(path, "damaged");
  files::writeAtomic(path, std::string_view("second"));
  fs::path two = files::keepAside(path, "damaged");
  EXPECT_NE(one, two);
  EXPECT_EQ(one.parent_path(), dir);
  EXPECT_TRUE(one.filename().string().starts_with("settings.json.damaged-")) << one;
  EXPECT_EQ(files::readText(one).value(), "first");
  EXPECT_EQ(files::readText(two).value(), "second");
  EXPECT_EQ(files::readText(path).value(), "second");  // the file itself stays
  EXPECT_THROW(files::keepAside(dir / "missing", "damaged"), std::system_error);
}

TEST_F(FilesTest, ReadRefusesMissingFoldersAndOversizedFiles) {
  EXPECT_FALSE(files::readAll(dir / "missing").has_value());
  EXPECT_FALSE(files::readAll(dir).has_value());
  files::writeAtomic(dir / "big", std::string(100, 'x'));
  // The limit is inclusive: 100 bytes are refused at 99 and read at 100.
  EXPECT_FALSE(files::readAll(dir / "big", 99).has_value());
  EXPECT_EQ(files::readAll(dir / "big", 100)->size(), 100u);
}

}  // namespace
