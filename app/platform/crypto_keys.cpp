/*
 * Turns a 32-byte seed into Ed25519 keys and signatures through OpenSSL, encrypts and
 * authenticates byte strings through libsodium, and translates bytes to and from URL-safe text. A
 * key pair holds plain bytes, so signing rebuilds the OpenSSL key from the seed on each call. Both
 * AEAD functions go through the same one-time libsodium start before they touch the library.
 * Failures while making keys, signing or sealing throw, while a signature, sealed frame or text
 * that does not check out comes back as false or none.
 */
#include "platform/crypto_keys.hpp"

#include <openssl/evp.h>
#include <sodium.h>

#include <memory>
#include <stdexcept>

namespace quillet::crypto {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Throws instead of returning null, so callers use the key without a check; the returned pointer
// frees it.
std::unique_ptr<EVP_PKEY, PkeyFree> privateKeyOf(const std::array<std::uint8_t, 32>& seed) {
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  if (!key) throw std::runtime_error("Ed25519 key failed");
  return key;
}

void sodiumReady() {
  // The static runs sodium_init once, even with several threads calling. It returns 1 when the
  // library was already started, hence >= 0. A failed start is remembered, so later calls throw
  // too.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not start");
}

}  // namespace

Ed25519KeyPair ed25519FromSeed(const std::array<std::uint8_t, 32>& seed) {
  auto key = privateKeyOf(seed);
  Ed25519KeyPair pair;
  pair.seed = seed;
  // OpenSSL reads this as the room available and overwrites it with the bytes written, so it is
  // compared again afterwards.
  std::size_t length = pair.publicKey.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), pair.publicKey.data(), &length) != 1 ||
      length != pair.publicKey.size()) {
    throw std::runtime_error("Ed25519 public key failed");
  }
  return pair;
}

std::array<std::uint8_t, 64> ed25519Sign(const Ed25519KeyPair& pair,
                                         std::span<const std::uint8_t> message) {
  // The signature depends on the seed alone; pair.publicKey is not read here.
  auto key = privateKeyOf(pair.seed);
  std::unique_ptr<EVP_MD_CTX, MdFree> context(EVP_MD_CTX_new());
  std::array<std::uint8_t, 64> signature{};
  std::size_t length = signature.size();
  // An empty span may hold a null pointer; this byte gives OpenSSL a valid address to go with
  // length 0.
  static const std::uint8_t empty = 0;
  // The digest argument stays null because Ed25519 does its own hashing, and the message must be
  // passed in one call, not in updates.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &length,
                     message.empty() ? &empty : message.data(), message.size()) != 1 ||
      length != signature.size()) {
    throw std::runtime_error("Ed25519 signing failed");
  }
  return signature;
}

bool ed25519Verify(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature) {
  // Sizes are checked first, so malformed input is an ordinary false and not an exception.
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
  std::unique_ptr<EVP_MD_CTX, MdFree> context(EVP_MD_CTX_new());
  if (!key || !context) return false;
  static const std::uint8_t empty = 0;
  return EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                          message.empty() ? &empty : message.data(), message.size()) == 1;
}

std::vector<std::uint8_t> xchachaSeal(const XChaChaKey& key, const XChaChaNonce& nonce,
                                      std::span<const std::uint8_t> associated,
                                      std::span<const std::uint8_t> plain) {
  sodiumReady();
  // The ciphertext is as long as the plain text, plus the tag: 5 bytes seal to 21.
  std::vector<std::uint8_t> out(plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned long long length = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(out.data(), &length, plain.data(), plain.size(),
                                                 associated.data(), associated.size(), nullptr,
                                                 nonce.data(), key.data()) != 0) {
    throw std::runtime_error("XChaCha20-Poly1305 sealing failed");
  }
  out.resize(length);
  return out;
}

std::optional<std::vector<std::uint8_t>> xchachaOpen(const XChaChaKey& key,
                                                     const XChaChaNonce& nonce,
                                                     std::span<const std::uint8_t> associated,
                                                     std::span<const std::uint8_t> sealed) {
  sodiumReady();
  // Must come before the subtraction below, which would wrap to a huge size for a shorter input. A
  // frame of exactly 16 bytes passes and opens to an empty vector.
  if (sealed.size() < crypto_aead_xchacha20poly1305_ietf_ABYTES) return std::nullopt;
  std::vector<std::uint8_t> out(sealed.size() - crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned long long length = 0;
  // The tag covers the associated data as well, so opening needs the same associated bytes, nonce
  // and key as sealing.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          out.data(), &length, nullptr, sealed.data(), sealed.size(), associated.data(),
          associated.size(), nonce.data(), key.data()) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

namespace {
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The inverse of kUrlAlphabet; -1 marks any other character, including '+', '/' and '='.
int urlDigit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}
}  // namespace

std::string toBase64Url(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Four characters per three bytes, rounded up: 4 bytes need (16 + 2) / 3 = 6.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, cut into four 6-bit digits from the top: FB FF FE gives 62, 63,
    // 63, 62, written "-__-".
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out.push_back(kUrlAlphabet[(n >> 18) & 63]);
    out.push_back(kUrlAlphabet[(n >> 12) & 63]);
    out.push_back(kUrlAlphabet[(n >> 6) & 63]);
    out.push_back(kUrlAlphabet[n & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  // One byte left fills two digits, the second padded with four zero bits: FF gives 63 and 48,
  // "_w". Two bytes left fill three digits.
  if (rest == 1) {
    const std::uint32_t n = bytes[i] << 16;
    out.push_back(kUrlAlphabet[(n >> 18) & 63]);
    out.push_back(kUrlAlphabet[(n >> 12) & 63]);
  } else if (rest == 2) {
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out.push_back(kUrlAlphabet[(n >> 18) & 63]);
    out.push_back(kUrlAlphabet[(n >> 12) & 63]);
    out.push_back(kUrlAlphabet[(n >> 6) & 63]);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> fromBase64Url(std::string_view text) {
  // Padded to a multiple of four, the text may end in at most two "=": a length of 1 mod 4
  // cannot be padded, and "=" already in the text counts as padding only at the end.
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '=') --end;
  // With "_w", end is 2 and padded is 4, so "_w" and "_w==" pass but "_w===" is refused.
  const std::size_t padded = (end + 3) / 4 * 4;
  if (end % 4 == 1 || text.size() > padded) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(end * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const int digit = urlDigit(text[i]);
    if (digit < 0) return std::nullopt;
    // Fewer than 8 unread bits remain after each round, so older bits may shift off the top of the
    // buffer without loss.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace quillet::crypto
