#pragma once

// The word list behind the name filter (name_filter.hpp).

#include <array>
#include <cstddef>
#include <string_view>

namespace quillet::names {

// 382 words of lower-case letters a-z, 3 to 21 letters long, in alphabetical order.
inline constexpr std::size_t kOffensiveWordCount = 382;
extern const std::array<std::string_view, kOffensiveWordCount> kOffensiveWords;

}  // namespace quillet::names
