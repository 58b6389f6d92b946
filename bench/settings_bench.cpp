// Saving and loading a settings file of a long-time player: 50,000 completed puzzles,
// each also solved here, with ratings and language choices for part of them.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "settings.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

constexpr int kCompleted = 50'000;

std::string entryName(int i) {
  return "Daily Feed/" + std::to_string(2000 + i % 27) + "-" + std::to_string(1 + i % 12) +
         "-" + std::to_string(1 + i % 28) + " Puzzle number " + std::to_string(i) + ".puz";
}

std::shared_ptr<Settings> bigSettings() {
  auto s = std::make_shared<Settings>();
  s->playerName = "Ada";
  for (int i = 0; i < kCompleted; ++i) {
    std::string name = entryName(i);
    s->completed[name] = "2026-12-14";
    s->solvedHere.insert(name);
    if (i % 3 == 0) s->ratings[name] = 1 + i % 5;
    if (i % 10 == 0) s->puzzleLanguages[name] = "en";
  }
  return s;
}

// A folder of its own under the temporary folder, removed at the end.
struct Scratch {
  fs::path dir;
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "quillet-bench-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
  }
  ~Scratch() { fs::remove_all(dir); }
};

void BM_SettingsSave(benchmark::State& state) {
  auto settings = bigSettings();
  Scratch scratch;
  fs::path file = scratch.dir / "settings.json";
  for (auto _ : state) settings->saveTo(file);
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMillisecond);

void BM_SettingsLoad(benchmark::State& state) {
  Scratch scratch;
  fs::path file = scratch.dir / "settings.json";
  bigSettings()->saveTo(file);
  for (auto _ : state) {
    auto back = Settings::loadFrom(file);
    if (back->completed.size() != kCompleted) state.SkipWithError("settings read back short");
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMillisecond);

}  // namespace
