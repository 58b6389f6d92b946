/*
 * Holds signatures, authenticated encryption and URL-safe Base64 to known results, then changes
 * one input at a time and expects a refusal. Keys, nonces and expected bytes are written as hex
 * and turned into binary by two local helpers.
 */
#include "platform/crypto_keys.hpp"

#include <gtest/gtest.h>

#include "platform/crypto.hpp"

using namespace quillet;

namespace {
// Reads two digits at a time, so "fb" gives 251. The test on i + 1 drops a last odd digit and also
// copes with empty text, where size() - 1 would wrap round.
std::vector<std::uint8_t> fromHex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}
// N must be at least the number of bytes in the text, since std::copy does not check the room; a
// shorter text leaves zeros at the end.
template <std::size_t N>
std::array<std::uint8_t, N> arrayOf(std::string_view hex) {
  const auto bytes = fromHex(hex);
  std::array<std::uint8_t, N> out{};
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}
}  // namespace

TEST(CryptoKeys, Ed25519MatchesRfc8032AndVerifies) {
  // RFC 8032, 7.1, test 1 (the empty message).
  const auto pair = crypto::ed25519FromSeed(
      arrayOf<32>("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"));
  EXPECT_EQ(crypto::toHex(pair.publicKey),
            "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  const auto signature = crypto::ed25519Sign(pair, {});
  EXPECT_EQ(crypto::toHex(signature),
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e"
            "39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
  EXPECT_TRUE(crypto::ed25519Verify(pair.publicKey, {}, signature));
  auto bent = signature;
  // A single flipped bit in the signature must be enough to fail it; the next checks change the
  // message and cut the public key to 31 of its 32 bytes.
  bent[10] ^= 1;
  EXPECT_FALSE(crypto::ed25519Verify(pair.publicKey, {}, bent));
  EXPECT_FALSE(crypto::ed25519Verify(pair.publicKey, crypto::bytesOf("x"), signature));
  EXPECT_FALSE(crypto::ed25519Verify(std::span(pair.publicKey).first(31), {}, signature));
}

TEST(CryptoKeys, XChaChaMatchesTheKnownVectorAndRefusesTampering) {
  // The XChaCha20-Poly1305 AEAD vector of the IETF draft (draft-irtf-cfrg-xchacha, A.3.1).
  crypto::XChaChaKey key{};
  // The vector's key counts up from 0x80 to 0x9f over 32 bytes, and its nonce from 0x40 to 0x57
  // over 24.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x80 + i);
  crypto::XChaChaNonce nonce{};
  for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<std::uint8_t>(0x40 + i);
  const auto aad = fromHex("50515253c0c1c2c3c4c5c6c7");
  const std::string plain =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
      "future, sunscreen would be it.";
  const auto sealed = crypto::xchachaSeal(key, nonce, aad, crypto::bytesOf(plain));
  EXPECT_EQ(crypto::toHex(sealed),
            "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440b"
            "f3a82f4eda7e39ae64c6708c54c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3f"
            "ac2bc369488f76b2383565d3fff921f9664c97637da9768812f615c68b13b52ec0875924c1c7987947"
            "deafd8780acf49");
  const auto opened = crypto::xchachaOpen(key, nonce, aad, sealed);
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::string(opened->begin(), opened->end()), plain);

  auto tampered = sealed;
  tampered[3] ^= 0x20;
  EXPECT_FALSE(crypto::xchachaOpen(key, nonce, aad, tampered));
  // The additional data is not encrypted but is covered by the tag, so opening with other data
  // must fail.
  EXPECT_FALSE(crypto::xchachaOpen(key, nonce, crypto::bytesOf("other"), sealed));
  // Fifteen bytes cannot even hold the 16-byte tag.
  EXPECT_FALSE(crypto::xchachaOpen(key, nonce, aad, std::span(sealed).first(15)));
}

TEST(CryptoKeys, Base64UrlRoundTripsWithoutPadding) {
  struct Case {
    std::string_view hex;
    std::string_view text;
  };
  // The lengths cover each remainder modulo 3. The byte fb is 11111011: its first six bits are 62,
  // "-", and the last two, filled up with zeros to 110000, are 48, "w".
  const Case cases[] = {
      {"", ""}, {"fb", "-w"}, {"fbff", "-_8"}, {"fbffbf", "-_-_"}, {"00010203", "AAECAw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(crypto::toBase64Url(fromHex(c.hex)), c.text);
    const auto back = crypto::fromBase64Url(c.text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, fromHex(c.hex));
  }
  // Padding present at the end is accepted; "=" inside, a stray character or a length of
  // 1 modulo 4 is not.
  EXPECT_EQ(crypto::fromBase64Url("-w=="), fromHex("fb"));
  // One character carries six bits, too few for a byte.
  EXPECT_FALSE(crypto::fromBase64Url("A"));
  EXPECT_FALSE(crypto::fromBase64Url("AB=C"));
  // "+" and "/" belong to the standard alphabet, which this decoder refuses.
  EXPECT_FALSE(crypto::fromBase64Url("AB+/"));
  EXPECT_FALSE(crypto::fromBase64Url("AB==="));
}
