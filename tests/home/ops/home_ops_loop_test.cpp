/*
 * Runs the home page's file actions against a real library folder and checks what reaches the
 * disk, the list, the settings and the toasts: adding files, deleting, restarting, done marks,
 * answers from a PDF, searching rows, sharing and printing. The dialogs are replaced by coroutines
 * placed in `hooks`, which record their arguments and hand back a prepared answer. A test puts its
 * files and hooks in place, scans, awaits one action of `home()` and then compares. Where a hook
 * changes after the state was in use, the state is reset and the library scanned again before the
 * next action.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <fstream>

#include "game/model/game.hpp"
#include "home/state/home_state.hpp"
#include "import/open_files.hpp"
#include "library/library_scan.hpp"
#include "pdf_import/puz/pdf_to_puz.hpp"
#include "platform/files.hpp"
#include "support/home_support.hpp"
#include "support/pdf_puzzles.hpp"

using namespace quillet;
using testing_support::awaitTask;
using testing_support::entryOf;
using testing_support::HomeStateTest;
using testing_support::runLoopUntil;
namespace fs = std::filesystem;

namespace {

const fs::path fixtures = QUILLET_FIXTURES_DIR;

// ---------------------------------------------------------------------------------------
// Imports

class HomeImportTest : public HomeStateTest {
 protected:
  void SetUp() override {
    HomeStateTest::SetUp();
    useLibrary();
    incoming = dir / "incoming";
    fs::create_directories(incoming);
    // The import as the page's dialogs run it, without the dialogs.
    hooks.runImport = [this](std::string label, std::string path, KeySet known,
                             ImportRun job) -> Task<std::optional<ImportResult>> {
      // The label is noted before the job runs, so it counts runs begun, while `results` gets an
      // element just for a run that returned a result. Both lists grow over the whole test, which
      // is why tests look at `back()` or an index.
      labels.push_back(label);
      std::optional<ImportResult> result = co_await job(path, std::move(known), std::nullopt);
      if (result) results.push_back(*result);
      co_return result;
    };
  }
  // Writes into `incoming`, not the library, so a file is listed after an import and not by a mere
  // scan. The stream closes as the function returns, so the caller gets the path of a complete
  // file.
  std::string file(const std::string& name, const std::vector<std::uint8_t>& content) const {
    const fs::path path = incoming / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
    return path.string();
  }

  fs::path incoming;
  std::vector<std::string> labels;
  std::vector<ImportResult> results;
};

// The table separates the two ways to tell a PDF, by name and by content, and then adds paths that
// must not be opened or read in full.
TEST_F(HomeImportTest, OnlyRegularFilesAreReadAndPdfsAreToldByTheirFirstBytes) {
  const std::string fifo = (incoming / "pipe.puz").string();
  // Opening a FIFO for reading blocks until something writes to it, and nothing here does. Code
  // that opened it would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sparse = (incoming / "huge").string();
  {
    // The inner block closes the stream before the file is resized, so the eight bytes are on disk
    // when the length changes.
    std::ofstream out(sparse, std::ios::binary);
    out << "%PDF-1.4";
  }
  // 60u << 20 is 62,914,560 bytes against a limit of 52,428,800. The content starts as a PDF's
  // does and the name has no extension, so the size alone makes the answer false; the small file
  // "c" with such a start gives true.
  fs::resize_file(sparse, 60u << 20);  // over 50 MiB: not read for the PDF test
  // "b.PDF" counts by its extension in any case, whatever it holds. Without an extension, or with
  // .bin, the start of the content decides, and "%PDF" without the dash is too short. A .txt name
  // is refused although its content would match.
  struct Case {
    std::string path;
    bool pdf;
  } cases[] = {
      {file("a.puz", puz("A")), false},
      {file("b.PDF", bytes("anything")), true},
      {file("c", bytes("%PDF-1.7\n...")), true},
      {file("d.bin", bytes("%PDF-1.3")), true},
      {file("e.bin", bytes("%PDF")), false},
      {file("f.txt", bytes("%PDF-1.4")), false},
      {sparse, false},
      {fifo, false},
      {incoming.string(), false},
      {"/dev/zero", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(awaitTask(isPrintablePdf(pathSource(c.path))), c.pdf);
  }
  // A FIFO, a folder and a device offer nothing to read, so the import skips them
  // without waiting on them.
  for (const std::string& path : {fifo, incoming.string(), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    ImportSource source = pathSource(path);
    EXPECT_EQ(awaitTask(source.size()), 0u);
    EXPECT_TRUE(awaitTask(source.read()).empty());
  }
}

// The hook takes none of the PDFs, so all of them must come back into the ordinary import, where
// the one label and the one result show a single run.
TEST_F(HomeImportTest, DroppedPdfsGoToThePdfImportFirstAndTheRestInOneRun) {
  std::vector<std::string> toPdf;
  std::vector<bool> strictness;
  // The names are copied out before `pdfs` is moved into the outcome; after the move there would
  // be nothing left to list.
  hooks.importPdfs = [&](std::vector<ImportSource> pdfs, KeySet, std::string,
                         bool strict) -> Task<pdf_import_flow::PdfImportOutcome> {
    strictness.push_back(strict);
    for (const auto& source : pdfs) toPdf.push_back(source.name);
    co_return pdf_import_flow::PdfImportOutcome{0, std::move(pdfs)};  // none taken
  };
  rescan();
  // The four paths cover a puzzle, a PDF known by its name, one known by its bytes, and a folder.
  // The first three are added, giving 3, and the folder becomes the single skip.
  awaitTask(home().addFiles({file("a.puz", puz("A")), file("b.pdf", bytes("%PDF-1.4 b\n")),
                             file("c", bytes("%PDF-1.4 c\n")), incoming.string()}));
  EXPECT_EQ(toPdf, (std::vector<std::string>{"b.pdf", "c"}));
  EXPECT_EQ(strictness, std::vector<bool>{false}) << "dropped files never go in strict";
  EXPECT_EQ(labels, std::vector<std::string>{"Adding puzzles…"});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].added, 3) << "the puzzle and the two PDFs, stored as PDF-only entries";
  ASSERT_EQ(results[0].skips.size(), 1u) << "the folder";
  EXPECT_EQ(results[0].skips[0].name, "incoming");
  // Added puzzles are listed at once.
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
  // A PDF-only entry is recognised by its missing `puzPath`.
  EXPECT_FALSE(entry("b").puzPath.has_value());
}

// This hook plays a PDF import that succeeds: it writes a puzzle file itself and reports 1 added,
// so the page has to scan to learn of it.
TEST_F(HomeImportTest, PuzzlesThePdfImportAddedAreListedAndTheRestImportedTheOrdinaryWay) {
  std::string givenPath;
  std::size_t givenKeys = 0;
  hooks.importPdfs = [&](std::vector<ImportSource> pdfs, KeySet known, std::string path,
                         bool) -> Task<pdf_import_flow::PdfImportOutcome> {
    givenPath = path;
    givenKeys = known.size();
    // The first PDF became a puzzle in Added/; any other is handed back.
    fs::create_directories(fs::path(path) / "Added");
    // This local hides the fixture's `bytes()` helper inside the hook.
    const std::vector<std::uint8_t> bytes = puz("From PDF");
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the page scans.
    std::ofstream(fs::path(path) / "Added" / "from pdf.puz", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Needs at least one PDF in the list, which holds because both calls below pass one. With
    // p2.pdf and q.pdf, p2.pdf is taken and q.pdf is handed back.
    pdfs.erase(pdfs.begin());
    co_return pdf_import_flow::PdfImportOutcome{1, std::move(pdfs)};
  };
  rescan();
  // Every PDF taken: no ordinary import runs, and the library is scanned again.
  awaitTask(home().addFiles({file("p.pdf", bytes("%PDF-1.4 p\n"))}));
  EXPECT_EQ(givenPath, library.string());
  EXPECT_EQ(givenKeys, 0u) << "the library was empty";
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(names(), (std::vector<std::string>{"from pdf"}));

  // A PDF handed back goes to the ordinary import with the other files.
  awaitTask(home().addFiles({file("a.puz", puz("A")), file("p2.pdf", bytes("%PDF-1.4 p\n")),
                             file("q.pdf", bytes("%PDF-1.4 q\n"))}));
  EXPECT_EQ(givenKeys, 1u) << "the puzzle the first run added is known";
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].added, 2) << "a.puz and q.pdf, stored as a PDF-only entry";
  // p2.pdf leaves no entry of its own: the hook wrote the same "from pdf.puz" again, so the list
  // gains just "a" and "q".
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "from pdf", "q"}));
}

// The second run must find its duplicates from a fresh scan of the folder, since the state that
// did the first import is dropped in between.
TEST_F(HomeImportTest, TheSameZipAddedTwiceAddsNothingTheSecondTime) {
  rescan();
  const std::string zip = (fixtures / "zip" / "plain.zip").string();
  awaitTask(home().addFiles({zip}));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].added, 2);
  const auto after = names();
  EXPECT_EQ(after.size(), 2u);

  // Counting starts after the first import. The explicit `rescan()` below accounts for the one
  // scan expected at the end, so a scan after the second import would make it 2.
  int scans = 0;
  state.reset();
  hooks.scan = [&](std::string path) -> Task<std::vector<Entry>> {
    ++scans;
    auto entries = co_await library::scanLibrary(path);
    co_return entries;
  };
  rescan();
  awaitTask(home().addFiles({zip}));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].added, 0);
  EXPECT_EQ(results[1].duplicates, 2);
  EXPECT_EQ(names(), after);
  // The wording follows the number of files given, not the puzzles inside: one zip holding two
  // puzzles gets the singular label.
  EXPECT_EQ(labels.back(), "Adding the puzzle…");
  EXPECT_EQ(scans, 1) << "nothing added: no rescan";
}

// Of three pending paths one is readable and two are empty. The two empty ones share one toast,
// and they don't keep the good file from being added.
TEST_F(HomeImportTest, OpenedFilesAreTakenOnceAndEmptyPathsAreSaidOnce) {
  rescan();
  pendingOpen().set({file("x.puz", puz("X")), "", ""});
  awaitTask(home().addOpened());
  EXPECT_TRUE(pendingOpen().value().empty());
  EXPECT_EQ(toasts, std::vector<std::string>{
                        "A file you opened couldn't be read. Try saving it first, then add it "
                        "from Add puzzles."});
  EXPECT_EQ(names(), std::vector<std::string>{"x"});
  // Nothing is taken while a scan shows its spinner.
  pendingOpen().set({file("y.puz", puz("Y"))});
  // With `loading` set, the pending path must stay in place, so that a later call can still take
  // it.
  home().loading = true;
  awaitTask(home().addOpened());
  EXPECT_EQ(pendingOpen().value().size(), 1u);
  // Empties the list so that y.puz isn't left pending after the test.
  pendingOpen().set({});
}

// ---------------------------------------------------------------------------------------
// Delete, restart, done marks

class HomeActionTest : public HomeStateTest {
 protected:
  void SetUp() override {
    HomeStateTest::SetUp();
    useLibrary();
  }
};

// The same entry is removed twice, first declined and then confirmed. Two questions but one toast
// show that declining stops before anything is done or said.
TEST_F(HomeActionTest, DeleteTakesTheFilesOffTheDiskAndTheSettingsWithThem) {
  put("Added/gone.puz", puz("Gone Puzzle"));
  put("Added/gone.pdf", bytes("%PDF-1.4\n"));
  put("stay.puz", puz("Stay"));
  rescan();
  settings->suggestion = "gone";
  settings->favoritePuzzles.insert("gone");

  answer = false;
  awaitTask(home().remove(entry("gone")));
  EXPECT_TRUE(fs::exists(library / "Added/gone.puz")) << "not confirmed: nothing happens";

  answer = true;
  awaitTask(home().remove(entry("gone")));
  EXPECT_EQ(questions, (std::vector<std::string>(2, "Delete this puzzle?")));
  EXPECT_EQ(icons, (std::vector<std::string>(2, "delete")));
  EXPECT_FALSE(fs::exists(library / "Added/gone.puz"));
  EXPECT_FALSE(fs::exists(library / "Added/gone.pdf"));
  EXPECT_EQ(names(), std::vector<std::string>{"stay"});
  EXPECT_FALSE(settings->suggestion.has_value());
  // Read from the settings file and not from memory, so this also proves that the change was
  // saved.
  EXPECT_FALSE(Settings::loadFrom(Settings::file())->favoritePuzzles.contains("gone"));
  EXPECT_EQ(toasts, std::vector<std::string>{"Deleted “Gone Puzzle”."});
}

// The failure is made with a folder that has a file in it, which a plain file removal can't
// delete. The settings still drop the puzzle's marks although its path remains on disk.
TEST_F(HomeActionTest, AFailedDeleteSaysSoSavesAndRescans) {
  put("keep.puz", puz("Keep"));
  put("stuck.puz/inside", bytes("a folder where a file was"));
  rescan();
  // Written after the scan, so "later" can appear in the list only if the failed delete scans
  // again.
  put("later.puz", puz("Later"));  // on disk since the last scan
  settings->favoritePuzzles.insert("stuck");
  Entry stuck = entryOf("stuck", "Stuck");
  // The entry is built by hand to point at the folder, without relying on the scan to list it.
  stuck.puzPath = (library / "stuck.puz").string();
  awaitTask(home().remove(stuck));
  ASSERT_EQ(toasts.size(), 1u);
  // Only the start is compared; the reason after the colon is left open.
  EXPECT_EQ(toasts[0].rfind("Couldn't delete the puzzle: ", 0), 0u) << toasts[0];
  EXPECT_FALSE(Settings::loadFrom(Settings::file())->favoritePuzzles.contains("stuck"));
  EXPECT_EQ(names(), (std::vector<std::string>{"keep", "later"})) << "rescanned";
}

// The stale result holds both a and b, because the folder was read before the delete. The final
// list must be b alone, so that old result may not have the last word.
TEST_F(HomeActionTest, AfterADeleteDuringASlowScanTheListMatchesTheDisk) {
  put("a.puz", puz("A"));
  put("b.puz", puz("B"));
  rescan();
  // A scan that read the folder before the delete and ends after it.
  Later<bool> slowEnds;
  bool slowStarted = false;
  state->entries.clear();
  state.reset();
  hooks.scan = [&](std::string path) -> Task<std::vector<Entry>> {
    // The folder is read before the wait. Reading it afterwards would already miss a.puz, and the
    // race would not be tested.
    std::vector<Entry> entries = library::scanFolder(path);
    if (!slowStarted) {
      // Set before suspending, so just the first scan waits and a scan started by the delete runs
      // through. If that one waited too, awaiting the delete would hang.
      slowStarted = true;
      co_await slowEnds;
    }
    co_return entries;
  };
  // The task is kept, not awaited: it runs up to the wait inside the hook, which the next line
  // confirms.
  Task<void> slow = home().rescan(true);
  ASSERT_TRUE(slowStarted);
  // Built by hand, since the list of the new state is still empty while its first scan is held up.
  Entry a = entryOf("a", "A");
  a.puzPath = (library / "a.puz").string();
  awaitTask(home().remove(a));
  // Released after the delete has finished, which fixes the order: folder read, file deleted, old
  // scan ends. The slow task is then awaited while the locals its hook refers to still exist.
  slowEnds.give(true);
  awaitTask(slow);
  EXPECT_FALSE(fs::exists(library / "a.puz"));
  EXPECT_EQ(names(), std::vector<std::string>{"b"});
}

TEST_F(HomeActionTest, DeletingTheSelectionAsksWithItsCount) {
  put("a.puz", puz("A"));
  put("b.puz", puz("B"));
  put("c.puz", puz("C"));
  rescan();
  // "not-there" matches no entry, so the question and the toast must say 2, not the 3 selected
  // names.
  home().selected = {"a", "c", "not-there"};
  awaitTask(home().deleteSelected());
  EXPECT_EQ(questions, std::vector<std::string>{"Are you sure you want to delete 2 puzzles?"});
  EXPECT_EQ(icons, std::vector<std::string>{"delete"});
  EXPECT_EQ(names(), std::vector<std::string>{"b"});
  EXPECT_TRUE(home().selected.empty());
  EXPECT_EQ(toasts, std::vector<std::string>{"Deleted 2 puzzles."});
}

// The done mark and the stars are set by hand, so that one can be seen to go and the other to
// stay.
TEST_F(HomeActionTest, RestartClearsProgressAndTheDoneMarkButKeepsTheStars) {
  put("p.puz", puz("P"));
  rescan();
  const Entry p = entry("p");
  ASSERT_TRUE(p.key.has_value());
  settings->completed["p"] = "2026-11-01";
  settings->ratings["p"] = 4;
  awaitTask(home().restart(p));
  EXPECT_EQ(questions, std::vector<std::string>{"Restart this puzzle?"});
  EXPECT_FALSE(settings->completed.contains("p"));
  EXPECT_EQ(settings->ratings.find("p")->second, 4);
  EXPECT_EQ(toasts, std::vector<std::string>{"Restarted “P”."});
  EXPECT_FALSE(Settings::loadFrom(Settings::file())->completed.contains("p")) << "saved";
}

// Undo is tried in both directions. It must restore the earlier values, so the date and the stars
// are ones that a fresh mark would not produce by itself.
TEST_F(HomeActionTest, DoneMarksActAtOnceAndUndoPutsBackWhatWasThere) {
  put("p.puz", puz("P"));
  rescan();
  const Entry p = entry("p");
  settings->completed["p"] = "2026-11-01";
  home().markNotDone(p);
  EXPECT_FALSE(settings->completed.contains("p"));
  EXPECT_EQ(toasts.back(), "“P” is no longer marked done.");
  // Calling an empty function would throw, so the test stops here if no undo was offered.
  ASSERT_TRUE(undo);
  undo();
  EXPECT_EQ(settings->completed.find("p")->second, "2026-11-01") << "last week's date, not today's";

  // Mark done through the rating dialog: cancelled changes nothing; 0 stars marks done.
  settings->completed.erase("p");
  settings->ratings["p"] = 2;
  // Captured by reference, so changing it between the calls changes the dialog's answer: empty
  // stands for cancelled, 0 for done without stars.
  std::optional<int> rated;
  hooks.rate = [&](std::string, int) -> Task<std::optional<int>> { co_return rated; };
  state.reset();
  rescan();
  awaitTask(home().markDone(entry("p")));
  EXPECT_FALSE(settings->completed.contains("p"));
  rated = 0;
  awaitTask(home().markDone(entry("p")));
  EXPECT_TRUE(settings->completed.contains("p"));
  // Zero stars remove the old rating of 2 instead of storing a 0, so undo has two things to put
  // back: no done mark, and 2 stars.
  EXPECT_FALSE(settings->ratings.contains("p"));
  EXPECT_EQ(toasts.back(), "Marked “P” done.");
  undo();
  EXPECT_FALSE(settings->completed.contains("p"));
  EXPECT_EQ(settings->ratings.find("p")->second, 2);
}

// ---------------------------------------------------------------------------------------
// Answers from a solution PDF

class HomeSolutionTest : public HomeStateTest {
 protected:
  void SetUp() override {
    HomeStateTest::SetUp();
    useLibrary();
    // Counts the call, then throws `pickFails` if it is set, else returns a copy of `picked`. The
    // copy leaves the member intact for the next case.
    hooks.pickSolution = [this]() -> Task<std::optional<PdfRead>> {
      ++picks;
      if (pickFails) std::rethrow_exception(pickFails);
      co_return picked;
    };
  }

  // The answerless 3 × 3 puzzle as "small.puz", with a saved grid filled in row by row from
  // `letters` (a space leaves a square empty, the block is skipped) unless that is empty.
  void putSmall(const std::string& letters) {
    // If `letters` isn't empty it needs nine characters, one per square; in "CXTO WBEX" the space
    // at index 4 falls on the block.
    put("small.puz", pdf_to_puz::toPuz(testing_support::smallPdfPuzzle("Small")));
    // The puzzle has the same key in all cases, even after answers were added, so without this the
    // grid and marks of the case before would carry over.
    Progress::clear(onDisk().key());
    if (!letters.empty()) {
      Game game(onDisk());
      for (int cell = 0; cell < 9; ++cell) {
        if (game.isBlack(cell) || letters[std::size_t(cell)] == ' ') continue;
        game.selectCell(cell);
        game.type(std::string(1, letters[std::size_t(cell)]));
      }
      Progress::save(game, "small");
    }
    // Cleared for each case, so the comparisons see only what that case said and asked. The scan
    // comes last, to list the file just written.
    toasts.clear();
    questions.clear();
    icons.clear();
    rescan();
  }
  // Reads the file anew at each call, so it shows what an action wrote and not a cached puzzle.
  // The file must exist, as the result is dereferenced unchecked.
  PuzFile onDisk() const { return PuzFile::parse(*files::readAll(library / "small.puz")); }
  // The file's puzzle with its saved progress.
  std::unique_ptr<Game> saved() const {
    auto game = std::make_unique<Game>(onDisk());
    EXPECT_TRUE(Progress::load(*game));
    return game;
  }

  // By default the picked answers fit: the block is in the middle, as in the puzzle, and the right
  // fill is "CATO WBEE".
  std::optional<PdfRead> picked = testing_support::answersOnly(
      testing_support::solutionGrid(3, 3, "....#....", testing_support::kCatLetters));
  std::exception_ptr pickFails;
  int picks = 0;
};

// "CXTO WBEX" differs from "CATO WBEE" at squares 1 and 8, so agreeing marks those two and leaves
// 0 alone. The half-filled grid also has the wrong X at square 1, but isn't full, so no question
// comes and nothing is marked.
TEST_F(HomeSolutionTest, AnswersComeUnderTheOldKeyAndAFullGridIsOfferedItsWrongSquares) {
  struct Case {
    const char* name;
    std::string letters;
    bool agree;
    bool asked;
    std::vector<Mark> marks;  // of squares 0, 1 and 8
  } cases[] = {
      {"full, two wrong, marked", "CXTO WBEX", true, true, {Mark::none, Mark::wrong, Mark::wrong}},
      {"full, two wrong, declined", "CXTO WBEX", false, true, {Mark::none, Mark::none, Mark::none}},
      {"full and right", "CATO WBEE", true, false, {Mark::none, Mark::none, Mark::none}},
      {"half filled", "CX       ", true, false, {Mark::none, Mark::none, Mark::none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    putSmall(c.letters);
    const Entry small = entry("small");
    ASSERT_TRUE(small.unchecked);
    const std::string key = onDisk().key();
    // The page's cache holds the answerless puzzle until the answers replace it.
    ASSERT_TRUE(home().puzFor(small)->extras().unchecked);
    answer = c.agree;
    awaitTask(home().importSolution(small));

    EXPECT_FALSE(onDisk().extras().unchecked);
    EXPECT_EQ(onDisk().key(), key) << "progress, stats and marks stay with the puzzle";
    EXPECT_FALSE(home().puzFor(small)->extras().unchecked);
    EXPECT_FALSE(entry("small").unchecked) << "rescanned";
    EXPECT_EQ(questions, c.asked ? std::vector<std::string>{"Mark the wrong squares?"}
                                 : std::vector<std::string>{});
    if (c.asked) {
      EXPECT_EQ(icons, std::vector<std::string>{"checklist"});
    }
    EXPECT_EQ(toasts, std::vector<std::string>{"Answers added. Checking is on."});
    const auto game = saved();
    // Square 1 keeps what the player typed, the wrong X or the right A; the answers don't
    // overwrite it.
    EXPECT_EQ(game->fill()[1], std::string(1, c.letters[1])) << "the grid is kept";
    EXPECT_EQ((std::vector<Mark>{game->marks()[0], game->marks()[1], game->marks()[8]}), c.marks);
  }
}

// The grid is full and has wrong squares, so a wrongly accepted PDF would raise the question. That
// none comes, and that the file's bytes are equal before and after, shows the import stopped
// early.
TEST_F(HomeSolutionTest, EachFailureIsOneMessageAndWritesNothing) {
  const std::string unreadable =
      "This PDF couldn't be read. It may be damaged, password-protected or too large. If the "
      "publisher offers a .puz file, add that instead.";
  struct Case {
    const char* name;
    std::optional<PdfRead> picked;
    std::exception_ptr fails;
    std::string said;  // "" for nothing
  } cases[] = {
      {"another block",
       testing_support::answersOnly(
           testing_support::solutionGrid(3, 3, "...##....", testing_support::kCatLetters)),
       nullptr, "The answers in that PDF don't fit this puzzle's grid. Try another file."},
      {"scanned", std::nullopt, std::make_exception_ptr(PdfProblem("scan")),
       "This PDF is a scanned picture of a page, with no text in it, so QUILLET can't read the "
       "puzzle. If the publisher offers a .puz file, add that instead."},
      {"too large", std::nullopt, std::make_exception_ptr(PdfProblem("tooLarge")), unreadable},
      {"gone", std::nullopt, std::make_exception_ptr(std::runtime_error("gone")), unreadable},
      {"cancelled", std::nullopt, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    putSmall("CXTO WBEX");
    const auto before = files::readAll(library / "small.puz");
    picked = c.picked;
    pickFails = c.fails;
    awaitTask(home().importSolution(entry("small")));
    EXPECT_EQ(files::readAll(library / "small.puz"), before);
    EXPECT_EQ(toasts,
              c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
    EXPECT_TRUE(questions.empty());
  }

  // Without a library folder nothing is picked.
  const int before = picks;
  // The entry is still in the list, so the missing folder alone must stop the import before the
  // picker opens.
  settings->libraryPath.reset();
  awaitTask(home().importSolution(entry("small")));
  EXPECT_EQ(picks, before);
}

// ---------------------------------------------------------------------------------------
// The handle

TEST_F(HomeActionTest, RowsOfferPlayablePuzzlesWithTheGuestsSizeForm) {
  // Leaves out the path or the key on request. An entry needs both to be offered, so "cc" and "dd"
  // stay out of all the results. The name needs at least two letters, which end the key.
  auto make = [](std::string name, std::string title, std::string author, std::string size,
                 bool file, bool key) {
    Entry e = entryOf(name, title);
    e.author = author;
    e.size = size;
    if (file) e.puzPath = "/lib/" + name + ".puz";
    if (key) e.key = "00000000000000" + name.substr(0, 2);
    return e;
  };
  // The list is set directly, without a scan, so the paths needn't exist.
  home().entries = {make("aa", "Big One", "Mary McBride", "21×21", true, true),
                    make("bb", "Odd", "Ann", "1234×5", true, true),
                    make("cc", "No key", "Ann", "15×15", true, false),
                    make("dd", "Pdf only", "Ann", "", false, true)};
  struct Case {
    const char* query;
    std::vector<std::string> titles;
  } cases[] = {
      {"   ", {"Big One", "Odd"}}, {"MCBRIDE", {"Big One"}}, {" odd ", {"Odd"}}, {"zzz", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    std::vector<std::string> titles;
    for (const auto& row : home().rows(c.query)) titles.push_back(row.title);
    EXPECT_EQ(titles, c.titles);
  }
  const auto rows = home().rows("");
  // The multiplication sign becomes a plain x, so "21×21" gives "21x21"; "1234×5" doesn't fit the
  // form and is sent as empty.
  EXPECT_EQ(rows[0].size, "21x21");
  EXPECT_EQ(rows[1].size, "");
  EXPECT_EQ(rows[0].feeds, std::vector<std::string>{"Added by you"});
}

// The cases build on each other, as the files stay in the folder: the third "Party Night" finds
// two names taken and gets (3). A blank title falls back to "Shared puzzle", which has its own
// count. Equal content is still written again.
TEST_F(HomeActionTest, SharedPuzzlesAreWrittenUnderFreeNames) {
  struct Case {
    const char* title;
    const char* file;
  } cases[] = {{"Party Night", "Party Night.puz"},
               {"Party Night", "Party Night (2).puz"},
               {"Party Night", "Party Night (3).puz"},
               {"", "Shared puzzle.puz"},
               {"  ", "Shared puzzle (2).puz"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = awaitTask(home().saveShared(puz("X"), c.title));
    EXPECT_EQ(path, (library / "Shared" / c.file).string());
    EXPECT_TRUE(fs::is_regular_file(path));
  }
}

// ---------------------------------------------------------------------------------------
// Printing

TEST_F(HomeActionTest, PrintChoosesBetweenTheRenderingAndThePdf) {
  put("both.puz", puz("Both"));
  put("both.pdf", bytes("%PDF-1.4 both\n"));
  put("paper.pdf", bytes("%PDF-1.4 paper\n"));
  put("broken.puz", bytes("damaged"));
  std::vector<PrintJob> jobs;
  hooks.showPrint = [&](PrintJob job) -> Task<void> {
    jobs.push_back(job);
    co_return;
  };
  rescan();
  awaitTask(home().print(entry("both")));
  awaitTask(home().print(entry("paper")));
  // A damaged crossword file without a PDF (as one that broke since the scan).
  Entry broken = entryOf("broken", "Broken");
  broken.puzPath = (library / "broken.puz").string();
  awaitTask(home().print(broken));
  Entry lost = entryOf("lost", "Lost");
  lost.pdfPath = (library / "lost.pdf").string();
  awaitTask(home().print(lost));
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_FALSE(jobs[0].pdfOnly);
  EXPECT_EQ(jobs[0].printEdition, bytes("%PDF-1.4 both\n"));
  EXPECT_TRUE(jobs[1].pdfOnly);
  EXPECT_FALSE(jobs[1].printEdition.has_value());
  // For a PDF-only job the document is the file's own bytes, not a rendering.
  EXPECT_EQ(awaitTask(jobs[1].document(PageFormat{})), bytes("%PDF-1.4 paper\n"));
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(toasts[0], "Could not print: the puzzle file could not be read");
  EXPECT_EQ(toasts[1].rfind("Could not print: ", 0), 0u);
  // The flag must be down again after failures too, or the next Print would be ignored.
  EXPECT_FALSE(home().printing);

  // A second Print while the first is being prepared does nothing.
  home().printing = true;
  awaitTask(home().print(entry("both")));
  EXPECT_EQ(jobs.size(), 2u);
}

}  // namespace
