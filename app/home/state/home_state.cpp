/*
 * Holds the library's state behind the home page: the scanned entries, their progress, the parsed
 * puzzles and the selection. start settles the folder, scans it, and then sets off the feeds and
 * the files waiting to be opened; every later change of the folder's contents comes in through
 * rescan and applyScan. Work is done in coroutines that may outlive the page, so they take a
 * lifetime token at the start and test it after waiting. The page is reached only through optional
 * hooks, and the rest of the process finds this state through the handle and provider at the end.
 */
#include "home/state/home_state.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "account/sync/account_sync.hpp"
#include "import/open_files.hpp"
#include "l10n/l10n.hpp"
#include "library/library_entry.hpp"
#include "library/library_scan.hpp"
#include "notify/new_puzzles.hpp"
#include "puzzle/clean_text.hpp"
#include "settings/settings.hpp"
#include "sources/catalog/catalog.hpp"
#include "sources/engine/fetcher.hpp"
#include "sources/state/feed_index.hpp"
#include "sources/state/state.hpp"
#include "stats/log/stats_backfill.hpp"
#include "stats/ratings/ratings.hpp"
#include "theme/theme.hpp"

namespace quillet {

namespace fs = std::filesystem;

// Blank input gives nullopt, meaning nothing was chosen; a folder that cannot be had throws
// system_error. " /home/u/a/../Puz/ " comes back as "/home/u/Puz", and a missing folder is created
// with its parents. A bare root is kept as it is.
std::optional<std::string> acceptLibraryFolder(const std::string& typed) {
  const std::string trimmed(puz::trimText(typed));
  if (trimmed.empty()) return std::nullopt;
  fs::path path = fs::absolute(fs::path(trimmed)).lexically_normal();
  // "a/b/" normalises to "a/b/" with an empty last part: the folder is "a/b".
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
    path = path.parent_path();
  }
  std::error_code error;
  // The overload with an error code does not throw, so a path that is missing or cannot be
  // examined goes on to the creation attempt, whose result decides.
  if (!fs::is_directory(path, error)) {
    fs::create_directories(path, error);
    if (error || !fs::is_directory(path)) {
      throw std::system_error(error ? error : std::make_error_code(std::errc::not_a_directory),
                              path.string());
    }
  }
  return path.string();
}

// Constructing the state also publishes it: its settings become the live ones, and the global
// handle and library provider now point here, replacing those of an earlier page.
HomePageState::HomePageState(std::shared_ptr<Settings> settings, HomePageHooks hooks,
                             std::shared_ptr<SourcesState> sources)
    : settings_(std::move(settings)),
      hooks_(std::move(hooks)),
      sources_(sources ? std::move(sources) : SourcesState::live()) {
  Settings::setLive(settings_);
  main::setHomeHandle(this);
  main::libraryProvider() = [this, alive = life_.token()] {
    // The provider stays set after the page has gone: it then gives what the page last
    // had, which is nothing once the state itself has gone.
    if (!alive) return main::LibraryView{};
    return main::LibraryView{entries, sources_, libraryPath().value_or("")};
  };
}

HomePageState::~HomePageState() {
  dispose();
}

// May be called ahead of the destructor, which calls it again. Ending the lifetime stops waiting
// coroutines at their next token check, before they touch members.
void HomePageState::dispose() {
  life_.end();
  main::clearHomeHandle(this);
}

std::optional<std::string> HomePageState::libraryPath() const {
  return settings_->libraryPath;
}

// Built afresh on each call, so it takes up the folder that is set at that moment.
FeedIndex HomePageState::feedIndex() const {
  return FeedIndex(*sources_, libraryPath().value_or(""));
}

// A missing hook counts as yes here and in routeCurrent, so a state built without hooks behaves as
// a visible page until it is disposed.
bool HomePageState::shown() const {
  if (!life_.token()) return false;
  return !hooks_.mounted || hooks_.mounted();
}

bool HomePageState::routeCurrent() const {
  return shown() && (!hooks_.routeCurrent || hooks_.routeCurrent());
}

void HomePageState::changed() {
  if (shown() && hooks_.changed) hooks_.changed();
}

std::chrono::system_clock::time_point HomePageState::now() const {
  return hooks_.now ? hooks_.now() : std::chrono::system_clock::now();
}

// Unlike toast, this does not ask whether the page is shown.
void HomePageState::say(const std::string& text) {
  if (hooks_.say) hooks_.say(text);
}

