/*
 * Drives HomePageState through its start, rescans, feed checks and synced settings, using real
 * files in a temporary library and hooks in place of the dialogs, scans and downloads. A start
 * goes from choosing the folder to a scan and then to the feed check, and counters or recorded
 * arguments in the hooks show which steps ran and in what order. Work that the page starts without
 * waiting for it is observed by running the event loop until a condition holds or a time limit
 * passes. Tests that need a fresh page reset state, set their hooks and only then call home()
 * again.
 */
#include "home/state/home_state.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "account/storage/account_storage.hpp"
#include "account/sync/account_sync.hpp"
#include "l10n/l10n.hpp"
#include "library/library_scan.hpp"
#include "sources/state/state.hpp"
#include "support/home_support.hpp"
#include "support/http_server.hpp"
#include "support/ipuz_support.hpp"
#include "support/scoped_env.hpp"
#include "theme/theme.hpp"

using namespace quillet;
using testing_support::awaitTask;
using testing_support::entryOf;
using testing_support::HomeStateTest;
using testing_support::runLoopUntil;
namespace fs = std::filesystem;

namespace {

const fs::path fixtures = QUILLET_FIXTURES_DIR;

class HomeStartTest : public HomeStateTest {};

TEST(HomeFolder, TheTypedFolderIsTrimmedMadeAbsoluteAndCreated) {
  char tmpl[] = "/tmp/quillet-folder-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl;
  // Relative paths are typed from here; the test's own folder comes back at the end.
  struct Cwd {
    // Takes the old working directory before the constructor's body changes it. The destructor
    // goes back there first and only then deletes root, so the process is never left in a deleted
    // folder.
    fs::path before = fs::current_path();
    fs::path root;
    explicit Cwd(fs::path at) : root(std::move(at)) { fs::current_path(root); }
    ~Cwd() {
      fs::current_path(before);
      fs::remove_all(root);
    }
  } cwd(root);
  // Blank input chooses nothing. Otherwise the result is a normalised absolute path: "made/" loses
  // its slash, and "new/deep/../Other" becomes new/Other under root.
  struct Case {
    const char* typed;
    std::optional<std::string> folder;  // relative to root; none: nothing chosen
  } cases[] = {
      {"", std::nullopt},
      {"   \t ", std::nullopt},
      {"  new/deep/Puzzles  ", "new/deep/Puzzles"},
      {"made/", "made"},
      {"new/deep/../Other", "new/Other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto chosen = acceptLibraryFolder(c.typed);
    ASSERT_EQ(chosen.has_value(), c.folder.has_value());
    if (!c.folder) continue;
    // Compares strings, not folders, so a leftover slash or ".." would fail even though it leads
    // to the same place.
    EXPECT_EQ(*chosen, (root / *c.folder).string());
    EXPECT_TRUE(fs::is_directory(*chosen));
  }
  // Under a regular file no folder can be made.
  { std::ofstream(root / "file") << "x"; }
  // A folder that cannot be made is an error, unlike blank input, which gives an empty optional.
  EXPECT_THROW(acceptLibraryFolder((root / "file" / "sub").string()), std::system_error);
}

TEST_F(HomeStartTest, AFirstStartSavesTheTypedFolderBeforeItScansTheNestedLibrary) {
  // A folder of every kind the library takes, in subfolders, and a damaged puzzle.
  put("2026/May/week.puz", puz("Week"));
  // Shares folder and stem with week.puz, so the two become one entry that has a pdfPath.
  // flyer.pdf below has no puzzle beside it and is listed without a puzPath.
  put("2026/May/week.pdf", bytes("%PDF-1.4 print\n"));
  fs::copy_file(fixtures / "ipuz" / "daily.ipuz", library / "2026" / "daily.ipuz");
  fs::create_directories(library / "deep" / "er");
  fs::copy_file(fixtures / "jpz" / "small.jpz", library / "deep" / "er" / "small.jpz");
  fs::copy_file(fixtures / "xd" / "rebus_circles.xd", library / "deep" / "rebus_circles.xd");
  put("deep/flyer.pdf", bytes("%PDF-1.4 a flyer\n"));
  put("broken.puz", bytes("not a crossword at all"));

  const fs::path typed = library;  // the user types it with spaces around
  std::vector<std::pair<std::string, bool>> asked;
  hooks.askLibrary = [&](std::string initial, bool firstRun) -> Task<std::optional<std::string>> {
    asked.emplace_back(initial, firstRun);
    co_return acceptLibraryFolder("  " + typed.string() + "  ");
  };
  std::optional<std::string> savedAtScan;
  hooks.scan = [&](std::string path) -> Task<std::vector<Entry>> {
    // Reads the settings file from disk at the moment the scan begins. Looking only after start()
    // could not tell whether the folder was saved before the scan or after it.
    savedAtScan = Settings::loadFrom(Settings::file())->libraryPath;
    auto entries = co_await library::scanLibrary(path);
    co_return entries;
  };
  bool checked = false;
  hooks.checkSources = [&](FeedCheckRequest) -> Task<FeedCheckReport> {
    checked = true;
    co_return FeedCheckReport{};
  };
  // A new page counts as loading before start() is called, so the spinner is there from the
  // beginning.
  ASSERT_TRUE(home().loading);
  awaitTask(home().start());

  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].second) << "no folder was set: the welcome form";
  EXPECT_EQ(savedAtScan, typed.string());
  EXPECT_EQ(settings->libraryPath, typed.string());
  EXPECT_FALSE(home().loading);
  // The damaged puzzle, with no PDF beside it, is listed as a skipped file.
  EXPECT_EQ(names(), (std::vector<std::string>{"broken", "daily", "flyer", "rebus_circles", "small",
                                               "week"}));
  ASSERT_TRUE(entry("broken").unreadable.has_value());
  EXPECT_EQ(entry("broken").unreadable->why(), Why::notAcrossLite);
  EXPECT_TRUE(entry("week").pdfPath.has_value());
  EXPECT_FALSE(entry("flyer").puzPath.has_value());
  // Never checked before: the automatic check is due.
  EXPECT_TRUE(runLoopUntil([&] { return checked; }));
}

