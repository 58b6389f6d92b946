#pragma once

// Builds zip archives for tests, independently of the program's reader: stored,
// deflated (zlib) and WinZip-AES entries (OpenSSL's own PBKDF2, AES and HMAC), with
// knobs for the damage that readers must survive.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillet::testing {

struct ZipItem {
  std::string name;
  std::vector<std::uint8_t> data;
  bool deflate = true;
  // WinZip AES: strength 1, 2 or 3 (AES-128, -192, -256) with this password.
  std::optional<std::string> password{};
  int strength = 3;
  int aesVersion = 2;  // AE-1 or AE-2
  // The old PKWARE encryption flag (the data are not really encrypted).
  bool zipCrypto = false;
  // Overrides of the directory's declared sizes.
  std::optional<std::uint32_t> declaredSize{};
};

struct ZipOptions {
  std::string comment{};
  std::optional<std::uint16_t> declaredEntries{};  // the end record's count
  std::optional<std::uint32_t> directoryOffset{};
};

std::vector<std::uint8_t> buildZip(const std::vector<ZipItem>& items,
                                   const ZipOptions& options = {});

// Raw deflate (no header) of `data`.
std::vector<std::uint8_t> rawDeflate(const std::vector<std::uint8_t>& data);

// The stored bytes of a WinZip-AES entry: salt, check value, encrypted data, code.
std::vector<std::uint8_t> aesEncrypt(const std::vector<std::uint8_t>& data,
                                     const std::string& password, int strength,
                                     const std::vector<std::uint8_t>& salt);

}  // namespace quillet::testing
