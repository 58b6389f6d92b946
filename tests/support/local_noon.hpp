#pragma once

#include <chrono>
#include <ctime>

namespace quillet::testing_support {

// Noon, local time, on the given calendar day: a time whose local date stays that day
// whatever the machine's time zone and daylight saving.
inline std::chrono::system_clock::time_point localNoon(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

}  // namespace quillet::testing_support
