/*
 * Wraps OpenSSL in functions over byte spans and fixed-size arrays: hashes, HMAC and HKDF,
 * AES-256-GCM sealing, P-256 key agreement, random bytes, hex and Base64. Hashing, sealing, key
 * creation and random bytes throw when the library fails, while opening a frame, deriving a shared
 * secret and decoding Base64 return nullopt instead. Derivation runs every peer point through the
 * point check first, then imports it with the same helper that builds a key from a scalar. OpenSSL
 * objects sit in smart pointers with matching deleters, except the key inside P256Key, which that
 * class frees itself. The curve group is the one object shared between calls.
 */
#include "platform/crypto.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace quillet::crypto {

Sha1Digest sha1(std::span<const std::uint8_t> bytes) {
  Sha1Digest digest{};
  unsigned int length = 0;
  // The digest goes straight into the array, so the reported length must equal its size for the
  // result to count as complete.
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

Sha256Digest hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
  Sha256Digest mac{};
  unsigned int length = 0;
  // An empty span may carry a null pointer, so empty input is passed as the address of this byte
  // together with length 0.
  static const std::uint8_t empty = 0;
  if (!HMAC(EVP_sha256(), key.empty() ? &empty : key.data(), static_cast<int>(key.size()),
            message.empty() ? &empty : message.data(), message.size(), mac.data(), &length) ||
      length != mac.size()) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  return mac;
}

Sha256Digest hmacSha256(std::string_view key, std::string_view message) {
  return hmacSha256(
      std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()),
      std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  Sha256Digest digest{};
  unsigned int length = 0;
  static const std::uint8_t empty = 0;
  if (EVP_Digest(bytes.empty() ? &empty : bytes.data(), bytes.size(), digest.data(), &length,
                 EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("SHA-256 failed");
  }
  return digest;
}

Sha256Digest sha256(std::string_view bytes) {
  return sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> hkdfSha256(std::span<const std::uint8_t> inputKey,
                                     std::span<const std::uint8_t> salt,
                                     std::span<const std::uint8_t> info, std::size_t length) {
  // The block counter is one byte starting at 1, so at most 255 blocks of 32 bytes (8160 bytes)
  // can be made. At that limit the loop ends after block 255, before a wrapped counter could be
  // used.
  if (length > 255 * 32) throw std::invalid_argument("HKDF output too long");
  // The salt is the HMAC key and the input key is the message; swapping them gives different
  // output. An empty salt acts like 32 zero bytes, because HMAC pads a short key with zeros.
  const Sha256Digest prk = hmacSha256(salt, inputKey);
  std::vector<std::uint8_t> out;
  out.reserve(length + 32);
  std::vector<std::uint8_t> block;
  for (std::uint8_t i = 1; out.size() < length; ++i) {
    // T(i) = HMAC(PRK, T(i-1) | info | i)
    block.insert(block.end(), info.begin(), info.end());
    block.push_back(i);
    const Sha256Digest t = hmacSha256(prk, block);
    out.insert(out.end(), t.begin(), t.end());
    // Leaves T(i) at the front of the block, where the next round appends info and the counter. In
    // the first round the block starts empty, as T(0) is the empty string.
    block.assign(t.begin(), t.end());
  }
  // Whole blocks were appended, so the surplus is cut off: for length 42, two blocks give 64 bytes
  // and the last 22 are dropped.
  out.resize(length);
  return out;
}

namespace {

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

constexpr std::size_t kTagSize = 16;

}  // namespace

// Returns the ciphertext, as long as the plaintext, followed by the 16-byte tag, which is the
// layout aesGcmOpen expects. No nonce is stored in the result, so the opener must be given the
// same one. A nonce must not be used twice with one key, since GCM then loses both secrecy and
// authenticity.
std::vector<std::uint8_t> aesGcmSeal(const AesKey& key, const GcmNonce& nonce,
                                     std::span<const std::uint8_t> plain) {
  CipherPtr ctx(EVP_CIPHER_CTX_new());
  std::vector<std::uint8_t> out(plain.size() + kTagSize);
  int written = 0;
  int last = 0;
  // The order matters: the tag exists only after the final step. GCM is a stream mode, so that
  // step adds no bytes and the tag belongs at offset plain.size(). Empty input skips the update
  // and yields just a tag.
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1 ||
      (!plain.empty() && EVP_EncryptUpdate(ctx.get(), out.data(), &written, plain.data(),
                                           static_cast<int>(plain.size())) != 1) ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &last) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out.data() + plain.size()) !=
          1) {
    throw std::runtime_error("AES-GCM sealing failed");
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> aesGcmOpen(const AesKey& key, const GcmNonce& nonce,
                                                    std::span<const std::uint8_t> frame) {
  // A frame of exactly 16 bytes is valid and opens to an empty vector; anything shorter cannot
  // hold a tag.
  if (frame.size() < kTagSize) return std::nullopt;
  const std::size_t size = frame.size() - kTagSize;
  std::array<std::uint8_t, kTagSize> tag{};
  std::copy(frame.begin() + static_cast<std::ptrdiff_t>(size), frame.end(), tag.begin());
  CipherPtr ctx(EVP_CIPHER_CTX_new());
  std::vector<std::uint8_t> out(size + kTagSize);
  int written = 0;
  int last = 0;
  // The tag has to be set before the final step, which compares it. Until that step succeeds the
  // bytes in `out` are unauthenticated, so every failure returns nullopt and none of them reach
  // the caller.
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1 ||
      (size > 0 && EVP_DecryptUpdate(ctx.get(), out.data(), &written, frame.data(),
                                     static_cast<int>(size)) != 1) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
struct GroupFree {
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};
struct PointFree {
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
using PointPtr = std::unique_ptr<EC_POINT, PointFree>;
struct BnFree {
  // Wipes the number before freeing it, as it may hold a private scalar.
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;
struct BldFree {
  void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamsFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};

// The field prime of P-256, big-endian.
constexpr std::array<std::uint8_t, 32> kFieldPrime = {
    0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

char kGroupName[] = "prime256v1";

// The curve's group, made on first use and shared (read-only from then on).
const EC_GROUP& group() {
  // The initialiser runs once even with several threads. If it yields null, that null is kept, so
  // later calls throw as well.
  static const std::unique_ptr<EC_GROUP, GroupFree> shared(
      EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  if (!shared) throw std::runtime_error("no P-256 group");
  return *shared;
}

// Comparing byte by byte equals comparing the numbers only because both are big-endian and 32
// bytes long. The prime itself is not below the prime, so it is refused.
bool belowPrime(std::span<const std::uint8_t> coordinate) {
  return std::lexicographical_compare(coordinate.begin(), coordinate.end(), kFieldPrime.begin(),
                                      kFieldPrime.end());
}

// An EVP key of the group from a public point and, when given, the private scalar.
PkeyPtr keyFromData(std::span<const std::uint8_t> point, const BIGNUM* secret) {
  // The builder keeps references to the strings and the number until the parameters are built, so
  // `point` and `secret` must stay alive until then. A null return means failure; the callers
  // decide whether to throw or return nullopt.
  std::unique_ptr<OSSL_PARAM_BLD, BldFree> bld(OSSL_PARAM_BLD_new());
  if (!bld ||
      OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, kGroupName, 0) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                       point.size()) != 1 ||
      (secret && OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, secret) != 1)) {
    return nullptr;
  }
  std::unique_ptr<OSSL_PARAM, ParamsFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  // Without a secret only the public half is imported, which is all a peer key needs.
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, secret ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                        params.get()) != 1) {
    return nullptr;
  }
  return PkeyPtr(key);
}

}  // namespace

