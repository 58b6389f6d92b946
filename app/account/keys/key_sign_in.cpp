/*
 * Signs in with a recovery key and creates new key accounts, including the proof of work that
 * creation can cost. signInWithKey does a sign-in in one go: it asks for a challenge, signs it and
 * sends the finish request. Creation has two steps: prepareKeyCreation gets the challenge and
 * solves the work, and finishKeyCreation passes the human check if one is asked for, signs and
 * sends. The KeyCreation carries the state between them, so both steps must be given the same key.
 */
#include "account/keys/key_sign_in.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "account/keys/recovery_key.hpp"
#include "account/server/accounts_api.hpp"
#include "l10n/l10n.hpp"
#include "platform/crypto.hpp"
#include "platform/json.hpp"

namespace quillet {

namespace key_sign_in {

// Whole zero bytes count 8 each, and the first other byte ends the count: 0x00 0x1F gives 8 + 3 =
// 11. A digest of zeros only gives its full length in bits.
int leadingZeroBits(std::span<const std::uint8_t> digest) {
  int bits = 0;
  for (std::uint8_t byte : digest) {
    if (byte == 0) {
      bits += 8;
      continue;
    }
    // Ends without a bounds check because the byte is known to have a bit set.
    for (int mask = 0x80; (byte & mask) == 0; mask >>= 1) ++bits;
    break;
  }
  return bits;
}

// A hash succeeds with a chance of 1 in 2^difficulty, so the work has no fixed end. The figure is
// tries / (tries + expected): at difficulty 12, 4096 tries give 0.5 and 12288 give 0.75. It rises
// ever more slowly and stops at 0.99. The exponent is held to 1 to 30 for this estimate only.
double progressAfter(std::uint64_t tries, std::int64_t difficulty) {
  const double expected =
      std::ldexp(1.0, static_cast<int>(std::clamp<std::int64_t>(difficulty, 1, 30)));
  const double progress = 1.0 - 1.0 / (static_cast<double>(tries) / expected + 1.0);
  return std::clamp(progress, 0.0, 0.99);
}

}  // namespace key_sign_in

Task<std::optional<std::string>> solvePow(std::string challenge, std::string publicKeyHex,
                                          std::int64_t difficulty, std::function<bool()> shouldStop,
                                          std::function<void(double)> onProgress) {
  std::string message(key_sign_in::powLabel);
  message += challenge;
  message += '\n';
  message += publicKeyHex;
  message += '\n';
  // Everything before the nonce stays the same, so each try cuts the message back to here and
  // appends new digits.
  const std::size_t prefix = message.size();
  for (std::uint64_t nonce = 0;;) {
    for (std::uint64_t end = nonce + key_sign_in::slice; nonce < end; ++nonce) {
      // The largest 64-bit nonce has 20 digits, so to_chars cannot run out of room.
      char digits[24];
      const auto written = std::to_chars(digits, digits + sizeof digits, nonce);
      message.resize(prefix);
      message.append(digits, written.ptr);
      const crypto::Sha256Digest digest = crypto::sha256(message);
      if (key_sign_in::leadingZeroBits(digest) >= difficulty) {
        // The digits returned are the very ones hashed. With a difficulty of 0 or less the first
        // nonce, "0", passes at once.
        co_return std::string(digits, written.ptr);
      }
    }
    // Asked only between slices: a stop takes effect after up to 4096 more tries, and a nonce
    // found within the slice wins over it.
    if (shouldStop && shouldStop()) co_return std::nullopt;
    if (onProgress) onProgress(key_sign_in::progressAfter(nonce, difficulty));
    // Even a zero delay suspends the coroutine, which gives the main loop its turn.
    co_await delay(std::chrono::milliseconds(0));
  }
}

namespace {

std::string textOf(const Json& answer, const char* name) {
  const auto it = answer.find(name);
  return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Task<SignInResult> AccountsApi::signInWithKey(RecoveryKey key, std::optional<std::string> linkToken,
                                              bool reauth) const {
  Json empty = Json::object();
  const Json challenge = co_await call("POST", "/auth/key/challenge", std::move(empty));
  const std::string publicKey = key.publicKeyHex();
  // The signature covers the site's origin and the public key along with the challenge, so it fits
  // only this site and this key.
  const std::string signature =
      signWithRecoveryKey(key, signInMessage(base(), textOf(challenge, "challenge"), publicKey));
  Json body = Json::object();
  // The id goes back with the type it came in, or as null when the answer had none.
  body["id"] = challenge.contains("id") ? challenge["id"] : Json(nullptr);
  body["public_key"] = publicKey;
  body["signature"] = signature;
  body["platform"] = platformName();
  body["create"] = false;
  // Reauthentication takes precedence over linking: with both given, the token is still sent but
  // "link" is not.
  if (linkToken && !reauth) body["link"] = true;
  if (reauth) body["reauth"] = true;
  const Json answer = co_await call("POST", "/auth/key/finish", std::move(body), linkToken);
  co_return SignInResult::fromAnswer(answer);
}

Task<KeyCreation> AccountsApi::prepareKeyCreation(RecoveryKey key, std::function<bool()> shouldStop,
                                                  std::function<void(double)> onProgress) const {
  Json ask = {{"create", true}};
  const Json answer = co_await call("POST", "/auth/key/challenge", std::move(ask));
  KeyCreation creation;
  creation.id = textOf(answer, "id");
  creation.challenge = textOf(answer, "challenge");
  creation.publicKey = key.publicKeyHex();
  // A missing or non-integer "pow" leaves 0, which means no work.
  std::int64_t difficulty = 0;
  if (const auto pow = answer.find("pow"); pow != answer.end() && pow->is_number_integer()) {
    difficulty = pow->get<std::int64_t>();
  }
  // A difficulty this device could not meet in any sensible time is refused up front.
  if (difficulty > key_sign_in::maxDifficulty) {
    throw AccountError(0, "unavailable", L10n::current().accountErrorUnavailable());
  }
  // The nonce sent when no work is asked for; solvePow would give the same one for difficulty 0.
  creation.powNonce = "0";
  if (difficulty >= 1) {
    std::optional<std::string> nonce = co_await solvePow(creation.challenge, creation.publicKey,
                                                         difficulty, shouldStop, onProgress);
    if (!nonce) throw AccountError(0, "cancelled", L10n::current().accountErrorStopped());
    creation.powNonce = std::move(*nonce);
  }
  if (const auto check = answer.find("turnstile"); check != answer.end() && check->is_object()) {
    creation.humanCheck = HumanCheck{textOf(*check, "page"), textOf(*check, "site_key")};
  }
  co_return creation;
}

Task<SignInResult> AccountsApi::finishKeyCreation(RecoveryKey key, KeyCreation creation,
                                                  PassHuman passHuman) const {
  std::optional<std::vector<std::pair<std::string, std::string>>> extra;
  if (creation.humanCheck) {
    if (passHuman) extra = co_await passHuman(creation.id, *creation.humanCheck);
    // Covers both a caller without a passHuman and a check that returned nothing. It throws before
    // anything is signed or sent.
    if (!extra) {
      throw AccountError(400, "human_needed", L10n::current().accountErrorHumanRequired());
    }
  }
  const std::string signature =
      signWithRecoveryKey(key, signInMessage(base(), creation.challenge, creation.publicKey));
  Json body = Json::object();
  body["id"] = creation.id;
  body["public_key"] = creation.publicKey;
  body["signature"] = signature;
  body["platform"] = platformName();
  body["create"] = true;
  body["pow_nonce"] = creation.powNonce;
  if (extra) {
    // The fields the human check returned go into the request under their own names.
    for (auto& [name, value] : *extra) body[name] = value;
  }
  const Json answer = co_await call("POST", "/auth/key/finish", std::move(body));
  co_return SignInResult::fromAnswer(answer);
}

}  // namespace quillet
