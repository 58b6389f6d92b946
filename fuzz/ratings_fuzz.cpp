// Reading any ratings file or bucket answer never fails; a file's queue stays within its
// bound, and what was read saves as text that reads back the same.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "stats/ratings/ratings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto stars = quillet::ratings::parseBucket(text)) {
    for (const auto& entry : *stars) {
      if (!quillet::ratings::isPuzzleId(entry.puzzle()) || entry.stars.average < 1.0 ||
          entry.stars.average > 5.0) {
        std::abort();
      }
    }
  }
  // Stores without a file: nothing is read from disk or written.
  quillet::Ratings::Options options;
  options.clock = [] { return std::int64_t{0}; };
  options.relay = "ws://127.0.0.1:9";
  quillet::Ratings store({}, options);
  store.readText(text);
  if (store.queue().size() > 500) std::abort();
  quillet::Ratings again({}, options);
  if (!again.readText(store.toText())) std::abort();
  if (again.queue().size() != store.queue().size() || again.buckets() != store.buckets()) {
    std::abort();
  }
  for (std::size_t i = 0; i < store.queue().size(); ++i) {
    if (again.queue()[i].json() != store.queue()[i].json()) std::abort();
  }
  if (again.raterFor("a1b2c3d4e5f60718") != store.raterFor("a1b2c3d4e5f60718")) std::abort();
  return 0;
}
