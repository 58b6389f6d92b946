#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Hashes and other primitives over OpenSSL 3 (EVP).
namespace quillet::crypto {

using Sha1Digest = std::array<std::uint8_t, 20>;

Sha1Digest sha1(std::span<const std::uint8_t> bytes);
Sha1Digest sha1(std::string_view bytes);

// 40 lower-case hexadecimal digits of the SHA-1 digest of `bytes`.
std::string sha1Hex(std::string_view bytes);

using Sha256Digest = std::array<std::uint8_t, 32>;

// HMAC-SHA256 of `message` under `key`.
Sha256Digest hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);
Sha256Digest hmacSha256(std::string_view key, std::string_view message);

// `count` bytes from the system's secure random source. Throws std::runtime_error when
// it cannot give them.
std::vector<std::uint8_t> randomBytes(std::size_t count);

// Lower-case hexadecimal form of `bytes`.
std::string toHex(std::span<const std::uint8_t> bytes);

}  // namespace quillet::crypto
