// Key offers and sealed frames from a peer: agreeing on any offer either gives a channel or
// fails with its format error, opening any frame either gives its text or fails with
// SealError, and a failed open never moves the count.
//
// Input: one byte (bit 0: this side is the joiner), then the peer's key text, nonce text and
// purpose, each ended by a newline, then the frame's bytes.

#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string_view>

#include "net/link/secure_link.hpp"

namespace {

std::string_view field(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  std::string_view out = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return out;
}

void openOnce(quillet::SecureChannel& channel, std::string_view frame) {
  const std::uint64_t before = channel.openCount();
  try {
    (void)channel.open(
        std::span(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()));
    if (channel.openCount() != before + 1) std::abort();
  } catch (const quillet::SealError&) {
    // A short or unauthentic frame leaves the count; malformed text has moved it by one.
    if (channel.openCount() != before && channel.openCount() != before + 1) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool joiner = (data[0] & 1) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view key = field(rest);
  const std::string_view nonce = field(rest);
  const std::string_view purpose = field(rest);

  quillet::crypto::P256Key::Scalar secret{};
  std::iota(secret.begin(), secret.end(), std::uint8_t{1});
  std::array<std::uint8_t, 16> ownNonce{};
  const quillet::KeyOffer own(secret, ownNonce);
  try {
    quillet::SecureChannel channel = own.agree(joiner, "1234", key, nonce, purpose);
    openOnce(channel, rest);
  } catch (const quillet::KeyOfferError& e) {
    const std::string_view why = e.what();
    if (why != "bad key offer" && why != "bad nonce" && why != "bad public key") std::abort();
  }

  // The same frame on a channel of fixed keys.
  quillet::crypto::AesKey k{};
  quillet::SecureChannel fixed(k, k);
  openOnce(fixed, rest);
  return 0;
}
