/*
 * Checks the import logic without any window: file naming, recognition by content, size limits,
 * archives, passphrases and saving. Most fixture tests pass in-memory sources to run(), which
 * waits for importSources on a temporary library, and then compare the counts and skip lines in
 * the result with the files found on disk. Exceptions matter as much as results, since a needed or
 * wrong passphrase ends a run by throwing. A run that is to continue after such a stop gets the
 * same ImportResume object again.
 */
#include "import/import.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "import/zip_aes.hpp"
#include "puzzle/puz_file.hpp"
#include "store/library_store.hpp"
#include "support/loop_support.hpp"
#include "support/puz_builder.hpp"
#include "support/zip_builder.hpp"

using namespace quillet;
using quillet::testing::buildZip;
using quillet::testing::ZipItem;
using quillet::testing_support::awaitTask;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The view is made from a C string and ends at its first zero byte, so content holding one cannot
// be written this way.
Bytes bytesOf(std::string_view s) {
  return {s.begin(), s.end()};
}

// A file that cannot be opened gives empty bytes and no error, so a mistyped path shows up later
// as a puzzle that fails to import.
Bytes fixture(const std::string& path) {
  std::ifstream in(std::string(QUILLET_FIXTURES_DIR) + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A small valid .puz whose key depends on its title.
Bytes puzzleBytes(const std::string& title, const std::string& notes = "") {
  quillet::testing::RawPuz p;
  p.solution = "CATO.EWED";
  p.title = title;
  p.author = "Ann";
  p.clues = {"Pet", "Bovine", "Colour", "Married"};
  p.notes = notes;
  return quillet::testing::buildPuz(p);
}

// The key is what duplicates are judged by: a set of such keys stands for puzzles that the library
// already has.
std::string keyOf(const Bytes& bytes) {
  return PuzFile::parse(bytes).key();
}

// A source in memory; `reads` counts how often its content was asked for.
struct Memory {
  int reads = 0;
};
// reportedSize lets a source claim a size its content does not have, so the limits can be tested
// without allocating many megabytes. Without it the true size is reported.
ImportSource memorySource(std::string name, Bytes bytes, std::shared_ptr<Memory> memory = nullptr,
                          std::optional<std::uint64_t> reportedSize = std::nullopt) {
  ImportSource s;
  s.name = std::move(name);
  // Taken before the bytes are moved into the shared buffer below; afterwards the parameter no
  // longer holds them.
  const std::uint64_t size = reportedSize.value_or(bytes.size());
  s.size = [size]() -> Task<std::uint64_t> { co_return size; };
  auto shared = std::make_shared<Bytes>(std::move(bytes));
  s.read = [shared, memory]() -> Task<Bytes> {
    if (memory) ++memory->reads;
    co_return *shared;
  };
  return s;
}

// The library is a subfolder of the temporary root and not the root itself, so a test can see
// whether something was written beside it.
class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quillet-import-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    library = root / "Library";
    fs::create_directories(library);
  }
  void TearDown() override { fs::remove_all(root); }

  // Sources are taken by value, so a test can keep its list and run it again. An exception from
  // the import comes out of awaitTask here, which the EXPECT_THROW checks depend on.
  ImportResult run(std::vector<ImportSource> sources, std::optional<KeySet> known = std::nullopt,
                   std::optional<std::string> passphrase = std::nullopt,
                   std::shared_ptr<ImportResume> resume = nullptr) {
    return awaitTask(importSources(library.string(), std::move(sources), std::move(known),
                                   std::move(passphrase), std::move(resume)));
  }

  // The library-relative paths of every file in the library, sorted.
  std::set<std::string> files() const {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(library)) {
      if (e.is_regular_file()) out.insert(fs::relative(e.path(), library).string());
    }
    return out;
  }

  fs::path root, library;
};

}  // namespace

