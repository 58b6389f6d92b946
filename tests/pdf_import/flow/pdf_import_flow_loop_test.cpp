/*
 * Drives the import of a batch of printable PDFs with scripted screens and a temporary library
 * folder. The fixture turns FakeFile rows into sources whose bytes are just the file's name, and
 * the fake reader uses that name to find the row and return or throw what it says. The screens
 * append what they are told to log_, so a test checks the order of questions, confirmations,
 * problems and summary as a list of lines. The user's side is set in shown_, choice_,
 * confirmAnswers_ and edit_ before run() is called. Further tests put real reader processes in
 * place of the fake, or check texts, names and single picked files directly.
 */
#include "pdf_import/flow/pdf_import_flow.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "l10n/l10n.hpp"
#include "pdf_import/puz/pdf_to_puz.hpp"
#include "pdf_import/worker/pdf_import_io.hpp"
#include "puzzle/puz_file.hpp"
#include "support/cairo_puzzle_pdf.hpp"
#include "support/loop_support.hpp"
#include "support/pdf_puzzles.hpp"

namespace quillet {
namespace {

using namespace pdf_import_flow;
using testing_support::awaitTask;
using Letters = std::vector<std::string>;

// Two calls with the same arguments count as one puzzle, which the duplicate test relies on. Tests
// that need separate puzzles in one batch pass different tags as well as different titles.
PdfPuzzle puzzle(const std::string& title, const std::string& tag = "a") {
  return testing_support::smallPdfPuzzle(title, tag);
}

// Saved into a puzzle file these letters read CATO.WBEE, the dot being the block in the middle.
const Letters kCat = testing_support::kCatLetters;

// The puzzle keeps whatever solution p carries. Those from puzzle() have none, so without an
// answers PDF they are confirmed as "unchecked".
PdfRead puzzleRead(PdfPuzzle p) {
  PdfRead read;
  read.puzzle = std::move(p);
  return read;
}

// The default letters lie on a 3 by 3 grid with its centre blocked, so they fit the puzzles that
// puzzle() makes. Other letters, such as the nine X's of lonely.pdf, keep the grid but fit none of
// them.
PdfRead answersRead(Letters letters = kCat) {
  return testing_support::answersOnly(
      testing_support::solutionGrid(3, 3, "....#....", std::move(letters)));
}

// What a file of the batch is: its size, and what reading it gives.
struct FakeFile {
  std::string name;
  std::optional<PdfRead> read;  // none: the reader's problem below
  // Used only when read is empty. It becomes the kind of a PdfProblem, except for "other", which
  // the fake reader throws as a plain runtime_error.
  std::string problem = "damaged";
  // What source.size reports. It has no tie to the bytes source.read gives, so a huge file costs
  // no memory here.
  std::uint64_t size = 1000;
  bool unreadable = false;  // reading the bytes fails
};

class PdfImportFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quillet-pdfflow-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    library_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(library_); }

  // Also enters each row in files_, where the fake reader finds it again. The name is the key, so
  // names must differ within a batch, and a later batch replaces rows of the same name.
  std::vector<ImportSource> sources(const std::vector<FakeFile>& files) {
    std::vector<ImportSource> out;
    for (const FakeFile& file : files) {
      ImportSource source;
      source.name = file.name;
      const std::uint64_t size = file.size;
      source.size = [size]() -> Task<std::uint64_t> { co_return size; };
      const std::string name = file.name;
      const bool unreadable = file.unreadable;
      // The lambda is a coroutine and reaches its captures through the closure, so the
      // ImportSource must stay alive until the task it started has finished.
      source.read = [this, name, unreadable]() -> Task<std::vector<std::uint8_t>> {
        // Noted before the failure below, so readsOf_ counts attempts and not successes.
        readsOf_.push_back(name);
        if (unreadable) throw std::runtime_error("gone");
        // The name stands in as the file's content. That is why the saved cat.pdf is later
        // expected to contain the text "cat.pdf".
        co_return std::vector<std::uint8_t>(name.begin(), name.end());
      };
      out.push_back(std::move(source));
      files_[file.name] = file;
    }
    return out;
  }

