// Saving and loading the feed state file of a long-time follower of a dozen feeds, each
// at its caps: 3000 seen links, 20,000 keys with their items, and 5000 saved files with
// their links (about 30 MB). The test build's smoke run (QUILLET_BENCH_SMOKE) takes one feed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "scratch_folder.hpp"
#include "sources/state.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

int feedCount() {
  static const int count = std::getenv("QUILLET_BENCH_SMOKE") ? 1 : 12;
  return count;
}

SourcesState bigState() {
  SourcesState s;
  const auto saved = std::chrono::system_clock::now();
  char key[17];
  for (int f = 0; f < feedCount(); ++f) {
    const std::string id = "feed-" + std::to_string(f);
    SourceState& feed = s.of(id);
    feed.on = true;
    for (int i = 0; i < 3000; ++i) {
      feed.markSeen("https://puzzles.example/" + id + "/" + std::to_string(i) + ".puz");
    }
    for (int i = 0; i < 20'000; ++i) {
      std::snprintf(key, sizeof key, "%08x%08x", f, i);
      feed.addKey(key, "https://puzzles.example/" + id + "/" + std::to_string(i) + ".puz");
    }
    for (int i = 0; i < 5000; ++i) {
      const std::string path = "Sources/Feed " + std::to_string(f) + "/2024-03-05 - Puzzle " +
                               std::to_string(i) + ".puz";
      feed.files.set(path, saved);
      feed.links.set("https://puzzles.example/" + id + "/" + std::to_string(i) + ".puz", path);
    }
  }
  return s;
}

using bench::Scratch;

void BM_SourcesStateSave(benchmark::State& state) {
  SourcesState sources = bigState();
  Scratch scratch;
  const fs::path file = scratch.dir / "sources.json";
  for (auto _ : state) sources.saveTo(file);
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}
BENCHMARK(BM_SourcesStateSave)->Unit(benchmark::kMillisecond);

void BM_SourcesStateLoad(benchmark::State& state) {
  Scratch scratch;
  const fs::path file = scratch.dir / "sources.json";
  bigState().saveTo(file);
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
  for (auto _ : state) {
    auto back = SourcesState::load(file);
    if (back->states.size() != static_cast<std::size_t>(feedCount()))
      state.SkipWithError("state read back short");
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_SourcesStateLoad)->Unit(benchmark::kMillisecond);

}  // namespace
