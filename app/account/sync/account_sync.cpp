#include "account/sync/account_sync.hpp"

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "account/records/envelope.hpp"
#include "account/records/merge.hpp"
#include "account/sync/loop_slice.hpp"
#include "game/model/own_grid_store.hpp"
#include "game/model/progress.hpp"
#include "l10n/l10n.hpp"
#include "platform/json.hpp"
#include "platform/json_parse.hpp"
#include "platform/json_write.hpp"
#include "platform/one_shot_timer.hpp"
#include "settings/settings.hpp"
#include "sources/state/state.hpp"
#include "stats/log/stats_store.hpp"

namespace quillet {

namespace {

constexpr std::int64_t kSpacingMs = 60000;
constexpr std::int64_t kSoonestMs = 2000;

// A sealed record this device cannot open with the key it has, or it has none.
struct KeyNeeded {
  std::string problem;
};

// A malformed answer or a record that breaks the exchange's rules.
struct Trouble {};

// A record of a pull page, before and after its blob is opened.
struct Pulled {
  enum Unreadable { no, skipped, keyProblem };
  std::string name;
  std::int64_t version = 0;
  std::string blob;
  std::optional<Json> opened;
  Unreadable unreadable = no;
};

std::int64_t systemNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

AccountSync::Collaborators liveCollaborators() {
  AccountSync::Collaborators with;
  with.clock = systemNow;
  with.feeds = [] { return SourcesState::live(); };
  with.saveFeeds = [](SourcesState& state) { state.save(); };
  with.stats = []() -> StatsStore& { return StatsStore::live(); };
  with.timer = startOneShotTimer;
  return with;
}

void fillDefaults(AccountSync::Collaborators& with) {
  const AccountSync::Collaborators live = liveCollaborators();
  if (!with.clock) with.clock = live.clock;
  if (!with.feeds) with.feeds = live.feeds;
  if (!with.saveFeeds) with.saveFeeds = live.saveFeeds;
  if (!with.stats) with.stats = live.stats;
  if (!with.timer) with.timer = live.timer;
}

std::string compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Whether a failure is this device's own write failing (a file or folder).
bool isLocalWriteFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::system_error&) {
    return true;
  } catch (const StateError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

std::string toString(SyncPhase phase) {
  switch (phase) {
    case SyncPhase::off:
      return "SyncPhase.off";
    case SyncPhase::idle:
      return "SyncPhase.idle";
    case SyncPhase::syncing:
      return "SyncPhase.syncing";
    case SyncPhase::needsKey:
      return "SyncPhase.needsKey";
    case SyncPhase::failed:
      return "SyncPhase.failed";
  }
  return "SyncPhase.off";
}

struct AccountSync::Run {
  std::uint64_t generation = 0;
  bool done = false;
  std::exception_ptr error;
  std::vector<Later<bool>> waiters;
};

AccountSync::AccountSync() : AccountSync(liveCollaborators()) {}

AccountSync::AccountSync(Collaborators collaborators)
    : with_(std::move(collaborators)), api_(with_.api) {
  fillDefaults(with_);
  signIn_ = SignIn::fromText(with_.storage.readSignIn());
  loadState();
  phase_ = signIn_ ? SyncPhase::idle : SyncPhase::off;
}

AccountSync::~AccountSync() {
  cancelTimer();
  finishStateWrites();
  if (global() == this) setGlobal(nullptr);
}

namespace {
AccountSync*& globalSlot() {
  static AccountSync* engine = nullptr;
  return engine;
}
}  // namespace

AccountSync* AccountSync::global() {
  return globalSlot();
}

void AccountSync::setGlobal(AccountSync* engine) {
  globalSlot() = engine;
}

void AccountSync::loadState() {
  since_ = 0;
  after_.reset();
  base_.clear();
  server_.clear();
  serverText_.clear();
  cleanPrints_.clear();
  stateChanged_ = false;
  const std::optional<std::string> text = with_.storage.readState();
  if (!text) return;
  const std::optional<Json> state = parseJson(*text, 256);
  if (!state || !state->is_object()) return;
  if (const auto since = state->find("since");
      since != state->end() && since->is_number_integer()) {
    since_ = since->get<std::int64_t>();
  }
  if (const auto after = state->find("after"); after != state->end() && after->is_string()) {
    after_ = after->get<std::string>();
  }
  if (const auto base = state->find("base"); base != state->end() && base->is_object()) {
    for (auto it = base->begin(); it != base->end(); ++it) {
      if (it->is_number_integer()) base_[it.key()] = it->get<std::int64_t>();
    }
  }
  if (const auto server = state->find("server"); server != state->end() && server->is_object()) {
    for (auto it = server->begin(); it != server->end(); ++it) {
      if (it->is_object()) server_[it.key()] = *it;
    }
  }
}

std::string AccountSync::StateSnapshot::text() const {
  // Written piece by piece: one object of thousands of keys would be slow to build.
  std::size_t size = 64 + (after ? after->size() : 0) + base.size() + serverNames.size();
  for (const auto& copy : server) size += copy->size() + 1;
  std::string out;
  out.reserve(size);
  out += "{\"since\":";
  out += std::to_string(since);
  out += ",\"after\":";
  if (after) {
    json_write::appendJsonString(out, *after);
  } else {
    out += "null";
  }
  out += ",\"base\":{";
  out += base;
  out += "},\"server\":{";
  std::size_t start = 0;
  for (std::size_t i = 0; i < server.size(); ++i) {
    if (i) out += ',';
    out.append(serverNames, start, nameEnds[i] - start);
    out += *server[i];
    start = nameEnds[i];
  }
  out += "}}";
  return out;
}

std::shared_ptr<const AccountSync::StateSnapshot> AccountSync::snapshotState() const {
  auto snapshot = std::make_shared<StateSnapshot>();
  snapshot->since = since_;
  snapshot->after = after_;
  std::size_t names = 0;
  for (const auto& [name, version] : base_) names += name.size();
  snapshot->base.reserve(names + 24 * base_.size());
  char digits[24];
  for (const auto& [name, version] : base_) {
    if (!snapshot->base.empty()) snapshot->base += ',';
    json_write::appendJsonString(snapshot->base, name);
    snapshot->base += ':';
    snapshot->base.append(digits, std::to_chars(digits, digits + sizeof digits, version).ptr);
  }
  names = 0;
  for (const auto& [name, record] : server_) names += name.size();
  snapshot->serverNames.reserve(names + 4 * server_.size());
  snapshot->nameEnds.reserve(server_.size());
  snapshot->server.reserve(server_.size());
  for (const auto& [name, record] : server_) {
    // A copy's text is made once and kept until the copy changes.
    auto text = serverText_.find(name);
    if (text == serverText_.end()) {
      text = serverText_.emplace(name, std::make_shared<const std::string>(compact(record))).first;
    }
    json_write::appendJsonString(snapshot->serverNames, name);
    snapshot->serverNames += ':';
    snapshot->nameEnds.push_back(snapshot->serverNames.size());
    snapshot->server.push_back(text->second);
  }
  return snapshot;
}

std::string AccountSync::_stateText() const {
  return snapshotState()->text();
}

struct AccountSync::StateWrite {
  // What the worker tells the engine's destructor, which cannot wait on the loop.
  struct Flight {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr error;
    void end(std::exception_ptr failure) {
      {
        const std::lock_guard hold(lock);
        done = true;
        error = std::move(failure);
      }
      ended.notify_all();
    }
    std::exception_ptr wait() {
      std::unique_lock hold(lock);
      ended.wait(hold, [this] { return done; });
      return error;
    }
  };

  // None removes the file. Handed to the worker when the write starts.
  std::shared_ptr<const StateSnapshot> state;
  std::shared_ptr<Flight> flight = std::make_shared<Flight>();
  bool done = false;
  std::exception_ptr error;
  std::vector<Later<bool>> waiters;

  void finish(std::exception_ptr failure) {
    done = true;
    error = std::move(failure);
    for (Later<bool>& waiter : std::exchange(waiters, {})) waiter.give(true);
  }
};

std::shared_ptr<AccountSync::StateWrite> AccountSync::queueStateWrite(
    std::shared_ptr<const StateSnapshot> state) {
  if (!queuedState_) queuedState_ = std::make_shared<StateWrite>();
  queuedState_->state = std::move(state);
  std::shared_ptr<StateWrite> write = queuedState_;
  if (!writingState_) pumpStateWrites().detach();
  return write;
}

Task<void> AccountSync::pumpStateWrites() {
  auto alive = lifetime_.token();
  while (queuedState_) {
    std::shared_ptr<StateWrite> write = std::exchange(queuedState_, nullptr);
    writingState_ = write;
    // The worker gets the folder as it is now and asks the settings nothing; it makes the
    // text from the state as the save found it. The state is handed over, so that the
    // worker lets go of it: a large one is many small pieces to free.
    auto given = std::make_shared<std::shared_ptr<const StateSnapshot>>(std::move(write->state));
    auto job = [storage = AccountStorage(with_.storage.folder()), given, flight = write->flight] {
      try {
        const std::shared_ptr<const StateSnapshot> state = std::move(*given);
        storage.writeState(state ? std::optional<std::string>(state->text()) : std::nullopt);
      } catch (...) {
        flight->end(std::current_exception());
        throw;
      }
      flight->end(nullptr);
    };
    std::exception_ptr failure;
    try {
      co_await runInWorker(job);
    } catch (...) {
      failure = std::current_exception();
    }
    // An engine that has gone finished its writes itself.
    if (!alive) co_return;
    writingState_.reset();
    if (failure) {
      ++stateWriteFailures_;
      lastStateWriteFailure_ = failure;
      // The file is not what the engine holds: the next save writes it.
      stateChanged_ = true;
    }
    write->finish(failure);
  }
}

Task<void> AccountSync::stateWritten(std::shared_ptr<StateWrite> write) {
  if (!write->done) {
    Later<bool> ended;
    write->waiters.push_back(ended);
    co_await ended;
  }
  if (write->error) std::rethrow_exception(write->error);
}

Task<void> AccountSync::stateWritesDone() {
  // Writes end in the order they were queued.
  std::shared_ptr<StateWrite> last = queuedState_ ? queuedState_ : writingState_;
  if (!last) co_return;
  Task<void> waiting = stateWritten(std::move(last));
  try {
    co_await waiting;
  } catch (...) {
    // Its failure is that of whoever queued it.
  }
}

void AccountSync::finishStateWrites() noexcept {
  // The worker's write ends first; the newest state still queued is then written here, so
  // that the file holds the last state the engine saved.
  if (auto write = std::exchange(writingState_, nullptr)) write->finish(write->flight->wait());
  if (auto write = std::exchange(queuedState_, nullptr)) {
    std::exception_ptr failure;
    try {
      AccountStorage(with_.storage.folder())
          .writeState(write->state ? std::optional<std::string>(write->state->text())
                                   : std::nullopt);
    } catch (...) {
      failure = std::current_exception();
    }
    write->finish(failure);
  }
}

void AccountSync::throwIfStateWriteFailed(std::uint64_t failuresBefore) const {
  if (stateWriteFailures_ != failuresBefore) std::rethrow_exception(lastStateWriteFailure_);
}

void AccountSync::saveState() {
  queueStateWrite(snapshotState());
  stateChanged_ = false;
}

void AccountSync::saveStateIfChanged() {
  if (stateChanged_) saveState();
}

void AccountSync::resetState() {
  since_ = 0;
  after_.reset();
  base_.clear();
  server_.clear();
  serverText_.clear();
  cleanPrints_.clear();
  stateChanged_ = true;
  cachedKey_.reset();
}

void AccountSync::setServerCopy(const std::string& name, Json record, bool unchanged) {
  server_[name] = std::move(record);
  // The text kept for an unchanged copy stands for the new one as well.
  if (!unchanged) {
    serverText_.erase(name);
    cleanPrints_.erase(name);
  }
  stateChanged_ = true;
}

void AccountSync::setServerCopy(const std::string& name, Json record, std::string text) {
  server_[name] = std::move(record);
  serverText_[name] = std::make_shared<const std::string>(std::move(text));
  cleanPrints_.erase(name);
  stateChanged_ = true;
}

Task<AccountSync::SealedBatch> AccountSync::sealOffLoop(
    std::vector<std::pair<std::string, Json>> records, std::optional<crypto::XChaChaKey> key) {
  // Shared with the worker only to be moved there: copying the job copies no record.
  auto given = std::make_shared<std::vector<std::pair<std::string, Json>>>(std::move(records));
  auto seal = [given, key] {
    SealedBatch batch;
    batch.records = std::move(*given);
    batch.blobs.reserve(batch.records.size());
    batch.texts.reserve(batch.records.size());
    for (const auto& [name, record] : batch.records) {
      batch.texts.push_back(compact(record));
      batch.blobs.push_back(envelope::sealTextWithNonce(name, batch.texts.back(), key));
    }
    return batch;
  };
  co_return co_await runInWorker(seal);
}

void AccountSync::dropServerCopy(const std::string& name) {
  server_.erase(name);
  serverText_.erase(name);
  cleanPrints_.erase(name);
  stateChanged_ = true;
}

Task<AccountSync::ProgressFiles> AccountSync::readProgressOffLoop() {
  // The files are compared with the digests known on the worker as well: for thousands of
  // files that is more than a turn of the loop should take. The worker is given the digests
  // and lets go of them.
  auto known = std::make_shared<std::vector<std::pair<std::string, std::string>>>(knownDigests());
  const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
  auto read = [folder = with_.storage.progressFolder(), known, workers] {
    const std::map<std::string, std::string> digests(std::make_move_iterator(known->begin()),
                                                     std::make_move_iterator(known->end()));
    known->clear();
    std::pair<ProgressFiles, std::vector<std::vector<std::string>>> out;
    out.first = _readProgressFiles(folder, {}, false);
    out.second.resize(workers);
    std::size_t count = 0;
    for (const auto& [key, file] : out.first) {
      const auto seen = digests.find(key);
      if (seen == digests.end() || seen->second != file.digest) {
        out.second[count++ % workers].push_back(key);
      }
    }
    return out;
  };
  auto [found, changed] = co_await runInWorker(read);
  ProgressFiles files = std::move(found);
  // Reading the progress of thousands of files is most of the work: it is shared out.
  std::vector<std::vector<ProgressFile*>> parts(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    parts[i].reserve(changed[i].size());
    for (const std::string& key : changed[i]) parts[i].push_back(&files.at(key));
  }
  std::vector<Task<bool>> reading;
  for (std::vector<ProgressFile*>& part : parts) {
    if (!part.empty()) reading.push_back(readProgressPart(std::move(part)));
  }
  // The parts write into the files, which go only once every part has ended.
  for (Task<bool>& part : reading) co_await part;
  // Moved out: a name alone would be copied here, thousands of file texts.
  co_return std::move(files);
}

Task<void> AccountSync::releaseOffLoop(LocalRecords local, ProgressFiles progress) {
  // Handed to the worker, which is the last to hold them.
  auto given = std::make_shared<std::pair<LocalRecords, ProgressFiles>>(std::move(local),
                                                                        std::move(progress));
  auto release = [given] { const std::pair<LocalRecords, ProgressFiles> gone = std::move(*given); };
  co_await runInWorker(release);
}

Task<bool> AccountSync::readProgressPart(std::vector<ProgressFile*> part) {
  // Each part's files are its own; one left unread is read when its record is built.
  auto job = [part]() noexcept {
    try {
      for (ProgressFile* file : part) file->record = _progressRecord(file->text);
    } catch (...) {
      return false;
    }
    return true;
  };
  co_return co_await runInWorker(job);
}

void AccountSync::notify() {
  changed_.emit();
}

void AccountSync::cancelTimer() {
  if (auto cancel = std::exchange(cancelTimer_, nullptr)) cancel();
}

void AccountSync::attach(std::function<void()> onApplied, std::shared_ptr<Settings> settings,
                         std::function<std::map<std::string, std::string>()> libraryIds) {
  onApplied_ = std::move(onApplied);
  settings_ = std::move(settings);
  libraryIds_ = std::move(libraryIds);
  attached_ = true;
  auto alive = lifetime_.token();
  const auto hook = [this, alive] {
    if (alive) localChanged();
  };
  Settings::changeHook() = hook;
  Progress::onChange() = hook;
  OwnGrids::onChange() = hook;
  StatsStore::onSaved() = hook;
  localChanged();
}

void AccountSync::localChanged() {
  if (applying_ || !signIn_ || !attached_ || cancelTimer_) return;
  const std::int64_t wait =
      std::clamp<std::int64_t>(lastStart_ + kSpacingMs - with_.clock(), kSoonestMs, kSpacingMs);
  auto alive = lifetime_.token();
  cancelTimer_ = with_.timer(wait, [this, alive] {
    if (!alive) return;
    cancelTimer_ = nullptr;
    syncNow().detach();
  });
}

Task<void> AccountSync::syncNow() {
  std::shared_ptr<Run> run = current_;
  if (!run || run->generation != generation_) {
    run = std::make_shared<Run>();
    run->generation = generation_;
    current_ = run;
    drive(run).detach();
  }
  if (run->done) {
    if (run->error) std::rethrow_exception(run->error);
    co_return;
  }
  Later<bool> finished;
  run->waiters.push_back(finished);
  co_await finished;
  if (run->error) std::rethrow_exception(run->error);
}

Task<void> AccountSync::drive(std::shared_ptr<Run> run) {
  auto alive = lifetime_.token();
  try {
    co_await _sync(run->generation);
  } catch (...) {
    run->error = std::current_exception();
  }
  run->done = true;
  if (alive && current_ == run) current_.reset();
  for (Later<bool>& waiter : std::exchange(run->waiters, {})) waiter.give(true);
}

std::optional<crypto::XChaChaKey> AccountSync::_key() {
  if (!signIn_ || !signIn_->enc || !signIn_->key) return std::nullopt;
  const std::optional<RecoveryKey> key = RecoveryKey::parse(*signIn_->key);
  if (!key) return std::nullopt;
  if (!cachedKey_) cachedKey_ = key->encryptionKey();
  return cachedKey_;
}

void AccountSync::ensureLive(std::uint64_t generation, const Lifetime::Token& alive) const {
  if (!alive || generation != generation_ || !signIn_) throw Stale{};
}

bool AccountSync::mergeIn(const std::string& name, const Json& opened, LocalRecords& local,
                          Settings& settings) {
  const Json* mine = local.records.find(name);
  try {
    Json merged;
    if (!mine) {
      merged = opened;
    } else {
      merged = name.starts_with("puzzle/") ? merge::mergePuzzle(*mine, opened)
                                           : merge::mergeStamped(*mine, opened);
      if (merge::same(merged, *mine)) return false;
    }
    _apply(name, merged, settings);
    // The inputs it was built from are no longer those of the record.
    local.prints.erase(name);
    if (!mine) local.order.push_back(name);
    local.records.set(name, std::move(merged));
    return true;
  } catch (const std::system_error&) {
    throw;
  } catch (const StateError&) {
    throw;
  } catch (const std::exception&) {
    // Content this device cannot take: the record is skipped.
    return false;
  }
}

bool AccountSync::takeServerCopy(const std::string& name, Json opened, LocalRecords& local) {
  const auto copy = server_.find(name);
  const bool same = copy != server_.end() && merge::same(copy->second, opened);
  // A record left unbuilt is its server copy, and so is the new copy.
  if (same && local.unchanged.contains(name)) {
    setServerCopy(name, std::move(opened), true);
    return false;
  }
  // A record left unbuilt is taken before its copy is replaced.
  if (local.unchanged.erase(name)) local.records.set(name, server_.at(name));
  setServerCopy(name, std::move(opened), same);
  return true;
}

Task<void> AccountSync::_sync(std::uint64_t generation) {
  auto alive = lifetime_.token();
  if (!signIn_ || !attached_ || !settings_ || generation != generation_) co_return;
  const std::shared_ptr<Settings> settingsHold = settings_;
  Settings& settings = *settingsHold;
  const SignIn signIn = *signIn_;
  const AppLocalizations& t = L10n::current();

  lastStart_ = with_.clock();
  phase_ = SyncPhase::syncing;
  notify();
  // The state writes that fail from here on are this run's.
  const std::uint64_t failuresBefore = stateWriteFailures_;

  std::exception_ptr failure;
  std::optional<std::string> keyProblem;
  bool stale = false;
  // What the run reads and builds: let go of off the loop once the run is over.
  ProgressFiles progress;
  LocalRecords local;
  try {
    const std::optional<crypto::XChaChaKey> key = _key();
    if (signIn.enc && !key) throw KeyNeeded{t.syncProblemNeedsKey()};
    // The files are read, and what changed in them read further, off the main loop.
    progress = co_await readProgressOffLoop();
    ensureLive(generation, alive);
    // The puzzle records of a large library are built in slices.
    const auto stillLive = [this, generation, alive] { ensureLive(generation, alive); };
    Task<LocalRecords> building = buildLocal(settings, signIn, progress, false, stillLive);
    local = co_await building;
    bool progressApplied = false;
    bool pulledAny = false;

    // Pull.
    for (int page = 0;; ++page) {
      if (page >= maxPages) throw Trouble{};
      Json answer = co_await api_.pull(signIn.token, since_, after_);
      ensureLive(generation, alive);
      std::optional<std::pair<std::string, std::int64_t>> last;
      std::vector<Pulled> pulled;
      if (const auto records = answer.find("records");
          records != answer.end() && records->is_array()) {
        for (Json& element : *records) {
          if (!element.is_object()) continue;
          const auto name = element.find("name");
          const auto version = element.find("version");
          const auto blob = element.find("blob");
          if (name == element.end() || !name->is_string() || version == element.end() ||
              !version->is_number_integer()) {
            continue;
          }
          last.emplace(name->get<std::string>(), version->get<std::int64_t>());
          if (blob == element.end() || !blob->is_string()) continue;
          Pulled item;
          item.name = last->first;
          item.version = last->second;
          item.blob = std::move(blob->get_ref<std::string&>());
          pulled.push_back(std::move(item));
        }
      }
      // The blobs are opened off the main loop, then taken in order.
      const bool anyPulled = !pulled.empty();
      pulledAny = pulledAny || anyPulled;
      auto open = [pulled = std::move(pulled), key]() mutable {
        for (Pulled& item : pulled) {
          try {
            item.opened = envelope::open(item.name, item.blob, key);
          } catch (const SealedException& sealed) {
            item.unreadable = sealed.keyProblem ? Pulled::keyProblem : Pulled::skipped;
          }
          item.blob.clear();
        }
        return std::move(pulled);
      };
      if (anyPulled) {
        std::vector<Pulled> opened = co_await runInWorker(open);
        ensureLive(generation, alive);
        sync_slices::Slice slice;
        for (Pulled& item : opened) {
          if (slice.due()) {
            co_await sync_slices::LoopTurn{};
            ensureLive(generation, alive);
            slice.restart();
          }
          if (item.unreadable == Pulled::keyProblem) throw KeyNeeded{t.syncProblemWrongKey()};
          if (item.unreadable == Pulled::skipped) continue;
          base_[item.name] = item.version;
          stateChanged_ = true;
          if (!item.opened) {
            dropServerCopy(item.name);
            continue;
          }
          if (takeServerCopy(item.name, std::move(*item.opened), local) &&
              mergeIn(item.name, server_.at(item.name), local, settings) &&
              item.name.starts_with("puzzle/")) {
            progressApplied = true;
          }
        }
      }
      if (const auto next = answer.find("next"); next != answer.end() && next->is_object()) {
        const auto since = next->find("since");
        const auto after = next->find("after");
        if (since == next->end() || !since->is_number_integer() || after == next->end() ||
            !after->is_string()) {
          throw Trouble{};
        }
        const std::int64_t nextSince = since->get<std::int64_t>();
        std::string nextAfter = after->get<std::string>();
        // A page that does not move the cursor would be asked for again and again.
        if (nextSince == since_ && after_ == nextAfter) throw Trouble{};
        since_ = nextSince;
        after_ = std::move(nextAfter);
        stateChanged_ = true;
        continue;
      }
      if (last) {
        since_ = last->second;
        after_ = last->first;
        stateChanged_ = true;
      }
      break;
    }
    _finishApply(settings);
    // The state is written on while the run goes on; a write that failed meanwhile ends it.
    saveStateIfChanged();
    throwIfStateWriteFailed(failuresBefore);
    // What was applied to the progress files is read again, and so is all when the records
    // built took what was read; the rest was read already.
    // What they replace goes as the leftovers of a run do.
    if (progressApplied || (pulledAny && local.tookProgress)) {
      ProgressFiles reread = co_await readProgressOffLoop();
      releaseOffLoop(LocalRecords(), std::exchange(progress, std::move(reread))).detach();
      ensureLive(generation, alive);
    }
    // Built again only when the pull brought something: else it is as it was.
    if (pulledAny) {
      Task<LocalRecords> rebuilding = buildLocal(settings, signIn, progress, false, stillLive);
      LocalRecords rebuilt = co_await rebuilding;
      releaseOffLoop(std::exchange(local, std::move(rebuilt)), ProgressFiles()).detach();
    }

    // Push.
    for (int pass = 0; pass < maxPasses; ++pass) {
      std::vector<std::string> dirty;
      sync_slices::Slice slice(sync_slices::lightSliceItems);
      for (const std::string& name : local.order) {
        if (slice.due()) {
          co_await sync_slices::LoopTurn{};
          ensureLive(generation, alive);
          slice.restart();
        }
        const Json* record = local.records.find(name);
        if (!record) continue;  // still its server copy
        const auto copy = server_.find(name);
        if (copy == server_.end() || !merge::same(copy->second, *record)) {
          dirty.push_back(name);
        } else if (const auto print = local.prints.find(name); print != local.prints.end()) {
          cleanPrints_[name] = print->second;
        }
      }
      if (dirty.empty()) break;
      bool conflicted = false;
      // Each batch is sealed off the main loop, the next one while this one is sent. Its
      // records go to the worker and come back.
      const auto startSealing = [&](std::size_t start) {
        std::vector<std::pair<std::string, Json>> toSeal;
        for (std::size_t i = start; i < std::min(dirty.size(), start + batchSize); ++i) {
          toSeal.emplace_back(dirty[i], std::move(*local.records.find(dirty[i])));
        }
        return sealOffLoop(std::move(toSeal), key);
      };
      std::optional<Task<SealedBatch>> sealing;
      sealing.emplace(startSealing(0));
      for (std::size_t start = 0; start < dirty.size(); start += batchSize) {
        const std::size_t end = std::min(dirty.size(), start + batchSize);
        Task<SealedBatch> sealingThis = std::move(*sealing);
        sealing.reset();
        SealedBatch batch = co_await sealingThis;
        for (auto& [name, record] : batch.records) *local.records.find(name) = std::move(record);
        ensureLive(generation, alive);
        if (end < dirty.size()) sealing.emplace(startSealing(end));
        std::set<std::string> sent;
        std::unordered_map<std::string, std::size_t> indexOf;
        Json records = Json::array();
        for (std::size_t i = start; i < end; ++i) {
          const std::string& name = dirty[i];
          sent.insert(name);
          indexOf.emplace(name, i - start);
          const auto known = base_.find(name);
          Json element = Json::object();
          element["name"] = name;
          element["base"] = known == base_.end() ? 0 : known->second;
          element["blob"] = std::move(batch.blobs[i - start]);
          records.push_back(std::move(element));
        }
        const Json answer = co_await api_.push(signIn.token, std::move(records));
        ensureLive(generation, alive);
        const auto version = answer.find("version");
        if (version == answer.end() || !version->is_number_integer()) throw Trouble{};
        std::vector<bool> taken;
        if (const auto written = answer.find("written");
            written != answer.end() && written->is_array()) {
          for (const Json& item : *written) {
            if (!item.is_string() || !sent.contains(item.get_ref<const std::string&>())) continue;
            const std::string& name = item.get_ref<const std::string&>();
            base_[name] = version->get<std::int64_t>();
            stateChanged_ = true;
            // The record becomes its server copy: it moves there, and is listed here as
            // unchanged (once, should the answer name it twice).
            const std::size_t at = local.records.position(name, PositionIndex::hashOf(name));
            if (at == PositionIndex::npos || (at < taken.size() && taken[at])) continue;
            if (taken.size() <= at) taken.resize(at + 1);
            taken[at] = true;
            setServerCopy(name, std::move(local.records.valueAt(at)),
                          std::move(batch.texts[indexOf.at(name)]));
            local.unchanged.insert(name);
            if (const auto print = local.prints.find(name); print != local.prints.end()) {
              cleanPrints_[name] = print->second;
            }
          }
        }
        local.records.eraseMarked(taken);
        if (const auto conflicts = answer.find("conflicts");
            conflicts != answer.end() && conflicts->is_array()) {
          for (const Json& item : *conflicts) {
            if (!item.is_object()) continue;
            const auto name = item.find("name");
            const auto itemVersion = item.find("version");
            const auto blob = item.find("blob");
            if (name == item.end() || !name->is_string() ||
                !sent.contains(name->get_ref<const std::string&>()) || itemVersion == item.end() ||
                !itemVersion->is_number_integer()) {
              continue;
            }
            const std::string& recordName = name->get_ref<const std::string&>();
            conflicted = true;
            base_[recordName] = itemVersion->get<std::int64_t>();
            stateChanged_ = true;
            if (blob == item.end() || !blob->is_string()) continue;
            std::optional<Json> opened;
            try {
              opened = envelope::open(recordName, blob->get_ref<const std::string&>(), key);
            } catch (const SealedException&) {
              continue;
            }
            if (!opened) {
              dropServerCopy(recordName);
              continue;
            }
            if (takeServerCopy(recordName, std::move(*opened), local)) {
              mergeIn(recordName, server_.at(recordName), local, settings);
            }
          }
        }
        _finishApply(settings);
        // While a write is under way this save point is left out: the next one, or the
        // run's last, takes the state on.
        if (!writingState_) saveStateIfChanged();
        throwIfStateWriteFailed(failuresBefore);
      }
      if (!conflicted) break;
    }
  } catch (const Stale&) {
    stale = true;
  } catch (const KeyNeeded& needed) {
    keyProblem = needed.problem;
  } catch (...) {
    failure = std::current_exception();
  }
  Task<void> released = releaseOffLoop(std::move(local), std::move(progress));
  if (stale) {
    // The sign-in this run belonged to is gone: nothing more is written.
    if (alive) {
      applying_ = settingsChanged_ = feedsChanged_ = statsChanged_ = false;
      appliedFeeds_.reset();
    }
    co_return;
  }
  if (!alive) co_return;
  if (generation != generation_) {
    // Forgotten or replaced while the last request was under way: nothing is written.
    applying_ = settingsChanged_ = feedsChanged_ = statsChanged_ = false;
    appliedFeeds_.reset();
    co_return;
  }

  bool signedOut = false;
  bool keepDiskState = false;
  // The phase the run ends in, taken once its writes have ended.
  SyncPhase endPhase = SyncPhase::idle;
  std::optional<std::string> endProblem;
  if (keyProblem) {
    endPhase = SyncPhase::needsKey;
    endProblem = *keyProblem;
  } else if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const AccountError& error) {
      if (error.signedOut()) {
        clearSignIn();
        problem_ = t.syncProblemSignedOut();
        signedOut = true;
      } else {
        endPhase = SyncPhase::failed;
        endProblem = error.message;
      }
    } catch (...) {
      endPhase = SyncPhase::failed;
      endProblem = t.syncProblemTrouble();
      // This device's own write failed: the state on disk (and its cursor) stays.
      keepDiskState = isLocalWriteFailure(failure);
    }
  }
  if (!signedOut) {
    try {
      // What was applied is saved before the state that records its server copies.
      _finishApply(settings);
    } catch (...) {
      endPhase = SyncPhase::failed;
      endProblem = t.syncProblemTrouble();
      keepDiskState = true;
    }
    if (!keepDiskState) saveStateIfChanged();
  }
  applying_ = settingsChanged_ = feedsChanged_ = statsChanged_ = false;
  appliedFeeds_.reset();
  const std::uint64_t failuresHandled = stateWriteFailures_;
  const std::uint64_t endGeneration = generation_;
  // The run ends once its writes (or the removal of a sign-out) have reached the disk.
  Task<void> writes = stateWritesDone();
  co_await writes;
  co_await released;
  if (!alive) co_return;
  std::exception_ptr secondFailure;
  // Signed out or in afresh meanwhile: the phase and state are those of the new sign-in.
  if (generation_ == endGeneration) {
    if (stateWriteFailures_ != failuresBefore) {
      // A write that failed after another failure was handled is passed on.
      if ((failure || keyProblem) && stateWriteFailures_ != failuresHandled) {
        secondFailure = lastStateWriteFailure_;
      }
      endPhase = SyncPhase::failed;
      endProblem = t.syncProblemTrouble();
      keepDiskState = true;
    }
    if (!signedOut) {
      phase_ = endPhase;
      problem_ = std::move(endProblem);
      if (endPhase == SyncPhase::idle) lastSynced_ = with_.clock();
      // This device's own write failed: the state on disk (and its cursor) stays.
      if (keepDiskState) loadState();
    }
  }
  notify();
  if (secondFailure) std::rethrow_exception(secondFailure);
}

}  // namespace quillet