TEST_F(HomeStartTest, ADeletedFolderIsAskedForAgainAndCancelLeavesAnEmptyLibraryUnchecked) {
  // The path is set but never created, which from the page's side is the same as a folder that has
  // been deleted.
  const std::string gone = (dir / "was-here").string();
  settings->libraryPath = gone;
  std::vector<std::pair<std::string, bool>> asked;
  hooks.askLibrary = [&](std::string initial, bool firstRun) -> Task<std::optional<std::string>> {
    asked.emplace_back(initial, firstRun);
    // An empty optional is how the dialog reports that it was cancelled.
    co_return std::nullopt;
  };
  int scans = 0;
  hooks.scan = [&](std::string) -> Task<std::vector<Entry>> {
    ++scans;
    co_return std::vector<Entry>{};
  };
  int checks = 0;
  int refreshes = 0;
  hooks.checkSources = [&](FeedCheckRequest) -> Task<FeedCheckReport> {
    ++checks;
    co_return FeedCheckReport{};
  };
  hooks.refreshCatalog = [&](std::shared_ptr<SourcesState>) -> Task<void> {
    ++refreshes;
    co_return;
  };
  awaitTask(home().start());
  // Let anything started without waiting run.
  runLoopUntil([] { return false; }, std::chrono::milliseconds(50));

  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(gone, false)) << "prefilled, and it can be cancelled";
  EXPECT_FALSE(home().loading);
  EXPECT_TRUE(home().entries.empty());
  EXPECT_EQ(settings->libraryPath, gone);
  // These zeros count only because the loop ran for another 50 ms after start(); a scan or check
  // begun without waiting would have shown up by then. Cancelling also leaves the saved path
  // alone, so the folder can come back.
  EXPECT_EQ(scans, 0);
  EXPECT_EQ(checks, 0);
  EXPECT_EQ(refreshes, 0);
}

