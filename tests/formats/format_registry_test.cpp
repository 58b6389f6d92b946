/*
 * Holds opening, import by name, import by content and import from an archive to set answers for
 * the same crossword data, and checks the registry's sniffing and chooser patterns. The fixture
 * gives a test its own temporary folder, where opened() and imported() boil their work down to an
 * Outcome: .puz bytes or the text of a problem. One table of cases uses files a byte over their
 * cap, another small files. The last two tests write no files: they compare sniffHead with sniff,
 * and the patterns with formatForName.
 */
#include "formats/format_registry.hpp"

#include <fnmatch.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "import/import.hpp"
#include "library/library_entry.hpp"
#include "puzzle/puz_file.hpp"
#include "support/ipuz_support.hpp"
#include "support/loop_support.hpp"
#include "support/puz_builder.hpp"
#include "support/read_count.hpp"
#include "support/zip_builder.hpp"

using namespace quillet;
using quillet::testing::buildZip;
using quillet::testing::bytesOf;
using quillet::testing::bytesReadSoFar;
using quillet::testing::ZipItem;
using quillet::testing_support::awaitTask;
namespace fs = std::filesystem;
namespace registry = quillet::format_registry;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fixture(const std::string& path) {
  return quillet::testing::fixtureBytes(path);
}

// The solution runs row by row as CAT, O.E and WED, which makes four entries; the clues follow in
// the order 1 Across, 1 Down, 2 Down, 3 Across.
Bytes smallPuz() {
  quillet::testing::RawPuz p;
  p.solution = "CATO.EWED";
  p.title = "Small";
  p.clues = {"Pet", "Bovine", "Colour", "Married"};
  return quillet::testing::buildPuz(p);
}

void writeFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// What an entry point made of a file: its .puz bytes, or the text of its problem.
struct Outcome {
  Bytes puz;
  std::string problem;
  // Compares the bytes as well as the text, so two paths agree only on the same .puz or on the
  // same wording of a problem.
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << (o.problem.empty() ? std::to_string(o.puz.size()) + " bytes of .puz"
                                   : "problem \"" + o.problem + "\"");
}

class FormatRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so the template has to be a writable array
    // and not a string literal.
    char tmpl[] = "/tmp/quillet-registry-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
  }
  void TearDown() override { fs::remove_all(root); }

  // A fresh folder under the test's own.
  fs::path folder(const std::string& name) {
    // A folder that exists is handed back with its contents, so a test that needs an empty one
    // must not use a name twice.
    const fs::path path = root / name;
    fs::create_directories(path);
    return path;
  }

  // A file of `size` bytes that starts with `head`; the rest is a hole of zeros.
  fs::path sparseFile(const fs::path& path, const Bytes& head, std::uint64_t size) {
    // The head goes first, so that resize_file only has to extend the file; a size below the
    // head's length would cut the head.
    writeFile(path, head);
    fs::resize_file(path, size);
    return path;
  }

  // Only a FormatError becomes an outcome; another exception leaves the test body and fails the
  // test.
  Outcome opened(const fs::path& path) {
    try {
      return {readCrosswordFile(path), {}};
    } catch (const FormatError& e) {
      return {{}, e.what()};
    }
  }

  // The one file imported into a fresh library, or the reason it was skipped; an import
  // that writes nothing and says nothing is "nothing".
  Outcome imported(const fs::path& path, const std::string& libraryName) {
    const fs::path library = folder(libraryName);
    const ImportResult result =
        awaitTask(importSources(library.string(), {fileSource(path.string())}, KeySet{}, {}));
    // Skips come first, and the first one speaks for the whole import. Otherwise the first file
    // found in Added is read back; directory order is unspecified, so the source must yield a
    // single puzzle for a definite answer.
    if (!result.skips.empty()) return {{}, result.skips.front().english()};
    if (!fs::exists(library / "Added")) return {{}, "nothing"};
    for (const auto& entry : fs::directory_iterator(library / "Added")) {
      std::ifstream in(entry.path(), std::ios::binary);
      return {Bytes(std::istreambuf_iterator<char>(in), {}), {}};
    }
    return {{}, "nothing"};
  }

  fs::path root;
};

}  // namespace

