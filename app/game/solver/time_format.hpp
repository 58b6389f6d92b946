#pragma once

// The one clock format of the program: m:ss below an hour, h:mm:ss from an hour on.

#include <string>

namespace quillet {

// `seconds` (not negative) as "0:05", "12:34", "1:01:01", "25:00:00".
std::string formatTime(long long seconds);

}  // namespace quillet
