// The guest library's work per keystroke on a full catalogue (1,000 rows, the most a host
// sends): the rows the search leaves and the list's feed headers and rows. The screen then
// makes only the rows in view.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "party/screens/guest/guest_catalog.hpp"

using namespace quillet;
using namespace quillet::guest_library;

namespace {

GuestCatalog fullCatalogue() {
  static const char* feeds[] = {"Daily Crossword", "Weekly Puzzle", "Cryptic Club", "Mini Minutes"};
  static const char* authors[] = {"Ann Lee", "Bob Roe", "Cy Park", "Dee Moss", "Eve Tan"};
  std::vector<CatalogRow> rows;
  for (int i = 0; i < 1000; ++i) {
    CatalogRow r;
    char key[17];
    std::snprintf(key, sizeof key, "%016x", i);
    r.key = key;
    r.title = "Puzzle number " + std::to_string(i) + (i % 3 ? " special" : " classic");
    r.author = authors[i % 5];
    r.date = "2024-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-1" +
             std::to_string(i % 9);
    r.size = "15x15";
    r.done = i % 4 == 0;
    if (i % 7) r.feeds.emplace_back(feeds[i % 4]);
    if (i % 11 == 0) r.feeds.emplace_back(feeds[(i + 1) % 4]);
    rows.push_back(std::move(r));
  }
  return GuestCatalog(std::move(rows));
}

// One keystroke: the search grows by a letter; the list is worked out again.
void BM_GuestLibraryKeystroke(benchmark::State& state) {
  const GuestCatalog catalog = fullCatalogue();
  const std::string typed = "ann special 2024";
  std::size_t at = 0;
  for (auto _ : state) {
    at = at % typed.size() + 1;
    Filter filter{typed.substr(0, at), false, std::nullopt};
    std::vector<std::size_t> visible = catalog.visible(filter);
    std::vector<Item> items = catalog.items(visible, std::nullopt, {});
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_GuestLibraryKeystroke)->Unit(benchmark::kMicrosecond);

// A new catalogue arrives: the search texts of every row are made once.
void BM_GuestLibraryNewCatalogue(benchmark::State& state) {
  const GuestCatalog source = fullCatalogue();
  for (auto _ : state) {
    GuestCatalog copy(source.rows());
    benchmark::DoNotOptimize(copy.feedNames().data());
  }
}
BENCHMARK(BM_GuestLibraryNewCatalogue)->Unit(benchmark::kMicrosecond);

}  // namespace
