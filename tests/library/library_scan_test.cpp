/*
 * Builds small library folders on disk, scans them and checks the entries that come back: how
 * files are grouped, described, dated and ordered, and which are skipped or left out. Tests write
 * files with put(), call scan() and often compare through shapes(), which turns entries into short
 * text relative to the library. Tests of missing permissions take the rights away first and scan
 * under AsOrdinaryUser afterwards. TearDown gives the rights back, so the folder can be deleted.
 */
#include "library/library_scan.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "l10n/l10n.hpp"
#include "library/library_entry.hpp"
#include "platform/json.hpp"
#include "support/ipuz_support.hpp"
#include "support/loop_support.hpp"
#include "support/puz_builder.hpp"
#include "support/read_count.hpp"

using namespace quillet;
using quillet::testing::bytesReadSoFar;
using quillet::testing_support::awaitTask;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes puzBytes(const std::string& title, const std::string& copyright = "") {
  quillet::testing::RawPuz p;
  p.solution = "CATO.EWED";
  p.title = title;
  p.copyright = copyright;
  p.author = "Ann";
  p.clues = {"Pet", "Bovine", "Colour", "Married"};
  return quillet::testing::buildPuz(p);
}

// The same grid as in puzBytes, but with a puzzle type that the scan is expected to report as
// diagramless.
Bytes diagramlessPuz() {
  quillet::testing::RawPuz p;
  p.solution = "CATO.EWED";
  p.title = "Hidden";
  p.clues = {"Pet", "Bovine", "Colour", "Married"};
  p.puzzleType = 0x0401;
  return quillet::testing::buildPuz(p);
}

const Bytes pdfBytes = quillet::testing::bytesOf("%PDF-1.4 a printable crossword\n");

// Looks at the file system as an ordinary user would for as long as it lives, so that
// a folder without permissions is unreadable even when the tests run as root (the
// file-system user id of this thread changes; root's override of permissions goes
// with it and comes back after).
class AsOrdinaryUser {
 public:
  AsOrdinaryUser() {
    // Without root there is no override to give up, so the id stays as it is.
    if (::geteuid() == 0) {
      ::setfsuid(65534);
      changed_ = true;
    }
  }
  // The id belongs to the thread, so the guard has to end on the thread that made it.
  ~AsOrdinaryUser() {
    if (changed_) ::setfsuid(0);
  }

 private:
  bool changed_ = false;
};

class LibraryScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quillet-scan-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    // mkdtemp makes the directory for its owner alone. Others need to list and enter it too, or
    // AsOrdinaryUser would already fail here instead of at the folder a test has closed.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    library = root / "Library";
    fs::create_directories(library);
  }
  void TearDown() override {
    // The body runs on a folder before the iterator steps into it, so a closed folder is opened in
    // time to be walked and removed. Links are passed over because is_directory() and
    // permissions() both follow them, which would reach the target instead.
    for (const auto& p : fs::recursive_directory_iterator(root)) {
      if (p.is_directory() && !p.is_symlink()) fs::permissions(p.path(), fs::perms::owner_all);
    }
    fs::remove_all(root);
  }

  void put(const std::string& relative, const Bytes& bytes) const {
    const fs::path path = library / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // Scans on the calling thread. The tests with AsOrdinaryUser depend on that, since the changed
  // user id would not apply to a worker that was already running.
  std::vector<Entry> scan() const { return library::scanFolder(library.string()); }

  // "name: puz=<rel> pdf=<rel> official=<rel>", one line per entry, by name.
  std::map<std::string, std::string> shapes(const std::vector<Entry>& entries) const {
    const std::string prefix = library.string() + "/";
    const auto rel = [&](const std::optional<std::string>& p) -> std::string {
      if (!p) return "-";
      // rfind with position 0 can match only at the start, so this asks whether the path begins
      // with the library folder. A doubled slash after the prefix would show up in the remainder.
      EXPECT_EQ(p->rfind(prefix, 0), 0u) << *p;
      return p->substr(prefix.size());
    };
    std::map<std::string, std::string> out;
    for (const Entry& e : entries) {
      // The map would silently keep just one of two entries with the same name, so a duplicate is
      // reported before it is overwritten.
      EXPECT_FALSE(out.count(e.name)) << "two entries named " << e.name;
      // The order is puzzle, PDF, official PDF, with "-" for a path the entry lacks: "X.puz |
      // X.pdf | -".
      out[e.name] = rel(e.puzPath) + " | " + rel(e.pdfPath) + " | " + rel(e.officialPdfPath);
    }
    return out;
  }

  fs::path root, library;
};

