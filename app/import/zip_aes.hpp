#pragma once

// WinZip AES entries (AE-1 and AE-2: compression method 99 with an extra field of id
// 0x9901): key derivation, the password check, the authentication code and the
// little-endian counter mode, over OpenSSL's AES block cipher and HMAC-SHA1.

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

// An encrypted entry needs a passphrase and none was given. Not a format failure: it
// passes every reader's catch and reaches the screen that asks for a passphrase.
class ZipPasswordNeeded : public std::exception {
 public:
  const char* what() const noexcept override { return "the archive needs a passphrase"; }
};

// The given passphrase does not open an encrypted entry (its check value differs).
class ZipPasswordWrong : public std::exception {
 public:
  const char* what() const noexcept override { return "the passphrase does not fit"; }
};

namespace zip_aes {

struct AesExtra {
  std::uint16_t method;   // the compression method under the encryption (0 or 8)
  std::uint8_t strength;  // 1, 2 or 3: AES-128, -192, -256
};

// The first record of id 0x9901 with at least 7 bytes of data in a local header's
// extra field, or none. Walking stops at a record that runs past the end.
std::optional<AesExtra> readAesExtra(std::span<const std::uint8_t> extra);

// Decrypts an entry's stored bytes (salt, check value, data, authentication code) into
// its still compressed data. Throws ReadProblem (unsupportedEncryptionStrength,
// damagedArchive, damagedOrAlteredArchive) or ZipPasswordWrong. The passphrase is used
// exactly as given, as UTF-8 bytes.
std::vector<std::uint8_t> aesDecryptEntry(std::span<const std::uint8_t> data,
                                          std::string_view password, int strength);

// PBKDF2 with HMAC-SHA1 and 1,000 iterations: exactly `length` bytes.
std::vector<std::uint8_t> pbkdf2Sha1(std::span<const std::uint8_t> password,
                                     std::span<const std::uint8_t> salt, std::size_t length);

// WinZip's counter mode: AES-encrypted 64-bit little-endian counters from 1 (the other
// eight bytes of the block zero) XORed over the data. Its own inverse.
std::vector<std::uint8_t> _aesCtr(std::span<const std::uint8_t> key,
                                  std::span<const std::uint8_t> data);

// Equality in time that depends only on the lengths.
bool _same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace zip_aes
}  // namespace quillet
