#pragma once

// Signing and sealing beside the hashes of platform/crypto: Ed25519 key pairs made from a
// seed and their signatures (OpenSSL 3), the XChaCha20-Poly1305 AEAD (libsodium), and
// base64url without padding.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::crypto {

// An Ed25519 key pair (RFC 8032) and what it signs.
struct Ed25519KeyPair {
  std::array<std::uint8_t, 32> seed{};
  std::array<std::uint8_t, 32> publicKey{};
};
// The key pair whose private seed is `seed`.
Ed25519KeyPair ed25519FromSeed(const std::array<std::uint8_t, 32>& seed);
// The 64-byte signature of `message` under the pair.
std::array<std::uint8_t, 64> ed25519Sign(const Ed25519KeyPair& pair,
                                         std::span<const std::uint8_t> message);
// True when `signature` is a valid signature of `message` under `publicKey`.
bool ed25519Verify(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature);

using XChaChaKey = std::array<std::uint8_t, 32>;
using XChaChaNonce = std::array<std::uint8_t, 24>;

// XChaCha20-Poly1305 (IETF): the ciphertext followed by the 16-byte tag.
std::vector<std::uint8_t> xchachaSeal(const XChaChaKey& key, const XChaChaNonce& nonce,
                                      std::span<const std::uint8_t> associated,
                                      std::span<const std::uint8_t> plain);
// The plain bytes, or none when `sealed` is shorter than the tag or does not authenticate.
std::optional<std::vector<std::uint8_t>> xchachaOpen(const XChaChaKey& key,
                                                     const XChaChaNonce& nonce,
                                                     std::span<const std::uint8_t> associated,
                                                     std::span<const std::uint8_t> sealed);

// Base64url (RFC 4648, "-" and "_") without "=" padding.
std::string toBase64Url(std::span<const std::uint8_t> bytes);
// Base64url: the text is first padded with "=" to a multiple of four characters; none for
// a character outside the URL alphabet or a length that cannot be padded.
std::optional<std::vector<std::uint8_t>> fromBase64Url(std::string_view text);

// The bytes of a text, for the functions above.
inline std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace quillet::crypto
