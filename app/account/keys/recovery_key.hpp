#pragma once

// The recovery key: a 128-bit secret the user keeps as a short text ("QL1-" and 26
// Crockford base32 characters in groups of four). Each device derives from it the sync key
// that seals records and the Ed25519 key pair whose signature proves it holds the key; the
// server only ever sees the public key and signatures.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crypto_keys.hpp"

namespace quillet {

class RecoveryKey {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  explicit RecoveryKey(const Bytes& bytes) : bytes_(bytes) {}

  // A new key from the secure random source, one byte at a time.
  static RecoveryKey generate();
  // The key a text stands for, or none: case, white space, "-", "_" and "." are ignored,
  // the "QL1" prefix is optional, "I" and "L" read as "1" and "O" as "0".
  static std::optional<RecoveryKey> parse(std::string_view text);

  const Bytes& bytes() const { return bytes_; }
  // "QL1-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XX": 36 characters.
  std::string text() const;
  // The last group of the text: its final two characters.
  std::string lastGroup() const;

  // The 32-byte key that seals records.
  crypto::XChaChaKey encryptionKey() const;
  // The Ed25519 key pair of the recovery-key sign-in.
  crypto::Ed25519KeyPair signingKeyPair() const;
  // Its public key as 64 lower-case hexadecimal digits.
  std::string publicKeyHex() const;

  bool operator==(const RecoveryKey&) const = default;

 private:
  Bytes bytes_;
};

// The Ed25519 signature of `message` under the key's pair, as 128 hexadecimal digits.
std::string signWithRecoveryKey(const RecoveryKey& key, std::span<const std::uint8_t> message);
// What a recovery-key sign-in signs: the message label, `base`, a line feed, the
// challenge, a line feed and the public key's hexadecimal digits.
std::vector<std::uint8_t> signInMessage(std::string_view base, std::string_view challenge,
                                        std::string_view publicKeyHex);
// Each byte as two lower-case hexadecimal digits.
std::string _hex(std::span<const std::uint8_t> bytes);

namespace recovery_key {
// The fixed inputs of the derivations, the same on every device and on the server.
inline constexpr std::string_view salt = "quillet-recovery-salt-2026";
inline constexpr std::string_view syncKeyLabel = "quillet-sync-records-key-v1.0";
inline constexpr std::string_view signInKeyLabel = "quillet-signin-key-v1";
inline constexpr std::string_view messageLabel = "quillet key sign-in\n";
// The 32 bytes HKDF-SHA256 gives for the key bytes and `label`.
std::array<std::uint8_t, 32> derive(const RecoveryKey& key, std::string_view label);
}  // namespace recovery_key

}  // namespace quillet
