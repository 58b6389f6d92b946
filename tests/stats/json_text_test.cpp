#include "stats/json_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace quillet;

namespace {

std::string integerText(std::int64_t value) {
  std::string out;
  {
    json_write::Writer writer(out);
    stats::JsonText text(writer);
    text.room(20);
    text.integer(value);
  }
  return out;
}

// Every integer reads as std::to_string writes it, around each length the writing treats
// on its own (small counts, moments in milliseconds split at eight digits, the rest).
TEST(JsonText, IntegersAreWrittenInFull) {
  const std::int64_t values[] = {0,
                                 7,
                                 99,
                                 100,
                                 12'345,
                                 99'999'999,
                                 100'000'000,
                                 100'000'001,
                                 123'400'000'056,
                                 1'773'835'200'000,
                                 1'000'000'000'000'000,
                                 9'999'999'999'999'999,
                                 10'000'000'000'000'000,
                                 std::numeric_limits<std::int64_t>::max(),
                                 -1,
                                 -100'000'000,
                                 -1'773'835'200'000,
                                 std::numeric_limits<std::int64_t>::min()};
  for (std::int64_t value : values) EXPECT_EQ(integerText(value), std::to_string(value));
}

}  // namespace