  // The lambdas look at the fixture's members when they are called, so a test may change choice_
  // or shown_ between runs. They hold this, so the screens must not outlive the fixture.
  FlowScreens screens() {
    FlowScreens s;
    s.shown = [this] { return shown_; };
    s.showProgress = [this](const std::string& label) { log_.push_back("progress " + label); };
    s.closeProgress = [this] { log_.push_back("progress closed"); };
    s.whichPuzzle = [this](std::string title,
                           std::vector<std::string> labels) -> Task<std::optional<std::size_t>> {
      std::string line = "which " + title;
      for (const std::string& label : labels) line += " [" + label + "]";
      log_.push_back(line);
      // The screen goes away after the question is logged and still returns a choice, so the flow
      // has to ask shown() again before it acts on the answer.
      if (goneAfterQuestion_) shown_ = false;
      // An index into labels, counted from zero. No value means "none of these".
      co_return choice_;
    };
    s.confirm = [this](std::shared_ptr<PdfPuzzle> p, std::string name) -> Task<bool> {
      // The solution is looked at when the confirmation opens, so "checked" in the log shows that
      // answers were joined to the puzzle before the user saw it.
      log_.push_back("confirm " + name + (p->solution ? " checked" : " unchecked"));
      // The edit works on the puzzle shared with the flow, as changes on the confirmation page do,
      // and so reaches what is saved.
      if (edit_) edit_(*p);
      // Once the queue is empty every further puzzle is confirmed, so a test lists answers only as
      // far as it needs a refusal.
      co_return confirmAnswers_.empty() ? true : popAnswer();
    };
    s.showProblem = [this](std::string title, std::string text) -> Task<void> {
      // Thirty bytes tell the messages apart without tying the tests to the full wording: "This
      // PDF couldn't be read. It " is exactly thirty long.
      log_.push_back("problem " + title + ": " + text.substr(0, 30));
      co_return;
    };
    s.summary = [this](const std::string& text) { log_.push_back("summary " + text); };
    s.read = [this](std::vector<std::uint8_t> bytes) -> Task<PdfRead> {
      // The bytes must arrive unchanged: at() throws for a name that no row has.
      const FakeFile& file = files_.at(std::string(bytes.begin(), bytes.end()));
      if (!file.read) {
        // Stands for a reader that fails with something else than a PdfProblem. The flow must
        // treat that as an unusable PDF too, not let it end the batch.
        if (file.problem == "other") throw std::runtime_error("broken");
        throw PdfProblem(file.problem);
      }
      co_return *file.read;
    };
    return s;
  }

  // Must not be called on an empty queue, where front() is undefined; confirm checks that first.
  bool popAnswer() {
    const bool answer = confirmAnswers_.front();
    confirmAnswers_.erase(confirmAnswers_.begin());
    return answer;
  }

  // With strict set, files that can't be used are explained through the problem screen or the
  // summary and rest stays empty; otherwise they come back in rest. known holds the keys of
  // puzzles already in the library. log_, readsOf_ and the Added folder are not reset here, so a
  // test that runs twice clears what it checks.
  PdfImportOutcome run(const std::vector<FakeFile>& files, bool strict, KeySet known = {}) {
    return awaitTask(importPrintablePdfs(screens(), sources(files), std::move(known),
                                         library_.string(), strict));
  }