TEST_F(HomeStartTest, AFailingScanKeepsTheListClearsTheSpinnerAndSaysWhy) {
  useLibrary();
  put("one.puz", puz("One"));
  rescan();
  ASSERT_EQ(names(), std::vector<std::string>{"one"});

  // The folder can no longer be listed.
  state.reset();
  // The co_return after the throw is never reached, but it makes the lambda a coroutine. The error
  // therefore becomes the task's failure, met where the scan is awaited, instead of leaving the
  // call itself.
  hooks.scan = [](std::string path) -> Task<std::vector<Entry>> {
    throw std::system_error(std::make_error_code(std::errc::permission_denied), path);
    co_return std::vector<Entry>{};
  };
  auto before = std::make_unique<HomePageState>(settings, hooks, sources);
  // Puts a known list in place by hand, so that the checks after the failed rescan can tell "kept"
  // from "emptied".
  before->entries = {entryOf("one")};
  before->loading = false;
  awaitTask(before->rescan());
  EXPECT_FALSE(before->loading);
  ASSERT_EQ(before->entries.size(), 1u);
  EXPECT_EQ(before->entries[0].name, "one");
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_NE(toasts[0].find("Your puzzles folder couldn't be read: "), std::string::npos)
      << toasts[0];
  EXPECT_NE(toasts[0].find("Permission denied"), std::string::npos) << toasts[0];

  // At start the same failure ends the spinner and the start goes on to the feeds.
  toasts.clear();
  // Only one page should be alive for the second half, and the new one is built after checkSources
  // has been set.
  before.reset();
  bool checked = false;
  hooks.checkSources = [&](FeedCheckRequest) -> Task<FeedCheckReport> {
    checked = true;
    co_return FeedCheckReport{};
  };
  state = std::make_unique<HomePageState>(settings, hooks, sources);
  awaitTask(home().start());
  EXPECT_FALSE(home().loading);
  EXPECT_EQ(toasts.size(), 1u);
  EXPECT_TRUE(runLoopUntil([&] { return checked; }));
}

TEST_F(HomeStartTest, OfOverlappingScansOnlyTheOneStartedLastApplies) {
  useLibrary();
  // Each scan waits until the test lets it end with the list it was given.
  struct Pending {
    // The gate that holds a scan open. The coroutine and the test share the Pending object, so the
    // test can fill in result first and then open the gate with give().
    Later<bool> go;
    std::vector<Entry> result;
  };
  std::vector<std::shared_ptr<Pending>> scans;
  hooks.scan = [&](std::string) -> Task<std::vector<Entry>> {
    auto pending = std::make_shared<Pending>();
    scans.push_back(pending);
    co_await pending->go;
    co_return pending->result;
  };
  // Both names are selected at first. Applying a scan drops selected names that are missing from
  // its list, so {"old", "kept"} shrinks to {"kept"} when the newer scan ends.
  home().selected = {"old", "kept"};
  Task<void> older = home().rescan();
  Task<void> newer = home().rescan(true);
  // Both scans have already reached their gates, though neither task has been awaited yet.
  ASSERT_EQ(scans.size(), 2u);
  scans[0]->result = {entryOf("old"), entryOf("kept")};
  scans[1]->result = {entryOf("kept")};

  // The newer one ends first, the older one last: the older one must not bring "old" back.
  scans[1]->go.give(true);
  awaitTask(newer);
  EXPECT_EQ(names(), std::vector<std::string>{"kept"});
  // The spinner goes out with the newest scan, even though the older one is still waiting.
  EXPECT_FALSE(home().loading);
  scans[0]->go.give(true);
  awaitTask(older);
  EXPECT_EQ(names(), std::vector<std::string>{"kept"});
  EXPECT_EQ(home().selected, std::set<std::string>{"kept"});
}