// Formats in local time, so an expected "00:00" means midnight in the zone the tests run in.
std::string isoOf(const std::optional<std::chrono::system_clock::time_point>& t) {
  if (!t) return "none";
  const std::time_t tt = std::chrono::system_clock::to_time_t(*t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  return text;
}

}  // namespace

TEST_F(LibraryScanTest, GroupsFilesByBaseNameWhereverTheyLie) {
  const Bytes ipuz = quillet::testing::ipuzBytes(quillet::testing::smallIpuz());
  const Bytes notCrossword = quillet::testing::bytesOf(R"({"weather": "fine"})");
  struct File {
    std::string path;
    Bytes bytes;
  };
  struct Case {
    std::string what;
    std::vector<File> files;
    std::map<std::string, std::string> entries;
  };
  // A leading dot is part of the base name: ".hidden" has no extension and is ignored, while
  // ".hidden.puz" becomes the entry ".hidden". A .puz beats an .ipuz of the same base name even
  // from another folder. A file that cannot be used as a crossword still fills the puzzle path
  // when it stands alone, like Weather.json, but gives way once a PDF shares its base name, like
  // Other.json.
  const std::vector<Case> cases = {
      {"endings in any case; names without a base or with other endings are not taken",
       {{"Puzzle.PUZ", puzBytes("A")},
        {"README", puzBytes("B")},
        {".hidden", puzBytes("C")},
        {"archive.zip", puzBytes("D")},
        {"notes.txt", puzBytes("E")},
        {".hidden.puz", puzBytes("F")}},
       {{"Puzzle", "Puzzle.PUZ | - | -"}, {".hidden", ".hidden.puz | - | -"}}},
      {"a .puz wins over another format in the same folder",
       {{"X.ipuz", ipuz}, {"X.puz", puzBytes("X")}},
       {{"X", "X.puz | - | -"}}},
      {"one base name in different folders is one entry",
       {{"Added/X.ipuz", ipuz}, {"Sources/Feed/X.puz", puzBytes("X")}},
       {{"X", "Sources/Feed/X.puz | - | -"}}},
      {"the printable and the official PDF join the puzzle",
       {{"X.puz", puzBytes("X")}, {"X.pdf", pdfBytes}, {"Some official-pdf/X.pdf", pdfBytes}},
       {{"X", "X.puz | X.pdf | Some official-pdf/X.pdf"}}},
      {"the official folder is told in any case; other PDF folders hold ordinary PDFs",
       {{"Guardian Official-PDF/Y.pdf", pdfBytes}, {"Guardian PDFs/Z.pdf", pdfBytes}},
       {{"Y", "- | - | Guardian Official-PDF/Y.pdf"}, {"Z", "- | Guardian PDFs/Z.pdf | -"}}},
      {"a .json that is no crossword stands for its PDF, without one for a skipped file",
       {{"Weather.json", notCrossword}, {"Other.json", notCrossword}, {"Other.pdf", pdfBytes}},
       {{"Other", "- | Other.pdf | -"}, {"Weather", "Weather.json | - | -"}}},
      {"a damaged .puz stays as a skipped file; beside a PDF, the PDF stands for it",
       {{"Torn.puz", quillet::testing::bytesOf("ACROSS&DOWN but nothing more")},
        {"Kept.puz", quillet::testing::bytesOf("nothing")},
        {"Kept.pdf", pdfBytes}},
       {{"Kept", "- | Kept.pdf | -"}, {"Torn", "Torn.puz | - | -"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Several cases use the base name X, so files left from an earlier case would join the entry
    // of a later one.
    fs::remove_all(library);
    fs::create_directories(library);
    for (const File& f : c.files) put(f.path, f.bytes);
    EXPECT_EQ(shapes(scan()), c.entries);
  }
}

TEST_F(LibraryScanTest, DescribesEntriesFromTheirPuzzles) {
  put("Added/Plain.puz", puzBytes("Plain title", "(c) 2024 Someone"));
  put("Added/Shy.ipuz", quillet::testing::ipuzBytes(quillet::testing::smallIpuz()));
  put("Added/Hidden.puz", diagramlessPuz());
  const auto entries = scan();
  ASSERT_EQ(entries.size(), 3u);
  // The pointers lead into entries, which must stay alive and unchanged while the map is in use.
  std::map<std::string, const Entry*> byName;
  for (const Entry& e : entries) byName[e.name] = &e;

  const Entry& plain = *byName.at("Plain");
  EXPECT_EQ(plain.title, "Plain title");
  EXPECT_EQ(plain.author, "Ann");
  EXPECT_EQ(plain.copyright, "(c) 2024 Someone");
  EXPECT_EQ(plain.size, "3×3");
  ASSERT_TRUE(plain.key);
  EXPECT_EQ(plain.key->size(), 16u);
  // Code that needs the puzzle later therefore has to go through puzPath, as readPuz does for an
  // entry without held bytes.
  EXPECT_FALSE(plain.puzBytes) << "the scan keeps no bytes";
  ASSERT_TRUE(plain.modified);
  struct stat st {};
  ASSERT_EQ(::stat((library / "Added/Plain.puz").c_str(), &st), 0);
  // st_mtime counts whole seconds, so both sides are compared as time_t and fractions drop out.
  EXPECT_EQ(std::chrono::system_clock::to_time_t(*plain.modified), st.st_mtime);
  EXPECT_EQ(library::unsupported(plain), std::nullopt);

  const Entry& converted = *byName.at("Shy");
  EXPECT_EQ(converted.size, "3×3");
  EXPECT_TRUE(converted.key);

  // A kind the program cannot play stays in the list, saying what it is.
  const Entry& hidden = *byName.at("Hidden");
  EXPECT_EQ(hidden.unsupportedKind, "diagramless");
  EXPECT_TRUE(hidden.puzPath);
  EXPECT_EQ(hidden.title, "Hidden") << "the name stands in for the title";
  ASSERT_TRUE(library::unsupported(hidden));
  EXPECT_NE(library::unsupported(hidden)->find("diagramless"), std::string::npos)
      << *library::unsupported(hidden);
}

TEST_F(LibraryScanTest, UnreadableCrosswordFilesStayListedAsSkippedWithTheirReason) {
  // A complete puzzle behind 13 foreign bytes. It is refused as notAcrossLite, so the scan does
  // not accept puzzle data that starts further in.
  Bytes prefixed = quillet::testing::bytesOf("13 bytes here");
  const Bytes real = puzBytes("Real");
  prefixed.insert(prefixed.end(), real.begin(), real.end());
  Bytes huge = puzBytes("Huge");
  // One byte over 1 MiB, 1,048,577 in all. The front is still a good puzzle, so size is the only
  // reason left to refuse it.
  huge.resize((1u << 20) + 1);
  struct Case {
    std::string file;
    Bytes bytes;
    Why why;
  };
  const std::vector<Case> cases = {
      {"Prefixed.puz", prefixed, Why::notAcrossLite},
      {"Broken.jpz", quillet::testing::bytesOf("<rectangular-puzzle><crossword><grid"),
       Why::notReadableJpz},
      {"Weather.json", quillet::testing::bytesOf(R"({"weather": "fine"})"),
       Why::notCrosswordQuilletReads},
      {"Huge.puz", huge, Why::tooLargeForCrossword},
      {"Locked.puz", real, Why::couldNotBeRead},
  };
  // The expected reasons below come from english(), so the current language has to be English as
  // well.
  L10n::setCurrent(L10n::resolve("en_US"));
  for (const Case& c : cases) put(c.file, c.bytes);
  // The content is a good puzzle, which leaves the failed read as the only reason. The scan has to
  // run under the guard, because root would read the file regardless.
  fs::permissions(library / "Locked.puz", fs::perms::none);
  std::vector<Entry> entries;
  {
    const AsOrdinaryUser ordinary;
    entries = scan();
  }
  std::map<std::string, const Entry*> byName;
  for (const Entry& e : entries) byName[e.name] = &e;
  // Each file has its own base name, so one entry per file means that nothing was dropped or
  // merged.
  ASSERT_EQ(entries.size(), cases.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Entry& e = *byName.at(fs::path(c.file).stem().string());
    // The path is kept for the .jpz and .json files too, so puzPath does not promise a .puz file.
    EXPECT_EQ(e.puzPath, (library / c.file).string());
    ASSERT_TRUE(e.unreadable);
    EXPECT_EQ(e.unreadable->why(), c.why);
    EXPECT_FALSE(e.key);
    // Opening it says which file was skipped and why, as the import's skip lines do.
    EXPECT_EQ(library::unsupported(e), c.file + ": " + std::string(english(c.why)));
  }
}

TEST_F(LibraryScanTest, DatesAndTitlesFromNamesAndCopyrightLines) {
  struct Case {
    std::string name, title, copyright;
    std::string expectTitle, expectDate;
  };
  const std::vector<Case> cases = {
      {"2024-03-05 - Cryptic", "", "", "Cryptic", "2024-03-05 00:00"},
      {"2024-03-05 - Cryptic", "Own title", "", "Own title", "2024-03-05 00:00"},
      {"2024-03-05-Tight", "", "", "Tight", "2024-03-05 00:00"},
      {"2024-03-05 Undashed", "", "", "2024-03-05 Undashed", "2024-03-05 00:00"},
      {"2024-02-30 - Rolled", "T", "", "T", "2024-03-01 00:00"},
      {"2023-13-01 - Next year", "T", "", "T", "2024-01-01 00:00"},
      {"1999-12-31x", "T", "March 5, 2024", "T", "1999-12-31 00:00"},
      {"Named", "T", "(c) The Daily, March 5, 2024", "T", "2024-03-05 00:00"},
      {"Dotted", "T", "Sept. 5, 2024 and September. 12, 2023", "T", "none"},
      {"Long dot", "T", "september. 12, 2023", "T", "2023-09-12 00:00"},
      {"Short", "T", "(c) The Daily, Mar. 5, 2024", "T", "none"},
      {"Foreign", "T", "5 mars 2024, Mars 5, 2024", "T", "none"},
      {"Glued", "T", "XMarch 5, 2024", "T", "none"},
      {"Three digits", "T", "March 123, 2024", "T", "none"},
      {"Five digits", "T", "May 31, 20245", "T", "2024-05-31 00:00"},
      {"Undated", "T", "(c) 2024", "T", "none"},
      {"No title", "", "", "No title", "none"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // put() creates the folders again, so each case scans exactly one file.
    fs::remove_all(library);
    put("Added/" + c.name + ".puz", puzBytes(c.title, c.copyright));
    const auto entries = scan();
    SCOPED_TRACE(c.name + " / " + c.copyright);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].title, c.expectTitle);
    EXPECT_EQ(isoOf(entries[0].date), c.expectDate);
    ++n;
  }
  EXPECT_EQ(n, static_cast<int>(cases.size()));
}

TEST_F(LibraryScanTest, AMissingFolderIsAnEmptyLibraryAndTheScanRunsOnAWorker) {
  // A folder that does not exist gives an empty list, unlike one that exists but cannot be read,
  // which makes the scan throw.
  EXPECT_TRUE(library::scanFolder((root / "Nowhere").string()).empty());
  EXPECT_TRUE(awaitTask(library::scanLibrary((root / "Nowhere").string())).empty());

  put("2024-03-05 - Old.puz", puzBytes("Old"));
  put("2024-03-06 - New.puz", puzBytes("New"));
  put("Zed.puz", puzBytes("Zed"));
  put("Abe.puz", puzBytes("Abe"));
  // The trailing slash must not end up doubled in the stored paths; the check of entries[0] below
  // compares against a single one.
  const auto entries = awaitTask(library::scanLibrary(library.string() + "/"));
  std::vector<std::string> names;
  for (const Entry& e : entries) names.push_back(e.name);
  // Dated entries come first, newest at the top, then the undated ones by title.
  EXPECT_EQ(names, (std::vector<std::string>{"2024-03-06 - New", "2024-03-05 - Old", "Abe", "Zed"}))
      << "in created order";
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(*entries[0].puzPath, library.string() + "/2024-03-06 - New.puz");
}

TEST_F(LibraryScanTest, LinksAreNeitherTakenNorFollowed) {
  const fs::path outside = root / "Outside";
  fs::create_directories(outside);
  {
    const Bytes far = puzBytes("Far");
    std::ofstream out(outside / "Far.puz", std::ios::binary);
    out.write(reinterpret_cast<const char*>(far.data()), static_cast<std::streamsize>(far.size()));
  }
  put("Real.puz", puzBytes("Real"));
  // If links were taken, this one would add a second entry, "Linked", for a file already listed.
  fs::create_symlink(library / "Real.puz", library / "Linked.puz");
  fs::create_symlink(outside / "Far.puz", library / "FarLink.puz");
  fs::create_directory_symlink(outside, library / "Out");
  // This link leads back to the library itself, so a scan that followed it would go round in
  // circles.
  fs::create_directory_symlink(library, library / "Loop");
  // Opening a FIFO for reading waits until somebody writes to it. The scan has to look at the file
  // type before opening, or this test hangs instead of failing.
  ASSERT_EQ(::mkfifo((library / "Stuck.puz").c_str(), 0644), 0);
  EXPECT_EQ(shapes(scan()), (std::map<std::string, std::string>{{"Real", "Real.puz | - | -"}}));
}

TEST_F(LibraryScanTest, AFileOverItsCapIsNotRead) {
  // 1 MiB .puz and 2 MiB text files: one byte more is refused unread.
  struct Case {
    std::string name;
    std::uint64_t size;
  };
  for (const Case& c : {Case{"Huge.puz", (1u << 20) + 1}, Case{"Huge.xd", (2u << 20) + 1},
                        Case{"Huge.jpz", (2u << 20) + 1}, Case{"Huge.json", (2u << 20) + 1}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(library);
    put(c.name, puzBytes("Huge"));
    // The file grows with zeros behind a valid puzzle, so its size alone can keep it out.
    fs::resize_file(library / c.name, c.size);
    put("Huge.pdf", pdfBytes);
    const std::uint64_t before = bytesReadSoFar();
    const auto entries = scan();
    // Half the file's size leaves room for small reads such as the PDF's, yet is exceeded if the
    // large file is loaded: for Huge.puz the bound is 524,288 bytes.
    EXPECT_LT(bytesReadSoFar() - before, c.size / 2) << "the file was read";
    EXPECT_EQ(shapes(entries), (std::map<std::string, std::string>{{"Huge", "- | Huge.pdf | -"}}));
  }
}

TEST_F(LibraryScanTest, AnUnreadableSubfolderIsLeftOutAndTheRestScanned) {
  put("Open/A.puz", puzBytes("A"));
  put("Closed/B.puz", puzBytes("B"));
  put("Closed/Deeper/C.puz", puzBytes("C"));
  put("D.puz", puzBytes("D"));
  // Closing the folder also hides Closed/Deeper, whose own permissions are untouched, because it
  // can only be reached through here.
  fs::permissions(library / "Closed", fs::perms::none);
  std::vector<Entry> entries;
  {
    // The guard must end with this block: changing the library's permissions below needs the
    // owner's id back.
    const AsOrdinaryUser ordinary;
    entries = scan();
  }
  EXPECT_EQ(shapes(entries), (std::map<std::string, std::string>{{"A", "Open/A.puz | - | -"},
                                                                 {"D", "D.puz | - | -"}}));

  // The library folder itself unreadable: the scan fails, so the caller keeps its list.
  fs::permissions(library, fs::perms::none);
  // This guard lasts to the end of the test body, and TearDown runs after that with the usual id
  // again.
  const AsOrdinaryUser ordinary;
  EXPECT_THROW(scan(), std::system_error);
}
