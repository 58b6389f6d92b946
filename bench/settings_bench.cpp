// Saving and loading the settings file of a long-time player with 50,000 completed
// puzzles: the completed map alone (argument 0), with each puzzle also solved here and
// ratings and language choices for part of them (argument 1, about 7 MB), and with a
// rating for each of them under short names (argument 2, about 3.5 MB: the long history
// of bench/startup.sh).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "scratch_folder.hpp"
#include "settings/settings.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

constexpr int kCompleted = 50'000;

std::string entryName(int i) {
  return "Daily Feed/" + std::to_string(2000 + i % 27) + "-" + std::to_string(1 + i % 12) + "-" +
         std::to_string(1 + i % 28) + " Puzzle number " + std::to_string(i) + ".puz";
}

// "F07/2003-05-14.puz": 20 feeds of 2,500 days each.
std::string shortEntryName(int i) {
  const int feed = i / 2500, day = i % 2500;
  char name[32];
  std::snprintf(name, sizeof name, "F%02d/%04d-%02d-%02d.puz", feed, 2000 + day / 336,
                1 + day / 28 % 12, 1 + day % 28);
  return name;
}

std::shared_ptr<Settings> bigSettings(std::int64_t kind) {
  auto s = std::make_shared<Settings>();
  s->playerName = "Ada";
  // The maps are filled in key order, as reading a file fills them (a flat map takes
  // keys out of order one move each); the solved-here list keeps its own order.
  std::vector<std::pair<std::string, int>> entries;
  for (int i = 0; i < kCompleted; ++i)
    entries.emplace_back(kind == 2 ? shortEntryName(i) : entryName(i), i);
  if (kind == 1) {
    for (const auto& [name, i] : entries) s->solvedHere.insert(name);
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& [name, i] : entries) {
    s->completed[name] = "2026-12-14";
    if (kind == 2) s->ratings[name] = 1 + i % 5;
    if (kind != 1) continue;
    if (i % 3 == 0) s->ratings[name] = 1 + i % 5;
    if (i % 10 == 0) s->puzzleLanguages[name] = "en";
  }
  return s;
}

using bench::Scratch;

void BM_SettingsSave(benchmark::State& state) {
  auto settings = bigSettings(state.range(0));
  Scratch scratch;
  fs::path file = scratch.dir / "settings.json";
  for (auto _ : state) settings->saveTo(file);
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}
BENCHMARK(BM_SettingsSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SettingsLoad(benchmark::State& state) {
  Scratch scratch;
  fs::path file = scratch.dir / "settings.json";
  bigSettings(state.range(0))->saveTo(file);
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
  for (auto _ : state) {
    auto back = Settings::loadFrom(file);
    if (back->completed.size() != kCompleted) state.SkipWithError("settings read back short");
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_SettingsLoad)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
