/*
 * Converts a 16-byte secret to typed text and back, and derives the keys made from it. text() and
 * parse() are inverses over one 32-character alphabet, five bits to a character. The sync key and
 * the signing pair both come from derive(), told apart only by the label. RecoveryKey stores no
 * derived key, so each call works it out again from the bytes.
 */
#include "account/keys/recovery_key.hpp"

#include <algorithm>
#include <cctype>

#include "platform/crypto.hpp"

namespace quillet {

namespace {

// A character's position is its five-bit value, so a new order would change what written keys
// mean. I, L, O and U are absent.
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::string_view kPrefix = "QL1";

}  // namespace

RecoveryKey RecoveryKey::generate() {
  Bytes bytes{};
  for (std::uint8_t& byte : bytes) byte = crypto::randomBytes(1)[0];
  return RecoveryKey(bytes);
}

std::string RecoveryKey::text() const {
  std::string chars;
  std::uint32_t buffer = 0;
  int bits = 0;
  // New bits enter at the low end; those pushed out at the top are already written. A first byte
  // of 0xFF gives 31, "Z", and leaves three bits for the next round.
  for (std::uint8_t byte : bytes_) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      chars.push_back(kAlphabet[(buffer >> bits) & 31]);
    }
  }
  // 128 bits leave 3: two zero bits behind them make the 26th character.
  chars.push_back(kAlphabet[(buffer << (5 - bits)) & 31]);
  std::string out(kPrefix);
  for (std::size_t i = 0; i < chars.size(); i += 4) {
    out.push_back('-');
    out.append(chars, i, 4);
  }
  return out;
}

std::string RecoveryKey::lastGroup() const {
  const std::string all = text();
  return all.substr(all.rfind('-') + 1);
}

std::optional<RecoveryKey> RecoveryKey::parse(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') continue;
    clean.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (clean.size() > 64) return std::nullopt;
  }
  // Must come before the letters are mapped: afterwards the prefix would read "Q11" and not match.
  if (clean.starts_with(kPrefix)) clean.erase(0, kPrefix.size());
  for (char& c : clean) {
    if (c == 'I' || c == 'L') c = '1';
    if (c == 'O') c = '0';
  }
  if (clean.size() != 26) return std::nullopt;
  Bytes bytes{};
  std::size_t filled = 0;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : clean) {
    const std::size_t index = kAlphabet.find(c);
    if (index == std::string_view::npos) return std::nullopt;
    buffer = (buffer << 5) | static_cast<std::uint32_t>(index);
    bits += 5;
    if (bits >= 8 && filled < bytes.size()) {
      bits -= 8;
      bytes[filled++] = static_cast<std::uint8_t>((buffer >> bits) & 0xFF);
    }
  }
  // 26 characters carry 130 bits and 16 bytes take 128, so two remain, which text() writes as
  // zero. Without this test four different last characters would give the same key.
  if (filled != bytes.size() || bits != 2 || (buffer & 3) != 0) return std::nullopt;
  return RecoveryKey(bytes);
}

namespace recovery_key {
std::array<std::uint8_t, 32> derive(const RecoveryKey& key, std::string_view label) {
  const std::vector<std::uint8_t> out =
      crypto::hkdfSha256(key.bytes(), crypto::bytesOf(salt), crypto::bytesOf(label), 32);
  // std::copy checks no bounds, so this size and the length asked for above must stay equal.
  std::array<std::uint8_t, 32> result{};
  std::copy(out.begin(), out.end(), result.begin());
  return result;
}
}  // namespace recovery_key

crypto::XChaChaKey RecoveryKey::encryptionKey() const {
  return recovery_key::derive(*this, recovery_key::syncKeyLabel);
}

crypto::Ed25519KeyPair RecoveryKey::signingKeyPair() const {
  return crypto::ed25519FromSeed(recovery_key::derive(*this, recovery_key::signInKeyLabel));
}

std::string RecoveryKey::publicKeyHex() const {
  return _hex(signingKeyPair().publicKey);
}

std::string signWithRecoveryKey(const RecoveryKey& key, std::span<const std::uint8_t> message) {
  return _hex(crypto::ed25519Sign(key.signingKeyPair(), message));
}

std::vector<std::uint8_t> signInMessage(std::string_view base, std::string_view challenge,
                                        std::string_view publicKeyHex) {
  // The signature covers these exact bytes: a changed separator or order makes a different
  // message.
  std::string text(recovery_key::messageLabel);
  text.append(base);
  text.push_back('\n');
  text.append(challenge);
  text.push_back('\n');
  text.append(publicKeyHex);
  return {text.begin(), text.end()};
}

std::string _hex(std::span<const std::uint8_t> bytes) {
  return crypto::toHex(bytes);
}

}  // namespace quillet