TEST_F(FormatRegistryTest, EveryEntryPointRefusesAFileOverItsCapUnread) {
  // Some heads stop in the middle of their structure, as the ipuz one does after its kind: they
  // have to be recognised, not parsed, since the size alone must get the file refused.
  const std::string ipuzHead =
      R"({"version": "http://ipuz.org/v2", "kind": ["http://ipuz.org/crossword#1"], )";
  const std::string jpzHead =
      "<?xml version=\"1.0\"?><crossword-compiler><rectangular-puzzle><crossword>";
  const std::string xdHead = "Title: T\n\nAB\nCD\n\nA1. a\nA3. b\nD1. c\nD2. d\n";
  const std::string exolveHead =
      "exolve-begin\nexolve-width: 2\nexolve-height: 2\nexolve-grid:\nAB\nCD\nexolve-end\n";
  const std::string guardianHead = R"({"crossword": {"dimensions": {"cols": 3}, "entries": [)";
  const Bytes zipHead = buildZip({{"a.puz", smallPuz()}});
  const std::string pdfHead = "%PDF-1.4 a printable crossword\n";

  struct Case {
    std::string extension;
    Bytes head;
    // The problems of opening it, of importing it by name, by content (no extension)
    // and as an archive entry; "nothing" when the archive passes the entry over.
    std::string opening, byName, byContent, inArchive;
  };
  auto text = [](Why why) { return std::string(english(why)); };
  // By name and from an archive the six crossword formats share one problem text, while opening
  // words it differently for text and unofficial formats. Without a name, ipuz and JPZ give the
  // same problem as opening, .puz counts as unreadable and the others are not opened.
  const Case cases[] = {
      {".puz", smallPuz(), text(Why::fileTooLarge), text(Why::tooLargeForCrossword),
       text(Why::notReadableCrosswordFile), text(Why::tooLargeForCrossword)},
      {".ipuz", bytesOf(ipuzHead), text(Why::fileTooLarge), text(Why::tooLargeForCrossword),
       text(Why::fileTooLarge), text(Why::tooLargeForCrossword)},
      {".jpz", bytesOf(jpzHead), text(Why::fileTooLarge), text(Why::tooLargeForCrossword),
       text(Why::fileTooLarge), text(Why::tooLargeForCrossword)},
      {".xd", bytesOf(xdHead), text(Why::textFileTooLarge), text(Why::tooLargeForCrossword),
       text(Why::notOpened), text(Why::tooLargeForCrossword)},
      {".exolve", bytesOf(exolveHead), text(Why::textFileTooLarge), text(Why::tooLargeForCrossword),
       text(Why::notOpened), text(Why::tooLargeForCrossword)},
      {".json", bytesOf(guardianHead), text(Why::unofficialFileTooLarge),
       text(Why::tooLargeForCrossword), text(Why::notOpened), text(Why::tooLargeForCrossword)},
      // Opened, anything but a crossword format is read as .puz bytes.
      {".zip", zipHead, text(Why::fileTooLarge), text(Why::archiveTooLarge), text(Why::notOpened),
       text(Why::archiveTooLarge)},
      // An archive whose entries are all passed over may still be a zipped JPZ.
      {".pdf", bytesOf(pdfHead), text(Why::fileTooLarge), text(Why::tooLarge), text(Why::notOpened),
       text(Why::noCrosswordFilesInside)},
  };
  std::size_t namedFormats = 0;
  for (const registry::Format& format : registry::formats()) {
    // The bool adds 0 or 1, so formats without an extension don't count. A new format with one
    // makes the assertion below fail until the table has a case for it.
    namedFormats += !format.extensions.empty();
  }
  ASSERT_EQ(std::size(cases), namedFormats) << "a case for every format that a name tells";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    const auto format = registry::formatForName("big" + c.extension);
    ASSERT_TRUE(format);
    // The smallest size over the cap, so that a limit off by one shows.
    const std::uint64_t size = registry::capFor(*format) + 1;
    const fs::path files = folder("files" + c.extension);
    const fs::path named = sparseFile(files / ("big" + c.extension), c.head, size);
    const fs::path nameless = sparseFile(files / "big", c.head, size);

    // Reading any of them whole would read at least `size` bytes.
    auto unread = [&](auto run) {
      // Earlier cases have already raised the counter, so only its growth during run() is
      // measured. Reading a head is allowed, as long as the total stays below the file's size.
      const std::uint64_t before = bytesReadSoFar();
      Outcome outcome = run();
      EXPECT_LT(bytesReadSoFar() - before, size) << "read whole";
      return outcome.problem;
    };
    EXPECT_EQ(unread([&] { return opened(named); }), c.opening);
    EXPECT_EQ(unread([&] { return imported(named, "by name" + c.extension); }), c.byName);
    EXPECT_EQ(unread([&] { return imported(nameless, "by content" + c.extension); }), c.byContent);

    // An entry is refused on the size its archive declares: read, its data (the head
    // alone) would meet a reader or be imported.
    ZipItem entry{"big" + c.extension, c.head};
    // The entry claims to unpack to cap + 1 bytes though it holds only the head. The field is 32
    // bits wide, so the cap must fit in it.
    entry.declaredSize = static_cast<std::uint32_t>(size);
    const fs::path archive = files / "archive.zip";
    writeFile(archive, buildZip({entry}));
    EXPECT_EQ(imported(archive, "in archive" + c.extension).problem, c.inArchive);
  }
}

