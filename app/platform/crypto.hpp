#pragma once

#include <array>
#include <cstdint>
#include <optional>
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

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view bytes);

// HKDF with HMAC-SHA256 (RFC 5869): `length` bytes (at most 255 × 32) from the input key
// material, the salt and the info.
std::vector<std::uint8_t> hkdfSha256(std::span<const std::uint8_t> inputKey,
                                     std::span<const std::uint8_t> salt,
                                     std::span<const std::uint8_t> info, std::size_t length);

using AesKey = std::array<std::uint8_t, 32>;
using GcmNonce = std::array<std::uint8_t, 12>;

// AES-256-GCM with empty associated data: the ciphertext followed by the 16-byte tag.
std::vector<std::uint8_t> aesGcmSeal(const AesKey& key, const GcmNonce& nonce,
                                     std::span<const std::uint8_t> plain);
// The plain bytes of a frame that `aesGcmSeal` made under the same key and nonce; none
// when the frame is shorter than the tag or does not authenticate.
std::optional<std::vector<std::uint8_t>> aesGcmOpen(const AesKey& key, const GcmNonce& nonce,
                                                    std::span<const std::uint8_t> frame);

// A P-256 (secp256r1) key pair for one Diffie-Hellman agreement.
class P256Key {
 public:
  using Point = std::array<std::uint8_t, 65>;
  using Scalar = std::array<std::uint8_t, 32>;

  // A fresh key pair from the secure random source.
  P256Key();
  // The key pair of a given private scalar (big-endian; 1 to n − 1), for fixed test vectors.
  // Throws std::invalid_argument for a scalar outside that range.
  explicit P256Key(const Scalar& secret);
  ~P256Key();
  P256Key(P256Key&&) noexcept;
  P256Key& operator=(P256Key&&) noexcept;
  P256Key(const P256Key&) = delete;
  P256Key& operator=(const P256Key&) = delete;

  // The public point, uncompressed: 0x04, X and Y as 32 bytes big-endian each.
  const Point& publicPoint() const { return public_; }

  // True when `point` is 65 bytes, uncompressed (0x04 first), both coordinates below the
  // field prime and on the curve.
  static bool validPoint(std::span<const std::uint8_t> point);
  // The X coordinate of the product of the private key and a valid peer point (32 bytes
  // big-endian); none when the point is not valid.
  std::optional<Scalar> sharedSecret(std::span<const std::uint8_t> peerPoint) const;

 private:
  void* key_ = nullptr;  // EVP_PKEY
  Point public_{};
};

// `count` bytes from the system's secure random source. Throws std::runtime_error when
// it cannot give them.
std::vector<std::uint8_t> randomBytes(std::size_t count);

// Lower-case hexadecimal form of `bytes`.
std::string toHex(std::span<const std::uint8_t> bytes);

// Standard base64 with padding.
std::string toBase64(std::span<const std::uint8_t> bytes);
// Standard base64 (the URL alphabet's "-" and "_" are read too); padding may be left out
// but must be right when present; no white space. None for anything else.
std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text);

}  // namespace quillet::crypto
