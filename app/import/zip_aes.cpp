/*
 * Opens AES-encrypted ZIP entries. readAesExtra finds the strength and the inner compression
 * method in the extra field; aesDecryptEntry then cuts the stored bytes into salt, check value,
 * body and authentication code. PBKDF2 turns passphrase and salt into two keys and a check value.
 * The order matters: the check value is compared first, then the code over the still encrypted
 * body, and decryption comes last, so altered data is refused before it is decrypted. The result
 * still has to be decompressed by the caller.
 */
#include "import/zip_aes.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include "puzzle/read_problem.hpp"

namespace quillet::zip_aes {

namespace {

constexpr int iterations = 1000;
constexpr std::size_t checkSize = 2;
constexpr std::size_t codeSize = 10;
constexpr std::size_t sha1Size = 20;

// The caller must make sure that at + 1 is inside the span. The bytes 01 99 read as 0x9901.
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// One deleter for the three OpenSSL types held in unique_ptr here; the pointer's type picks the
// overload.
struct MacFree {
  void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
  void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using MacCtx = std::unique_ptr<EVP_MAC_CTX, MacFree>;

// HMAC-SHA1 keyed once; each `digest` works on a copy of the keyed state.
class HmacSha1 {
 public:
  explicit HmacSha1(std::span<const std::uint8_t> key) {
    std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!mac) throw std::runtime_error("HMAC is not available");
    // The context holds its own reference to the algorithm, so the local mac may be released when
    // the constructor ends.
    keyed_.reset(EVP_MAC_CTX_new(mac.get()));
    char digestName[] = "SHA1";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_end()};
    // A zero-length key still needs a valid pointer.
    static const std::uint8_t none = 0;
    if (!keyed_ ||
        EVP_MAC_init(keyed_.get(), key.empty() ? &none : key.data(), key.size(), params) != 1) {
      throw std::runtime_error("HMAC-SHA1 set-up failed");
    }
  }

  // Feeds the parts in order, as if they were one joined message. After a failed update the
  // remaining parts are skipped and the failure is thrown below. Copying the keyed state spares
  // the key set-up on every call, which counts in the PBKDF2 loop.
  template <typename... Parts>
  std::array<std::uint8_t, sha1Size> digest(const Parts&... parts) const {
    MacCtx ctx(EVP_MAC_CTX_dup(keyed_.get()));
    bool ok = static_cast<bool>(ctx);
    ((ok = ok && EVP_MAC_update(ctx.get(), parts.data(), parts.size()) == 1), ...);
    std::array<std::uint8_t, sha1Size> out{};
    std::size_t length = 0;
    if (!ok || EVP_MAC_final(ctx.get(), out.data(), &length, out.size()) != 1 ||
        length != out.size()) {
      throw std::runtime_error("HMAC-SHA1 failed");
    }
    return out;
  }

 private:
  MacCtx keyed_;
};

}  // namespace

std::optional<AesExtra> readAesExtra(std::span<const std::uint8_t> extra) {
  std::size_t at = 0;
  // at stays within the span, because next is checked before it is taken over; the subtraction
  // therefore cannot wrap.
  while (extra.size() - at >= 4) {
    const std::uint16_t id = le16(extra, at);
    const std::uint16_t size = le16(extra, at + 2);
    const std::size_t next = at + 4 + size;
    if (next > extra.size()) return std::nullopt;
    // Offsets count from the record's start: four bytes of header, four bytes skipped, strength at
    // 8, method at 9 and 10. Seven data bytes are just enough for that. For 01 99 07 00 02 00 41
    // 45 03 08 00 the result is method 8, strength 3. A shorter record with this id is passed
    // over.
    if (id == 0x9901 && size >= 7) {
      return AesExtra{le16(extra, at + 9), extra[at + 8]};
    }
    at = next;
  }
  return std::nullopt;
}

std::vector<std::uint8_t> pbkdf2Sha1(std::span<const std::uint8_t> password,
                                     std::span<const std::uint8_t> salt, std::size_t length) {
  const HmacSha1 hmac(password);
  std::vector<std::uint8_t> out;
  out.reserve(length + sha1Size);
  // Each round yields 20 bytes and the surplus is cut off at the end. For AES-256 the caller asks
  // for 66 bytes: four rounds make 80, of which 14 are dropped. Block numbers start at 1 and go in
  // big-endian, unlike the counters in _aesCtr.
  for (std::uint32_t block = 1; out.size() < length; ++block) {
    const std::array<std::uint8_t, 4> index{
        static_cast<std::uint8_t>(block >> 24), static_cast<std::uint8_t>(block >> 16),
        static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)};
    auto u = hmac.digest(salt, index);
    auto sum = u;
    // Starts at 1 because the digest over salt and index was already the first iteration.
    for (int i = 1; i < iterations; ++i) {
      u = hmac.digest(u);
      for (std::size_t k = 0; k < sha1Size; ++k) sum[k] ^= u[k];
    }
    out.insert(out.end(), sum.begin(), sum.end());
  }
  out.resize(length);
  return out;
}

