#pragma once

// The account sync engine: this device's sign-in to the user's sync, and the runs that
// keep its records (settings, feeds, puzzle progress, own grids, stats) in step with the
// account server. A run pulls what changed on the server since the last run, merges each
// record with the local copy, saves what changed, then pushes the local records that
// differ from the server's copies, sealed when the sync has a recovery key. Runs start at
// most once a minute after local changes, or on request (`syncNow`, which joins a run in
// flight). Everything runs on the main loop; a run belongs to the sign-in it started with
// and stops, writing nothing, once that sign-in is forgotten or replaced.

#include <sigc++/signal.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "account/keys/recovery_key.hpp"
#include "account/server/accounts_api.hpp"
#include "account/storage/account_storage.hpp"
#include "account/sync/sign_in.hpp"
#include "platform/async.hpp"
#include "platform/json.hpp"
#include "platform/ordered_map.hpp"

namespace quillet {

class Settings;
class SourcesState;
class StatsStore;

enum class SyncPhase { off, idle, syncing, needsKey, failed };
// "SyncPhase." and the value's name.
std::string toString(SyncPhase phase);

class AccountSync {
 public:
  // What the engine works with; every member has the live program's default.
  struct Collaborators {
    // Milliseconds since the Unix epoch.
    std::function<std::int64_t()> clock;
    std::function<std::shared_ptr<SourcesState>()> feeds;
    std::function<void(SourcesState&)> saveFeeds;
    std::function<StatsStore&()> stats;
    AccountStorage storage;
    AccountsApi::Options api;
    // Starts a one-shot timer that calls `fire` after `delayMs`; gives the function that
    // cancels it.
    std::function<std::function<void()>(std::int64_t delayMs, std::function<void()> fire)> timer;
  };

  AccountSync();
  explicit AccountSync(Collaborators collaborators);
  ~AccountSync();
  AccountSync(const AccountSync&) = delete;
  AccountSync& operator=(const AccountSync&) = delete;

  // The program's engine, which start-up makes when the build has accounts; null otherwise
  // and before start-up made it. An engine that is destroyed stops being the global one.
  static AccountSync* global();
  static void setGlobal(AccountSync* engine);

  // Connects the engine to the application and installs the stores' change hooks.
  void attach(std::function<void()> onApplied, std::shared_ptr<Settings> settings,
              std::function<std::map<std::string, std::string>()> libraryIds);
  // A local change happened: schedules a run (see the class comment).
  void localChanged();
  // Runs a sync now, or joins the run in flight; completes when that run ends.
  Task<void> syncNow();

  // Account actions.
  Task<void> signedInWith(SignInResult result, std::optional<RecoveryKey> key = std::nullopt);
  Task<void> useKey(RecoveryKey key);
  void setSyncFeedLinks(bool on);
  Task<void> forget(bool server = true);
  Task<void> deleteAccount();
  Task<std::string> exportText();

  SyncPhase phase() const { return phase_; }
  const std::optional<std::string>& problem() const { return problem_; }
  std::optional<std::int64_t> lastSynced() const { return lastSynced_; }
  const std::optional<SignIn>& signIn() const { return signIn_; }
  const AccountsApi& api() const { return api_; }
  // Emitted whenever the phase, the problem or the sign-in changes.
  sigc::signal<void()>& signal_changed() { return changed_; }

  // The pull cursor and the server copies (for the account page's tests and the state).
  std::int64_t since() const { return since_; }
  const std::optional<std::string>& after() const { return after_; }
  const std::map<std::string, std::int64_t>& base() const { return base_; }
  const std::map<std::string, Json>& server() const { return server_; }
  bool timerPending() const { return static_cast<bool>(cancelTimer_); }

  // The records of this device, in order: puzzle records, own grids, "settings", "feeds",
  // then the stats records.
  InsertionOrderedMap<Json> _localRecords(const Settings& settings, const SignIn& signIn);