  // The library's Added folder, by file name.
  std::set<std::string> added() const {
    std::set<std::string> names;
    // The folder is missing until something is saved, and directory_iterator would throw on it. An
    // empty set therefore means that nothing was saved.
    if (!std::filesystem::exists(library_ / "Added")) return names;
    for (const auto& entry : std::filesystem::directory_iterator(library_ / "Added")) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Keeps the order of the files, which the tests compare as well.
  static std::vector<std::string> names(const std::vector<ImportSource>& rest) {
    std::vector<std::string> out;
    for (const ImportSource& source : rest) out.push_back(source.name);
    return out;
  }

  std::filesystem::path library_;
  std::map<std::string, FakeFile> files_;
  std::vector<std::string> log_;
  std::vector<std::string> readsOf_;
  bool shown_ = true;
  bool goneAfterQuestion_ = false;
  std::optional<std::size_t> choice_;
  std::vector<bool> confirmAnswers_;
  std::function<void(PdfPuzzle&)> edit_;
};

// Nothing added and nothing to explain means no summary line. The label is plural for zero files;
// a batch of one reads "Reading the PDF…".
TEST_F(PdfImportFlowTest, AnEmptyBatchOnlyShowsTheProgress) {
  const PdfImportOutcome outcome = run({}, true);
  EXPECT_EQ(outcome.added, 0);
  EXPECT_TRUE(outcome.rest.empty());
  EXPECT_EQ(log_, (std::vector<std::string>{"progress Reading the PDFs…", "progress closed"}));
}

TEST_F(PdfImportFlowTest, APuzzleAndItsAnswersAreSavedTogetherWithoutAQuestion) {
  // Only one puzzle fits the answers, so no "which" line may appear, and the confirmation already
  // says "checked".
  const PdfImportOutcome outcome =
      run({{"cat.pdf", puzzleRead(puzzle("Cat"))}, {"cat-answers.pdf", answersRead()}}, true);
  EXPECT_EQ(outcome.added, 1);
  EXPECT_TRUE(outcome.rest.empty());
  EXPECT_EQ(log_,
            (std::vector<std::string>{"progress Reading the PDFs…", "progress closed",
                                      "confirm cat.pdf checked", "summary Added the puzzle."}));
  // Added/ holds the puzzle with its PDF beside it.
  EXPECT_EQ(added(), (std::set<std::string>{"cat.pdf", "cat.puz"}));
  std::ifstream pdf(library_ / "Added" / "cat.pdf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(pdf), {}), "cat.pdf");
  std::ifstream puzIn(library_ / "Added" / "cat.puz", std::ios::binary);
  const std::string puz{std::istreambuf_iterator<char>(puzIn), {}};
  const PuzFile saved = PuzFile::parse(std::vector<std::uint8_t>(puz.begin(), puz.end()));
  EXPECT_EQ(saved.solution(), "CATO.WBEE");
  EXPECT_FALSE(saved.extras().unchecked);
  // The saved puzzle has its answers and puzzle("Cat") has none, yet their keys are equal. Adding
  // answers must not change the key, or the same puzzle imported without them would not be
  // recognised as a duplicate.
  EXPECT_EQ(saved.key(), pdf_to_puz::puzzleKey(puzzle("Cat")));
}

// Both puzzles lie on the same grid and the answers carry no hint, so the flow has to ask. Choice
// 1 gives them to b.pdf. When none is chosen, both puzzles are still saved, and the answers PDF is
// explained in the summary of a strict run or handed back in rest.
TEST_F(PdfImportFlowTest, AnswersThatFitTwoPuzzlesAreAskedAbout) {
  PdfPuzzle a = puzzle("Daily", "a");
  a.dateText = "March 5, 2024";
  const PdfPuzzle b = puzzle("Weekly", "b");
  struct Case {
    std::string name;
    std::optional<std::size_t> choice;
    bool strict;
    std::vector<std::string> expectedRest;
    std::string expectedSummary;
    int checked;  // the puzzle confirmed with answers, -1: none
  } cases[] = {
      {"the second chosen", 1, true, {}, "summary Added 2 puzzles.", 1},
      {"none of these, strict",
       std::nullopt,
       true,
       {},
       "summary Added 2 puzzles.\nanswers.pdf holds only answers. Open its puzzle and choose Add "
       "the answers PDF from the puzzle's menu.",
       -1},
      {"none of these", std::nullopt, false, {"answers.pdf"}, "summary Added 2 puzzles.", -1},
  };
  for (const Case& c : cases) {
    // The cases save the same two puzzles, so the files and log lines of the previous case have to
    // go first.
    std::filesystem::remove_all(library_ / "Added");
    log_.clear();
    choice_ = c.choice;
    const PdfImportOutcome outcome =
        run({{"a.pdf", puzzleRead(a)}, {"b.pdf", puzzleRead(b)}, {"answers.pdf", answersRead()}},
            c.strict);
    EXPECT_EQ(outcome.added, 2) << c.name;
    EXPECT_EQ(names(outcome.rest), c.expectedRest) << c.name;
    // Two progress lines, the question, two confirmations and the summary. This is an ASSERT
    // because the checks below index into the log.
    ASSERT_EQ(log_.size(), 6u) << c.name;
    // The first label joins title and date; the second puzzle has no date, so its title stands
    // alone.
    EXPECT_EQ(log_[2],
              "which Which puzzle are the answers in answers.pdf for? [Daily · March 5, 2024] "
              "[Weekly]")
        << c.name;
    EXPECT_EQ(log_[3], std::string("confirm a.pdf ") + (c.checked == 0 ? "checked" : "unchecked"))
        << c.name;
    EXPECT_EQ(log_[4], std::string("confirm b.pdf ") + (c.checked == 1 ? "checked" : "unchecked"))
        << c.name;
    EXPECT_EQ(log_[5], c.expectedSummary) << c.name;
  }
}

// PDFs as the reader program reads them: two puzzles printed on one grid are told apart
// by the answers' caption ("Solution to <title>") and by the date printed on the answers;
// only answers that still fit both (no puzzle named apart, no date) ask which.
TEST_F(PdfImportFlowTest, ReadAnswersAskOnlyWhenTheyFitTwoPuzzles) {
  using testing_support::CairoLayout;
  using testing_support::CairoPuzzle;
  // Prints the sample to a PDF and reads it with the real reader program in a process of its own.
  // The reader's limit of ten seconds lies well below the thirty given to awaitTask, so a slow
  // reader meets its own limit first.
  auto read = [](const CairoPuzzle& p, CairoLayout layout) {
    return awaitTask(
        pdf_import_io::readPdfSafely(testing_support::cairoPuzzlePdf(p, layout),
                                     std::chrono::seconds(10), QUILLET_PDF_READER_PROGRAM),
        std::chrono::seconds(30));
  };
  // Puzzles printed on one grid with clues of their own (the same clues would make them
  // one puzzle, saved once).
  auto retold = [](CairoPuzzle p, const std::string& word) {
    // p is a copy, and the pointers let one loop rewrite both of its clue lists in place.
    for (auto* clues : {&p.across, &p.down}) {
      for (auto& [number, text] : *clues) text = word + " " + text;
    }
    return p;
  };
  // Four variants on one grid: march10 shares the title but not the date, herbs shares the date
  // but not the title, and undated keeps the title and loses the date. Each case below thus leaves
  // just one hint, or none, to match by.
  const CairoPuzzle march3 = testing_support::cairoSamplePuzzle();
  CairoPuzzle march10 = retold(march3, "Later");
  march10.dateLine = "Sunday, March 10, 2024";
  CairoPuzzle herbs = retold(march3, "Herbal");
  herbs.title = "Herb Garden";
  CairoPuzzle undated = march3;
  undated.dateLine.clear();
  // Each PDF is read once here and its result copied into the cases, which saves starting a reader
  // process for every case.
  const std::map<std::string, PdfRead> reads = {
      {"march3.pdf", read(march3, CairoLayout::twoColumns)},
      {"march10.pdf", read(march10, CairoLayout::twoColumns)},
      {"herbs.pdf", read(herbs, CairoLayout::twoColumns)},
      {"answers.pdf", read(undated, CairoLayout::answersOnly)},
      {"answers-march3.pdf", read(march3, CairoLayout::answersOnly)},
      {"answers-march10.pdf", read(march10, CairoLayout::answersOnly)},
  };
  // The cases mean something only if the reader saw these files as intended: a puzzle without a
  // solution of its own, so that "checked" can come only from an answers PDF, and an answers page
  // not taken for a puzzle.
  ASSERT_TRUE(reads.at("march3.pdf").puzzle);
  ASSERT_FALSE(reads.at("march3.pdf").puzzle->solution);
  ASSERT_FALSE(reads.at("answers.pdf").puzzle);

  const std::string both =
      "which Which puzzle are the answers in answers.pdf for? [Garden Party · Sunday, March 3, "
      "2024] [Garden Party · Sunday, March 10, 2024]";
  struct Case {
    std::string name;
    std::vector<std::string> batch;
    std::optional<std::size_t> choice;
    std::vector<std::string> expected;  // the log between the progress and the summary
  } cases[] = {
      {"the caption names one of them",
       {"march3.pdf", "herbs.pdf", "answers.pdf"},
       std::nullopt,
       {"confirm march3.pdf checked", "confirm herbs.pdf unchecked"}},
      {"the same title, the answers undated",
       {"march3.pdf", "march10.pdf", "answers.pdf"},
       1,
       {both, "confirm march3.pdf unchecked", "confirm march10.pdf checked"}},
      {"the answers' date names one of them",
       {"march3.pdf", "march10.pdf", "answers-march10.pdf"},
       std::nullopt,
       {"confirm march3.pdf unchecked", "confirm march10.pdf checked"}},
      {"dated answers first leave one puzzle for the undated",
       {"march3.pdf", "march10.pdf", "answers-march3.pdf", "answers.pdf"},
       std::nullopt,
       {"confirm march3.pdf checked", "confirm march10.pdf checked"}},
      {"none of these, then dated answers",
       {"march3.pdf", "march10.pdf", "answers.pdf", "answers-march3.pdf"},
       std::nullopt,
       {both, "confirm march3.pdf checked", "confirm march10.pdf unchecked"}},
  };
  // Answers PDFs are matched in batch order, and each match narrows the next. With
  // answers-march3.pdf first, march3 is taken and the undated answers fit only march10, so nothing
  // is asked. With the undated ones first both puzzles are still open, so the question comes, and
  // declining it leaves march3 free for its dated answers.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(library_ / "Added");
    log_.clear();
    choice_ = c.choice;
    std::vector<FakeFile> files;
    for (const std::string& name : c.batch) files.push_back({name, reads.at(name)});
    // The run is not strict, so the declined answers.pdf of the last case goes to rest instead of
    // adding a line to the summary. One expected summary then serves all cases.
    const PdfImportOutcome outcome = run(files, false);
    EXPECT_EQ(outcome.added, 2);
    std::vector<std::string> expected = {"progress Reading the PDFs…", "progress closed"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    expected.push_back("summary Added 2 puzzles.");
    EXPECT_EQ(log_, expected);
  }
}

TEST_F(PdfImportFlowTest, AnswersMatchOnlyAPuzzleWithoutAnswers) {
  // The first answers PDF takes the only puzzle; the second finds it answered.
  const PdfImportOutcome outcome =
      run({{"cat.pdf", puzzleRead(puzzle("Cat"))},
           {"one.pdf", answersRead()},
           {"two.pdf", answersRead()},
           {"lonely.pdf", answersRead({"X", "X", "X", "X", "X", "X", "X", "X", "X"})}},
          false);
  EXPECT_EQ(outcome.added, 1);
  // two.pdf would fit the grid but finds the puzzle already answered; lonely.pdf has letters that
  // fit no puzzle. Neither leads to a question.
  EXPECT_EQ(names(outcome.rest), (std::vector<std::string>{"two.pdf", "lonely.pdf"}));
  EXPECT_EQ(log_[2], "confirm cat.pdf checked");
}

TEST_F(PdfImportFlowTest, UnusablePdfsAreExplainedInAStrictRunAndHandedBackOtherwise) {
  // One row for each way a file can fail: too big (60 MiB), a problem named by the reader, nothing
  // recognised in it, an unexpected exception, and bytes that can't be fetched. The good cat.pdf
  // among them shows that the failures around it don't stop the batch.
  const std::vector<FakeFile> batch = {
      {"big.pdf", std::nullopt, "damaged", 60u << 20},
      {"scan.pdf", std::nullopt, "scan"},
      {"cat.pdf", puzzleRead(puzzle("Cat"))},
      {"blank.pdf", PdfRead{}},
      {"broken.pdf", std::nullopt, "other"},
      {"gone.pdf", std::nullopt, "damaged", 1000, true},
      {"slow.pdf", std::nullopt, "timeout"},
  };
  const PdfImportOutcome strict = run(batch, true);
  EXPECT_EQ(strict.added, 1);
  EXPECT_TRUE(strict.rest.empty());
  // The big file is never read.
  EXPECT_EQ(std::count(readsOf_.begin(), readsOf_.end(), "big.pdf"), 0);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "progress Reading the PDFs…",
                      "progress closed",
                      "confirm cat.pdf unchecked",
                      "problem Couldn't read big.pdf: This PDF couldn't be read. It ",
                      "problem Couldn't read scan.pdf: This PDF is a scanned picture ",
                      "problem Couldn't read broken.pdf: This PDF couldn't be read. It ",
                      "problem Couldn't read gone.pdf: This PDF couldn't be read. It ",
                      "problem Couldn't read slow.pdf: This PDF couldn't be read. It ",
                      // The unrecognised ones come after the reader's problems.
                      "problem Couldn't read blank.pdf: QUILLET couldn't find a crossw",
                      "summary Added the puzzle.",
                  }));

  std::filesystem::remove_all(library_ / "Added");
  log_.clear();
  // known is empty again, so cat.pdf is added a second time and not reported as already in the
  // library.
  const PdfImportOutcome lenient = run(batch, false);
  EXPECT_EQ(lenient.added, 1);
  // The same order as the strict run's problems: blank.pdf is fourth in the batch but comes last,
  // after those that failed in reading. cat.pdf was used and is missing.
  EXPECT_EQ(names(lenient.rest), (std::vector<std::string>{"big.pdf", "scan.pdf", "broken.pdf",
                                                           "gone.pdf", "slow.pdf", "blank.pdf"}));
  EXPECT_EQ(log_,
            (std::vector<std::string>{"progress Reading the PDFs…", "progress closed",
                                      "confirm cat.pdf unchecked", "summary Added the puzzle."}));
}