TEST_F(HomeStartTest, ARescanDropsCachedPuzzlesWhoseFileChanged) {
  useLibrary();
  put("a.puz", puz("First A"));
  put("b.puz", puz("Only B"));
  put("c.puz", puz("Same C"));
  put("d.puz", puz("Old D"));
  rescan();
  // Reading each puzzle once is what puts it in the cache; the scan alone is not relied on for
  // that.
  for (const char* name : {"a", "b", "c", "d"}) {
    ASSERT_TRUE(home().puzFor(entry(name)).has_value()) << name;
  }
  ASSERT_EQ(home().cachedPuzzles(), 4u);

  // "a" is replaced under its name by another puzzle (another key and time); "d" is
  // written again later with another title but the same grid (the same key); "b" goes;
  // "c" stays as it was.
  const auto later = fs::last_write_time(library / "c.puz") + std::chrono::seconds(5);
  put("a.puz", puz("Second A", "DOGS.EWER"));
  // The time is set by hand because files written moments apart could carry the same time on a
  // coarse file system.
  fs::last_write_time(library / "a.puz", later);
  put("d.puz", puz("New D"));
  // The new title leaves the key unchanged, so the later time is the only sign that the cached "d"
  // is out of date.
  fs::last_write_time(library / "d.puz", later);
  fs::remove(library / "b.puz");
  rescan();
  EXPECT_EQ(home().cachedPuzzles(), 1u) << "only the unchanged one stays";
  // Asking for a dropped puzzle reads its file again, which is why the new titles appear from here
  // on.
  EXPECT_EQ(home().puzFor(entry("a"))->title(), "Second A");
  EXPECT_EQ(home().puzFor(entry("d"))->title(), "New D");
  EXPECT_EQ(home().puzFor(entry("c"))->title(), "Same C");
}

// The pauses are tied to the wait that resumed() makes before it scans: 300 ms must be shorter
// than that wait, so that the second resume overtakes the first, and 900 ms must be longer, so
// that a stray scan would be seen.
TEST_F(HomeStartTest, ResumesCloseTogetherRescanOnceQuietlyAndNotDuringAShownScan) {
  useLibrary();
  int scans = 0;
  std::vector<bool> loadingAtScan;
  hooks.scan = [&](std::string path) -> Task<std::vector<Entry>> {
    ++scans;
    // Samples the flag as the scan starts, since by the time the scan has ended the flag would be
    // false for shown and quiet scans alike.
    loadingAtScan.push_back(state->loading);
    auto entries = co_await library::scanLibrary(path);
    co_return entries;
  };
  rescan();
  ASSERT_EQ(scans, 1);
  home().resumed();
  runLoopUntil([] { return false; }, std::chrono::milliseconds(300));
  home().resumed();
  ASSERT_TRUE(runLoopUntil([&] { return scans == 2; }));
  EXPECT_FALSE(loadingAtScan.back()) << "a quiet rescan shows no spinner";
  // The first resume's wait has ended too, without a scan of its own.
  runLoopUntil([] { return false; }, std::chrono::milliseconds(900));
  EXPECT_EQ(scans, 2);

  // While a shown scan runs, a resume adds none.
  home().loading = true;
  // No scan is really running here; the loading flag alone is enough to hold a resume back.
  home().resumed();
  runLoopUntil([] { return false; }, std::chrono::milliseconds(900));
  EXPECT_EQ(scans, 2);
}

TEST_F(HomeStartTest, TheHandleFollowsTheNewestPageAndTheProviderItsEntries) {
  useLibrary();
  put("a.puz", puz("A"));
  rescan();
  EXPECT_EQ(main::homeHandle(), state.get());
  auto newer = std::make_unique<HomePageState>(settings, hooks, sources);
  EXPECT_EQ(main::homeHandle(), newer.get());
  // The older page must give up the handle only if the handle still points to it. Clearing it
  // regardless would cut off the newer page.
  state.reset();
  EXPECT_EQ(main::homeHandle(), newer.get()) << "an older page's end leaves the newer one";
  newer->entries = {entryOf("x"), entryOf("y")};
  // The provider looks up the current page when it is called, so it sees entries set after that
  // page was built. With no page left it can still be called and returns an empty view.
  const auto view = main::libraryProvider()();
  EXPECT_EQ(view.entries.size(), 2u);
  EXPECT_EQ(view.libraryPath, library.string());
  newer.reset();
  EXPECT_EQ(main::homeHandle(), nullptr);
  EXPECT_TRUE(main::libraryProvider()().entries.empty());
}

// ---------------------------------------------------------------------------------------
// Feed checks