  // A progress file as a run reads it: its text, the digest of the text and, when the
  // reader was asked to, the puzzle's progress read from it.
  struct ProgressFile {
    std::string text;
    std::string digest;
    std::optional<std::optional<Json>> record;
  };
  using ProgressFiles = std::map<std::string, ProgressFile>;
  // Reads every progress file of `folder` (puzzle key → file). The progress of a file is
  // read too unless `known` holds the digest of its text under its key. Touches no state
  // of the program, so it runs off the main loop.
  // Without `withProgress`, no file's progress is read.
  static ProgressFiles _readProgressFiles(const std::filesystem::path& folder,
                                          const std::map<std::string, std::string>& known,
                                          bool withProgress = true);
  static std::optional<Json> _progressRecord(const std::optional<std::string>& text);
  static std::optional<Json> _ownRecord(const std::optional<std::string>& text);
  // Writes one record into the device's state and marks what must be saved. Throws
  // std::system_error when a file cannot be written; other exceptions mean the record's
  // content could not be taken.
  void _apply(const std::string& name, const Json& record, Settings& settings);
  void _finishApply(Settings& settings);
  // The state file's text.
  std::string _stateText() const;

  // Pushes go in batches of at most this many records, in at most this many passes.
  static constexpr std::size_t batchSize = 80;
  static constexpr int maxPasses = 4;
  // A run reads at most this many pull pages.
  static constexpr int maxPages = 100000;

 private:
  struct Stale {};
  struct Run;
  struct StateWrite;
  // The state as a save found it: the cursor, the base versions and the text of each
  // server copy. Made on the loop, where thousands of records must cost little: the names
  // and versions are written out into one text each, and the copies' texts are shared, not
  // copied. The file's text is made from it wherever the file is written.
  struct StateSnapshot {
    std::int64_t since = 0;
    std::optional<std::string> after;
    // The members of the "base" object, as the file holds them.
    std::string base;
    // The name of each server copy as a JSON string followed by ':', one after another;
    // where each ends; and the texts of the copies, in the same order.
    std::string serverNames;
    std::vector<std::size_t> nameEnds;
    std::vector<std::shared_ptr<const std::string>> server;
    std::string text() const;
  };
  std::shared_ptr<const StateSnapshot> snapshotState() const;
  // The records a run works with. A puzzle record whose inputs are those of the last time
  // it was found equal to its server copy, and whose server copy has not changed since,
  // is that copy still: it is listed (`unchanged`) but not built.
  struct LocalRecords {
    std::vector<std::string> order;
    InsertionOrderedMap<Json> records;
    std::set<std::string> unchanged;
    // Each puzzle record's print: the digest of its progress file and the library values
    // it was built from.
    std::unordered_map<std::string, std::string> prints;
    // Some puzzle records took the progress read from their files, which a later build
    // must read again.
    bool tookProgress = false;
  };
  // A batch of records on its way to the server, sealed off the main loop: the records
  // (given to the worker and back, not copied), their blobs and the compact text of each,
  // which the state file keeps when a record becomes its server copy.
  struct SealedBatch {
    std::vector<std::pair<std::string, Json>> records;
    std::vector<std::string> blobs;
    std::vector<std::string> texts;
  };
  static Task<SealedBatch> sealOffLoop(std::vector<std::pair<std::string, Json>> records,
                                       std::optional<crypto::XChaChaKey> key);
  // With `afterTurn`, the puzzle records are built in slices with a turn of the loop
  // between them, after which `afterTurn` runs (and may throw to stop); without it the
  // task has ended when it is returned.
  Task<LocalRecords> buildLocal(const Settings& settings, const SignIn& signIn,
                                ProgressFiles& progress, bool complete,
                                std::function<void()> afterTurn);
  // The known digests of the progress files (puzzle key, digest), in no order.
  std::vector<std::pair<std::string, std::string>> knownDigests() const;
  // Reads the progress files as _readProgressFiles does, on workers: the files on one, then
  // their progress in parts on several at once.
  Task<ProgressFiles> readProgressOffLoop();
  static Task<bool> readProgressPart(std::vector<ProgressFile*> part);
  // Lets go of a run's records and files on a worker: thousands of small pieces, whose
  // freeing would hold the loop up.
  static Task<void> releaseOffLoop(LocalRecords local, ProgressFiles progress);
  // Sets or removes the server copy of `name`. The record's print, and the state file's
  // text of the copy, stay only when `unchanged`: the new copy has the canonical text of
  // the old one.
  void setServerCopy(const std::string& name, Json record, bool unchanged = false);
  // Sets the server copy of `name` whose compact text is known already.
  void setServerCopy(const std::string& name, Json record, std::string text);
  void dropServerCopy(const std::string& name);
  // The state file is made and written on a worker, one write at a time, so that the loop never
  // waits for a large file to reach the disk. A state queued while an older one has not
  // started yet takes its place: the file only ever moves on to newer states.
  //
  // Queues a write of `state` (none removes the file) after every write queued before.
  std::shared_ptr<StateWrite> queueStateWrite(std::shared_ptr<const StateSnapshot> state);
  // Completes when `write` has ended (or the newer text that took its place has been
  // written) and passes on the failure of that write.
  Task<void> stateWritten(std::shared_ptr<StateWrite> write);
  // Completes when every write queued so far has ended, failed or not.
  Task<void> stateWritesDone();
  Task<void> pumpStateWrites();
  // Waits for the worker's write and makes the one still queued here (when the engine goes).
  void finishStateWrites() noexcept;
  // Passes on the failure of the last write that failed, when one has since `failuresBefore`.
  void throwIfStateWriteFailed(std::uint64_t failuresBefore) const;
  // Queues the state file's text when it differs from what was last written or read.
  void saveStateIfChanged();
  void saveState();