TEST_F(PdfImportFlowTest, CancelledAndDuplicatePuzzlesAreNotSaved) {
  // Taken in the order of the confirmations, so the false cancels dog.pdf.
  confirmAnswers_ = {false, true, true};
  const PdfImportOutcome outcome = run({{"dog.pdf", puzzleRead(puzzle("Dog", "dog"))},
                                        {"cat.pdf", puzzleRead(puzzle("Cat"))},
                                        {"cat copy.pdf", puzzleRead(puzzle("Cat"))}},
                                       false);
  EXPECT_EQ(outcome.added, 1);
  // A cancelled puzzle is neither saved nor handed back.
  EXPECT_TRUE(outcome.rest.empty());
  EXPECT_EQ(added(), (std::set<std::string>{"cat.pdf", "cat.puz"}));
  // The count covers the saved puzzle only; the copy adds a line of its own below it.
  EXPECT_EQ(log_.back(), "summary Added the puzzle.\nThis puzzle is already in your library.");

  // A puzzle the library already holds.
  log_.clear();
  // Answers left over from the first run would be used up by this one; an empty queue confirms.
  confirmAnswers_.clear();
  // This time the twin is not in the batch: its key comes in through known. With nothing added,
  // the summary drops the count and holds the notice alone.
  const PdfImportOutcome again = run({{"cat.pdf", puzzleRead(puzzle("Cat"))}}, true,
                                     KeySet{pdf_to_puz::puzzleKey(puzzle("Cat"))});
  EXPECT_EQ(again.added, 0);
  EXPECT_EQ(log_.back(), "summary This puzzle is already in your library.");
}

