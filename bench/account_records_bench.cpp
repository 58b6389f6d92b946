// The account sync's record work: the canonical text of a settings record with 2,000
// favourites against nlohmann's dump() of the same record (aim: within 2×), and sealing
// 5,000 puzzle records as a first run does.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "account/keys/recovery_key.hpp"
#include "account/records/envelope.hpp"
#include "account/records/merge.hpp"
#include "account/records/synced_settings.hpp"
#include "platform/json.hpp"
#include "settings/settings.hpp"

using namespace quillet;

namespace {

// Only the variable's presence counts: set to an empty text or to 0, it still selects the small
// run.
bool smoke() {
  return std::getenv("QUILLET_BENCH_SMOKE") != nullptr;
}

// One entry for each synced setting, its value under "v" and its time under "t", with the 2,000
// distinct paths making up the bulk of the text.
Json settingsRecord() {
  Settings settings;
  for (int i = 0; i < 2000; ++i) {
    settings.favoritePuzzles.insert("library/folder/puzzle number " + std::to_string(i) + ".puz");
  }
  Json record = Json::object();
  // Counts up by one per row, so no two settings share a time: the first gets 1800000000000, the
  // second 1800000000001.
  std::int64_t t = 1'800'000'000'000;
  for (const auto& row : sync::syncedSettings()) {
    record[std::string(row.name)] = Json{{"v", row.get(settings)}, {"t", t++}};
  }
  return record;
}

Json puzzleRecord(int n) {
  Json fill = Json::array();
  // Every seventh cell from 0 is empty, the others hold one letter: cell 7 is "", cells 1 and 27
  // are both "B".
  for (int i = 0; i < 225; ++i) fill.push_back(i % 7 == 0 ? "" : std::string(1, 'A' + i % 26));
  // nlohmann reads a braced list as an object only when each element is a pair that starts with a
  // string; otherwise it becomes an array.
  return Json{{"p",
               {{"fill", fill},
                {"marks", nullptr},
                {"pencil", Json::array()},
                {"elapsed", n},
                {"solved", n % 2 == 0},
                {"progress", 0.5},
                {"title", "Puzzle " + std::to_string(n)},
                {"t", 1'800'000'000'000 + n}}},
              {"done", nullptr},
              {"stars", nullptr},
              {"feeds", Json::array()}};
}

void BM_CanonicalSettings(benchmark::State& state) {
  // Built before the loop, so that only the making of the text is timed.
  const Json record = settingsRecord();
  for (auto _ : state) benchmark::DoNotOptimize(merge::canonical(record));
}
BENCHMARK(BM_CanonicalSettings)->Unit(benchmark::kMicrosecond);

void BM_DumpSettings(benchmark::State& state) {
  const Json record = settingsRecord();
  for (auto _ : state) benchmark::DoNotOptimize(record.dump());
}
BENCHMARK(BM_DumpSettings)->Unit(benchmark::kMicrosecond);

void BM_SealFirstRun(benchmark::State& state) {
  const int count = smoke() ? 50 : 5000;
  std::vector<Json> records;
  for (int i = 0; i < count; ++i) records.push_back(puzzleRecord(i));
  const auto key = RecoveryKey::generate().encryptionKey();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Starts again with each pass, so the counter gives the sealed size of one pass, however many
    // are run.
    bytes = 0;
    for (int i = 0; i < count; ++i) {
      char name[32];
      // Zero-padded to 16 hex digits, so all names are 23 characters and fit the buffer: 255 gives
      // puzzle/00000000000000ff.
      std::snprintf(name, sizeof name, "puzzle/%016x", i);
      bytes += envelope::sealWithNonce(name, records[i], key).size();
    }
  }
  state.counters["records"] = count;
  state.counters["sealedBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SealFirstRun)->Unit(benchmark::kMillisecond);

}  // namespace
