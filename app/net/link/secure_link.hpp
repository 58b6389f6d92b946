#pragma once

// Sealing of a direct LAN link between a joiner and a host. Each side makes a one-time
// key offer (a P-256 public key and a 16-byte nonce), the offers cross in the clear during
// the LAN handshake, and each side derives a channel: two AES-256-GCM keys, one per
// direction, with an implicit frame counter per direction. The join code enters the
// derivation, so a wrong code just gives different keys. Links through the relay are not
// sealed here.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crypto.hpp"

namespace quillet {

// An unusable key offer from the other side: "bad key offer" (not base64), "bad nonce"
// (not 16 bytes) or "bad public key". It closes the link and is never shown.
class KeyOfferError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A frame that does not open: too short, not authentic (wrong key, out of order) or not
// UTF-8. It closes the link and is never shown.
class SealError : public std::exception {
 public:
  const char* what() const noexcept override { return "SealError"; }
};

class SecureChannel {
 public:
  SecureChannel(const crypto::AesKey& sealKey, const crypto::AesKey& openKey)
      : sealKey_(sealKey), openKey_(openKey) {}

  // One frame: the AES-GCM ciphertext of the text's bytes followed by the 16-byte tag, under
  // the nonce of the next send count.
  std::vector<std::uint8_t> seal(std::string_view text);
  // The text of the next frame in order. Throws SealError; a frame that does not
  // authenticate leaves the count where it was.
  std::string open(std::span<const std::uint8_t> frame);

  std::uint64_t sealCount() const { return sealCount_; }
  std::uint64_t openCount() const { return openCount_; }

  // The 12-byte nonce of frame `count`: four zero bytes, then the count big-endian.
  static crypto::GcmNonce nonceOf(std::uint64_t count);

 private:
  crypto::AesKey sealKey_;
  crypto::AesKey openKey_;
  std::uint64_t sealCount_ = 0;
  std::uint64_t openCount_ = 0;
};

class KeyOffer {
 public:
  static constexpr std::size_t nonceSize = 16;
  // The fixed label that opens the derivation's info.
  static constexpr std::string_view label = "quillet-party-v4";

  // A fresh key pair and nonce from the secure random source.
  KeyOffer();
  // A given private scalar and nonce: for fixed test vectors and fuzzing only.
  KeyOffer(const crypto::P256Key::Scalar& secret, const std::array<std::uint8_t, nonceSize>& nonce);

  // Base64 (with padding) of the 65-byte uncompressed public point and of the nonce.
  std::string publicKey() const;
  std::string nonce() const;

  // The channel agreed with the other side's offer. `joiner` tells which side this is;
  // `code` is the join code that enters the derivation (empty when none); `purpose` is
  // "join" or "info". Throws KeyOfferError.
  SecureChannel agree(bool joiner, std::string_view code, std::string_view peerKey,
                      std::string_view peerNonce, std::string_view purpose) const;

 private:
  crypto::P256Key key_;
  std::array<std::uint8_t, nonceSize> nonce_{};
};

}  // namespace quillet