TEST(ImportNames, SafeFileStems) {
  // Forbidden characters and odd spaces become single spaces, and dots and spaces are trimmed from
  // the ends. Device names are judged by the part before the first dot, so "aux.final" gets the
  // suffix while "console" and "com0" do not. The limit is 80 characters, not bytes: "é" with 79
  // y's is kept at 81 bytes. Trimming also follows the cut: 79 x's, a space and "é" are cut to 80,
  // and the space at the end then goes, leaving 79.
  struct Case {
    std::string text, stem;
  } cases[] = {
      {"..my:puzzle?..", "my puzzle"},
      {"CON", "CON puzzle"},
      {"aux.final", "aux.final puzzle"},
      {"com7", "com7 puzzle"},
      {"com0", "com0"},
      {"console", "console"},
      {"", "Puzzle"},
      {" . . ", "Puzzle"},
      {"a/b\\c|d*e\"f<g>h", "a b c d e f g h"},
      {"tab\there\u00A0and\u3000there", "tab here and there"},
      {"zero\u200Bwidth", "zerowidth"},
      {"../../etc/passwd", "etc passwd"},
      {std::string(100, 'x'), std::string(80, 'x')},
      {std::string(79, 'x') + " é", std::string(79, 'x')},
      {"é" + std::string(99, 'y'), "é" + std::string(79, 'y')},
  };
  for (const Case& c : cases) EXPECT_EQ(safeFileStem(c.text), c.stem) << c.text;

  // The cut is at the last dot, except where that dot starts the name, so ".puz" stays whole.
  EXPECT_EQ(_stem("Daily.puz"), "Daily");
  EXPECT_EQ(_stem("a.b.jpz"), "a.b");
  EXPECT_EQ(_stem(".puz"), ".puz");
  EXPECT_EQ(_stem("README"), "README");
}

TEST(ImportNames, WebLinksAndRecognisers) {
  // The spaces around the link go and the scheme matches in either case, but the text is otherwise
  // returned as typed.
  EXPECT_EQ(webLink("  HTTPS://example.com/x  "), "HTTPS://example.com/x");
  EXPECT_EQ(webLink("http://example.com"), "http://example.com");
  for (const char* bad : {"ftp://example.com/x", "https://", "example.com", "", "https:///path"}) {
    try {
      webLink(bad);
      ADD_FAILURE() << bad;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "That doesn't look like a web link. It should start with https://");
    }
  }
  // Either the name or the content is enough. The five bytes "%PDF-" alone do not count as
  // content; something has to follow them.
  EXPECT_TRUE(isPdfFile("Scan.PDF"));
  EXPECT_TRUE(isPdfFile("", bytesOf("%PDF-1.7")));
  EXPECT_FALSE(isPdfFile("", bytesOf("%PDF-")));
  EXPECT_FALSE(isPdfFile("x.puz"));
  // Leading white space and letter case are ignored, but the page's own tag has to come first: an
  // XML declaration in front makes it something else, even with <html> after it.
  EXPECT_TRUE(_isWebPage(bytesOf("\n  <!DOCTYPE HTML><html>")));
  EXPECT_TRUE(_isWebPage(bytesOf("<HTML lang=en>")));
  EXPECT_FALSE(_isWebPage(bytesOf("<?xml version='1.0'?><html>")));
}

TEST_F(ImportTest, SizeCapsAreCheckedBeforeReading) {
  // A .puz of exactly 1 MiB is read; one byte more is refused unread.
  Bytes exact = puzzleBytes("Big");
  // The puzzle built without notes gives the base size, and each character of notes adds one byte.
  // If the base were 200 bytes, 1,048,376 n's would fill it up to exactly 1,048,576.
  exact = puzzleBytes("Big", std::string(1'048'576 - exact.size(), 'n'));
  ASSERT_EQ(exact.size(), 1'048'576u);
  auto memory = std::make_shared<Memory>();
  // The four named types each report one byte above their limit: 1 MiB for .puz, 2 MiB for .jpz,
  // 25 MiB for .zip and 50 MiB for .pdf. The file without an extension is refused by its size too,
  // but with the line for unknown files. These five share one counter, which must stay at zero.
  ImportResult result =
      run({memorySource("Crossword.PUZ", exact), memorySource("Over.PUZ", {}, memory, 1'048'577),
           memorySource("big.jpz", {}, memory, 2'097'153),
           memorySource("big.zip", {}, memory, 26'214'401),
           memorySource("big.pdf", {}, memory, 52'428'801),
           memorySource("noextension", {}, memory, 30'000'000)});
  EXPECT_EQ(result.added, 1);
  EXPECT_TRUE(fs::exists(library / "Added/Crossword.puz"));
  EXPECT_EQ(memory->reads, 0);
  EXPECT_EQ(result.lines, (std::vector<std::string>{
                              "Over.PUZ: too large to be a crossword",
                              "big.jpz: too large to be a crossword",
                              "big.zip: archive is too large",
                              "big.pdf: too large",
                              "noextension: not a file QUILLET opens",
                          }));
}