std::vector<std::uint8_t> _aesCtr(std::span<const std::uint8_t> key,
                                  std::span<const std::uint8_t> data) {
  // ECB serves as the bare block cipher; the counter mode is built around it below, since
  // OpenSSL's own CTR mode counts big-endian.
  const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_ecb()
                             : key.size() == 24 ? EVP_aes_192_ecb()
                             : key.size() == 32 ? EVP_aes_256_ecb()
                                                : nullptr;
  if (!cipher) throw std::invalid_argument("AES key of an unsupported size");
  std::unique_ptr<EVP_CIPHER_CTX, MacFree> ctx(EVP_CIPHER_CTX_new());
  // Without padding, every full block comes out at once, so one context can serve batch after
  // batch and written must equal the input size.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    throw std::runtime_error("AES set-up failed");
  }
  std::vector<std::uint8_t> out(data.begin(), data.end());
  // Counter blocks are encrypted a batch at a time.
  constexpr std::size_t batchBlocks = 1024;
  std::vector<std::uint8_t> stream(batchBlocks * 16);
  std::uint64_t counter = 1;
  for (std::size_t at = 0; at < out.size(); at += batchBlocks * 16) {
    const std::size_t bytes = std::min(out.size() - at, batchBlocks * 16);
    // Rounds up for a partial last block: 20 bytes need two blocks, and just 4 bytes of the second
    // are used.
    const std::size_t blocks = (bytes + 15) / 16;
    // The buffer still holds the key stream of the batch before, as it is encrypted in place. The
    // upper half of every counter block has to be zero again.
    std::fill(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(blocks * 16), 0);
    // The counter runs on across batches; restarting it would repeat the key stream.
    for (std::size_t b = 0; b < blocks; ++b, ++counter) {
      for (int i = 0; i < 8; ++i)
        stream[b * 16 + i] = static_cast<std::uint8_t>(counter >> (8 * i));
    }
    int written = 0;
    if (EVP_EncryptUpdate(ctx.get(), stream.data(), &written, stream.data(),
                          static_cast<int>(blocks * 16)) != 1 ||
        written != static_cast<int>(blocks * 16)) {
      throw std::runtime_error("AES failed");
    }
    for (std::size_t i = 0; i < bytes; ++i) out[at + i] ^= stream[i];
  }
  return out;
}

bool _same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  std::uint8_t diff = 0;
  // Differences are collected without leaving the loop early, so the time does not tell where the
  // first one lies.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

std::vector<std::uint8_t> aesDecryptEntry(std::span<const std::uint8_t> data,
                                          std::string_view password, int strength) {
  if (strength < 1 || strength > 3) throw ReadProblem(Why::unsupportedEncryptionStrength);
  // Strengths 1, 2 and 3 give keys of 16, 24 and 32 bytes and salts of 8, 12 and 16.
  const std::size_t keySize = 8 + 8 * static_cast<std::size_t>(strength);
  const std::size_t saltSize = keySize / 2;
  // Keeps the body length below from wrapping. At strength 3 the least is 16 + 2 + 10 = 28 bytes,
  // which means an empty body.
  if (data.size() < saltSize + checkSize + codeSize) throw ReadProblem(Why::damagedArchive);
  const auto salt = data.first(saltSize);
  const auto check = data.subspan(saltSize, checkSize);
  const auto body =
      data.subspan(saltSize + checkSize, data.size() - saltSize - checkSize - codeSize);
  const auto code = data.last(codeSize);

  const std::span<const std::uint8_t> pass(reinterpret_cast<const std::uint8_t*>(password.data()),
                                           password.size());
  // Laid out as the encryption key, then the authentication key of the same size, then the two
  // check bytes.
  const auto derived = pbkdf2Sha1(pass, salt, 2 * keySize + checkSize);
  const std::span<const std::uint8_t> keys(derived);
  // Two bytes let about one wrong passphrase in 65,536 through; such a one then fails at the
  // authentication code and is reported as an altered archive.
  if (!_same(keys.subspan(2 * keySize, checkSize), check)) throw ZipPasswordWrong();

  const auto mac = HmacSha1(keys.subspan(keySize, keySize)).digest(body);
  // The entry stores the first 10 of the 20 bytes of the HMAC.
  if (!_same(std::span<const std::uint8_t>(mac).first(codeSize), code)) {
    throw ReadProblem(Why::damagedOrAlteredArchive);
  }
  return _aesCtr(keys.first(keySize), body);
}

}  // namespace quillet::zip_aes