// With a day, the name is the date and the title, or the file's name without its extension when
// the title is empty: Mar5.PDF becomes "2024-03-05 - Mar5.pdf". Without a day the file's own name
// is kept, even though the puzzle has the title Daily. The puzzle file takes the same name with
// .puz.
TEST_F(PdfImportFlowTest, SavedNamesFollowTheDayAndTitle) {
  struct Case {
    std::string title;
    std::string file;
    std::optional<std::chrono::year_month_day> day;
    std::string name;
    std::string expected;
  } cases[] = {
      {"Daily", "x.pdf", std::chrono::year{2024} / 3 / 5, "2024-03-05 - Daily.pdf",
       "2024-03-05 - Daily.puz"},
      {"", "Mar5.PDF", std::chrono::year{2024} / 3 / 5, "2024-03-05 - Mar5.pdf",
       "2024-03-05 - Mar5.puz"},
      {"Daily", "Mar5.PDF", std::nullopt, "Mar5.PDF", "Mar5.puz"},
      {"Sunday Crossword", "s.pdf", std::chrono::year{2024} / 3 / 5,
       "2024-03-05 - Sunday Crossword.pdf", "2024-03-05 - Sunday Crossword.puz"},
  };
  for (const Case& c : cases) {
    PdfPuzzle p = puzzle(c.title, c.file);
    p.setDay(c.day);
    EXPECT_EQ(savedName(p, c.file), c.name);
    std::filesystem::remove_all(library_ / "Added");
    log_.clear();
    // The page's edits reach the saved name.
    edit_ = [&c](PdfPuzzle& edited) {
      edited.title = c.title;
      edited.setDay(c.day);
    };
    // The reader gives the title "Read title", so a saved name with the case's title shows that it
    // was built after the confirmation and from the edited puzzle.
    EXPECT_EQ(run({{c.file, puzzleRead(puzzle("Read title", c.file))}}, true).added, 1) << c.file;
    EXPECT_TRUE(added().count(c.expected)) << c.expected;
  }
}

