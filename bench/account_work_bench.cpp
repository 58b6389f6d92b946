// The account subsystem's heavier work on the main loop:
// - the proof of work's tries per second against one-shot SHA-256 of the same messages
//   (aim: at least as many);
// - an unchanged sync run over 5,000 progress files against reading those files (aim:
//   within 3×), with the longest pause of the main loop during the run;
// - a sealed first run of 5,000 records against sealing them and writing one state file
//   (aim: within 5×), with the bytes the run wrote and the longest pause of the loop.
// The runs go to the tests' fake account server on 127.0.0.1.
//
// The unchanged run's aim is that the loop never pauses longer than a frame: the program
// prints the longest pause of the unchanged runs and exits with status 1 when it is over
// 16 ms. QUILLET_BENCH_BREAK=stall holds the loop up for 20 ms inside one unchanged run, to
// show the check failing.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "account/keys/key_sign_in.hpp"
#include "account/keys/recovery_key.hpp"
#include "account/records/envelope.hpp"
#include "account/storage/account_storage.hpp"
#include "account/sync/account_sync.hpp"
#include "platform/crypto.hpp"
#include "platform/json.hpp"
#include "settings/settings.hpp"
#include "sources/state/state.hpp"
#include "stats/log/stats_store.hpp"
#include "support/fake_account_server.hpp"

using namespace quillet;
using Clock = std::chrono::steady_clock;

namespace {

bool smoke() {
  return std::getenv("QUILLET_BENCH_SMOKE") != nullptr;
}
int fileCount() {
  return smoke() ? 50 : 5000;
}

template <typename T>
T finish(Task<T>& task) {
  while (!task.ready()) g_main_context_iteration(nullptr, TRUE);
  return task.get();
}

const std::string kChallenge = "b3f1c9a2d4e5f60718293a4b5c6d7e8f";
const std::string kPublicKey(64, 'a');

void BM_ProofOfWorkTries(benchmark::State& state) {
  constexpr int kSlices = 16;
  std::uint64_t tries = 0;
  for (auto _ : state) {
    int slices = 0;
    Task<std::optional<std::string>> work = solvePow(
        kChallenge, kPublicKey, key_sign_in::maxDifficulty,
        [&slices] { return ++slices >= kSlices; }, nullptr);
    benchmark::DoNotOptimize(finish(work));
    tries += kSlices * key_sign_in::slice;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(tries));
}
BENCHMARK(BM_ProofOfWorkTries)->Unit(benchmark::kMillisecond);

// The same messages, each built afresh and hashed by the one-shot call.
void BM_Sha256OneShot(benchmark::State& state) {
  constexpr std::uint64_t kTries = 16 * key_sign_in::slice;
  for (auto _ : state) {
    for (std::uint64_t nonce = 0; nonce < kTries; ++nonce) {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, nonce).ptr;
      std::string message(key_sign_in::powLabel);
      message += kChallenge;
      message += '\n';
      message += kPublicKey;
      message += '\n';
      message.append(digits, end);
      benchmark::DoNotOptimize(crypto::sha256(message));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTries));
}
BENCHMARK(BM_Sha256OneShot)->Unit(benchmark::kMillisecond);

std::string keyOf(int n) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016x", n);
  return buffer;
}

std::string progressText(int n) {
  Json fill = Json::array();
  for (int i = 0; i < 225; ++i) fill.push_back(i % 7 == 0 ? "" : std::string(1, 'A' + i % 26));
  const Json file = {{"version", 1},
                     {"key", keyOf(n)},
                     {"title", "Puzzle " + std::to_string(n)},
                     {"fill", fill},
                     {"marks", nullptr},
                     {"pencil", Json::array()},
                     {"elapsed", n},
                     {"solved", n % 3 == 0},
                     {"progress", 0.5},
                     {"updated", "2026-03-05T14:07:09.120"}};
  return file.dump();
}

// One device with `count` progress files in a fresh folder.
struct Device {
  std::filesystem::path folder;
  std::shared_ptr<Settings> settings = std::make_shared<Settings>();
  std::shared_ptr<SourcesState> feeds = std::make_shared<SourcesState>();
  std::unique_ptr<StatsStore> stats;
  std::unique_ptr<AccountSync> sync;
  std::int64_t now = 1'800'000'000'000;

