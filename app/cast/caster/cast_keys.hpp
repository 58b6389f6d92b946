#pragma once

// The public keys Cast receivers presented, remembered per device id on first use, so that
// a receiver that later shows another key is not handed a relay ticket or a claimed code.
// Kept in an owner-only file, written whole, holding at most `maxDevices` devices (the
// least recently seen go first).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillet {

class CastKeys {
 public:
  static constexpr std::size_t maxDevices = 64;

  // Keys kept in `path`; none keeps them in memory only.
  explicit CastKeys(std::optional<std::filesystem::path> path);
  // "cast_keys.json" beside the settings.
  static std::filesystem::path defaultPath();

  // True when `certificate` (DER) carries the key remembered for `deviceId`, or when no key
  // is remembered yet (it is remembered now). False for another key, and for a certificate
  // whose key cannot be read.
  bool check(const std::string& deviceId, std::span<const std::uint8_t> certificate);

  // The SHA-256 of the certificate's public key, in hexadecimal; none when unreadable.
  static std::optional<std::string> keyOf(std::span<const std::uint8_t> certificate);

 private:
  void load();
  void save() const;
  std::optional<std::filesystem::path> path_;
  bool loaded_ = false;
  // Device id and key, the most recently seen last.
  std::vector<std::pair<std::string, std::string>> keys_;
};

}  // namespace quillet
