/*
 * Compares hashes, MACs, key derivation, AES-GCM, Base64 and P-256 with published or fixed
 * results. Where input can be malformed or altered, the tests also expect a refusal: an empty
 * optional from the opening, decoding and agreement calls, and an exception for a scalar that
 * cannot be a key.
 */
#include "platform/crypto.hpp"

#include <gtest/gtest.h>

using namespace quillet;

TEST(Crypto, Sha1MatchesKnownDigests) {
  EXPECT_EQ(crypto::sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(crypto::sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // The hex form must agree with the raw digest written out by toHex.
  EXPECT_EQ(crypto::toHex(crypto::sha1("abc")), crypto::sha1Hex("abc"));
}

TEST(Crypto, HmacSha256MatchesKnownMacs) {
  // RFC 4231, test cases 1 and 2.
  const std::string key1(20, '\x0b');
  EXPECT_EQ(crypto::toHex(crypto::hmacSha256(key1, "Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(crypto::toHex(crypto::hmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Crypto, RandomBytesDifferEachTime) {
  EXPECT_EQ(crypto::randomBytes(32).size(), 32u);
  // Two independent draws of 32 bytes agree with a chance of 1 in 2^256, so equality means the
  // generator repeats itself.
  EXPECT_NE(crypto::randomBytes(32), crypto::randomBytes(32));
  EXPECT_TRUE(crypto::randomBytes(0).empty());
}

namespace {
// Takes the hex digits in pairs and ignores a last odd one; std::stoi throws if a pair does not
// begin with a number.
std::vector<std::uint8_t> bytesOf(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}
}  // namespace

TEST(Crypto, Sha256AndHkdfMatchPublishedVectors) {
  EXPECT_EQ(crypto::toHex(crypto::sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(crypto::toHex(crypto::sha256("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // RFC 5869, A.1 (42 bytes) and A.3 (no salt, no info).
  const std::vector<std::uint8_t> ikm(22, 0x0b);
  // Forty-two bytes are more than one SHA-256 output, so the expansion has to chain a second block
  // and cut it: 32 + 10.
  EXPECT_EQ(crypto::toHex(crypto::hkdfSha256(ikm, bytesOf("000102030405060708090a0b0c"),
                                             bytesOf("f0f1f2f3f4f5f6f7f8f9"), 42)),
            "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
  // Without a salt HKDF uses 32 zero bytes in its place, so empty spans are valid input here.
  EXPECT_EQ(crypto::toHex(crypto::hkdfSha256(ikm, {}, {}, 42)),
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
}

TEST(Crypto, AesGcmMatchesPublishedVectorAndRefusesChanges) {
  // NIST GCM test case 13 (256-bit zero key, zero nonce, empty text) and 14 (one zero block).
  const crypto::AesKey key{};
  const crypto::GcmNonce nonce{};
  // Sealing nothing still gives 16 bytes, the tag alone.
  EXPECT_EQ(crypto::toHex(crypto::aesGcmSeal(key, nonce, {})), "530f8afbc74536b9a963b4f1c4cb738b");
  const std::vector<std::uint8_t> block(16, 0);
  // The tag follows the ciphertext, so one block of 16 bytes becomes 32.
  const std::vector<std::uint8_t> sealed = crypto::aesGcmSeal(key, nonce, block);
  EXPECT_EQ(crypto::toHex(sealed),
            "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");
  EXPECT_EQ(crypto::aesGcmOpen(key, nonce, sealed), block);
  std::vector<std::uint8_t> broken = sealed;
  // Byte 3 lies in the ciphertext, not in the tag; the change must give no text at all instead of
  // an altered one.
  broken[3] ^= 1;
  EXPECT_EQ(crypto::aesGcmOpen(key, nonce, broken), std::nullopt);
  EXPECT_EQ(crypto::aesGcmOpen(key, nonce, std::span(sealed).first(15)), std::nullopt);
}

TEST(Crypto, Base64RoundTripsAndRefusesMalformedText) {
  const std::string_view bytes = "any carnal pleas";
  const auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  // Sixteen bytes leave one over after five groups of three, hence "=="; fifteen leave none and
  // fourteen leave two, hence "=".
  EXPECT_EQ(crypto::toBase64(span), "YW55IGNhcm5hbCBwbGVhcw==");
  EXPECT_EQ(crypto::toBase64(span.first(15)), "YW55IGNhcm5hbCBwbGVh");
  EXPECT_EQ(crypto::toBase64(span.first(14)), "YW55IGNhcm5hbCBwbGU=");
  struct Case {
    std::string_view text;
    // Empty means that the text must be refused, which is not the same as decoding to an empty
    // string.
    std::optional<std::string_view> decoded;
  };
  // In the case ending in "x==" the last character carries only two bits of data. "w" is 110000
  // with four zero bits to spare; "x" is 110001 and sets one of them, so two texts would stand for
  // the same bytes if it were accepted.
  const Case cases[] = {
      {"YW55IGNhcm5hbCBwbGVhcw==", "any carnal pleas"},
      {"YW55IGNhcm5hbCBwbGVhcw", "any carnal pleas"},  // padding left out
      {"YW55IGNhcm5hbCBwbGU=", "any carnal ple"},
      {"", ""},
      {"-_-_", "\xfb\xff\xbf"},           // the URL alphabet
      {"YW55IGNhcm5hbCBwbGVhcw=", {}},    // one padding sign short
      {"YW55IGNhcm5hbCBwbGVhcw===", {}},  // one too many
      {"YW55 IGNhcm5hbCBwbGVhcw==", {}},  // white space
      {"YW55IGNhcm5hbCBwbGVhcx==", {}},   // bits past the end
      {"Y", {}},
      {"YW5*", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = crypto::fromBase64(c.text);
    if (!c.decoded) {
      EXPECT_EQ(got, std::nullopt);
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(got->begin(), got->end()), *c.decoded);
  }
}

TEST(Crypto, P256AgreementMatchesFromBothSidesAndChecksPoints) {
  crypto::P256Key a;
  crypto::P256Key b;
  // Each side multiplies the other's public point by its own scalar, and both reach the same
  // point.
  auto ab = a.sharedSecret(b.publicPoint());
  auto ba = b.sharedSecret(a.publicPoint());
  ASSERT_TRUE(ab && ba);
  EXPECT_EQ(*ab, *ba);
  // The generator point is the public point of the scalar 1 (SEC 2).
  crypto::P256Key::Scalar one{};
  // The scalar is big-endian: index 31 is its lowest byte, so this is the number 1.
  one[31] = 1;
  EXPECT_EQ(crypto::toHex(crypto::P256Key(one).publicPoint()),
            "046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
            "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5");
  // Zero lies outside the range of private keys, which starts at 1.
  EXPECT_THROW(crypto::P256Key(crypto::P256Key::Scalar{}), std::invalid_argument);

  std::vector<std::uint8_t> point(b.publicPoint().begin(), b.publicPoint().end());
  EXPECT_TRUE(crypto::P256Key::validPoint(point));
  std::vector<std::uint8_t> offCurve = point;
  // Byte 64 is the last of the 65: a leading 04, then 32 bytes of X and 32 of Y. The length and
  // prefix stay right, so only the curve equation can expose the change.
  offCurve[64] ^= 1;
  EXPECT_FALSE(crypto::P256Key::validPoint(offCurve));
  // The agreement must check the other side's point itself, without relying on a caller to have
  // asked validPoint first.
  EXPECT_EQ(a.sharedSecret(offCurve), std::nullopt);
}
