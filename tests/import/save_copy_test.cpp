/*
 * Checks the names, MIME types and bytes of puzzle copies made for saving, and the removal of
 * opened copies from disk. The file tests share one fixture, which gives each test a fresh
 * temporary root, writes small files below it and hands their paths to the code as strings. Copies
 * are produced asynchronously and awaited before their bytes are compared or parsed again. Removal
 * is judged by what is left on disk, links included.
 */
#include "import/save_copy.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "import/open_files.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/puz_writer.hpp"
#include "support/loop_support.hpp"
#include "support/puz_builder.hpp"

using namespace quillet;
using quillet::testing_support::awaitTask;
namespace fs = std::filesystem;

namespace {

class CopyFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quillet-copy-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
  }
  void TearDown() override { fs::remove_all(root); }

  std::string write(const fs::path& relative, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories((root / relative).parent_path());
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before its path is returned.
    std::ofstream(root / relative, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return (root / relative).string();
  }

  fs::path root;
};

// Nine cells, in rows of three CAT, O.E and WED. Equal arguments have to give equal bytes, because
// the unchanged copy is compared with a second call.
std::vector<std::uint8_t> puzzle(const std::optional<std::string>& language) {
  quillet::testing::RawPuz p;
  p.solution = "CATO.EWED";
  p.title = "Small";
  p.clues = {"Pet", "Bovine", "Colour", "Married"};
  return ipuz::puzWithLanguage(quillet::testing::buildPuz(p), language);
}

}  // namespace

// Control characters become spaces, while the colon, question mark and trailing dots vanish; a
// title with nothing left falls back to "Puzzle". The literal with \x01 is split because a
// following c would be read as part of the hex escape. In the last case 79 + 2 units exceed 80, so
// the whole emoji goes and 79 letters stay.
TEST(SaveCopy, FileNames) {
  struct Case {
    std::string title, extension, name;
  } cases[] = {
      {"Crossword: Jan 5?", "puz", "Crossword Jan 5.puz"},
      {" . . ..", "puz", "Puzzle.puz"},
      {"", "pdf", "Puzzle.pdf"},
      {"a\tb\x01"
       "c",
       "puz", "a b c.puz"},
      {"Ends with dots...", "jpz", "Ends with dots.jpz"},
      {std::string(100, 'x'), "puz", std::string(80, 'x') + ".puz"},
      // 80 UTF-16 units: a character outside the basic plane counts twice and is not split.
      {std::string(79, 'y') + "\U0001F600", "puz", std::string(79, 'y') + ".puz"},
  };
  for (const Case& c : cases) EXPECT_EQ(copyFileName(c.title, c.extension), c.name) << c.title;
  EXPECT_EQ(mimeOf("pdf"), "application/pdf");
  EXPECT_EQ(mimeOf("ipuz"), "application/json");
  EXPECT_EQ(mimeOf("json"), "application/json");
  EXPECT_EQ(mimeOf("jpz"), "application/xml");
  EXPECT_EQ(mimeOf("puz"), "application/octet-stream");
}

TEST_F(CopyFilesTest, CopiesCarryTheChosenLanguage) {
  Entry entry;
  entry.name = "2024-01-02 - Small";
  entry.puzPath = write("lib/Small.puz", puzzle("fr"));
  EXPECT_TRUE(canSaveCopy(entry));

  // No language means no change, so the copy must equal the file byte for byte; "unknown" below
  // instead removes the language.
  auto unchanged = awaitTask(puzzleCopy(entry, std::nullopt));
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->bytes, puzzle("fr"));
  EXPECT_EQ(unchanged->name, "2024-01-02 - Small.puz");
  EXPECT_EQ(unchanged->mime, "application/octet-stream");
  auto cleared = awaitTask(puzzleCopy(entry, "unknown"));
  EXPECT_FALSE(PuzFile::parse(cleared->bytes).extras().lang);
  auto german = awaitTask(puzzleCopy(entry, "de"));
  EXPECT_EQ(PuzFile::parse(german->bytes).extras().lang, "de");

  // Other formats are copied as they are.
  Entry ipuz;
  ipuz.title = "Grid";
  ipuz.puzPath = write("lib/Grid.ipuz", {'{', '}'});
  EXPECT_EQ(awaitTask(puzzleCopy(ipuz, "de"))->bytes, (std::vector<std::uint8_t>{'{', '}'}));

  Entry official;
  // With no name set, the file name comes from the title, cleaned of its colon.
  official.title = "Official: one";
  official.officialPdfPath = write("lib/Some official-pdf/X.pdf", {'%', 'P'});
  auto pdf = awaitTask(puzzleCopy(official, "de"));
  EXPECT_EQ(pdf->mime, "application/pdf");
  EXPECT_EQ(pdf->name, "Official one.pdf");

  EXPECT_FALSE(canSaveCopy(Entry{}));
  EXPECT_FALSE(awaitTask(puzzleCopy(Entry{}, std::nullopt)));
}

TEST_F(CopyFilesTest, OpenedCopiesAreDiscardedOnlyInsideTheirFolder) {
  const fs::path opened = root / "state/opened";
  const std::string own = write("state/opened/1/Daily.puz", {1});
  write("state/opened/1/side.txt", {2});
  const std::string loose = write("state/opened/loose.puz", {3});
  const std::string outsideFile = write("elsewhere/keep.puz", {4});
  write("elsewhere/inner/also.puz", {5});
  // A per-file folder that is a link out of the opened folder, and a link to a file.
  fs::create_directory_symlink(root / "elsewhere", opened / "2");
  fs::create_symlink(root / "elsewhere/keep.puz", opened / "link.puz");

  // Paths through opened/2 begin with the opened folder as text but lead to elsewhere, and ".."
  // names the parent of the opened folder. Neither may cause a removal there.
  discardOpenedCopiesSync({own, loose, outsideFile, (opened / "2/keep.puz").string(),
                           (opened / "2/inner/also.puz").string(), (opened / "link.puz").string(),
                           (opened / "..").string(), (root / "missing/x.puz").string()},
                          opened);
  // side.txt was not in the list, yet it goes too: a copy's own folder is removed whole.
  EXPECT_FALSE(fs::exists(opened / "1"));
  EXPECT_FALSE(fs::exists(opened / "loose.puz"));
  // is_symlink looks at the link itself, whereas exists would follow it to keep.puz, which must
  // survive.
  EXPECT_FALSE(fs::is_symlink(opened / "link.puz"));
  EXPECT_TRUE(fs::exists(root / "elsewhere/keep.puz"));
  EXPECT_TRUE(fs::exists(root / "elsewhere/inner/also.puz"));
  EXPECT_TRUE(fs::is_symlink(opened / "2"));
  EXPECT_TRUE(fs::exists(opened));
}
