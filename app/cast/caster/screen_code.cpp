/*
 * Checks the form of screen codes and draws random tags, fetching 16 bytes at a time until twelve
 * characters are kept.
 */
#include "cast/caster/screen_code.hpp"

#include <cstdint>
#include <vector>

#include "platform/crypto.hpp"

namespace quillet {

bool isScreenCode(std::string_view text) {
  if (text.size() != 10) return false;
  for (char c : text) {
    const bool letter = c >= 'A' && c <= 'Z' && c != 'I' && c != 'L' && c != 'O';
    const bool digit = c >= '2' && c <= '9';
    if (!letter && !digit) return false;
  }
  return true;
}

std::string newCastTag() {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string tag;
  while (tag.size() < 12) {
    // Bytes of 248 and above would favour the first characters; they are drawn again.
    std::vector<std::uint8_t> bytes = crypto::randomBytes(16);
    for (std::uint8_t b : bytes) {
      // 248 is 4 × 62, so each character has exactly four byte values: 0, 62, 124 and 186 all give
      // 'A'.
      if (b >= 248) continue;
      tag.push_back(alphabet[b % 62]);
      if (tag.size() == 12) break;
    }
  }
  return tag;
}

}  // namespace quillet