  Device(const std::string& origin, int count) {
    char pattern[] = "/tmp/quillet-bench-XXXXXX";
    folder = ::mkdtemp(pattern);
    ::setenv("QUILLET_SETTINGS", (folder / "settings.json").c_str(), 1);
    const AccountStorage storage(folder);
    for (int i = 0; i < count; ++i) storage.writeProgress(keyOf(i), progressText(i));
    stats = std::make_unique<StatsStore>(folder / "stats.json", [this] { return now; });
    AccountSync::Collaborators with;
    with.clock = [this] { return now; };
    with.feeds = [this] { return feeds; };
    with.saveFeeds = [this](SourcesState& state) { state.saveTo(folder / "sources.json"); };
    with.stats = [this]() -> StatsStore& { return *stats; };
    with.storage = storage;
    with.api.base = origin;
    with.timer = [](std::int64_t, std::function<void()>) { return std::function<void()>([] {}); };
    sync = std::make_unique<AccountSync>(with);
    sync->attach([] {}, settings, [] { return std::map<std::string, std::string>(); });
  }
  ~Device() {
    sync.reset();
    std::filesystem::remove_all(folder);
  }
  void signIn(const std::string& token, const std::optional<RecoveryKey>& key) {
    SignInResult result;
    result.token = token;
    result.enc = key.has_value();
    Task<void> run = sync->signedInWith(result, key);
    finish(run);
  }
  void run() {
    now += 120'000;
    Task<void> run = sync->syncNow();
    finish(run);
  }
};

// The longest pause of the main loop while it is watched: a 1 ms timer notes the gaps.
struct StallWatch {
  Clock::time_point last = Clock::now();
  Clock::duration longest{};
  guint source = g_timeout_add(1, &StallWatch::tick, this);
  ~StallWatch() { g_source_remove(source); }
  static gboolean tick(gpointer data) {
    auto* self = static_cast<StallWatch*>(data);
    const auto now = Clock::now();
    self->longest = std::max(self->longest, now - self->last);
    self->last = now;
    return G_SOURCE_CONTINUE;
  }
  double longestMs() const { return std::chrono::duration<double, std::milli>(longest).count(); }
};

// A server with no records that answers pulls in pages of 500 and knows the token "tok".
std::unique_ptr<testing_support::FakeAccountServer> freshServer() {
  auto server = std::make_unique<testing_support::FakeAccountServer>();
  server->setPageSize(500);
  server->allow("tok");
  return server;
}

