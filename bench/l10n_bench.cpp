// Rendering the whole message catalogue: every member in every locale with sample arguments.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "l10n/app_localizations.hpp"

namespace {

using quillet::AppLocalizations;

// Measures how long it takes to render localized messages, once across the full catalogue and once
// for a single plural message. The catalogues are looked up before timing starts, so only the
// rendering is counted.
std::vector<std::unique_ptr<AppLocalizations>> everyLocale() {
  std::vector<std::unique_ptr<AppLocalizations>> out;
  for (const char* locale : {"en", "en_GB", "da", "de", "es", "fi", "fr", "fr_CA", "it", "nb", "nl",
                             "pl", "pt", "pt_BR", "pt_PT", "ru", "sv"}) {
    out.push_back(quillet::lookupAppLocalizations(locale));
  }
  return out;
}

void BM_WholeCatalogueEveryLocale(benchmark::State& state) {
  const auto catalogues = everyLocale();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& c : catalogues) {
      quillet::l10n::renderEverySample(*c, "Sunday puzzle", 21, 4.25,
                                       [&](std::string_view, const std::string& text) {
                                         // The total grows over all iterations and is divided by
                                         // their number at the end, giving the bytes of one full
                                         // pass over the 17 locales.
                                         bytes += text.size();
                                         benchmark::DoNotOptimize(text.data());
                                       });
    }
  }
  state.counters["messages"] = static_cast<double>(AppLocalizations::keyCount * catalogues.size());
  state.counters["bytes/iter"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WholeCatalogueEveryLocale)->Unit(benchmark::kMillisecond);

void BM_OnePluralMessage(benchmark::State& state) {
  const auto ru = quillet::lookupAppLocalizations("ru");
  long long n = 0;
  for (auto _ : state) {
    // The count changes on every iteration, so the Russian plural rules are exercised with
    // different forms: 1, 2 and 5 each take another one.
    ++n;
    benchmark::DoNotOptimize(ru->homeCountLine(n, n / 2));
  }
}
BENCHMARK(BM_OnePluralMessage);

}  // namespace