TEST_F(ImportTest, AFolderOfMixedFiles) {
  const Bytes daily = puzzleBytes("Daily one");
  const Bytes daily2 = puzzleBytes("Daily two");
  const Bytes known = puzzleBytes("Known already");
  // The archive is passed as "week", with no extension, so it has to be known by its content. Its
  // readme.txt and cover.png bring no skip line because it also holds puzzles, whereas a cover.png
  // given on its own does.
  const Bytes archive = buildZip({{"week/mon.puz", puzzleBytes("Monday")},
                                  {"week/tue.jpz", fixture("jpz/small.jpz")},
                                  {"readme.txt", bytesOf("hello")},
                                  {"cover.png", bytesOf("\x89PNG")}});
  const Bytes pdf = bytesOf("%PDF-1.4 a printable puzzle");
  ImportResult result = run(
      {
          memorySource("Daily.puz", daily),
          memorySource("Daily.puz", daily2),
          memorySource("again.puz", daily),
          memorySource("known.puz", known),
          memorySource("barred.ipuz", fixture("ipuz/barred.ipuz")),
          memorySource("small.jpz", fixture("jpz/small.jpz")),
          memorySource("notes.txt", fixture("xd/rebus_circles.xd")),
          memorySource("prose.txt", bytesOf("Just some words about crosswords.")),
          memorySource("barred.exolve", fixture("exolve/barred.html")),
          memorySource("linked.json", fixture("guardian/linked.json")),
          memorySource("week", archive),
          memorySource("scan.pdf", pdf),
          memorySource("scan.pdf", pdf),
          memorySource("broken.puz", bytesOf("not a puzzle at all")),
          memorySource("cover.png", bytesOf("\x89PNG")),
      },
      KeySet{keyOf(known)});

  EXPECT_EQ(result.duplicates, 3)
      << "again.puz, known.puz and the archive's JPZ (same as small.jpz)";
  EXPECT_EQ(result.lines, (std::vector<std::string>{
                              "prose.txt: not a file QUILLET opens",
                              "broken.puz: not a readable crossword",
                              "cover.png: not a file QUILLET opens",
                          }));
  // Puzzles of other formats are stored as .puz under their own stem, so the Exolve file becomes
  // "barred (2)" after the .ipuz one. The same PDF given twice is kept twice, since PDFs are not
  // compared as puzzles are; both count as added.
  const std::set<std::string> expected = {
      "Added/Daily.puz", "Added/Daily (2).puz",  "Added/barred.puz", "Added/small.puz",
      "Added/notes.puz", "Added/barred (2).puz", "Added/linked.puz", "Added/mon.puz",
      "Added/scan.pdf",  "Added/scan (2).pdf",
  };
  EXPECT_EQ(files(), expected);
  EXPECT_EQ(result.added, static_cast<int>(expected.size()));
  // A .puz is written as received, not re-encoded.
  std::ifstream in(library / "Added/Daily.puz", std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), daily);
}