void HomePageState::toast(const std::string& text) {
  if (shown() && hooks_.toast) hooks_.toast(text);
}

void HomePageState::save() {
  settings_->save();
}

// For steps that must go on when the settings file cannot be written: the new values stay in
// memory and the user sees the reason.
void HomePageState::saveQuietly() {
  try {
    settings_->save();
  } catch (const std::exception& failure) {
    toast(L10n::current().printCouldNotSave(failure.what()));
  }
}

// ---------------------------------------------------------------------------------------
// Start-up

Task<void> HomePageState::start() {
  auto alive = token();
  attachAccountSync();
  const std::optional<std::string> saved = settings_->libraryPath;
  std::error_code error;
  if (!saved || !fs::is_directory(*saved, error)) {
    // firstRun is true only if no folder was ever saved. A saved folder that is no longer a
    // directory leads to the same question with false, and declining it leaves the old path in the
    // settings.
    std::optional<std::string> chosen = co_await askLibrary(!saved.has_value());
    if (!alive) co_return;
    if (!chosen) {
      // The empty library, with its "Choose folder", instead of the spinner; nothing
      // else of the start runs.
      loading = false;
      changed();
      co_return;
    }
    settings_->libraryPath = *chosen;
    saveQuietly();
  }
  // Awaited before the rest because addOpened turns back while loading is set, and the feeds
  // should meet the scanned entries.
  co_await rescan();
  if (!alive) co_return;
  bool fromNotification = false;
  if (hooks_.takeLaunch) {
    fromNotification = co_await hooks_.takeLaunch();
  } else {
    fromNotification = co_await NewPuzzleNotifications::takeLaunch();
  }
  if (!alive) co_return;
  // A launch from a notification makes this a non-automatic check. Both tasks are detached, so
  // neither a slow network nor a long import holds up the hooks below.
  startFeeds(!fromNotification).detach();
  addOpened().detach();
  if (hooks_.resumeParty) hooks_.resumeParty();
  if (hooks_.whatsNew) hooks_.whatsNew();
}

void HomePageState::attachAccountSync() {
  AccountSync* engine = AccountSync::global();
  if (!engine) return;
  auto alive = token();
  // The engine is global and can call back after the page has gone, so each callback tests the
  // token before it touches this.
  engine->attach(
      [this, alive] {
        if (alive) syncApplied();
      },
      settings_,
      [this, alive] {
        std::map<std::string, std::string> ids;
        if (!alive) return ids;
        for (const Entry& entry : entries) {
          // Entries without a key are left out, and when two entries share a key, emplace keeps
          // the first one's name.
          if (entry.key) ids.emplace(*entry.key, entry.name);
        }
        return ids;
      });
}

void HomePageState::syncApplied() {
  // Synced appearance settings take effect as a choice made here does.
  themeChoice().set(themeModeNamed(settings_->themeMode));
  schemeChoice().set(settings_->colorScheme());
  L10n::choice().set(settings_->language);
  // The appearance choices above apply to the whole app and are set even while the page is hidden;
  // only the page's own data waits for it to be shown.
  if (!shown()) return;
  summaries = Progress::summaries();
  changed();
}

Task<void> HomePageState::startFeeds(bool automatic) {
  auto alive = token();
  if (hooks_.refreshCatalog) {
    co_await hooks_.refreshCatalog(sources_);
  } else {
    std::optional<SiteCatalog> catalog = co_await fetchCatalog();
    if (!alive) co_return;
    // If no catalogue arrived, the run goes on with the sources as they are.
    if (catalog) {
      sources_->applyCatalog(*catalog, now());
      try {
        sources_->save();
      } catch (const std::exception&) {
        // The catalogue serves this run; the next refresh saves it again.
      }
    }
  }
  if (!alive) co_return;
  co_await tellWithdrawn();
  if (!alive) co_return;
  co_await checkSources(automatic);
  if (!alive) co_return;
  co_await tellWithdrawn();
}

Task<void> HomePageState::refreshCatalog() {
  if (hooks_.refreshCatalog) {
    co_await hooks_.refreshCatalog(sources_);
  } else {
    co_await quillet::refreshCatalog(sources_);
  }
}

