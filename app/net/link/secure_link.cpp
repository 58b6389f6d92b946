/*
 * Agrees on keys between a joiner and a host and seals their messages with them. Each side sends
 * its public key and nonce in base64, and agree turns the shared secret, both nonces, the purpose
 * and the code into two AES keys, one for each direction. The channel then counts frames instead
 * of sending nonces, so frames must be opened in the order they were sealed, with none missing.
 */
#include "net/link/secure_link.hpp"

#include <algorithm>

#include "platform/text.hpp"

namespace quillet {

crypto::GcmNonce SecureChannel::nonceOf(std::uint64_t count) {
  crypto::GcmNonce nonce{};
  for (int i = 0; i < 8; ++i) {
    // The count fills the last eight of twelve bytes, highest byte first: 258 gives ten zeros,
    // then 1 and 2.
    nonce[11 - i] = static_cast<std::uint8_t>(count >> (8 * i));
  }
  return nonce;
}

std::vector<std::uint8_t> SecureChannel::seal(std::string_view text) {
  // Counted before sealing, so that no number is used twice under one key, which AES-GCM does not
  // survive.
  const std::uint64_t count = sealCount_++;
  return crypto::aesGcmSeal(
      sealKey_, nonceOf(count),
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string SecureChannel::open(std::span<const std::uint8_t> frame) {
  // Anything shorter than the 16-byte tag cannot be a sealed frame.
  if (frame.size() < 16) throw SealError();
  std::optional<std::vector<std::uint8_t>> plain =
      crypto::aesGcmOpen(openKey_, nonceOf(openCount_), frame);
  if (!plain) throw SealError();
  // Moves on only after the tag has been verified, so a forged frame does not put the two counts
  // out of step.
  ++openCount_;
  if (!text::isValidUtf8(*plain)) throw SealError();
  return std::string(plain->begin(), plain->end());
}

KeyOffer::KeyOffer() {
  const std::vector<std::uint8_t> random = crypto::randomBytes(nonceSize);
  std::copy(random.begin(), random.end(), nonce_.begin());
}

KeyOffer::KeyOffer(const crypto::P256Key::Scalar& secret,
                   const std::array<std::uint8_t, nonceSize>& nonce)
    : key_(secret), nonce_(nonce) {}

std::string KeyOffer::publicKey() const {
  return crypto::toBase64(key_.publicPoint());
}

std::string KeyOffer::nonce() const {
  return crypto::toBase64(nonce_);
}

SecureChannel KeyOffer::agree(bool joiner, std::string_view code, std::string_view peerKey,
                              std::string_view peerNonce, std::string_view purpose) const {
  std::optional<std::vector<std::uint8_t>> theirKey = crypto::fromBase64(peerKey);
  std::optional<std::vector<std::uint8_t>> theirNonce = crypto::fromBase64(peerNonce);
  if (!theirKey || !theirNonce) throw KeyOfferError("bad key offer");
  if (theirNonce->size() != nonceSize) throw KeyOfferError("bad nonce");
  std::optional<crypto::P256Key::Scalar> shared = key_.sharedSecret(*theirKey);
  if (!shared) throw KeyOfferError("bad public key");

  using Bytes = std::span<const std::uint8_t>;
  const Bytes ownKey = key_.publicPoint();
  const Bytes peerKeyBytes = *theirKey;
  const Bytes ownNonce = nonce_;
  const Bytes peerNonceBytes = *theirNonce;
  // Both sides must line the values up alike, joiner before host, or they would derive different
  // keys.
  const Bytes joinerKey = joiner ? ownKey : peerKeyBytes;
  const Bytes hostKey = joiner ? peerKeyBytes : ownKey;
  const Bytes joinerNonce = joiner ? ownNonce : peerNonceBytes;
  const Bytes hostNonce = joiner ? peerNonceBytes : ownNonce;

  std::vector<std::uint8_t> salt(joinerNonce.begin(), joinerNonce.end());
  salt.insert(salt.end(), hostNonce.begin(), hostNonce.end());

  std::vector<std::uint8_t> info;
  auto text = [&info](std::string_view s) { info.insert(info.end(), s.begin(), s.end()); };
  text(label);
  text("|");
  text(purpose);
  text("|");
  info.insert(info.end(), joinerKey.begin(), joinerKey.end());
  info.insert(info.end(), hostKey.begin(), hostKey.end());
  text("|");
  // A wrong code is not noticed here: the keys simply differ, and the first frame fails to open.
  text(code);

  const std::vector<std::uint8_t> keys = crypto::hkdfSha256(*shared, salt, info, 64);
  crypto::AesKey toHost{};
  crypto::AesKey toJoiner{};
  std::copy_n(keys.begin(), 32, toHost.begin());
  std::copy_n(keys.begin() + 32, 32, toJoiner.begin());
  // Swapped for the host, so that each side opens with the key the other seals with.
  return joiner ? SecureChannel(toHost, toJoiner) : SecureChannel(toJoiner, toHost);
}

}  // namespace quillet
