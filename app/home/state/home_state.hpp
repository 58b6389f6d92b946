#pragma once

// The library screen's state: the scanned entries, the feed state, the filters and the
// selection that the list shows, the parsed-puzzle cache, and the library operations that
// the page, the solver screen and the party reach it by (folder, rescan, feed checks,
// imports, restart, delete, done marks, printing). No GTK here: whatever has to ask the
// user or show something goes through `HomePageHooks`, which the page fills with its
// dialogs and message bars and a test fills with its own answers.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/model/progress.hpp"
#include "import/import.hpp"
#include "library/library.hpp"
#include "net/party/catalog_row.hpp"
#include "pdf_import/flow/pdf_import_flow.hpp"
#include "platform/async.hpp"
#include "print/render.hpp"
#include "puzzle/puz_file.hpp"
#include "sources/state/feed_ref.hpp"

namespace quillet {

class Settings;
class SourcesState;
class FeedIndex;
class PartyController;
class Retention;
struct PuzzleSource;

// What a feed check did: puzzles saved, puzzles removed by keep rules, and one text per
// feed that failed.
struct FeedCheckReport {
  int added = 0;
  int deleted = 0;
  std::vector<std::string> errors;
};

// What the page hands the feed engine for one check.
struct FeedCheckRequest {
  std::string libraryPath;
  std::shared_ptr<SourcesState> sources;
  std::function<bool(const std::string&)> isFinished;  // by entry name
  std::function<bool(const std::string&)> isStarted;
  KeySet knownKeys;
  std::function<void(const std::string&)> status;  // progress reports, or none
  std::optional<std::set<std::string>> only;       // feed ids, or none for all
};

// Runs a check through the feed engine: the hook the program gives the page.
Task<FeedCheckReport> checkWithFeedEngine(FeedCheckRequest request);

// A yes/no question with the kit's confirm dialog.
struct ConfirmQuestion {
  std::string icon;
  std::string title;
  std::string body;
  std::string confirmLabel;
};

// The question after answers came for a grid that was filled in with some wrong squares.
ConfirmQuestion markWrongQuestion();

// What the print preview is opened with.
struct PrintJob {
  std::string title;
  std::function<Task<std::vector<std::uint8_t>>(PageFormat)> document;
  bool pdfOnly = false;  // the pages are a PDF's own
  std::optional<std::vector<std::uint8_t>> printEdition;
};

// A dropped or opened file as an import source. Only a regular file is ever opened:
// anything else (a folder, a FIFO, a device) offers no bytes, so the import skips it
// without waiting on it.
ImportSource pathSource(const std::string& path);

// Whether a source goes to the PDF import: a name ending in ".pdf" (any case); or a name
// without an extension or ending in ".bin", at most 50 MiB, whose first bytes are "%PDF-".
// Only the first bytes of such a file are read.
Task<bool> isPrintablePdf(ImportSource source);

// Turns the typed folder text into the library folder: trimmed (empty: none), made
// absolute, created with its parents when missing. Throws std::system_error when the
// folder cannot be made.
std::optional<std::string> acceptLibraryFolder(const std::string& typed);

// What the page gives the state: every way of asking the user or showing something, and
// the services that tests replace. An empty callback does the default said beside it.
struct HomePageHooks {
  std::function<bool()> mounted;                  // the page is shown (default: yes)
  std::function<bool()> routeCurrent;             // no page or dialog on top (default: yes)
  std::function<void()> changed;                  // rebuild
  std::function<void(const std::string&)> toast;  // message bar on the home page
  std::function<void(const std::string&)> say;    // message bar over whatever page is on top
  // A message bar with an Undo action.
  std::function<void(const std::string&, std::function<void()>)> toastUndo;
  // The library folder dialog: the chosen absolute path, or none (default: none).
  std::function<Task<std::optional<std::string>>(std::string initialPath, bool firstRun)>
      askLibrary;
  std::function<Task<bool>(ConfirmQuestion)> confirm;  // default: no
  // The rating dialog of "Mark done": the stars (0 for none), or none when cancelled.
  std::function<Task<std::optional<int>>(std::string title, int stars)> rate;
  // Shows the notice naming followed feeds that were withdrawn; completes when it is closed.
  // The state has marked them told and saved that before it asks.
  std::function<Task<void>(std::vector<PuzzleSource>)> showWithdrawn;
  // Runs an import job with its progress, passphrase and summary dialogs; the result, or
  // none when it was cancelled, failed or had no summary (default: the job once, without
  // dialogs).
  std::function<Task<std::optional<ImportResult>>(std::string label, std::string libraryPath,
                                                  KeySet knownKeys, ImportRun job)>
      runImport;
  // The PDF import into the library at `libraryPath`: the puzzles it added and the sources
  // it did not take (default: none, which hands all of them to the ordinary import, which
  // stores them as PDF-only entries). `strict`: every file offered was picked or fetched
  // as a PDF.
  std::function<Task<pdf_import_flow::PdfImportOutcome>(std::vector<ImportSource>, KeySet knownKeys,
                                                        std::string libraryPath, bool strict)>
      importPdfs;
  // Lets the user pick one PDF and reads it: the read, or none when nothing was picked.
  // Fails with PdfProblem, or with anything else for a file that could not be read. None:
  // answers are not added from the library.
  std::function<Task<std::optional<PdfRead>>()> pickSolution;
  std::function<Task<void>(PrintJob)> showPrint;  // completes when the preview is closed
  // Opens the solver screen; completes when it is closed. `stars` of `finished` 0: none.
  std::function<Task<void>(Entry, PuzFile, std::function<void(Entry, int)> finished)> openSolver;
  // Offers the library puzzle `key` to the party that this device hosts; completes when the
  // party was asked to play it. None: a host's play does nothing.
  std::function<Task<void>(std::shared_ptr<PartyController>, std::string key)> playForParty;
  // After a scan: a new random suggestion when the list model finds no current one (the
  // stored name is of no entry, or a feed filter leaves nothing to stand in for it).
  std::function<void()> pickSuggestion;
  // Start steps that belong to other parts of the program: none by default.
  std::function<void()> resumeParty;
  std::function<void()> whatsNew;
  std::function<Task<bool>()> takeLaunch;  // started from a new-puzzles notification
  // Services.
  std::function<Task<std::vector<Entry>>(std::string libraryPath)> scan;  // scanLibrary
  std::function<Task<void>(std::shared_ptr<SourcesState>)> refreshCatalog;
  // The feed engine's check. None: feeds are not checked.
  std::function<Task<FeedCheckReport>(FeedCheckRequest)> checkSources;
  std::function<std::chrono::system_clock::time_point()> now;
};

// What a finished puzzle leaves behind, wherever it was played from: its stars in the
// settings (0 removes them), solved on this device, done on the local day of `now`, and,
// with the global ratings store, a rating with the solving time of its saved progress.
// Then saves the settings; throws when that fails (the rating is queued by then).
void recordFinished(Settings& settings, const Entry& entry, int stars,
                    std::chrono::system_clock::time_point now);

class HomePageState {
 public:
  using DateRange = std::pair<std::chrono::sys_days, std::chrono::sys_days>;

