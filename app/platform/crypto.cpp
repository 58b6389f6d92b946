#include "platform/crypto.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace quillet::crypto {

Sha1Digest sha1(std::span<const std::uint8_t> bytes) {
  Sha1Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("SHA-1 failed");
  }
  return digest;
}

Sha1Digest sha1(std::string_view bytes) {
  return sha1(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string sha1Hex(std::string_view bytes) {
  return toHex(sha1(bytes));
}

std::string toHex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xF]);
  }
  return out;
}

}  // namespace quillet::crypto