// The run after the first push: it pulls the device's own 5,000 records back, finds each
// the same as its local copy and sends nothing.
void BM_RunPullingBackOwnRecords(benchmark::State& state) {
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto server = freshServer();
    auto device = std::make_unique<Device>(server->origin(), fileCount());
    device->signIn("tok", std::nullopt);
    state.ResumeTiming();
    StallWatch watch;
    device->run();
    longest = std::max(longest, watch.longestMs());
    state.PauseTiming();
    if (device->sync->phase() != SyncPhase::idle) state.SkipWithError("the run failed");
    device.reset();
    server.reset();
    state.ResumeTiming();
  }
  state.counters["files"] = fileCount();
  state.counters["longestStallMs"] = longest;
}
BENCHMARK(BM_RunPullingBackOwnRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

// A frame: the aim for the longest pause of the loop in an unchanged run.
constexpr double kFrameMs = 16;
// The longest pause of the loop over every unchanged run of this program.
double unchangedLongestMs = 0;

bool breakStall() {
  const char* what = std::getenv("QUILLET_BENCH_BREAK");
  return what && std::string_view(what) == "stall";
}

// A run when nothing changed anywhere since the last one.
void BM_UnchangedRun(benchmark::State& state) {
  testing_support::FakeAccountServer server;
  server.setPageSize(500);
  server.allow("tok");
  Device device(server.origin(), fileCount());
  device.signIn("tok", std::nullopt);
  device.run();  // pulls back what the first run pushed
  double longest = 0;
  const std::size_t before = server.received().size();
  bool broken = !breakStall();
  for (auto _ : state) {
    StallWatch watch;
    if (!broken) {
      // One turn of the loop, in the middle of the run, that takes 20 ms.
      broken = true;
      g_timeout_add(
          5,
          [](gpointer) -> gboolean {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return G_SOURCE_REMOVE;
          },
          nullptr);
    }
    device.run();
    longest = std::max(longest, watch.longestMs());
  }
  unchangedLongestMs = std::max(unchangedLongestMs, longest);
  if (device.sync->phase() != SyncPhase::idle) state.SkipWithError("the run failed");
  state.counters["files"] = fileCount();
  state.counters["requestsPerRun"] = static_cast<double>(server.received().size() - before) /
                                     static_cast<double>(state.iterations());
  state.counters["longestStallMs"] = longest;
}
BENCHMARK(BM_UnchangedRun)->Unit(benchmark::kMillisecond);

void BM_ReadProgressFiles(benchmark::State& state) {
  testing_support::FakeAccountServer server;
  Device device(server.origin(), fileCount());
  const AccountStorage storage(device.folder);
  for (auto _ : state) benchmark::DoNotOptimize(storage.readAllProgress());
  state.counters["files"] = fileCount();
}
BENCHMARK(BM_ReadProgressFiles)->Unit(benchmark::kMillisecond);

std::uintmax_t bytesIn(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  return error ? 0 : size;
}

void BM_SealedFirstRun(benchmark::State& state) {
  const RecoveryKey key = RecoveryKey::generate();
  std::uintmax_t written = 0;
  std::size_t pushed = 0;
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto server = freshServer();
    auto device = std::make_unique<Device>(server->origin(), fileCount());
    state.ResumeTiming();
    StallWatch watch;
    device->signIn("tok", key);
    longest = std::max(longest, watch.longestMs());
    state.PauseTiming();
    if (device->sync->phase() != SyncPhase::idle) state.SkipWithError("the run failed");
    written = bytesIn(device->folder / "sync.json") + bytesIn(device->folder / "account.dat") +
              bytesIn(device->folder / "settings.json");
    pushed = server->records().size();
    device.reset();
    server.reset();
    state.ResumeTiming();
  }
  state.counters["records"] = static_cast<double>(pushed);
  state.counters["bytesWritten"] = static_cast<double>(written);
  state.counters["longestStallMs"] = longest;
}
BENCHMARK(BM_SealedFirstRun)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of a first run: sealing the same records and writing one state file of the
// size the run writes.
void BM_SealAndOneStateWrite(benchmark::State& state) {
  const RecoveryKey key = RecoveryKey::generate();
  const auto sealing = key.encryptionKey();
  std::vector<Json> records;
  for (int i = 0; i < fileCount(); ++i) {
    records.push_back(*AccountSync::_progressRecord(progressText(i)));
  }
  char pattern[] = "/tmp/quillet-bench-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(pattern);
  const AccountStorage storage(folder);
  for (auto _ : state) {
    std::string text = "{\"since\":1,\"after\":null,\"base\":{},\"server\":{";
    for (int i = 0; i < fileCount(); ++i) {
      const std::string name = "puzzle/" + keyOf(i);
      const Json record = {
          {"p", records[i]}, {"done", nullptr}, {"stars", nullptr}, {"feeds", Json::array()}};
      benchmark::DoNotOptimize(envelope::sealWithNonce(name, record, sealing));
      if (i) text += ',';
      text += "\"" + name + "\":" + record.dump();
    }
    text += "}}";
    storage.writeState(text);
  }
  state.counters["bytesWritten"] = static_cast<double>(bytesIn(folder / "sync.json"));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SealAndOneStateWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Only when the unchanged runs ran (a filter may leave them out); the smoke run of the
  // test build, a debug build with the sanitizers on 50 files, says nothing about pauses.
  if (unchangedLongestMs > 0 && !smoke()) {
    const bool over = unchangedLongestMs > kFrameMs;
    std::printf("unchanged run: longest pause of the loop %.2f ms (aim: under %.0f ms): %s\n",
                unchangedLongestMs, kFrameMs, over ? "FAILED" : "ok");
    if (over) return 1;
  }
  return 0;
}