// A screen that is gone must not be asked anything further, and a puzzle nobody confirmed must not
// be saved.
TEST_F(PdfImportFlowTest, AScreenGoneEndsTheRun) {
  // Gone while reading: nothing is asked or saved.
  shown_ = false;
  PdfImportOutcome outcome = run({{"cat.pdf", puzzleRead(puzzle("Cat"))}}, true);
  EXPECT_EQ(outcome.added, 0);
  // The progress is closed even though the screen is gone, and no summary follows.
  EXPECT_EQ(log_.back(), "progress closed");

  // Gone during the which-puzzle question.
  shown_ = true;
  goneAfterQuestion_ = true;
  // A valid choice, so that the run can only have ended because the screen went away.
  choice_ = 0;
  log_.clear();
  outcome = run({{"a.pdf", puzzleRead(puzzle("A", "a"))},
                 {"b.pdf", puzzleRead(puzzle("B", "b"))},
                 {"answers.pdf", answersRead()}},
                true);
  EXPECT_EQ(outcome.added, 0);
  EXPECT_TRUE(added().empty());
  // The question is the last line: no confirmation and no summary came after it.
  EXPECT_EQ(log_.back().rfind("which ", 0), 0u);
}

TEST_F(PdfImportFlowTest, APuzzleTheWriterRefusesIsNotOffered) {
  PdfPuzzle huge = puzzle("Huge");
  huge.width = 80;  // beyond what a puzzle file holds
  huge.height = 80;
  // One entry per cell, 80 × 80 = 6400, so that these lists agree with the new width and height.
  huge.black.assign(6400, false);
  huge.numbers.assign(6400, 0);
  const PdfImportOutcome outcome = run({{"huge.pdf", puzzleRead(huge)}}, true);
  EXPECT_EQ(outcome.added, 0);
  // There is no "confirm" line. The refusal is found before the user is asked, and is told like
  // any unreadable PDF.
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "progress Reading the PDF…", "progress closed",
                      "problem Couldn't read huge.pdf: This PDF couldn't be read. It "}));
}