class HomeFeedTest : public HomeStateTest {
 protected:
  // Replaces the clock and the feed check before a page exists. The fake check writes a real file,
  // but the number it reports comes from addedPerCheck, so a test can make the two disagree. While
  // hold is set, the check stays unfinished after its file has been written.
  void SetUp() override {
    HomeStateTest::SetUp();
    useLibrary();
    // Reads the member at every call, so the page and the test agree on one fixed time.
    hooks.now = [this] { return now; };
    hooks.checkSources = [this](FeedCheckRequest request) -> Task<FeedCheckReport> {
      ++checks;
      requests.push_back(request);
      // The feed saves one new puzzle into the library.
      put("Sources/Daily/new-" + std::to_string(checks) + ".puz",
          puz("New " + std::to_string(checks)));
      FeedCheckReport report;
      report.added = addedPerCheck;
      if (hold) co_await *hold;
      co_return report;
    };
  }

  std::chrono::system_clock::time_point now =
      std::chrono::sys_days(std::chrono::year(2026) / 12 / 15) + std::chrono::hours(10);
  int checks = 0;
  int addedPerCheck = 1;
  std::vector<FeedCheckRequest> requests;
  std::optional<Later<bool>> hold;
};

TEST_F(HomeFeedTest, TheStartChecksFeedsLastCheckedThreeHoursAgoOrInTheFuture) {
  using namespace std::chrono;
  struct Case {
    const char* what;
    // Subtracted from now, which is 10:00: three hours gives 07:00 and is due, 2 h 59 min gives
    // 07:01 and is not. A negative value gives 11:00, a time still to come, which also counts as
    // due.
    std::optional<system_clock::duration> ago;  // none: never checked
    bool checks;
  } cases[] = {
      {"never", std::nullopt, true},       {"4 h ago", hours(4), true},
      {"exactly 3 h ago", hours(3), true}, {"2 h 59 min ago", hours(2) + minutes(59), false},
      {"just now", seconds(0), false},     {"an hour from now (clock set back)", -hours(1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case needs a page of its own and no leftovers. With checks back at 0 and the Sources
    // folder gone, the file written is again new-1.puz and is the only entry.
    state.reset();
    toasts.clear();
    checks = 0;
    fs::remove_all(library / "Sources");
    sources->lastAutoCheck.reset();
    if (c.ago) sources->lastAutoCheck = now - *c.ago;
    const auto before = sources->lastAutoCheck;
    awaitTask(home().start());
    ASSERT_TRUE(runLoopUntil([&] { return !home().checking(); }));
    // Stops as soon as the toast appears, with 5 seconds as the upper limit. Where no toast is
    // expected, it watches for 50 ms before the checks below.
    runLoopUntil([&] { return !toasts.empty(); }, milliseconds(c.checks ? 5000 : 50));
    EXPECT_EQ(checks, c.checks ? 1 : 0);
    if (c.checks) {
      EXPECT_EQ(sources->lastAutoCheck, now);
      // Loads the state from disk again, so a time that was changed only in memory would not pass.
      EXPECT_EQ(SourcesState::load()->lastAutoCheck, now) << "saved";
      EXPECT_EQ(toasts, std::vector<std::string>{"1 new puzzle from your puzzle feeds."});
      EXPECT_EQ(names(), std::vector<std::string>{"new-1"}) << "rescanned after the check";
    } else {
      EXPECT_EQ(sources->lastAutoCheck, before);
      EXPECT_TRUE(toasts.empty());
    }
  }
}

// Uses hold to keep the first check open while others are asked for, so that the overlap does not
// depend on timing.
TEST_F(HomeFeedTest, ChecksRunOneAtATimeAndOnlyAutomaticOnesSpeak) {
  rescan();
  hold.emplace();
  Task<FeedCheckReport> manual = home().checkSources(false);
  ASSERT_TRUE(home().checking());
  // An automatic check meanwhile does nothing at all; a second manual one waits its turn.
  auto automatic = awaitTask(home().checkSources(true));
  // The automatic check came back while the first was still held, so it did not queue; its report
  // is an empty one.
  EXPECT_EQ(automatic.added, 0);
  Task<FeedCheckReport> queued = home().checkSources(false, std::set<std::string>{"daily"});
  runLoopUntil([] { return false; }, std::chrono::milliseconds(30));
  // The queued check has not reached the hook yet, although the loop has had time to run it.
  EXPECT_EQ(checks, 1);
  // The copy shares its gate with the original, so giving through it wakes the waiting check. hold
  // is emptied beforehand, or the queued check would stop at the gate as well.
  Later<bool> release = *hold;
  hold.reset();
  release.give(true);
  EXPECT_EQ(awaitTask(manual).added, 1);
  EXPECT_EQ(awaitTask(queued).added, 1);
  EXPECT_EQ(checks, 2);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].only, std::set<std::string>{"daily"});
  // The page rescanned after the first check and before it put together the second request;
  // otherwise this set would still be empty.
  EXPECT_TRUE(requests[1].knownKeys.size() == 1u) << "the first check's puzzle is known now";
  EXPECT_TRUE(toasts.empty()) << "manual checks leave the message to their page";
  EXPECT_FALSE(home().checking());

  // A check that adds and deletes nothing does not rescan.
  addedPerCheck = 0;
  int scans = 0;
  state.reset();
  sources->lastAutoCheck.reset();
  hooks.scan = [&](std::string path) -> Task<std::vector<Entry>> {
    ++scans;
    auto entries = co_await library::scanLibrary(path);
    co_return entries;
  };
  awaitTask(home().checkSources(true));
  // The fake check did write a file, but its report says nothing was added. The rescan is decided
  // by the report.
  EXPECT_EQ(scans, 0);
}