  // `settings` becomes Settings::live() too; `sources` defaults to SourcesState::live().
  HomePageState(std::shared_ptr<Settings> settings, HomePageHooks hooks,
                std::shared_ptr<SourcesState> sources = nullptr);
  ~HomePageState();
  HomePageState(const HomePageState&) = delete;
  HomePageState& operator=(const HomePageState&) = delete;

  // What the list model reads (its names as the page's own).
  std::vector<Entry> entries;  // the last scan's, in scan order
  std::map<std::string, SolveSummary> summaries;
  std::string search;
  std::optional<DateRange> dateRange;
  int ratingFilter = 0;  // 0 none, -1 without community stars, N: at least N stars
  std::optional<std::string> feedFilter;
  std::set<std::string> selected;
  bool loading = true;  // a shown scan runs, or the first one has not ended
  bool dragging = false;
  bool printing = false;
  bool spansLanguages = false;

  Settings& settings() const { return *settings_; }
  const std::shared_ptr<Settings>& settingsPtr() const { return settings_; }
  SourcesState& sources() const { return *sources_; }
  const std::shared_ptr<SourcesState>& sourcesPtr() const { return sources_; }
  std::optional<std::string> libraryPath() const;
  FeedIndex feedIndex() const;
  std::mt19937& random() { return random_; }
  Lifetime::Token token() const { return life_.token(); }
  // Ends the state's life before it is destroyed (the page left the navigator).
  void dispose();

  // Start-up and folder.
  Task<void> start();
  // Connects the global account sync engine, when there is one, to this page: its callback
  // after applying records, the live settings and the library's puzzle keys.
  void attachAccountSync();
  // What the engine calls after applying records from the server: the synced theme mode,
  // colour scheme and language take effect, and a shown page reloads its progress.
  void syncApplied();
  Task<void> startFeeds(bool automatic);
  // Refreshes the source catalogue unless the one applied is recent (before a feed's
  // browse page opens).
  Task<void> refreshCatalog();
  Task<std::optional<std::string>> askLibrary(bool firstRun);
  Task<std::optional<std::string>> changeLibrary();
  // Scans the library folder and applies the result. Of overlapping scans only the one
  // started last applies; a failing scan keeps the list and says why.
  Task<void> rescan(bool quiet = false);
  // Why the last scan that applied failed (the text shown for it), or none.
  const std::optional<std::string>& lastScanFailure() const { return scanFailure_; }
  void save();
  Task<void> addOpened();
  // The application came back: a quiet rescan 700 ms after the last of several resumes,
  // unless a shown scan runs or no folder is set by then.
  void resumed();