TEST_F(ImportTest, StemsFromTitlesAndHostileNames) {
  quillet::testing::RawPuz untitled;
  untitled.solution = "CATO.EWED";
  untitled.clues = {"Pet", "Bovine", "Colour", "Married"};
  // Only the last part of an entry's path is used, with both kinds of slash as separators.
  // "...puz" has the stem "..", which cleans to nothing, so the title "Dots" names the file.
  const Bytes evil = buildZip({{"../../../evil.puz", puzzleBytes("Evil")},
                               {"/abs/olute.puz", puzzleBytes("Absolute")},
                               {"..\\..\\win.puz", puzzleBytes("Windows")},
                               {"...puz", puzzleBytes("Dots")}});
  ImportResult result = run({memorySource("Puzzle.puz", puzzleBytes("Monday 12")),
                             memorySource("???.puz", quillet::testing::buildPuz(untitled)),
                             memorySource("hostile.zip", evil)});
  // The message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(result.lines.empty()) << result.lines.front();
  EXPECT_EQ(files(),
            (std::set<std::string>{"Added/Monday 12.puz", "Added/Puzzle.puz", "Added/evil.puz",
                                   "Added/olute.puz", "Added/win.puz", "Added/Dots.puz"}));
  // From Library/Added, two steps up lead to root, so an entry that kept its "..\\..\\" would add
  // a second item here.
  EXPECT_EQ(std::distance(fs::directory_iterator(root), {}), 1) << "nothing beside the library";
}

TEST_F(ImportTest, ArchivesNestedAndDamaged) {
  // An archive inside an archive is opened, but one a level deeper is not: deep.puz arrives, while
  // third.puz is left out without a skip line.
  const Bytes inner = buildZip({{"deep.puz", puzzleBytes("Deep")},
                                {"third.zip", buildZip({{"third.puz", puzzleBytes("Third")}})}});
  const Bytes outer = buildZip({{"inner.zip", inner}, {"folder/", {}, false}});
  // The content is 3,000,000 bytes and the number given with it is 2,000,000. Both are above the
  // 1,048,576 allowed for a .puz, so the entry is refused whichever is looked at.
  const Bytes lying =
      buildZip({{"lying.puz", Bytes(3'000'000, 'a'), true, {}, 3, 2, false, 2'000'000u}});
  const Bytes nothing = buildZip({{"pictures/", {}, false}, {"cover.png", bytesOf("png")}});
  // A JPZ file under another name: the whole archive is read as a zipped JPZ.
  const Bytes zippedJpz = buildZip({{"puzzle.xml", fixture("jpz/small.jpz")}});
  // An entry with the old encryption is skipped with its reason and does not ask for a passphrase,
  // and new.puz in the same archive is still imported.
  ZipItem crypto{"old.puz", puzzleBytes("Old"), false};
  crypto.zipCrypto = true;
  const Bytes mixed = buildZip({crypto, {"new.puz", puzzleBytes("New")}});

  ImportResult result =
      run({memorySource("outer.zip", outer), memorySource("lying.zip", lying),
           memorySource("nothing.zip", nothing), memorySource("publisher.zip", zippedJpz),
           memorySource("mixed.zip", mixed),
           memorySource("junk.zip", bytesOf("PK\3\4 but nothing else"))});
  EXPECT_EQ(files(),
            (std::set<std::string>{"Added/deep.puz", "Added/publisher.puz", "Added/new.puz"}));
  EXPECT_EQ(result.added, 3);
  EXPECT_EQ(result.lines,
            (std::vector<std::string>{
                "lying.puz: too large to be a crossword",
                "nothing.zip: no crossword files inside",
                "old.puz: uses old-style ZipCrypto encryption, which is easily broken; re-create "
                "it with AES-256",
                "junk.zip: not a readable .zip",
            }));
}

