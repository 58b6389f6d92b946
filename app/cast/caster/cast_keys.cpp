/*
 * Pins a receiver to the first public key it shows. check() loads the file on its first call,
 * reduces the certificate to a key hash and compares it with the one held for the device id. The
 * list's order is its record of use, oldest first, and it is saved when a device is added or moves
 * to the end; a mismatch changes nothing.
 */
#include "cast/caster/cast_keys.hpp"

#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>

#include "platform/crypto.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "settings/settings.hpp"

namespace quillet {

namespace {

constexpr std::size_t maxFileBytes = 64 * 1024;

bool isKeyText(std::string_view s) {
  if (s.size() != 64) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

CastKeys::CastKeys(std::optional<std::filesystem::path> path) : path_(std::move(path)) {}

std::filesystem::path CastKeys::defaultPath() {
  return Settings::folder() / "cast_keys.json";
}

// Hashes the encoded public key and not the whole certificate, so a renewed certificate with the
// same key still matches. With der null, i2d_X509_PUBKEY allocates the output, which must be freed
// here after hashing.
std::optional<std::string> CastKeys::keyOf(std::span<const std::uint8_t> certificate) {
  if (certificate.empty()) return std::nullopt;
  const unsigned char* p = certificate.data();
  X509* x509 = d2i_X509(nullptr, &p, static_cast<long>(certificate.size()));
  if (!x509) return std::nullopt;
  unsigned char* der = nullptr;
  const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x509), &der);
  X509_free(x509);
  if (length <= 0 || !der) return std::nullopt;
  crypto::Sha256Digest digest =
      crypto::sha256(std::span<const std::uint8_t>(der, static_cast<std::size_t>(length)));
  OPENSSL_free(der);
  return crypto::toHex(digest);
}

bool CastKeys::check(const std::string& deviceId, std::span<const std::uint8_t> certificate) {
  load();
  std::optional<std::string> key = keyOf(certificate);
  if (!key) return false;
  auto it =
      std::find_if(keys_.begin(), keys_.end(), [&](const auto& e) { return e.first == deviceId; });
  if (it != keys_.end()) {
    if (it->second != *key) return false;
    if (it + 1 == keys_.end()) return true;
    // Moves the device to the end and keeps the others in order: A B C becomes B C A when A is
    // seen. A device already last returned above, which spares a file write.
    std::rotate(it, it + 1, keys_.end());
  } else {
    keys_.emplace_back(deviceId, *key);
    // The newest are at the end, so a 65th device pushes out the first entry.
    if (keys_.size() > maxDevices) keys_.erase(keys_.begin(), keys_.end() - maxDevices);
  }
  save();
  return true;
}

void CastKeys::load() {
  if (loaded_) return;
  // Set before reading, so a missing or unreadable file is tried once and leaves the list empty.
  loaded_ = true;
  if (!path_) return;
  std::optional<std::string> text = files::readText(*path_, maxFileBytes);
  if (!text) return;
  std::optional<JsonDocument> doc = JsonDocument::parse(*text, maxFileBytes);
  if (!doc) return;
  JsonValue list = doc->root()["devices"];
  for (std::size_t i = 0; i < list.size() && keys_.size() < maxDevices; ++i) {
    JsonValue entry = list.at(i);
    if (!entry["id"].isString() || !entry["key"].isString()) continue;
    const std::string_view id = entry["id"].str(), key = entry["key"].str();
    if (id.empty() || id.size() > 200 || !isKeyText(key)) continue;
    keys_.emplace_back(std::string(id), std::string(key));
  }
}

void CastKeys::save() const {
  if (!path_) return;
  Json list = Json::array();
  for (const auto& [id, key] : keys_) list.push_back(Json{{"id", id}, {"key", key}});
  try {
    std::filesystem::create_directories(path_->parent_path());
    files::writeAtomic(*path_, Json{{"devices", list}}.dump(), 0600);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cast keys: %s\n", e.what());
  }
}

}  // namespace quillet