Task<void> HomePageState::addOpened() {
  auto alive = token();
  auto& pending = pendingOpen();
  // Leaving here keeps the files pending, so a later call can still take them once the page is in
  // front, the scan is over and a folder is set.
  if (pending.value().empty() || !routeCurrent() || loading || !libraryPath()) co_return;
  std::vector<std::string> given = pending.value();
  // Emptied before the first wait, so a second call made during the import does not add the same
  // files again.
  pending.set({});
  std::vector<std::string> paths;
  for (const std::string& path : given) {
    if (!path.empty()) paths.push_back(path);
  }
  // An empty path stands for a file that could not be read. Of three given paths with one empty,
  // the user gets this message and the other two are still added.
  if (paths.size() < given.size()) toast(L10n::current().homeOpenedFileUnreadable());
  if (paths.empty()) co_return;
  co_await addFiles(paths);
  if (!alive) co_return;
  // Comes after the import, which still needs to read the files at these paths.
  co_await discardOpenedCopies(paths);
}

void HomePageState::resumed() {
  // Each resume starts the wait again: only the last one's wait ends in a rescan.
  const std::uint64_t serial = ++resumeSerial_;
  // A captureless lambda on purpose: a coroutine copies its parameters into its own frame, while
  // captures would live in the lambda object, which is gone once resumed returns.
  auto later = [](HomePageState* self, Lifetime::Token alive, std::uint64_t serial) -> Task<void> {
    co_await delay(std::chrono::milliseconds(700));
    // With resumes at 0 and 300 ms, the first wakes at 700 holding serial 1 against 2 and ends;
    // the second wakes at 1000 and scans. The token is tested first, as self may no longer exist.
    if (!alive || serial != self->resumeSerial_) co_return;
    if (!self->shown() || self->loading || !self->libraryPath()) co_return;
    co_await self->rescan(true);
  };
  later(this, token(), serial).detach();
}

// ---------------------------------------------------------------------------------------
// The library folder

Task<std::optional<std::string>> HomePageState::askLibrary(bool firstRun) {
  // With nobody to ask, the answer is the same as a declined question.
  if (!hooks_.askLibrary) co_return std::nullopt;
  std::string initial = settings_->libraryPath.value_or(settings::defaultLibraryPath().string());
  std::optional<std::string> chosen = co_await hooks_.askLibrary(std::move(initial), firstRun);
  co_return chosen;
}

Task<std::optional<std::string>> HomePageState::changeLibrary() {
  auto alive = token();
  std::optional<std::string> chosen = co_await askLibrary(false);
  if (!alive || !chosen) co_return std::nullopt;
  settings_->libraryPath = *chosen;
  // The suggestion and the parsed puzzles belong to the old folder, so both are dropped before the
  // new one is scanned.
  settings_->suggestion.reset();
  saveQuietly();
  puzzleCache_.clear();
  co_await rescan();
  co_return chosen;
}

// ---------------------------------------------------------------------------------------
// Rescans

Task<void> HomePageState::rescan(bool quiet) {
  auto alive = token();
  const std::optional<std::string> path = libraryPath();
  if (!path) co_return;
  // A quiet scan leaves the spinner alone. If it overtakes a loud one, the loud one's result is
  // discarded, and it is the quiet scan's end that clears loading.
  if (!quiet) {
    loading = true;
    changed();
  }
  // Only the scan started last applies: an older one that ends later would bring back
  // files deleted meanwhile.
  const std::uint64_t serial = ++scanSerial_;
  std::vector<Entry> scanned;
  // The error is kept as text and handled after the check below, so an overtaken scan that fails
  // neither shows a message nor touches the list.
  std::optional<std::string> failure;
  try {
    if (hooks_.scan) {
      scanned = co_await hooks_.scan(*path);
    } else {
      scanned = co_await library::scanLibrary(*path);
    }
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!alive || !shown() || serial != scanSerial_) co_return;
  if (failure) {
    // The list stays as it was; the spinner goes and the user learns why.
    loading = false;
    scanFailure_ = L10n::current().homeLibraryUnreadable(*failure);
    changed();
    toast(*scanFailure_);
    co_return;
  }
  scanFailure_.reset();
  applyScan(std::move(scanned));
}

