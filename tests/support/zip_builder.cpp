/*
 * Assembles a whole zip archive in memory. For each item buildZip compresses, then encrypts if
 * there is a password, and writes the local header and payload to one buffer and the matching
 * directory record to a second. The directory is appended after the last payload, followed by the
 * end record that points back to it. Overrides change only the declared numbers, not the bytes
 * stored.
 */
#include "support/zip_builder.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <stdexcept>

namespace quillet::testing {

namespace {

// Low byte first, as zip requires: 0x1234 becomes 34 12. Bits above the sixteenth are dropped.
void put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> rawDeflate(const std::vector<std::uint8_t>& data) {
  // Negative window bits make zlib leave out its header and checksum, as zip entries need.
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // deflateBound covers the worst case, so a single Z_FINISH call can end the stream; the spare
  // room is cut off afterwards.
  std::vector<std::uint8_t> out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::vector<std::uint8_t> aesEncrypt(const std::vector<std::uint8_t>& data,
                                     const std::string& password, int strength,
                                     const std::vector<std::uint8_t>& salt) {
  const int keySize = 8 + 8 * strength;
  // One derivation yields the encryption key, the MAC key and two check bytes, in that order.
  // Strength 3 gives keySize 32 and 66 bytes: 0 to 31, 32 to 63, and 64 to 65.
  std::vector<std::uint8_t> keys(2 * keySize + 2);
  if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), 1000, static_cast<int>(keys.size()),
                             keys.data()) != 1) {
    throw std::runtime_error("PBKDF2");
  }
  // ECB serves here only to encrypt counter blocks. WinZip counts with the low byte first, unlike
  // OpenSSL's own CTR mode, so the counter is built by hand.
  const EVP_CIPHER* cipher = strength == 1   ? EVP_aes_128_ecb()
                             : strength == 2 ? EVP_aes_192_ecb()
                                             : EVP_aes_256_ecb();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, cipher, nullptr, keys.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::vector<std::uint8_t> body = data;
  // The counter starts at 1, not 0. For 40 bytes it takes the values 1, 2 and 3, and the last
  // block uses just 8 bytes of its key stream.
  for (std::size_t at = 0, counter = 1; at < body.size(); at += 16, ++counter) {
    std::uint8_t block[16] = {};
    for (int i = 0; i < 8; ++i) block[i] = static_cast<std::uint8_t>(counter >> (8 * i));
    std::uint8_t stream[16];
    int n = 0;
    EVP_EncryptUpdate(ctx, stream, &n, block, 16);
    for (std::size_t i = 0; i < 16 && at + i < body.size(); ++i) body[at + i] ^= stream[i];
  }
  EVP_CIPHER_CTX_free(ctx);
  unsigned int macLength = 0;
  std::uint8_t mac[EVP_MAX_MD_SIZE];
  // The code covers the encrypted bytes, without salt or check value. Only the first 10 of its 20
  // bytes are stored.
  HMAC(EVP_sha1(), keys.data() + keySize, keySize, body.data(), body.size(), mac, &macLength);

  std::vector<std::uint8_t> out = salt;
  out.push_back(keys[2 * keySize]);
  out.push_back(keys[2 * keySize + 1]);
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), mac, mac + 10);
  return out;
}

std::vector<std::uint8_t> buildZip(const std::vector<ZipItem>& items, const ZipOptions& options) {
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> directory;
  for (const ZipItem& item : items) {
    std::vector<std::uint8_t> payload = item.deflate ? rawDeflate(item.data) : item.data;
    std::uint16_t method = item.deflate ? 8 : 0;
    std::uint16_t flags = item.zipCrypto ? 1 : 0;
    std::vector<std::uint8_t> extra;
    if (item.password) {
      // Salt is half the key length: 8, 12 or 16 bytes for strengths 1, 2 and 3.
      std::vector<std::uint8_t> salt(static_cast<std::size_t>(4 + 4 * item.strength));
      RAND_bytes(salt.data(), static_cast<int>(salt.size()));
      payload = aesEncrypt(payload, *item.password, item.strength, salt);
      // The size 7 counts what follows it: version 2, "AE" 2, strength 1, method 2. The real
      // compression method must go in here before 99 replaces it in the headers.
      put16(extra, 0x9901);
      put16(extra, 7);
      put16(extra, static_cast<unsigned>(item.aesVersion));
      extra.push_back('A');
      extra.push_back('E');
      extra.push_back(static_cast<std::uint8_t>(item.strength));
      put16(extra, method);
      method = 99;
      flags = 1;
    }
    // AE-2 leaves the CRC at zero and relies on the authentication code; other entries carry the
    // CRC of the plain data, before compression.
    const std::uint32_t crc = item.password && item.aesVersion == 2
                                  ? 0
                                  : static_cast<std::uint32_t>(crc32(
                                        0, item.data.data(), static_cast<uInt>(item.data.size())));
    // Taken before the local header is written, since the directory record must point at that
    // header's first byte.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    // An override reaches both the local header and the directory, so the two agree with each
    // other; the compressed size stays true.
    const std::uint32_t size =
        item.declaredSize.value_or(static_cast<std::uint32_t>(item.data.size()));

    put32(out, 0x04034B50);
    put16(out, 20);
    put16(out, flags);
    put16(out, method);
    put32(out, 0);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(payload.size()));
    put32(out, size);
    put16(out, static_cast<unsigned>(item.name.size()));
    put16(out, static_cast<unsigned>(extra.size()));
    out.insert(out.end(), item.name.begin(), item.name.end());
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), payload.begin(), payload.end());

    put32(directory, 0x02014B50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, flags);
    put16(directory, method);
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, static_cast<std::uint32_t>(payload.size()));
    put32(directory, size);
    put16(directory, static_cast<unsigned>(item.name.size()));
    put16(directory, static_cast<unsigned>(extra.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory.insert(directory.end(), item.name.begin(), item.name.end());
    directory.insert(directory.end(), extra.begin(), extra.end());
  }
  // Must be read before the directory is appended, while out ends exactly where the directory will
  // begin.
  const std::uint32_t dirOffset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), directory.begin(), directory.end());
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  // Written twice, as the entries on this disk and in total, so an override changes both alike.
  const auto count = options.declaredEntries.value_or(static_cast<std::uint16_t>(items.size()));
  put16(out, count);
  put16(out, count);
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, options.directoryOffset.value_or(dirOffset));
  put16(out, static_cast<unsigned>(options.comment.size()));
  out.insert(out.end(), options.comment.begin(), options.comment.end());
  return out;
}

}  // namespace quillet::testing
