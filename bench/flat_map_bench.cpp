// Filling the settings' flat string map one entry at a time: 60,000 entry names in key
// order, in the order a loop over numbers makes them ("Feed/10.puz" before "Feed/2.puz"),
// shuffled and backwards; then looking every name up in the filled map.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/flat_map.hpp"

using namespace quillet;

namespace {

int entryCount() {
  // The test build's smoke run takes a small map.
  return std::getenv("QUILLET_BENCH_SMOKE") ? 2'000 : 60'000;
}

enum Order { sorted, counted, shuffled, backwards };

std::vector<std::string> names(Order order) {
  std::vector<std::string> out;
  for (int i = 0; i < entryCount(); ++i) out.push_back("Feed/" + std::to_string(i) + ".puz");
  switch (order) {
    case sorted:
      std::sort(out.begin(), out.end());
      break;
    case counted:
      break;
    case shuffled:
      std::shuffle(out.begin(), out.end(), std::mt19937(7));
      break;
    case backwards:
      std::sort(out.rbegin(), out.rend());
      break;
  }
  return out;
}

void BM_FlatMapInsert(benchmark::State& state) {
  const auto keys = names(static_cast<Order>(state.range(0)));
  for (auto _ : state) {
    FlatStringMap<std::string> map;
    for (const auto& key : keys) map[key] = "2026-12-14";
    benchmark::DoNotOptimize(map.begin());
    if (map.size() != keys.size()) state.SkipWithError("entries lost");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}
BENCHMARK(BM_FlatMapInsert)
    ->ArgName("order")
    ->Arg(sorted)
    ->Arg(counted)
    ->Arg(shuffled)
    ->Arg(backwards)
    ->Unit(benchmark::kMillisecond);

void BM_FlatMapFind(benchmark::State& state) {
  const auto keys = names(shuffled);
  FlatStringMap<std::string> map;
  for (const auto& key : keys) map[key] = "2026-12-14";
  for (auto _ : state) {
    std::size_t found = 0;
    for (const auto& key : keys) found += map.contains(key);
    if (found != keys.size()) state.SkipWithError("entries lost");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}
BENCHMARK(BM_FlatMapFind)->Unit(benchmark::kMillisecond);

}  // namespace