  // The handle.
  void say(const std::string& text);
  void toast(const std::string& text);
  std::vector<CatalogRow> rows(const std::string& query) const;
  std::optional<std::vector<std::uint8_t>> bytesFor(const std::string& key) const;
  std::optional<PuzzleRef> refFor(const std::string& key) const;
  bool refWithdrawn(const PuzzleRef& ref) const;
  bool puzzleWithdrawn(const std::string& key) const;
  Task<std::string> saveShared(std::vector<std::uint8_t> bytes, std::string title);
  void finished(const Entry& entry, int stars);
  void setDone(const Entry& entry, bool done);
  void setStars(const Entry& entry, int stars);
  // The solver screen closed: while the page is shown, the progress it saved is read again
  // and the page rebuilt.
  void reloadSummaries();

  // Playing.
  Task<void> play(std::optional<Entry> entry, std::optional<Entry> suggestion);

  // Feed checks.
  Task<FeedCheckReport> checkSources(bool automatic = false,
                                     std::optional<std::set<std::string>> only = std::nullopt,
                                     std::function<void(const std::string&)> status = nullptr);
  KeySet knownKeys() const;
  bool isStarted(const std::string& name) const;
  bool isFinished(const std::string& name) const;
  Task<void> tellWithdrawn();
  bool checking() const { return checking_; }

  // Imports.
  Task<void> addFiles(std::vector<std::string> paths);
  // Runs an import job under the page's dialogs; rescans when it added puzzles.
  Task<void> runImport(std::string label, ImportRun job);
  // Hands printable PDFs to the PDF import; the sources left for the ordinary import
  // (all of them without a folder, or when the page is not shown).
  Task<std::vector<ImportSource>> importPdfs(std::vector<ImportSource> sources, bool strict);
  // Adds the answers of a picked solution PDF to the entry's answerless .puz file, under
  // its old key so that its progress stays; offers to mark the wrong squares of a grid
  // that was filled in. Every failure is one message and writes nothing.
  Task<void> importSolution(Entry entry);
  // How many of the feed's library puzzles `rule` would delete now (a dry run); none
  // without a library folder.
  Task<std::optional<int>> countRetention(std::string feedId, Retention rule);

  // Puzzle actions.
  Task<void> restart(Entry entry);
  Task<void> markDone(std::optional<Entry> suggestion);
  void markNotDone(const Entry& entry);
  Task<void> remove(Entry entry);
  Task<void> deleteSelected();
  void clearSelection();
  Task<void> print(std::optional<Entry> suggestion);

  // Status helpers the operations share.
  std::optional<PuzFile> puzFor(const Entry& entry);
  void forgetPuzzle(const std::string& name) { puzzleCache_.erase(name); }
  std::size_t cachedPuzzles() const { return puzzleCache_.size(); }
  double progressOf(const Entry& entry) const;
  int secondsOf(const Entry& entry) const;
  bool isDone(const Entry& entry) const;

 private:
  struct CachedPuzzle {
    std::optional<PuzFile> puzzle;  // none: unreadable
    std::optional<std::string> path;
    std::optional<std::chrono::system_clock::time_point> modified;
    std::optional<std::string> key;
  };

  bool shown() const;
  bool routeCurrent() const;
  void changed();
  std::chrono::system_clock::time_point now() const;
  void applyScan(std::vector<Entry> scanned);
  void pruneCache();
  Task<void> importFiles(std::string label, std::vector<ImportSource> sources);
  void saveQuietly();
  const Entry* entryNamed(const std::string& name) const;
  void releaseCheck();

  std::shared_ptr<Settings> settings_;
  HomePageHooks hooks_;
  std::shared_ptr<SourcesState> sources_;
  std::mt19937 random_{std::random_device{}()};
  std::map<std::string, CachedPuzzle> puzzleCache_;
  bool checking_ = false;
  std::deque<Later<bool>> checkQueue_;
  std::uint64_t scanSerial_ = 0;
  std::optional<std::string> scanFailure_;
  std::uint64_t resumeSerial_ = 0;
  Lifetime life_;
};

namespace main {
// The live home page's state while a home page lives, else null. A newer page replaces it;
// an older page's end leaves a newer one in place.
HomePageState* homeHandle();
void setHomeHandle(HomePageState* state);
void clearHomeHandle(const HomePageState* state);

// The current entries and the feed index of the library, as the solver screen and the
// stats page count them. None until a home page set it.
struct LibraryView {
  std::vector<Entry> entries;
  std::shared_ptr<SourcesState> sources;
  std::string libraryPath;
};
using LibraryProvider = std::function<LibraryView()>;
LibraryProvider& libraryProvider();
}  // namespace main

}  // namespace quillet