TEST(PdfImportFlowTexts, ProblemTextsByKind) {
  const std::map<std::string, std::string> starts = {
      {"scan", "This PDF is a scanned picture"},   {"unknownLayout", "QUILLET couldn't find"},
      {"noPages", "QUILLET couldn't find"},        {"notPdf", "QUILLET couldn't find"},
      {"encrypted", "This PDF couldn't be read."}, {"tooLarge", "This PDF couldn't be read."},
      {"damaged", "This PDF couldn't be read."},   {"timeout", "This PDF couldn't be read."},
  };
  for (const auto& [kind, start] : starts) {
    // rfind with position 0 looks only at the start of the text, so a result of 0 means that the
    // text begins with start.
    EXPECT_EQ(pdfProblemText(L10n::current(), PdfProblem(kind)).rfind(start, 0), 0u) << kind;
  }
}

TEST(PdfImportFlowTexts, CandidateLabelsAndNames) {
  PdfPuzzle p = puzzle("Daily");
  EXPECT_EQ(candidateLabel(p), "Daily");
  // A date text equal to the title is not repeated in the label.
  p.dateText = "Daily";
  EXPECT_EQ(candidateLabel(p), "Daily");
  p.dateText = "May 5, 2024";
  EXPECT_EQ(candidateLabel(p), "Daily · May 5, 2024");
  EXPECT_EQ(withoutExtension("Crossword.pdf"), "Crossword");
  EXPECT_EQ(withoutExtension("a.b.pdf"), "a.b");
  // The part before the last dot must not be empty, so a name that is nothing but an extension
  // stays whole.
  EXPECT_EQ(withoutExtension(".pdf"), ".pdf");
  EXPECT_EQ(withoutExtension("plain"), "plain");
}

TEST(PdfImportFlowAnswers, LettersTheWriterRefusesDoNotFit) {
  const PdfPuzzle p = puzzle("Cat");
  // A fit returns the letters themselves, not just a yes.
  EXPECT_EQ(fittingAnswers(p, answersRead()), kCat);
  Letters odd = kCat;
  // The grid still matches, but one cell the puzzle file can't hold is enough to refuse the whole
  // set.
  odd[0] = "?";
  EXPECT_FALSE(fittingAnswers(p, answersRead(odd)));
}

