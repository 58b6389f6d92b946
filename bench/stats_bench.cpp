// The solve log of a long-time player: 50,000 solves in 120 feeds over 15 years (the
// test build's smoke run, QUILLET_BENCH_SMOKE, takes 2,000). The summary is set against a
// plain sort of the same moments, loading against a simdjson parse of the same bytes,
// and saving against files::writeAtomic of the same bytes. The ratings file holds 256
// buckets of 400 stars.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/files.hpp"
#include "scratch_folder.hpp"
#include "stats/log/stats_store.hpp"
#include "stats/ratings/ratings.hpp"
#include "stats/summary/stats_summary.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

int solveCount() {
  static const int count = std::getenv("QUILLET_BENCH_SMOKE") ? 2000 : 50'000;
  return count;
}

constexpr int feeds = 120;
const Day today = Day(std::chrono::year(2026), std::chrono::month(3), std::chrono::day(18));

std::string feedId(int f) {
  return "feed-" + std::to_string(f);
}

// The text of the log, built once.
const std::string& logText() {
  static const std::string text = [] {
    std::mt19937 random(7);
    std::string out = R"({"version":1,"backfilled":true,"solves":[)";
    const long span = 15 * 365;
    char key[17];
    for (int i = 0; i < solveCount(); ++i) {
      long daysBack = span - static_cast<long>(i) * span / solveCount();
      Day day = streaks::addDays(today, -daysBack);
      std::int64_t at = (std::chrono::sys_days(day).time_since_epoch().count() * 86400LL + 36000 +
                         static_cast<std::int64_t>(random() % 36000)) *
                        1000;
      std::snprintf(key, sizeof key, "%016x", i * 2654435761u);
      Solve solve;
      solve.key = key;
      solve.day = day;
      solve.feeds = {feedId(static_cast<int>(random() % feeds))};
      if (i % 7 == 0) solve.feeds.push_back(feedId(static_cast<int>(random() % feeds)));
      solve.date = day;
      solve.added = streaks::addDays(day, -static_cast<long>(random() % 2));
      solve.at = at;
      solve.seconds = 120 + static_cast<std::int64_t>(random() % 3000);
      solve.clean = random() % 3 != 0;
      solve.width = 15 + static_cast<std::int64_t>(random() % 3) * 2;
      solve.height = solve.width;
      if (i) out += ',';
      solve.appendJson(out);
    }
    out +=
        R"(],"streaks":{"feed-1":{"v":{"kind":"weekday"},"t":5},"feed-2":{"v":{"n":40,"from":"2025-01-01"},"t":6}}})";
    return out;
  }();
  return text;
}

const StatsStore& bigStore() {
  static const StatsStore store = [] {
    StatsStore s("/nonexistent/stats.json");
    s.readText(logText());
    return s;
  }();
  return store;
}

// Each feed's puzzles arrived on the days of its solves and on as many more.
const StatsSummary::ArrivalDays& arrivals() {
  static const StatsSummary::ArrivalDays days = [] {
    StatsSummary::ArrivalDays out;
    for (const Solve& solve : bigStore().solves()) {
      for (const std::string& feed : solve.feeds) {
        out[feed].push_back(*solve.added);
        out[feed].push_back(streaks::addDays(*solve.added, 1));
      }
    }
    return out;
  }();
  return days;
}

const stats::Zone utc{
    [](std::int64_t ms) {
      return Day(std::chrono::floor<std::chrono::days>(
          std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms))));
    },
    [](Day day) {
      return static_cast<std::int64_t>(std::chrono::sys_days(day).time_since_epoch().count()) *
             86'400'000;
    }};

void BM_StatsSummaryAllFeeds(benchmark::State& state) {
  const StatsStore& store = bigStore();
  const auto& days = arrivals();
  for (auto _ : state) {
    auto summary = StatsSummary::of(store, days, std::nullopt, today, {}, utc);
    benchmark::DoNotOptimize(summary);
  }
  state.counters["solves"] = static_cast<double>(store.solves().size());
}
BENCHMARK(BM_StatsSummaryAllFeeds)->Unit(benchmark::kMillisecond);

