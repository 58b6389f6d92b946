#pragma once
// Decimal numbers in text the program writes or reads for itself (style sheets, path data,
// file formats): always with a '.', whatever the C locale says.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::decimal {

// `value` with `digits` digits after the point: fixed(16, 2) is "16.00".
std::string fixed(double value, int digits);

struct Number {
  double value = 0;
  std::size_t length = 0;  // the characters read
};

// The number at the very start of `text`, written as `[+-]digits[.digits][(e|E)[+-]digits]`
// (either side of the point may be empty, not both). Nothing when `text` does not start with
// one or its value is not finite. An exponent mark not followed by digits is not read.
std::optional<Number> read(std::string_view text);

}  // namespace quillet::decimal
