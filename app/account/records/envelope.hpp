#pragma once

// The envelope every synced record travels in: plain JSON ({"v":1,"enc":"none","data":…})
// for a sync without a recovery key, else sealed with XChaCha20-Poly1305 under the sync
// key, the record name bound in as associated data so that a blob cannot be moved to
// another name. The empty blob is a record deleted on the server.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crypto_keys.hpp"
#include "platform/json.hpp"

namespace quillet {

// A blob that could not be opened. `keyProblem`: it is sealed and this device holds no key,
// or its key does not open it.
class SealedException : public std::runtime_error {
 public:
  explicit SealedException(bool keyProblem)
      : std::runtime_error(keyProblem ? "sealed record: key problem" : "unreadable record"),
        keyProblem(keyProblem) {}
  bool keyProblem;
};

namespace envelope {

// The fixed 20-character label in front of the record name in the associated data.
inline constexpr std::string_view aadLabel = "quillet-sync-record|";
// Blobs larger than this are not read.
inline constexpr std::size_t maxBlobBytes = 8u << 20;

// The blob of `record` (a JSON object) under `name`: plain without a key, else sealed
// with a fresh random nonce.
std::string sealWithNonce(std::string_view name, const Json& record,
                          const std::optional<crypto::XChaChaKey>& key);
// The same for a record given as its compact JSON text (as `Json::dump` writes it with
// invalid UTF-8 replaced), for a caller that keeps that text too.
std::string sealTextWithNonce(std::string_view name, std::string_view compactRecord,
                              const std::optional<crypto::XChaChaKey>& key);
// The same with a given nonce, for known-answer tests.
std::string sealWith(std::string_view name, const Json& record, const crypto::XChaChaKey& key,
                     const crypto::XChaChaNonce& nonce);
// The record of a blob, or none for the empty blob. Throws SealedException, nothing else.
std::optional<Json> open(std::string_view name, std::string_view blob,
                         const std::optional<crypto::XChaChaKey>& key);

std::vector<std::uint8_t> _aad(std::string_view name);
std::optional<std::vector<std::uint8_t>> _unb64(std::string_view text);

}  // namespace envelope
}  // namespace quillet
