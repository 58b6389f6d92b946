// The home page's list model over a library of 10,000 puzzles from 20 followed feeds in
// three languages, with favourites, done marks and progress: the per-scan index, the
// shown rows with their sections, and one search keystroke (rows and sections again).
// The test build's smoke run (QUILLET_BENCH_SMOKE) takes 500 puzzles.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "game/model/progress.hpp"
#include "home/model/library_model.hpp"
#include "home/model/library_sections.hpp"
#include "settings/settings.hpp"
#include "sources/state/feed_index.hpp"
#include "sources/state/state.hpp"

using namespace quillet;
using namespace quillet::home_model;

namespace {

// Builds one synthetic library and times three stages of the home page's model over it. The
// library is made once, on first use, and every benchmark shares it, so a setting changed by one
// is seen by those that run later. The index benchmark makes its index anew in each iteration; the
// other two make theirs before the loop, hand it over through a view, and time only the rows,
// sections and count computed from it.
constexpr const char* kLibrary = "/home/u/Crosswords";

int entryCount() {
  static const int count = std::getenv("QUILLET_BENCH_SMOKE") ? 500 : 10'000;
  return count;
}

// Twelve words, matched by the literal 12 in the modulo expressions below: a shorter array would
// be read past its end.
const char* const kWords[] = {"Morning",  "Breeze",  "Harbour", "Lantern", "Quartz", "Willow",
                              "Saturday", "Stumper", "Cryptic", "Garden",  "Orbit",  "Velvet"};

struct Library {
  Settings settings;
  SourcesState sources;
  std::vector<Entry> entries;
  std::map<std::string, SolveSummary> summaries;

  Library() {
    settings.libraryPath = kLibrary;
    settings.librarySort = LibrarySort::feed;
    std::vector<PuzzleSource> catalog;
    std::vector<PuzzleSource> unofficial;
    // By f % 5, twelve of the 20 feeds are English, four French and four German; the three
    // unofficial ones, 17 to 19, get one language each.
    const char* const langs[] = {"en", "en", "en", "fr", "de"};
    for (int f = 0; f < 20; ++f) {
      PuzzleSource s;
      s.id = "feed" + std::to_string(f);
      s.name = "Feed " + std::to_string(f);
      s.url = "https://" + s.id + ".example/rss";
      s.lang = langs[f % 5];
      s.unofficial = f >= 17;
      (s.unofficial ? unofficial : catalog).push_back(s);
    }
    sources.catalog = catalog;
    sources.unofficial = unofficial;
    for (const auto& s : unofficial) sources.addFromDirectory(s);
    sources.of("retired");  // a feed no longer followed

    const auto day0 = std::chrono::system_clock::from_time_t(1'600'000'000);
    const int n = entryCount();
    entries.reserve(n);
    // Sixteen hex digits and the terminating null.
    char key[17];
    for (int i = 0; i < n; ++i) {
      Entry e;
      e.name = "2024-01-01 Puzzle " + std::to_string(i);
      e.title =
          std::string(kWords[i % 12]) + " " + kWords[(i / 12) % 12] + " No. " + std::to_string(i);
      e.author = std::string("Setter ") + kWords[(i * 7) % 12];
      e.notes = i % 10 == 0 ? "A themed puzzle with a note about its theme." : "";
      // Dates repeat after 2000 puzzles, so 10,000 entries put five on each day, while the
      // modified times below all differ.
      e.date = day0 + std::chrono::hours(24 * (i % 2000));
      e.modified = day0 + std::chrono::minutes(i);
      std::snprintf(key, sizeof key, "%016x", i);
      e.key = key;
      e.puzPath = std::string(kLibrary) + "/Sources/x/" + e.name + ".puz";
      const int kind = i % 20;
      if (kind < 18) {
        // 13 shares no factor with 20, so neighbouring puzzles land in scattered feeds: i = 1 goes
        // to feed13, i = 2 to feed6. Remainder 9 also gives 17, so feed17 gets two shares, and
        // feeds 1, 7 and 14 stay empty.
        sources.of("feed" + std::to_string(i % 20 == 17 ? 17 : (i * 13) % 20)).keys.insert(key);
      } else if (kind == 18) {
        sources.of("retired").keys.insert(key);
      }  // else the user's own
      // The steps 5, 50 and 200 nest: each favourite is also completed, and each completed puzzle
      // has a summary. With 10,000 entries that makes 2000 summaries, 200 completed and 50
      // favourites.
      if (i % 50 == 0) settings.completed.emplace(e.name, "2024-02-01");
      if (i % 5 == 0) summaries[key] = SolveSummary{0.5, 300, day0 + std::chrono::hours(i)};
      if (i % 200 == 0) settings.favoritePuzzles.insert(e.name);
      // Last, because the move empties the entry whose name the lines above still read.
      entries.push_back(std::move(e));
    }
    settings.favoriteFeeds = {"feed3"};
    settings.collapsedFeeds.insert("feed5");
  }
};

Library& library() {
  static Library lib;
  return lib;
}

LibraryView viewOf(Library& lib, std::string_view search, const LibraryIndex* index) {
  LibraryView v{.entries = lib.entries,
                .settings = lib.settings,
                .sources = lib.sources,
                .summaries = lib.summaries,
                .search = search};
  // Only the pointer is kept, so the caller's index must outlive the view.
  v.index = index;
  return v;
}

// Rows and sections, as a rebuild of the page computes them: the list's items and the
// filter bar's count of the same rows.
std::size_t rebuild(const LibraryView& view) {
  const LibraryModel model(view);
  const auto rows = model.shownRows();
  const auto items = libraryItems(model, rows, "en");
  // Asks for the rows a second time instead of reusing those above, so the filter bar's share of
  // the work is timed too.
  const std::size_t count = model.shownRows().size();
  return items.items.size() + count + (model.current() ? 1 : 0);
}

void BM_HomeIndexPerScan(benchmark::State& state) {
  Library& lib = library();
  for (auto _ : state) {
    LibraryIndex index(lib.entries, FeedIndex(lib.sources, kLibrary));
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_HomeIndexPerScan)->Unit(benchmark::kMillisecond);

void BM_HomeModelWithSections(benchmark::State& state) {
  Library& lib = library();
  // Set before the view is made and put back after the loop, since the library is shared and the
  // search benchmark expects the order by feed.
  lib.settings.librarySort = static_cast<LibrarySort>(state.range(0));
  const LibraryIndex index(lib.entries, FeedIndex(lib.sources, kLibrary));
  const auto view = viewOf(lib, "", &index);
  std::size_t items = 0;
  for (auto _ : state) benchmark::DoNotOptimize(items = rebuild(view));
  state.counters["items"] = static_cast<double>(items);
  lib.settings.librarySort = LibrarySort::feed;
}
BENCHMARK(BM_HomeModelWithSections)
    ->Arg(static_cast<int>(LibrarySort::feed))
    ->Arg(static_cast<int>(LibrarySort::created))
    ->Arg(static_cast<int>(LibrarySort::played))
    ->Unit(benchmark::kMillisecond);

// The user has typed "morn" and types "i": one rebuild with the longer search.
void BM_HomeSearchKeystroke(benchmark::State& state) {
  Library& lib = library();
  const LibraryIndex index(lib.entries, FeedIndex(lib.sources, kLibrary));
  // "Morning" stands in the titles of 23 of every 144 consecutive puzzles, as first word, second
  // word or both.
  const auto view = viewOf(lib, "morni", &index);
  std::size_t items = 0;
  for (auto _ : state) benchmark::DoNotOptimize(items = rebuild(view));
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_HomeSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