P256Key::P256Key() {
  char curve[] = "P-256";
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve);
  if (!key) throw std::runtime_error("P-256 key generation failed");
  key_ = key;
  std::size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, public_.data(), public_.size(),
                                      &length) != 1 ||
      length != public_.size() || public_[0] != 0x04) {
    // The destructor does not run when a constructor throws, so the key has to be freed here.
    EVP_PKEY_free(key);
    key_ = nullptr;
    throw std::runtime_error("P-256 public key not readable");
  }
}

// The scalar is read as big-endian and must lie between 1 and the group order minus 1. The public
// point is computed from it, so the two halves of the imported key match.
P256Key::P256Key(const Scalar& secret) {
  const EC_GROUP& g = group();
  BnPtr scalar(BN_bin2bn(secret.data(), static_cast<int>(secret.size()), nullptr));
  if (!scalar || BN_is_zero(scalar.get()) || BN_cmp(scalar.get(), EC_GROUP_get0_order(&g)) >= 0) {
    throw std::invalid_argument("P-256 scalar out of range");
  }
  PointPtr point(EC_POINT_new(&g));
  // Multiplies the curve's generator by the scalar, then writes the point uncompressed: 0x04, x,
  // y.
  if (!point || EC_POINT_mul(&g, point.get(), scalar.get(), nullptr, nullptr, nullptr) != 1 ||
      EC_POINT_point2oct(&g, point.get(), POINT_CONVERSION_UNCOMPRESSED, public_.data(),
                         public_.size(), nullptr) != public_.size()) {
    throw std::runtime_error("P-256 public point failed");
  }
  PkeyPtr key = keyFromData(public_, scalar.get());
  if (!key) throw std::runtime_error("P-256 key import failed");
  // Ownership passes to the object only once nothing further can throw; before that the smart
  // pointer cleans up.
  key_ = key.release();
}

