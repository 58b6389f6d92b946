// Opening any blob ends in a record, none or a SealedException, never anything else; what
// opens seals again and opens to the same record. Any text read as a recovery key or a
// stored sign-in writes back a text that reads the same.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "account/keys/recovery_key.hpp"
#include "account/records/envelope.hpp"
#include "account/records/merge.hpp"
#include "account/sync/sign_in.hpp"

namespace {
const quillet::crypto::XChaChaKey& fixedKey() {
  static const quillet::crypto::XChaChaKey key =
      quillet::RecoveryKey(quillet::RecoveryKey::Bytes{}).encryptionKey();
  return key;
}

void tryOpen(std::string_view blob, const std::optional<quillet::crypto::XChaChaKey>& key) {
  try {
    const auto record = quillet::envelope::open("settings", blob, key);
    if (!record) return;
    if (!record->is_object()) std::abort();
    const std::string again = quillet::envelope::sealWithNonce("settings", *record, key);
    const auto back = quillet::envelope::open("settings", again, key);
    if (!back || quillet::merge::canonical(*back) != quillet::merge::canonical(*record)) {
      std::abort();
    }
  } catch (const quillet::SealedException&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tryOpen(text, std::nullopt);
  tryOpen(text, fixedKey());
  if (const auto key = quillet::RecoveryKey::parse(text)) {
    const std::string form = key->text();
    if (form.size() != 36 || quillet::RecoveryKey::parse(form) != key) std::abort();
  }
  if (const auto signIn = quillet::SignIn::fromText(std::string(text))) {
    const auto back = quillet::SignIn::fromText(signIn->toText());
    if (!back || back->toText() != signIn->toText() || back->token.empty()) std::abort();
  }
  return 0;
}