TEST_F(HomeFeedTest, TheSuggestionCountsAsFinishedByItsProgressOnly) {
  // Summaries are found by puzzle key, while the completed dates are stored under the entry's
  // name. "s" has both, and as the suggestion only its 0.5 progress counts, so it is started but
  // not finished. "done" has just a date, which is enough for any entry that is not the
  // suggestion.
  home().entries = {entryOf("s", "", "00000000000000aa"), entryOf("done", "", "00000000000000bb"),
                    entryOf("fresh")};
  home().summaries["00000000000000aa"] = SolveSummary{0.5, 10, {}};
  settings->suggestion = "s";
  settings->completed["s"] = "2026-12-01";
  settings->completed["done"] = "2026-12-01";
  struct Case {
    const char* name;
    bool started, finished;
  } cases[] = {{"s", true, false},
               {"done", false, true},
               {"fresh", false, false},
               {"missing", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(home().isStarted(c.name), c.started);
    EXPECT_EQ(home().isFinished(c.name), c.finished);
  }
  // The suggestion becomes finished once its summary reaches 1; the date it already had made no
  // difference.
  home().summaries["00000000000000aa"].progress = 1;
  EXPECT_TRUE(home().isFinished("s"));
}

TEST_F(HomeFeedTest, AKeepRulesDryRunCountsWhatItWouldDeleteAndDeletesNothing) {
  // The files are ten days old, an hour apart. "days:7" therefore covers all three, less the
  // spared suggestion "b", which gives 2. "days:30" reaches none of them, "newest:10" has room for
  // all three, and "finished" finds no finished puzzle.
  const auto saved = now - std::chrono::hours(24 * 10);
  SourceState& daily = sources->of("daily");
  for (int i = 0; i < 3; ++i) {
    const std::string path = "Sources/Daily/" + std::string(1, static_cast<char>('a' + i)) + ".puz";
    put(path, puz(path));
    daily.files.set(path, saved + std::chrono::hours(i));
  }
  rescan();
  // "b" is the suggestion: started and not finished, it is spared by every rule.
  settings->suggestion = "b";
  struct Case {
    const char* rule;
    std::optional<int> count;
  } cases[] = {{"all", 0}, {"days:7", 2}, {"days:30", 0}, {"newest:10", 0}, {"finished", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(awaitTask(home().countRetention("daily", Retention::parse(c.rule))), c.count);
  }
  // A dry run must leave the feed's records, the page's list and the files on disk as they were.
  EXPECT_EQ(sources->of("daily").files.size(), 3u);
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(std::filesystem::exists(library / "Sources/Daily/a.puz"));
  settings->libraryPath.reset();
  // With no library folder there is nothing to count, and the answer is an empty optional, not 0.
  EXPECT_EQ(awaitTask(home().countRetention("daily", Retention::parse("days:7"))), std::nullopt);
}

TEST_F(HomeFeedTest, AWithdrawnFollowedFeedIsToldOnceFromTheSitesCatalogue) {
  testing_support::TestHttpServer server;
  // Makes the page fetch its catalogue from the local server for as long as this object lives.
  testing_support::ScopedEnv site("QUILLET_SITE", server.origin());
  server.serve("/sources.json",
               R"({"sources":[],"withdrawn":[{"id":"old-feed","reason":"asked to"}]})");
  PuzzleSource followed;
  followed.id = "old-feed";
  followed.name = "Old Feed";
  followed.url = "https://old.example/feed";
  // The feed has to be followed, since the notice concerns withdrawn feeds that the user follows.
  sources->addFromDirectory(followed);
  hooks.refreshCatalog = nullptr;  // the real download, from the loopback site
  std::vector<std::vector<std::string>> told;
  hooks.showWithdrawn = [&](std::vector<PuzzleSource> feeds) -> Task<void> {
    std::vector<std::string> ids;
    for (const auto& feed : feeds) ids.push_back(feed.id);
    told.push_back(ids);
    co_return;
  };
  rescan();
  // Both rounds download the same catalogue, as the two hits show, and "old-feed" is listed as
  // withdrawn each time. Only the remembered withdrawnTold set keeps the second round from telling
  // the user again.
  awaitTask(home().startFeeds(true));
  awaitTask(home().startFeeds(true));
  EXPECT_EQ(server.hits("/sources.json"), 2);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], std::vector<std::string>{"old-feed"});
  EXPECT_TRUE(SourcesState::load()->withdrawnTold.contains("old-feed")) << "saved as told";
}