P256Key::~P256Key() {
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

// The source keeps its public bytes but loses its key, so its sharedSecret returns nullopt and its
// destructor frees nothing.
P256Key::P256Key(P256Key&& other) noexcept
    : key_(std::exchange(other.key_, nullptr)), public_(other.public_) {}

P256Key& P256Key::operator=(P256Key&& other) noexcept {
  // Without this test, self-assignment would free the key and then keep the dangling pointer.
  if (this != &other) {
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
    key_ = std::exchange(other.key_, nullptr);
    public_ = other.public_;
  }
  return *this;
}

bool P256Key::validPoint(std::span<const std::uint8_t> point) {
  // Only the uncompressed form passes: one 0x04 byte, then 32 bytes each of x and y. This also
  // excludes the point at infinity, whose encoding is a single zero byte.
  if (point.size() != 65 || point[0] != 0x04) return false;
  if (!belowPrime(point.subspan(1, 32)) || !belowPrime(point.subspan(33, 32))) return false;
  const EC_GROUP& g = group();
  PointPtr p(EC_POINT_new(&g));
  return p && EC_POINT_oct2point(&g, p.get(), point.data(), point.size(), nullptr) == 1 &&
         EC_POINT_is_on_curve(&g, p.get(), nullptr) == 1;
}

// Plain ECDH: the result is the x coordinate of the shared point, unhashed, so both sides get the
// same 32 bytes. It should go through a derivation such as hkdfSha256 before serving as a key.
std::optional<P256Key::Scalar> P256Key::sharedSecret(
    std::span<const std::uint8_t> peerPoint) const {
  if (!key_ || !validPoint(peerPoint)) return std::nullopt;
  PkeyPtr peer = keyFromData(peerPoint, nullptr);
  if (!peer) return std::nullopt;
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, static_cast<EVP_PKEY*>(key_), nullptr));
  Scalar out{};
  // Goes in as the buffer's capacity and comes back as the number of bytes written.
  std::size_t length = out.size();
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
      EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), out.data(), &length) != 1 || length != out.size()) {
    return std::nullopt;
  }
  return out;
}

std::vector<std::uint8_t> randomBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  if (count > 0 && RAND_priv_bytes(bytes.data(), static_cast<int>(count)) != 1) {
    throw std::runtime_error("no secure random bytes");
  }
  return bytes;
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

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  // Accepts the URL-safe digits '-' and '_' beside '+' and '/', even mixed in one text; toBase64
  // writes only the standard ones.
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}
}  // namespace

std::string toBase64(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += {kBase64[v >> 18], kBase64[(v >> 12) & 63], kBase64[(v >> 6) & 63], kBase64[v & 63]};
  }
  // One leftover byte gives two digits and two pads: 0x4D becomes 0x4D0000, whose top six-bit
  // groups are 19 and 16, so "TQ==".
  if (bytes.size() - i == 1) {
    const unsigned v = bytes[i] << 16;
    out += {kBase64[v >> 18], kBase64[(v >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += {kBase64[v >> 18], kBase64[(v >> 12) & 63], kBase64[(v >> 6) & 63], '='};
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text) {
  std::size_t end = text.size();
  std::size_t pads = 0;
  // Strips at most two pads. A third '=' stays in the text and fails later as a non-digit.
  while (end > 0 && text[end - 1] == '=' && pads < 2) {
    --end;
    ++pads;
  }
  // Padding, when present, fills the last group of four exactly.
  if (pads > 0 && text.size() % 4 != 0) return std::nullopt;
  // A lone digit in the last group carries six bits, too few for a byte. Unpadded text of other
  // lengths is accepted, so "TQ" decodes like "TQ==".
  if (end % 4 == 1) return std::nullopt;
  if (pads > 0 && (4 - end % 4) % 4 != pads) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(end / 4 * 3 + 2);
  unsigned bits = 0;
  int held = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const int d = base64Digit(text[i]);
    if (d < 0) return std::nullopt;
    // For "TQ", 19 then 16 gives 1232 with 12 bits held; shifting right by 4 yields 77 (0x4D) and
    // leaves four zero bits. "TR" would leave a 1 there and be rejected at the end. Masking after
    // each byte keeps at most 12 bits in use, so long input cannot overflow.
    bits = (bits << 6) | static_cast<unsigned>(d);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> held));
      bits &= (1u << held) - 1;
    }
  }
  // The bits left over in a short last group must be zero.
  if (bits != 0) return std::nullopt;
  return out;
}

}  // namespace quillet::crypto
