// What the feed directory lists for a search, over a catalogue of 500 feeds in 10
// categories and five languages with 40 unofficial feeds: the work of one keystroke in its
// search field before any widget is made. A frame is 16.7 ms; this should stay far below.

#include <benchmark/benchmark.h>

#include <string>

#include "l10n/l10n.hpp"
#include "sources/directory/directory_feeds.hpp"
#include "sources/state/state.hpp"

using namespace quillet;

namespace {

// Builds a synthetic source catalogue, applies it to a fresh state and times the directory view
// computed from it for three queries. The catalogue has ten categories of 50 feeds each, plus 40
// unofficial feeds outside the categories. Each benchmark run prepares this state once, before its
// timed loop, so the measured work is the call that turns state and query into a view.
SourcesState bigDirectory() {
  static const char* languages[] = {"en", "en", "fr", "de", "nb", "nn", "es"};
  SiteCatalog site;
  for (int c = 0; c < 10; ++c) {
    DirectoryCategory category{"cat-" + std::to_string(c),
                               "Category " + std::to_string(c),
                               "Puzzles of kind " + std::to_string(c),
                               {}};
    for (int f = 0; f < 50; ++f) {
      // Feeds are numbered on across categories so that ids stay distinct: feed 7 of category 3 is
      // n = 157.
      const int n = c * 50 + f;
      category.sources.push_back(PuzzleSource{
          .id = "feed-" + std::to_string(n),
          .name = "Daily Crossword " + std::to_string(n),
          .url = "https://feeds.example/" + std::to_string(n) + ".xml",
          .by = "Publisher " + std::to_string(n % 37),
          .about = "A crossword every morning, with themes on Sundays and a cryptic on Fridays.",
          .label = n % 5 == 0 ? "Mini" : "",
          .lang = languages[n % 7]});
    }
    site.directory.push_back(std::move(category));
  }
  for (int u = 0; u < 40; ++u) {
    site.unofficial.push_back(PuzzleSource{.id = "side-" + std::to_string(u),
                                           .name = "Side Puzzles " + std::to_string(u),
                                           .url = "https://side.example/" + std::to_string(u),
                                           .by = "Someone " + std::to_string(u),
                                           .unofficial = true,
                                           .lang = languages[u % 7]});
  }
  SourcesState state;
  state.applyCatalog(site, StateTime{});
  return state;
}

void DirectorySearch(benchmark::State& run, const std::string& query) {
  const SourcesState state = bigDirectory();
  for (auto _ : run) {
    auto view = directory_page::directoryView(state, query, true, "en", L10n::current());
    // Keeps the optimiser from dropping a view that nothing reads.
    benchmark::DoNotOptimize(view);
  }
}

}  // namespace

BENCHMARK_CAPTURE(DirectorySearch, empty_query, std::string())->Unit(benchmark::kMillisecond);
// "Crossword" is in the name of each of the 500 category feeds and in no text of the unofficial
// ones.
BENCHMARK_CAPTURE(DirectorySearch, common_word, std::string("cross"))
    ->Unit(benchmark::kMillisecond);
// "Publisher 7" stands on the feeds with n % 37 == 7, from 7 to 488: 14 of 500.
BENCHMARK_CAPTURE(DirectorySearch, rare_word, std::string("publisher 7"))
    ->Unit(benchmark::kMillisecond);