void HomePageState::applyScan(std::vector<Entry> scanned) {
  // Replaces the whole vector: pointers handed out earlier by entryNamed are invalid from here on.
  entries = std::move(scanned);
  summaries = Progress::summaries();
  loading = false;
  std::set<std::string> names;
  for (const Entry& entry : entries) names.insert(entry.name);
  // The selection is held by name, so names that the new scan no longer has must go, or an action
  // on it would refer to missing entries.
  std::erase_if(selected, [&](const std::string& name) { return !names.contains(name); });
  pruneCache();
  // Redraws only now, when entries, progress, selection and cache agree with each other.
  changed();
  FeedIndex index = feedIndex();
  if (index.migrate(entries)) {
    try {
      sources_->save();
    } catch (const std::exception&) {
      // Kept in memory; the next save of the feed state writes it.
    }
  }
  if (hooks_.pickSuggestion) hooks_.pickSuggestion();
  // The solve log's one-time fill from the completion marks, and the community stars of
  // the library's puzzles.
  try {
    stats::backfillStats(StatsStore::live(), *settings_, entries, index);
  } catch (const std::exception& failure) {
    // Only reported on stderr, so that sync and ratings below still get their turn.
    std::fprintf(stderr, "quillet: the solve log was not saved: %s\n", failure.what());
  }
  if (AccountSync* engine = AccountSync::global()) engine->localChanged();
  if (Ratings* ratings = Ratings::global()) {
    std::vector<std::optional<std::string>> keys;
    keys.reserve(entries.size());
    for (const Entry& entry : entries) keys.push_back(entry.key);
    ratings->refresh(std::move(keys)).detach();
  }
}

void HomePageState::pruneCache() {
  // A puzzle parsed before stays only while its entry still has the same file, the same
  // modification time and the same key: a file replaced under its name is read again.
  std::map<std::string, const Entry*> byName;
  // These pointers into entries are used only within this call. For a repeated name the first
  // entry counts.
  for (const Entry& entry : entries) byName.emplace(entry.name, &entry);
  std::erase_if(puzzleCache_, [&](const auto& item) {
    auto found = byName.find(item.first);
    if (found == byName.end()) return true;
    const Entry& entry = *found->second;
    const CachedPuzzle& cached = item.second;
    return cached.path != entry.puzPath || cached.modified != entry.modified ||
           cached.key != entry.key;
  });
}

// ---------------------------------------------------------------------------------------
// Status helpers

std::optional<PuzFile> HomePageState::puzFor(const Entry& entry) {
  if (!entry.puzPath) return std::nullopt;
  auto found = puzzleCache_.find(entry.name);
  if (found != puzzleCache_.end()) return found->second.puzzle;
  // The path, time and key are noted as they are now, so that pruneCache can tell later whether
  // the file behind the name has changed.
  CachedPuzzle cached{std::nullopt, entry.puzPath, entry.modified, entry.key};
  try {
    cached.puzzle = PuzFile::parse(library::readPuz(entry));
  } catch (const std::exception&) {
    // Kept as unreadable: the file is not read again until its entry changes.
  }
  // Copied out first, since the next line moves the cached record away.
  std::optional<PuzFile> puzzle = cached.puzzle;
  puzzleCache_.insert_or_assign(entry.name, std::move(cached));
  return puzzle;
}

// An entry without a key and a puzzle without a stored summary both read as not started.
double HomePageState::progressOf(const Entry& entry) const {
  if (!entry.key) return 0;
  auto found = summaries.find(*entry.key);
  return found == summaries.end() ? 0 : found->second.progress;
}

int HomePageState::secondsOf(const Entry& entry) const {
  if (!entry.key) return 0;
  auto found = summaries.find(*entry.key);
  return found == summaries.end() ? 0 : found->second.elapsed;
}

bool HomePageState::isDone(const Entry& entry) const {
  // Completion is looked up by entry name but progress by puzzle key, so two files with the same
  // puzzle share progress and not this mark.
  return settings_->completed.contains(entry.name);
}

// The pointer holds only until the next applied scan; copy the entry to keep it across a wait.
const Entry* HomePageState::entryNamed(const std::string& name) const {
  for (const Entry& entry : entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// The process-wide values

namespace main {
namespace {
// Returns the slot by reference so that the functions below can assign through it. As a local
// static it exists from its first use, whatever order the program's globals start in.
HomePageState*& handleSlot() {
  static HomePageState* handle = nullptr;
  return handle;
}
}  // namespace

HomePageState* homeHandle() {
  return handleSlot();
}
void setHomeHandle(HomePageState* state) {
  handleSlot() = state;
}
void clearHomeHandle(const HomePageState* state) {
  // If page B has registered before page A is destroyed, A finds B's pointer here and leaves it
  // alone.
  if (handleSlot() == state) handleSlot() = nullptr;
}

// Holds a default-constructed provider until a HomePageState has been built.
LibraryProvider& libraryProvider() {
  static LibraryProvider provider;
  return provider;
}
}  // namespace main

}  // namespace quillet