TEST_F(ImportTest, EncryptedEntriesAskForThePassphrase) {
  const Bytes locked = buildZip({{"locked.puz", puzzleBytes("Locked"), true, "s3cret", 1, 1}});
  // No passphrase and a wrong one raise different exceptions, so a caller can tell a first
  // question from a repeated one.
  EXPECT_THROW(run({memorySource("a.zip", locked)}), ZipPasswordNeeded);
  EXPECT_THROW(run({memorySource("a.zip", locked)}, std::nullopt, "S3cret"), ZipPasswordWrong);
  ImportResult result = run({memorySource("a.zip", locked)}, std::nullopt, "s3cret");
  EXPECT_EQ(result.added, 1);
  EXPECT_TRUE(fs::exists(library / "Added/locked.puz"));

  // An altered entry is skipped with its reason; encrypted entries of other kinds never
  // ask for a passphrase.
  Bytes altered =
      buildZip({{"x.puz", puzzleBytes("X"), false, "pw", 3}, {"y.png", bytesOf("p"), true, "pw"}});
  // The index is 68: a 30-byte local header, 5 for the name "x.puz", 11 for the AES extra field, a
  // 16-byte salt and a 2-byte verifier bring it to 64, where the encrypted data starts, and 4 more
  // reach its fifth byte. The verifier stays intact, so the passphrase is accepted and only the
  // authentication code reveals the change. This holds only while x.puz is the first entry and its
  // name has five letters.
  altered[30 + 5 + 11 + 16 + 2 + 4] ^= 1;
  ImportResult skipped = run({memorySource("altered.zip", altered)}, std::nullopt, "pw");
  EXPECT_EQ(skipped.lines, std::vector<std::string>{"x.puz: damaged or altered archive"});
  // An archive without puzzle entries is tried whole as a zipped JPZ, which needs its
  // encrypted entries opened.
  const Bytes pictures = buildZip({{"y.png", bytesOf("p"), true, "pw"}});
  EXPECT_THROW(run({memorySource("pictures.zip", pictures)}), ZipPasswordNeeded);
  EXPECT_EQ(run({memorySource("pictures.zip", pictures)}, std::nullopt, "pw").lines,
            std::vector<std::string>{"pictures.zip: no crossword files inside"});
}

TEST_F(ImportTest, ThePassphraseReachesAZippedJpz) {
  // puzzle.xml does not count as a puzzle by its name, so the archive is read whole as a zipped
  // JPZ, and the passphrase has to be passed on to that reader too.
  const Bytes zippedJpz = buildZip({{"puzzle.xml", fixture("jpz/small.jpz"), true, "pw", 2}});
  EXPECT_THROW(run({memorySource("publisher.zip", zippedJpz)}), ZipPasswordNeeded);
  ImportResult result = run({memorySource("publisher.zip", zippedJpz)}, std::nullopt, "pw");
  EXPECT_EQ(result.added, 1);
  EXPECT_EQ(files(), std::set<std::string>{"Added/publisher.puz"});
  // The same archive under a .jpz name.
  ImportResult named = run({memorySource("other.jpz", zippedJpz)}, std::nullopt, "pw");
  EXPECT_EQ(named.added, 1);
  EXPECT_TRUE(fs::exists(library / "Added/other.puz"));
}

TEST_F(ImportTest, ARunWithThePassphraseGoesOnWithoutDuplicating) {
  // The order matters: plain.puz comes before the locked entry and is saved before the run stops,
  // while again.puz and last.puz come after it and are reached only with the right passphrase.
  const Bytes archive = buildZip({{"plain.puz", puzzleBytes("Plain")},
                                  {"locked.puz", puzzleBytes("Locked"), true, "pw"},
                                  {"again.puz", puzzleBytes("Plain")}});
  std::vector<ImportSource> sources = {memorySource("first.puz", puzzleBytes("First")),
                                       memorySource("week.zip", archive),
                                       memorySource("last.puz", puzzleBytes("Last")),
                                       memorySource("first copy.puz", puzzleBytes("First"))};
  auto resume = std::make_shared<ImportResume>();
  EXPECT_THROW(run(sources, KeySet{}, std::nullopt, resume), ZipPasswordNeeded);
  EXPECT_EQ(files(), (std::set<std::string>{"Added/first.puz", "Added/plain.puz"}));

  // A failed attempt in between must leave the resume state usable. Each run gets a fresh empty
  // KeySet, so only resume can carry what was already done.
  EXPECT_THROW(run(sources, KeySet{}, "wrong", resume), ZipPasswordWrong);
  ImportResult result = run(sources, KeySet{}, "pw", resume);
  EXPECT_EQ(files(), (std::set<std::string>{"Added/first.puz", "Added/plain.puz",
                                            "Added/locked.puz", "Added/last.puz"}));
  // The counts cover all the runs together: first.puz and plain.puz from the first, locked.puz and
  // last.puz from the last.
  EXPECT_EQ(result.added, 4);
  EXPECT_EQ(result.duplicates, 2) << "again.puz and first copy.puz";
  EXPECT_TRUE(result.lines.empty());
}