  Task<void> _sync(std::uint64_t generation);
  // Runs one sync for `run` and wakes who waits for it.
  Task<void> drive(std::shared_ptr<Run> run);
  std::optional<crypto::XChaChaKey> _key();
  void loadState();
  void resetState();
  // Signs this device out here; gives the removal of the state file.
  std::shared_ptr<StateWrite> clearSignIn();
  void cancelTimer();
  void notify();
  void ensureLive(std::uint64_t generation, const Lifetime::Token& alive) const;
  // Makes an opened record the server copy of `name`; false when the local record is
  // known to be that copy already, so that there is nothing to merge.
  bool takeServerCopy(const std::string& name, Json opened, LocalRecords& local);
  // Merges an opened server record with the local one and applies it when it differs;
  // tells whether it did.
  bool mergeIn(const std::string& name, const Json& opened, LocalRecords& local,
               Settings& settings);

  Collaborators with_;
  AccountsApi api_;
  SyncPhase phase_ = SyncPhase::off;
  std::optional<std::string> problem_;
  std::optional<std::int64_t> lastSynced_;
  std::optional<SignIn> signIn_;
  std::shared_ptr<Settings> settings_;
  std::function<std::map<std::string, std::string>()> libraryIds_;
  std::function<void()> onApplied_;
  bool attached_ = false;
  std::int64_t since_ = 0;
  std::optional<std::string> after_;
  std::map<std::string, std::int64_t> base_;
  std::map<std::string, Json> server_;
  // The compact text of each server copy, as the state file holds it, once written.
  mutable std::unordered_map<std::string, std::shared_ptr<const std::string>> serverText_;
  // The print of each puzzle record when it was last found equal to its server copy.
  std::unordered_map<std::string, std::string> cleanPrints_;
  // The state differs from the state file.
  bool stateChanged_ = false;
  // The write on the worker, and the next one, not started yet.
  std::shared_ptr<StateWrite> writingState_;
  std::shared_ptr<StateWrite> queuedState_;
  // How many state writes have failed, and the last failure.
  std::uint64_t stateWriteFailures_ = 0;
  std::exception_ptr lastStateWriteFailure_;
  std::function<void()> cancelTimer_;
  std::int64_t lastStart_ = 0;
  std::optional<crypto::XChaChaKey> cachedKey_;
  bool applying_ = false;
  bool settingsChanged_ = false;
  bool feedsChanged_ = false;
  bool statsChanged_ = false;
  std::shared_ptr<SourcesState> appliedFeeds_;
  // The run in flight, with the sign-in generation it belongs to and who waits for it.
  std::shared_ptr<Run> current_;
  // Bumped whenever the sign-in is replaced or forgotten.
  std::uint64_t generation_ = 1;
  sigc::signal<void()> changed_;
  Lifetime lifetime_;
};

}  // namespace quillet
