/*
 * Turns a record into the text blob that is synced and back again. Sealing writes the record as
 * compact JSON, then either pastes it into a plain wrapper or encrypts it under the key with the
 * record name as associated data. Opening runs the same steps backwards and checks each field
 * before using it. Every refusal is a SealedException, whose flag separates a missing or unfitting
 * key from a blob that is malformed.
 */
#include "account/records/envelope.hpp"

#include <algorithm>

#include "platform/crypto.hpp"
#include "platform/json.hpp"
#include "platform/json_parse.hpp"

namespace quillet::envelope {

namespace {
// A sealed text ends in a Poly1305 tag of this length, so even an empty record's data cannot be
// shorter.
constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kMaxDepth = 256;

// With the default error handler, dump throws on invalid UTF-8; replacing the bad bytes lets such
// a record still be written.
std::string compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace

std::vector<std::uint8_t> _aad(std::string_view name) {
  std::vector<std::uint8_t> out(aadLabel.begin(), aadLabel.end());
  out.insert(out.end(), name.begin(), name.end());
  return out;
}

std::optional<std::vector<std::uint8_t>> _unb64(std::string_view text) {
  return crypto::fromBase64Url(text);
}

namespace {
std::string sealed(std::string_view name, std::string_view plain, const crypto::XChaChaKey& key,
                   const crypto::XChaChaNonce& nonce) {
  const std::vector<std::uint8_t> sealed =
      crypto::xchachaSeal(key, nonce, _aad(name), crypto::bytesOf(plain));
  Json out = Json::object();
  out["v"] = 1;
  out["enc"] = "xchacha20poly1305";
  out["nonce"] = crypto::toBase64Url(nonce);
  out["data"] = crypto::toBase64Url(sealed);
  return out.dump();
}
}  // namespace

std::string sealWith(std::string_view name, const Json& record, const crypto::XChaChaKey& key,
                     const crypto::XChaChaNonce& nonce) {
  return sealed(name, compact(record), key, nonce);
}

std::string sealTextWithNonce(std::string_view name, std::string_view compactRecord,
                              const std::optional<crypto::XChaChaKey>& key) {
  // The record text is pasted in unparsed, so the caller must pass a complete JSON object: {"t":3}
  // becomes {"v":1,"enc":"none","data":{"t":3}}.
  if (!key) {
    // The compact text of {"v":1,"enc":"none","data":record}, keys in that order.
    std::string out = R"({"v":1,"enc":"none","data":)";
    out += compactRecord;
    out += '}';
    return out;
  }
  // A nonce must not repeat under one key, so each call draws a new one. Sealing the same record
  // twice therefore gives different blobs, which cannot be compared to tell whether records are
  // equal.
  crypto::XChaChaNonce nonce{};
  const std::vector<std::uint8_t> drawn = crypto::randomBytes(nonce.size());
  std::copy(drawn.begin(), drawn.end(), nonce.begin());
  return sealed(name, compactRecord, *key, nonce);
}

std::string sealWithNonce(std::string_view name, const Json& record,
                          const std::optional<crypto::XChaChaKey>& key) {
  return sealTextWithNonce(name, compact(record), key);
}

std::optional<Json> open(std::string_view name, std::string_view blob,
                         const std::optional<crypto::XChaChaKey>& key) {
  if (blob.empty()) return std::nullopt;
  if (blob.size() > maxBlobBytes) throw SealedException(false);
  std::optional<Json> outer;
  try {
    outer = parseJson(blob, kMaxDepth);
  } catch (const std::exception&) {
    throw SealedException(false);
  }
  if (!outer || !outer->is_object()) throw SealedException(false);
  const auto version = outer->find("v");
  if (version == outer->end() || !version->is_number_integer() ||
      version->get<std::int64_t>() != 1) {
    throw SealedException(false);
  }
  const auto enc = outer->find("enc");
  if (enc == outer->end() || !enc->is_string()) throw SealedException(false);
  const std::string& kind = enc->get_ref<const std::string&>();
  const auto data = outer->find("data");
  if (kind == "none") {
    // A device that holds a key refuses plain records, so nobody can slip in an unsealed one in
    // place of a sealed one.
    if (key || data == outer->end() || !data->is_object()) throw SealedException(false);
    return std::move(*data);
  }
  if (kind != "xchacha20poly1305") throw SealedException(false);
  if (!key) throw SealedException(true);
  const auto nonceText = outer->find("nonce");
  if (nonceText == outer->end() || !nonceText->is_string() || data == outer->end() ||
      !data->is_string()) {
    throw SealedException(false);
  }
  const auto nonceBytes = _unb64(nonceText->get_ref<const std::string&>());
  const auto sealed = _unb64(data->get_ref<const std::string&>());
  // The length must be checked before the copy below, which fills a fixed-size nonce.
  if (!nonceBytes || !sealed || nonceBytes->size() != 24 || sealed->size() < kTagBytes) {
    throw SealedException(false);
  }
  crypto::XChaChaNonce nonce{};
  std::copy(nonceBytes->begin(), nonceBytes->end(), nonce.begin());
  const auto plain = crypto::xchachaOpen(*key, nonce, _aad(name), *sealed);
  // A wrong key, altered data and a blob sealed under another name all fail here alike, and all
  // are reported as a key problem.
  if (!plain) throw SealedException(true);
  std::optional<Json> record;
  try {
    record = parseJson(
        std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()), kMaxDepth);
  } catch (const std::exception&) {
    // The tag has matched by now, so the key was right and the fault lies in the content.
    throw SealedException(false);
  }
  if (!record || !record->is_object()) throw SealedException(false);
  return record;
}

}  // namespace quillet::envelope
