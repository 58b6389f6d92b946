#pragma once

// The proof of work a new recovery-key sync costs: nonces tried in turn until the SHA-256
// of the label, the challenge, the public key and the nonce starts with enough zero bits,
// in slices of 4096 tries that give the main loop a turn. The sign-in requests themselves
// are AccountsApi's (signInWithKey, prepareKeyCreation, finishKeyCreation).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/async.hpp"

namespace quillet {

namespace key_sign_in {
// The fixed label in front of the proof-of-work message (17 characters, a line feed last).
inline constexpr std::string_view powLabel = "quillet-pow-v1.0\n";
// Tries between two turns of the main loop.
inline constexpr std::uint64_t slice = 4096;
// Difficulties above this are refused.
inline constexpr std::int64_t maxDifficulty = 64;
// Leading zero bits of a digest.
int leadingZeroBits(std::span<const std::uint8_t> digest);
// The progress figure after `tries` tries at `difficulty`.
double progressAfter(std::uint64_t tries, std::int64_t difficulty);
}  // namespace key_sign_in

// The nonce whose hash has at least `difficulty` leading zero bits, in decimal, or none
// when `shouldStop` said so.
Task<std::optional<std::string>> solvePow(std::string challenge, std::string publicKeyHex,
                                          std::int64_t difficulty, std::function<bool()> shouldStop,
                                          std::function<void(double)> onProgress);

}  // namespace quillet
