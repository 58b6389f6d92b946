#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Hashes and other primitives over OpenSSL 3 (EVP).
namespace quillet::crypto {

using Sha1Digest = std::array<std::uint8_t, 20>;

Sha1Digest sha1(std::span<const std::uint8_t> bytes);
Sha1Digest sha1(std::string_view bytes);

// 40 lower-case hexadecimal digits of the SHA-1 digest of `bytes`.
std::string sha1Hex(std::string_view bytes);

// Lower-case hexadecimal form of `bytes`.
std::string toHex(std::span<const std::uint8_t> bytes);

}  // namespace quillet::crypto
