#include "platform/decimal.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace quillet::decimal {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string fixed(double value, int digits) {
  char text[64];
  auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
  // Only a value too large for the buffer fails; it has no place in our texts.
  if (error != std::errc()) return std::string("0");
  return std::string(text, end);
}

std::optional<Number> read(std::string_view text) {
  // The extent is found by the grammar above; from_chars, which also reads "inf", "nan"
  // and hexadecimal forms, is then given exactly that extent.
  std::size_t i = 0;
  const std::size_t n = text.size();
  bool plus = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    plus = text[i] == '+';
    ++i;
  }
  std::size_t digits = 0;
  while (i < n && isDigit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && isDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && isDigit(text[j])) {
      while (j < n && isDigit(text[j])) ++j;
      i = j;
    }
  }
  const char* first = text.data() + (plus ? 1 : 0);
  const char* last = text.data() + i;
  Number out;
  auto [end, error] = std::from_chars(first, last, out.value);
  if (error != std::errc() || end != last || !std::isfinite(out.value)) return std::nullopt;
  out.length = i;
  return out;
}

}  // namespace quillet::decimal