TEST_F(PdfImportFlowTest, APickedPdfIsRefusedUnreadOverTwentyMebibytes) {
  struct Case {
    std::uintmax_t size;
    bool read;
  } cases[] = {{20'971'520, true}, {20'971'521, false}, {10, true}};
  for (const Case& c : cases) {
    const std::filesystem::path path = library_ / "picked.pdf";
    { std::ofstream touch(path); }
    // Brings the empty file to the wanted size; the added bytes are zeros, which is enough as the
    // reader here ignores them.
    std::filesystem::resize_file(path, c.size);
    int reads = 0;
    PdfReader reader = [&reads](std::vector<std::uint8_t>) -> Task<PdfRead> {
      ++reads;
      co_return answersRead();
    };
    std::string outcome = "read";
    try {
      awaitTask(readPickedPdf(path.string(), reader));
    } catch (const PdfProblem& problem) {
      outcome = problem.kind();
    }
    EXPECT_EQ(outcome, c.read ? "read" : "tooLarge") << c.size;
    // The size has to be checked before the reader gets anything, so a refused file leaves the
    // count at 0.
    EXPECT_EQ(reads, c.read ? 1 : 0) << c.size;
  }
  // A missing file is an error of the file system and not a PdfProblem. The reader is left empty
  // because there is nothing to hand to it.
  EXPECT_THROW(awaitTask(readPickedPdf((library_ / "missing.pdf").string(), {})),
               std::system_error);
}

TEST_F(PdfImportFlowTest, APickedPdfThatCannotBeReadIsNoTooLargeOne) {
  // Small files that cannot be read: without read permission (where the user is held to
  // it), and a file whose reads fail with an input error.
  const std::filesystem::path locked = library_ / "locked.pdf";
  { std::ofstream(locked) << "%PDF-1.4"; }
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  // On Linux this file opens and reports size 0, so it passes a size check, but reading from its
  // start fails because no memory is mapped there.
  std::vector<std::string> paths = {"/proc/self/mem"};
  // Root can read the file in spite of its permissions, so this path is tried only where access is
  // really denied.
  if (::access(locked.c_str(), R_OK) != 0) paths.push_back(locked.string());
  for (const std::string& path : paths) {
    int reads = 0;
    PdfReader reader = [&reads](std::vector<std::uint8_t>) -> Task<PdfRead> {
      ++reads;
      co_return answersRead();
    };
    std::string outcome = "read";
    try {
      awaitTask(readPickedPdf(path, reader));
    } catch (const PdfProblem& problem) {
      outcome = problem.kind();
    } catch (const std::system_error& failure) {
      // Kept apart from a PdfProblem by the prefix, since a failed read must not turn into
      // "tooLarge" or another kind of bad PDF.
      outcome = "failed: " + failure.code().message();
    }
    EXPECT_TRUE(outcome.starts_with("failed: ")) << path << ": " << outcome;
    EXPECT_EQ(reads, 0) << path;
  }
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// The flow through the reader process: fake reader programs that crash or print garbage
// end as unusable PDFs, and their processes are gone.
TEST_F(PdfImportFlowTest, FakeReaderProgramsEndAsProblems) {
  struct Case {
    std::string script;
  } cases[] = {{"kill -SEGV $$"}, {"echo 'garbage'"}, {"exit 3"}};
  // The scripts end in three ways: killed by a signal, finished normally with output that is no
  // result, and stopped with exit status 3.
  for (const Case& c : cases) {
    const std::filesystem::path program = library_ / "reader";
    std::filesystem::remove(program);
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before it is started.
    std::ofstream(program) << "#!/bin/sh\n" << c.script << "\n";
    // A file made by ofstream isn't executable, and the reader is started as a program.
    chmod(program.c_str(), 0700);
    FlowScreens s = screens();
    // Only the reading is replaced; the other screens still write to log_. The script may take 500
    // milliseconds, far less than the twenty seconds awaitTask is given below.
    s.read = [program](std::vector<std::uint8_t> bytes) {
      return pdf_import_io::readPdfSafely(std::move(bytes), std::chrono::milliseconds(500),
                                          program);
    };
    log_.clear();
    const PdfImportOutcome outcome =
        awaitTask(importPrintablePdfs(s, sources({FakeFile{.name = "x.pdf", .read = std::nullopt}}),
                                      {}, library_.string(), true),
                  std::chrono::seconds(20));
    EXPECT_EQ(outcome.added, 0) << c.script;
    // All three endings give the user the same message, with no trace of how the process died.
    EXPECT_EQ(log_.back(), "problem Couldn't read x.pdf: This PDF couldn't be read. It ")
        << c.script;
  }
}

}  // namespace
}  // namespace quillet