TEST_F(HomeStartTest, SyncedAppearanceSettingsTakeEffectAsTheyArrive) {
  // Theme, colour scheme and language are shared by the whole process, so their values are taken
  // before the test changes them and put back when it ends, whether or not a check failed.
  struct Restore {
    ThemeMode theme = themeChoice().value();
    AppScheme scheme = schemeChoice().value();
    std::string language = L10n::choice().value();
    ~Restore() {
      themeChoice().set(theme);
      schemeChoice().set(scheme);
      L10n::choice().set(language);
      AccountSync::setGlobal(nullptr);
    }
  } restore;
  // Starts from values other than the ones about to arrive, so the checks cannot pass without a
  // change.
  themeChoice().set(ThemeMode::light);
  schemeChoice().set(AppScheme::standard());
  AccountSync::Collaborators with;
  with.clock = [] { return std::int64_t{1'700'000'000'000}; };
  with.storage = AccountStorage(dir);
  // Never calls the function it is handed and returns a cancel function that does nothing, so no
  // delayed sync work runs during the test.
  with.timer = [](std::int64_t, std::function<void()>) { return std::function<void()>([] {}); };
  AccountSync engine(with);
  AccountSync::setGlobal(&engine);
  // Comes after setGlobal(), so that the engine is in place when the page attaches to it.
  home().attachAccountSync();

  // Another device chose the dark theme, a colour theme and German.
  const Json record = {{"themeMode", {{"t", 5}, {"v", "dark"}}},
                       {"colorTheme", {{"t", 5}, {"v", {"sunrise", nullptr, nullptr}}}},
                       {"language", {{"t", 5}, {"v", "de"}}}};
  // The value under "v" has to reach both the stored settings and the live choice: "dark" ends up
  // in settings->themeMode and also switches themeChoice(). For colorTheme the first item of the
  // array is the scheme's id.
  engine._apply("settings", record, *settings);
  engine._finishApply(*settings);
  EXPECT_EQ(settings->themeMode, "dark");
  EXPECT_EQ(themeChoice().value(), ThemeMode::dark);
  EXPECT_EQ(schemeChoice().value().id(), "sunrise");
  EXPECT_EQ(L10n::choice().value(), "de");
}

}  // namespace