TEST_F(ImportTest, FailuresOfOneFileDoNotStopTheOthers) {
  ImportSource failing = memorySource("gone.puz", {});
  // With no co_ keyword this lambda is an ordinary function that throws when called, before there
  // is a task to await. The import therefore has to guard the call itself as well as the await.
  failing.read = []() -> Task<Bytes> { throw std::runtime_error("vanished"); };
  // Added is a link that leads out of the library. Writing through it would put a.puz into root,
  // so the import has to refuse it, and that refusal is reported like a failed read.
  fs::create_directory_symlink(root, library / "Added");
  ImportResult linked = run({failing, memorySource("a.puz", puzzleBytes("A"))});
  EXPECT_EQ(linked.lines,
            (std::vector<std::string>{"gone.puz: could not be read", "a.puz: could not be read"}));
  EXPECT_EQ(linked.added, 0);
  EXPECT_FALSE(fs::exists(root / "a.puz")) << "the linked folder was followed";
}

TEST_F(ImportTest, PdfPuzzlesDownloadsAndBytes) {
  auto result = std::make_shared<ImportResult>();
  const Bytes pdf = bytesOf("%PDF-1.4 cryptic");
  // The puzzle and its PDF are saved as a pair under one stem. When the name is taken, both move
  // on to "(2)" together, so each .puz can still be matched with its PDF.
  auto first = awaitTask(savePdfPuzzle(library.string(), puzzleBytes("Cryptic"), pdf,
                                       "2024-05-01 - Cryptic.pdf", result));
  EXPECT_EQ(first, "Added/2024-05-01 - Cryptic.puz");
  auto second = awaitTask(savePdfPuzzle(library.string(), puzzleBytes("Cryptic 2"), pdf,
                                        "2024-05-01 - Cryptic.pdf", result));
  EXPECT_EQ(second, "Added/2024-05-01 - Cryptic (2).puz");
  // Different PDF name, same puzzle: the key decides, so an empty result comes back and neither
  // file is written, as the listing below confirms.
  auto duplicate =
      awaitTask(savePdfPuzzle(library.string(), puzzleBytes("Cryptic"), pdf, "other.pdf", result));
  EXPECT_FALSE(duplicate);
  EXPECT_EQ(files(),
            (std::set<std::string>{
                "Added/2024-05-01 - Cryptic.puz", "Added/2024-05-01 - Cryptic.pdf",
                "Added/2024-05-01 - Cryptic (2).puz", "Added/2024-05-01 - Cryptic (2).pdf"}));

  const LibraryStore store(library.string());
  auto bytes = std::make_shared<ImportResult>();
  // The returned path is relative to the library and includes the folder passed in. The last
  // argument is the name used in a skip line, as "page" shows in the next call.
  EXPECT_EQ(awaitTask(savePuzzleBytes(store, puzzleBytes("Feed"), "2024-01-02 - Feed", bytes,
                                      "Sources/Daily", "feed")),
            "Sources/Daily/2024-01-02 - Feed.puz");
  EXPECT_FALSE(awaitTask(savePuzzleBytes(store, bytesOf("<html>"), "x", bytes, "Added", "page")));
  EXPECT_EQ(bytes->lines, std::vector<std::string>{"page: not a crossword file"});

  // A web page gives an empty result and not one with a skip line, so a caller can tell it from a
  // file that failed to import.
  auto page = awaitTask(importDownloaded(library.string(), bytesOf("<!doctype html><p>hi"),
                                         "https://example.com/puzzles/", {}, {}));
  EXPECT_FALSE(page);
  // The name comes from the last part of the address that is not empty, with its escapes decoded:
  // "puzzle%20one.xd/" becomes "puzzle one.xd" and is saved as "puzzle one.puz".
  auto downloaded = awaitTask(importDownloaded(library.string(), fixture("xd/rebus_circles.xd"),
                                               "https://example.com/day/puzzle%20one.xd/", {}, {}));
  ASSERT_TRUE(downloaded);
  EXPECT_EQ(downloaded->added, 1);
  EXPECT_TRUE(fs::exists(library / "Added/puzzle one.puz"));
}