// The yardstick of the summary: one plain sort of the solves' moments.
void BM_SortTheMoments(benchmark::State& state) {
  std::vector<std::int64_t> moments;
  for (const Solve& solve : bigStore().solves()) moments.push_back(*solve.at);
  std::shuffle(moments.begin(), moments.end(), std::mt19937(3));
  for (auto _ : state) {
    std::vector<std::int64_t> copy = moments;
    std::sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_SortTheMoments)->Unit(benchmark::kMillisecond);

// Every feed header's streak, as the library draws its feed headers.
void BM_StreakOfEveryFeed(benchmark::State& state) {
  const StatsStore& store = bigStore();
  const auto& days = arrivals();
  for (auto _ : state) {
    std::int64_t total = 0;
    for (int f = 0; f < feeds; ++f) {
      auto streak = StatsSummary::streakOf(store, feedId(f), days.at(feedId(f)), nullptr, today);
      total += streak ? streak->result.current : 0;
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_StreakOfEveryFeed)->Unit(benchmark::kMillisecond);

void BM_StatsLoad(benchmark::State& state) {
  bench::Scratch scratch;
  const fs::path file = scratch.dir / "stats.json";
  files::writeAtomic(file, std::string_view(logText()));
  for (auto _ : state) {
    auto store = StatsStore::load(file);
    benchmark::DoNotOptimize(store);
  }
  state.counters["bytes"] = static_cast<double>(logText().size());
}
BENCHMARK(BM_StatsLoad)->Unit(benchmark::kMillisecond);

// The yardstick of loading: reading the same file and parsing it with simdjson's DOM
// parser, and nothing more (one parser kept across the runs, as a program reading file
// after file would).
void BM_StatsLoadFloor(benchmark::State& state) {
  bench::Scratch scratch;
  const fs::path file = scratch.dir / "stats.json";
  files::writeAtomic(file, std::string_view(logText()));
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
BENCHMARK(BM_StatsLoadFloor)->Unit(benchmark::kMillisecond);

void BM_StatsSave(benchmark::State& state) {
  bench::Scratch scratch;
  StatsStore store(scratch.dir / "stats.json");
  store.readText(logText());
  for (auto _ : state) store.save();
}
BENCHMARK(BM_StatsSave)->Unit(benchmark::kMillisecond);

// The yardstick of saving: the atomic write of the same bytes.
void BM_StatsSaveFloor(benchmark::State& state) {
  bench::Scratch scratch;
  StatsStore store("/nonexistent/stats.json");
  store.readText(logText());
  const std::string text = store.toText();
  for (auto _ : state) files::writeAtomic(scratch.dir / "stats.json", std::string_view(text));
}
BENCHMARK(BM_StatsSaveFloor)->Unit(benchmark::kMillisecond);

std::string ratingsText() {
  std::string out = R"({"secret":")" + std::string(64, 'a') + R"(","queue":[],"buckets":{)";
  char id[32];
  const int buckets = std::getenv("QUILLET_BENCH_SMOKE") ? 8 : 256;
  for (int b = 0; b < buckets; ++b) {
    std::snprintf(id, sizeof id, "%02x", b);
    out += (b ? ",\"" : "\"") + std::string(id) + R"(":{"fetched":20500,"stars":{)";
    for (int i = 0; i < 400; ++i) {
      std::snprintf(id, sizeof id, "%02x%014x", b & 0xFF, (i * 977u) & 0xFFFFFFu);
      out +=
          (i ? ",\"" : "\"") + std::string(id) + "\":[" + std::to_string(10 + i % 41) + ",12,40,9]";
    }
    out += "}}";
  }
  return out + "}}";
}

void BM_RatingsSave(benchmark::State& state) {
  bench::Scratch scratch;
  const fs::path file = scratch.dir / "ratings.json";
  files::writeAtomic(file, std::string_view(ratingsText()));
  Ratings ratings(file);
  for (auto _ : state) ratings.save();
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}
BENCHMARK(BM_RatingsSave)->Unit(benchmark::kMillisecond);

// The yardstick of saving the ratings: the atomic write of the same bytes.
void BM_RatingsSaveFloor(benchmark::State& state) {
  bench::Scratch scratch;
  const fs::path file = scratch.dir / "ratings.json";
  files::writeAtomic(file, std::string_view(ratingsText()));
  const std::string text = Ratings(file).toText();
  for (auto _ : state) files::writeAtomic(file, std::string_view(text), 0600);
}
BENCHMARK(BM_RatingsSaveFloor)->Unit(benchmark::kMillisecond);

}  // namespace
