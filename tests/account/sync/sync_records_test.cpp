#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "account/sync/account_sync.hpp"
#include "game/model/local_time.hpp"
#include "platform/json.hpp"

using namespace quillet;

namespace {

std::string progressFile(const std::string& updated) {
  return R"({"version":1,"key":"0123456789abcdef","fill":["A"],"updated":")" + updated +
         R"(","elapsed":3,"solved":true})";
}

// A progress file's record carries the moment it was last changed, in milliseconds; a date
// the clock cannot hold is no moment, and the record carries 0, as for a file without one.
TEST(SyncRecords, ProgressStampsOutsideTheClocksRangeCountAsNone) {
  const auto stampOf = [](const std::string& updated) -> std::optional<std::int64_t> {
    const std::optional<Json> record = AccountSync::_progressRecord(progressFile(updated));
    if (!record || !record->contains("t")) return std::nullopt;
    return (*record)["t"].get<std::int64_t>();
  };
  EXPECT_EQ(stampOf("2026-03-05T14:07:09.120Z"), 1'772'719'629'120);
  EXPECT_EQ(stampOf("4052-01-01T00:00:00"), 0);
  EXPECT_EQ(stampOf("2263-01-01T00:00:00Z"), 0);
  EXPECT_EQ(stampOf("1677-01-01T00:00:00Z"), 0);
  EXPECT_EQ(stampOf("2262-04-11T23:47:16Z"), 9'223'372'036'000);
}

}  // namespace