TEST_F(FormatRegistryTest, EveryEntryPointReadsTheSameBytesAlike) {
  const Bytes smallJpz = fixture("jpz/small.jpz");
  struct Case {
    std::string what, extension;
    Bytes bytes;
    std::string problem;  // empty: a crossword is read
  };
  const Case cases[] = {
      {".puz", ".puz", smallPuz(), ""},
      {"ipuz", ".ipuz", fixture("ipuz/barred.ipuz"), ""},
      {"JPZ", ".jpz", smallJpz, ""},
      {"zipped JPZ", ".jpz", buildZip({{"puzzle.xml", smallJpz}}), ""},
      {"xd", ".xd", fixture("xd/rebus_circles.xd"), ""},
      {"Exolve in a page", ".exolve", fixture("exolve/barred.html"), ""},
      {"Guardian JSON", ".json", fixture("guardian/linked.json"), ""},
      {"ipuz of another kind", ".ipuz",
       bytesOf(R"({"version": "http://ipuz.org/v2", "kind": ["http://ipuz.org/sudoku#1"]})"),
       "This is a sudoku puzzle. QUILLET can't play those yet."},
      {"JPZ without a grid", ".jpz",
       bytesOf("<crossword-compiler><rectangular-puzzle><crossword/></rectangular-puzzle>"
               "</crossword-compiler>"),
       std::string(english(Why::gridSizeOutOfRange))},
      {"xd of uneven rows", ".xd", bytesOf("Title: T\n\nABC\nD\n\nA1. a\nD1. b\n"),
       std::string(english(Why::rowsNotSameLength))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The name in c.what goes into the folder and library names, so it must differ between cases;
    // otherwise an import could read back an earlier case's puzzle.
    const fs::path files = folder("files " + c.what);
    const fs::path named = files / ("case" + c.extension);
    writeFile(named, c.bytes);
    // With no extension only the content can tell the format. In the archive below, the zipped JPZ
    // becomes a zip within a zip.
    writeFile(files / "case", c.bytes);
    writeFile(files / "case.zip", buildZip({{"case" + c.extension, c.bytes}}));

    const Outcome opening = opened(named);
    if (c.problem.empty()) {
      // A fatal assertion: if a crossword doesn't open, the test ends here and the later cases
      // don't run.
      ASSERT_EQ(opening.problem, "");
      EXPECT_NO_THROW(PuzFile::parse(opening.puz));
    } else {
      EXPECT_EQ(opening.problem, c.problem);
    }
    // Opening sets the measure for the three imports, which must match it byte for byte or, for a
    // problem, word for word.
    EXPECT_EQ(imported(named, "by name " + c.what), opening);
    EXPECT_EQ(imported(files / "case", "by content " + c.what), opening);
    EXPECT_EQ(imported(files / "case.zip", "in archive " + c.what), opening);
  }
}

TEST(FormatRegistry, TheHeadDecidesOnlyWhatTheWholeFileSays) {
  const Bytes ipuz = fixture("ipuz/barred.ipuz");
  const Bytes page = fixture("exolve/barred.html");
  auto padded = [](const std::string& before, const Bytes& bytes, std::size_t size) {
    Bytes out = bytesOf(before);
    out.insert(out.end(), bytes.begin(), bytes.end());
    // The max keeps a size below the real length from cutting the data, so a size of 0 means no
    // padding.
    out.resize(std::max(size, out.size()), ' ');
    return out;
  };
  // 3 * 1,048,576 = 3,145,728 bytes.
  const std::size_t big = 3 << 20;  // over every crossword format's cap
  const struct {
    const char* what;
    Bytes whole;
    bool decided;
  } cases[] = {
      {"a large .puz", padded("", smallPuz(), big), true},
      {"a large ipuz", padded("", ipuz, big), true},
      {"a large ipuz after much white space", padded(std::string(70'000, '\n'), ipuz, big), false},
      {"a small ipuz after much white space", padded(std::string(70'000, ' '), ipuz, 0), false},
      {"a page within the text formats' cap", padded("", page, 100'000), false},
      {"a large page", padded("<!DOCTYPE html>", page, big), true},
      {"large text", padded("Title: T\n\nA1. a\n", {}, big), true},
      {"a large archive", padded("", buildZip({{"a.puz", smallPuz()}}), big), true},
      {"a short file", bytesOf("%PDF-1.7"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::span<const std::uint8_t> whole(c.whole);
    // The min is for short files: taking more from a span than it holds is undefined, and
    // "%PDF-1.7" has 8 bytes. The full size goes along because it bears on the verdict: a page of
    // 100,000 bytes stays undecided, one of 3 MiB is decided.
    const registry::HeadVerdict told =
        registry::sniffHead(whole.first(std::min(whole.size(), registry::headBytes)), whole.size());
    EXPECT_EQ(told.decided, c.decided);
    // A decided verdict must equal what the whole file gives. An undecided one promises nothing,
    // so its format isn't looked at.
    if (told.decided) {
      EXPECT_EQ(told.format, registry::sniff(whole));
    }
  }
}

TEST(FormatRegistry, TheChoosersOfferWhatOpensAsACrossword) {
  const std::vector<std::string> patterns = registry::chooserPatterns();
  for (const char* name : {"a.puz", "B.PUZ", "c.iPuz", "d.jpz", "e.XD", "f.exolve", "g.Json",
                           "h.zip", "i.pdf", "j.html", "k.txt", "l.puz.zip", "m.zip.puz", "puz"}) {
    const auto format = registry::formatForName(name);
    // Having a format is not enough, since archive and PDF names have one too, so the kind is
    // asked as well. The && keeps an empty format from being dereferenced.
    const bool crossword = format && registry::isCrossword(registry::format(*format).kind);
    bool offered = false;
    for (const std::string& pattern : patterns) {
      // fnmatch returns 0 for a match and, without flags, tells upper from lower case. If
      // formatForName accepts B.PUZ, the patterns themselves have to allow for the capitals.
      offered = offered || fnmatch(pattern.c_str(), name, 0) == 0;
    }
    EXPECT_EQ(offered, crossword) << name;
  }
}
