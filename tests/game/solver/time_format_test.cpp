/*
 * Checks that formatTime writes minutes and seconds below an hour, adds hours from 3600 on (3661
 * gives 1:01:01) and gives 0:00 for a negative count.
 */
#include "game/solver/time_format.hpp"

#include <gtest/gtest.h>

using namespace quillet;

TEST(TimeFormat, MinutesBelowAnHourHoursFromOne) {
  const struct {
    long long seconds;
    const char* want;
  } cases[] = {{0, "0:00"},         {5, "0:05"},       {60, "1:00"},      {754, "12:34"},
               {3599, "59:59"},     {3600, "1:00:00"}, {3661, "1:01:01"}, {90000, "25:00:00"},
               {36000, "10:00:00"}, {-3, "0:00"}};
  for (const auto& c : cases) EXPECT_EQ(formatTime(c.seconds), c.want) << c.seconds;
}
