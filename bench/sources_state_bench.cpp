// Saving and loading the feed state file of a long-time follower of a dozen feeds, each
// at its caps: 3000 seen links, 20,000 keys with their items, and 5000 saved files with
// their links (about 30 MB). The test build's smoke run (QUILLET_BENCH_SMOKE) takes one feed.
//
// Beside them, the floors of the same run: the atomic write of the same bytes (what a save
// cannot go below), reading the file, and simdjson's own parse of the same text (what a
// load cannot go below).

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.hpp"
#include "scratch_folder.hpp"
#include "sources/state/state.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

int feedCount() {
  static const int count = std::getenv("QUILLET_BENCH_SMOKE") ? 1 : 12;
  return count;
}

SourcesState bigState() {
  SourcesState s;
  // Each file saved at a moment of its own, a day or so apart over the years, as a
  // feed check saves them; some times carry microseconds.
  const auto now = std::chrono::system_clock::now();
  char key[17];
  for (int f = 0; f < feedCount(); ++f) {
    const std::string id = "feed-" + std::to_string(f);
    SourceState& feed = s.of(id);
    feed.on = true;
    feed.lastChecked = now;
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
      const auto saved = now - std::chrono::minutes(1437 * i + 11 * f) -
                         std::chrono::microseconds((i % 3 ? 1000 : 1) * (i * 7919 % 1000));
      feed.files.set(path,
                     std::chrono::time_point_cast<std::chrono::system_clock::duration>(saved));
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
BENCHMARK(BM_SourcesStateSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save's floor: the atomic write (temporary, sync, rename) of the bytes a save writes.
void BM_WriteAtomicOfTheSameBytes(benchmark::State& state) {
  Scratch scratch;
  const fs::path file = scratch.dir / "sources.json";
  bigState().saveTo(file);
  const std::string text = *files::readText(file);
  for (auto _ : state) files::writeAtomic(file, std::string_view(text));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_WriteAtomicOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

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
BENCHMARK(BM_SourcesStateLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load's floors: reading the file, and reading it then parsing it with simdjson's DOM
// parser (one parser kept across the runs, as a program reading file after file would).
void BM_ReadTheSameFile(benchmark::State& state) {
  Scratch scratch;
  const fs::path file = scratch.dir / "sources.json";
  bigState().saveTo(file);
  for (auto _ : state) {
    auto text = files::readText(file, 512u << 20);
    if (!text) state.SkipWithError("not read");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ReadTheSameFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SimdjsonParseOfTheSameFile(benchmark::State& state) {
  Scratch scratch;
  const fs::path file = scratch.dir / "sources.json";
  bigState().saveTo(file);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::padded_string text;
    if (simdjson::padded_string::load(file.string()).get(text) != simdjson::SUCCESS)
      state.SkipWithError("not read");
    simdjson::dom::element root;
    if (parser.parse(text).get(root) != simdjson::SUCCESS) state.SkipWithError("not parsed");
    benchmark::DoNotOptimize(root);
  }
}
BENCHMARK(BM_SimdjsonParseOfTheSameFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
