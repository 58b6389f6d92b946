// Saving and loading the settings file of a long-time player with 50,000 completed
// puzzles: the completed map alone (argument 0), and with each puzzle also solved here
// and ratings and language choices for part of them (argument 1, about 7 MB).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "settings/settings.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

constexpr int kCompleted = 50'000;

std::string entryName(int i) {
  return "Daily Feed/" + std::to_string(2000 + i % 27) + "-" + std::to_string(1 + i % 12) + "-" +
         std::to_string(1 + i % 28) + " Puzzle number " + std::to_string(i) + ".puz";
}

std::shared_ptr<Settings> bigSettings(bool everything) {
  auto s = std::make_shared<Settings>();
  s->playerName = "Ada";
  for (int i = 0; i < kCompleted; ++i) {
    std::string name = entryName(i);
    s->completed[name] = "2026-12-14";
    if (!everything) continue;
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
  auto settings = bigSettings(state.range(0) != 0);
  Scratch scratch;
  fs::path file = scratch.dir / "settings.json";
  for (auto _ : state) settings->saveTo(file);
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}
BENCHMARK(BM_SettingsSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SettingsLoad(benchmark::State& state) {
  Scratch scratch;
  fs::path file = scratch.dir / "settings.json";
  bigSettings(state.range(0) != 0)->saveTo(file);
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
  for (auto _ : state) {
    auto back = Settings::loadFrom(file);
    if (back->completed.size() != kCompleted) state.SkipWithError("settings read back short");
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_SettingsLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
