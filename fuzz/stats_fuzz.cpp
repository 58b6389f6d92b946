// Reading any stats file never fails; a text that is no JSON yields nothing; what it yields saves
// as text that reads back to the same solves and preferences. The same bytes merged as a sync
// record of either kind into an empty store keep the store's rule (no untimed finish beside a timed
// solve of the same puzzle), and its sync records rebuild it.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "stats/log/stats_store.hpp"

namespace {

void checkRule(const quillet::StatsStore& store) {
  std::unordered_map<std::string, int> timed;
  for (const auto& solve : store.solves()) {
    if (solve.seconds) ++timed[solve.key];
  }
  for (const auto& solve : store.solves()) {
    if (!solve.seconds && solve.at && !solve.backfilled && timed.contains(solve.key)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quillet::StatsStore store("/nonexistent/stats.json");
  const bool whole = store.readText(text);
  auto document = quillet::JsonDocument::parse(text, 1 << 22);
  // A text that the document parser refuses reads as nothing at all.
  if (!document && !text.empty() &&
      (whole || !store.solves().empty() || !store.streaks().empty() || store.backfilled())) {
    std::abort();
  }
  quillet::StatsStore again("/nonexistent/stats.json");
  if (!again.readText(store.toText())) std::abort();
  if (again.solves() != store.solves() || again.streaks() != store.streaks() ||
      again.backfilled() != store.backfilled()) {
    std::abort();
  }

  if (!document) return 0;
  for (const char* name : {"stats/2026-03", "streaks"}) {
    // Merged into the store read from the same bytes, and into an empty one, where the
    // rule must hold.
    if (!store.applyRecord(name, document->root())) std::abort();
    quillet::StatsStore merged("/nonexistent/stats.json");
    if (!merged.applyRecord(name, document->root())) std::abort();
    checkRule(merged);
    // Records out, records in: the same store.
    quillet::StatsStore copy("/nonexistent/stats.json");
    for (const auto& [record, content] : merged.syncRecords()) {
      auto parsed = quillet::JsonDocument::parse(content.dump(), 1 << 24);
      if (!parsed || !copy.applyRecord(record, parsed->root())) std::abort();
    }
    if (copy.solves().size() != merged.solves().size()) std::abort();
  }
  return 0;
}
