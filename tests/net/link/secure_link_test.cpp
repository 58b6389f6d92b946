/*
 * Checks the sealed link from key agreement to single frames. Two key offers each take the other's
 * public key and nonce, along with a join code and a purpose, and yield a channel per side whose
 * frames the other side must open. Sending and receiving each keep their own running count, which
 * goes into the frame's nonce, so the order of seal and open calls matters in these tests. Fixed
 * offers make the output repeatable for comparison with pinned frames, while fresh offers serve
 * the tests that look only at success or failure.
 */
#include "net/link/secure_link.hpp"

#include <gtest/gtest.h>

#include <numeric>

using namespace quillet;

namespace {

// Fills the scalar with consecutive bytes from first, so 33 (0x21) gives 21, 22 and so on up to 40
// in hex.
crypto::P256Key::Scalar scalarFrom(std::uint8_t first) {
  crypto::P256Key::Scalar s{};
  std::iota(s.begin(), s.end(), first);
  return s;
}

std::array<std::uint8_t, 16> nonceFrom(std::uint8_t first) {
  std::array<std::uint8_t, 16> n{};
  std::iota(n.begin(), n.end(), first);
  return n;
}

// The fixed offers of the pinned vector: scalars 01..20 and 21..40, nonces a0..af and 10..1f.
KeyOffer fixedJoiner() {
  return KeyOffer(scalarFrom(1), nonceFrom(0xa0));
}
KeyOffer fixedHost() {
  return KeyOffer(scalarFrom(33), nonceFrom(0x10));
}

struct Pair {
  SecureChannel joiner;
  SecureChannel host;
};

// Each side is given the other's public key and nonce, and the flag is true for the joiner and
// false for the host. The codes are separate parameters so that a caller can make them differ; the
// purpose is shared.
Pair agreeBoth(const KeyOffer& joiner, const KeyOffer& host, std::string_view joinerCode,
               std::string_view hostCode, std::string_view purpose = "join") {
  return {joiner.agree(true, joinerCode, host.publicKey(), host.nonce(), purpose),
          host.agree(false, hostCode, joiner.publicKey(), joiner.nonce(), purpose)};
}

}  // namespace

TEST(SecureLink, OffersTravelAsBase64OfTheirBytes) {
  KeyOffer offer;
  // An uncompressed P-256 point is 65 bytes, a 0x04 prefix and two 32-byte coordinates, which
  // base64 pads to 88 characters. The 16-byte nonce becomes 24.
  EXPECT_EQ(offer.publicKey().size(), 88u);
  EXPECT_EQ(offer.nonce().size(), 24u);
  EXPECT_EQ(crypto::fromBase64(offer.publicKey())->front(), 0x04);
  EXPECT_NE(KeyOffer().publicKey(), offer.publicKey());
  EXPECT_NE(KeyOffer().nonce(), offer.nonce());
  EXPECT_EQ(
      fixedJoiner().publicKey(),
      "BFFcPW6545a5BNP+yn9U/c0MwemXvzddylFa0KbDtANfRTa+OlDzGPv5pUdZAqIhUCvvDVfgjFOyzApW8X2fk1Q=");
  EXPECT_EQ(fixedJoiner().nonce(), "oKGio6SlpqeoqaqrrK2urw==");
}

// Frames computed apart from this code (a second ECDH, HKDF and AES-GCM implementation)
// for the fixed offers above, with and without a join code.
TEST(SecureLink, PinnedVectorMatchesFrameForFrame) {
  struct Case {
    std::string_view code;
    std::string_view joinerFrame0, joinerFrame1, hostFrame0;
  };
  const Case cases[] = {
      {"", "9cea3df34ec943a695cf159ee3f630f2bc5d0e28ea3837a1af04",
       "ba31a0cf2f5febe3c1c677e5af06ba33d9f8b09f3d0acc3c5822",
       "de72bb360b814013f31ed6a6a83c94620b337eec979c"},
      {"4321", "8f2d585a5099feb1fc2c9d98d79d5aeca6e7d5e4174452e784d2",
       "edac10c355f64ba2c49f6920ed41994e21c386c341cf324ad982",
       "4d386c4d904b50c35468630807158ccc4b60af26c793"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Pair p = agreeBoth(fixedJoiner(), fixedHost(), c.code, c.code);
    // The two joiner frames hold the same text and differ only by the count, 0 and then 1, so
    // these two lines cannot be swapped.
    EXPECT_EQ(crypto::toHex(p.joiner.seal(R"({"t":"hi"})")), c.joinerFrame0);
    EXPECT_EQ(crypto::toHex(p.joiner.seal(R"({"t":"hi"})")), c.joinerFrame1);
    const auto hostFrame = p.host.seal("ok \u2713");
    EXPECT_EQ(crypto::toHex(hostFrame), c.hostFrame0);
    // The joiner has sealed twice but opened nothing, so it still expects the host's frame 0: its
    // two counts are independent.
    EXPECT_EQ(p.joiner.open(hostFrame), "ok \u2713");
  }
}

TEST(SecureLink, FramesOpenInOrderOnTheOtherSideOnly) {
  KeyOffer joinerOffer;
  KeyOffer hostOffer;
  Pair p = agreeBoth(joinerOffer, hostOffer, "", "");

  // The empty text seals to the tag alone and opens again.
  const auto empty = p.joiner.seal("");
  EXPECT_EQ(empty.size(), 16u);
  EXPECT_EQ(p.host.open(empty), "");

  // The same text twice gives two different frames; each opens once, in order.
  const auto a = p.joiner.seal("same");
  const auto b = p.joiner.seal("same");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 4u + 16u);
  // The empty frame took count 0, a took 1 and b took 2. The host expects 1 here, so b fails, and
  // the failure leaves its count at 1; that is why a and then b still open below.
  EXPECT_THROW(p.host.open(b), SealError);  // out of order
  EXPECT_EQ(p.host.openCount(), 1u);
  EXPECT_EQ(p.host.open(a), "same");
  EXPECT_EQ(p.host.open(b), "same");
  EXPECT_THROW(p.host.open(b), SealError);  // repeated

  // A frame sealed by the host does not open on the host (each direction has its own key).
  const auto own = p.host.seal("back");
  EXPECT_THROW(p.host.open(own), SealError);
  EXPECT_EQ(p.joiner.open(own), "back");
}

TEST(SecureLink, ShortOrBrokenFramesFailAndStallTheLink) {
  Pair p = agreeBoth(KeyOffer(), KeyOffer(), "", "");
  // One byte shorter than the 16-byte tag, so it cannot be a frame even of empty text.
  EXPECT_THROW(p.host.open(std::vector<std::uint8_t>(15, 0)), SealError);
  EXPECT_EQ(p.host.openCount(), 0u);

  auto first = p.joiner.seal("first");
  // The tag is the last 16 bytes of a frame, so flipping a bit in the last byte leaves the
  // ciphertext intact and spoils only the tag.
  first.back() ^= 0x80;  // a broken tag
  EXPECT_THROW(p.host.open(first), SealError);
  EXPECT_EQ(p.host.openCount(), 0u);
  // The sender's count has moved on and the receiver's has not: the next frame fails too.
  EXPECT_THROW(p.host.open(p.joiner.seal("second")), SealError);
}

TEST(SecureLink, MalformedUtf8FailsAfterTheCountMoves) {
  // The same keys on both sides of a hand-made channel.
  crypto::AesKey key{};
  key[0] = 7;
  // With one key for both directions, what the sender seals the receiver can open, without a key
  // agreement.
  SecureChannel sender(key, key);
  SecureChannel receiver(key, key);
  // 0xc3 starts a two-byte sequence, but 0x28 is not a continuation byte (0x80 to 0xbf).
  const std::string bad = "\xc3\x28";
  EXPECT_THROW(receiver.open(sender.seal(bad)), SealError);
  // The frame itself was authentic, so it uses up count 0 although its text is refused. The sender
  // is at 1 by now, and "fine" opens only because the receiver is too.
  EXPECT_EQ(receiver.openCount(), 1u);
  EXPECT_EQ(receiver.open(sender.seal("fine")), "fine");
}

TEST(SecureLink, NonceIsFourZerosThenTheCountBigEndian) {
  EXPECT_EQ(crypto::toHex(SecureChannel::nonceOf(0)), "000000000000000000000000");
  EXPECT_EQ(crypto::toHex(SecureChannel::nonceOf(0x0102030405060708ull)),
            "000000000102030405060708");
}

TEST(SecureLink, CodesAndPurposesSeparateTheKeys) {
  struct Case {
    std::string_view name;
    std::string_view joinerCode, hostCode;
    std::string_view joinerPurpose, hostPurpose;
    bool opens;
  };
  // Both ends must agree on code and purpose; a single differing digit or a code on one side is
  // enough to part the keys.
  const Case cases[] = {
      {"same code", "4321", "4321", "join", "join", true},
      {"no code", "", "", "info", "info", true},
      {"wrong code", "4320", "4321", "join", "join", false},
      {"code on one side only", "", "4321", "join", "join", false},
      {"other purpose", "", "", "info", "join", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyOffer joinerOffer;
    KeyOffer hostOffer;
    // Agreeing succeeds even when the codes or purposes differ, since neither side can see the
    // other's. The mismatch shows only when the first frame is opened.
    SecureChannel joiner = joinerOffer.agree(true, c.joinerCode, hostOffer.publicKey(),
                                             hostOffer.nonce(), c.joinerPurpose);
    SecureChannel host = hostOffer.agree(false, c.hostCode, joinerOffer.publicKey(),
                                         joinerOffer.nonce(), c.hostPurpose);
    const auto frame = joiner.seal("hello");
    if (c.opens) {
      EXPECT_EQ(host.open(frame), "hello");
    } else {
      EXPECT_THROW(host.open(frame), SealError);
    }
  }
}

TEST(SecureLink, UnusableOffersFailWithTheirReason) {
  KeyOffer own;
  KeyOffer peer;
  const std::vector<std::uint8_t> point = *crypto::fromBase64(peer.publicKey());
  auto withPoint = [](std::vector<std::uint8_t> p) { return crypto::toBase64(p); };
  // Replaces one byte in a copy of the valid point, so each case departs from a usable key in that
  // byte alone.
  auto changed = [&](std::size_t i, std::uint8_t value) {
    std::vector<std::uint8_t> p = point;
    p[i] = value;
    return withPoint(p);
  };
  std::vector<std::uint8_t> atPrime = point;
  // X equal to the field prime p.
  const std::vector<std::uint8_t> prime = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x01,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff,
                                           0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  // Offset 1 skips the 0x04 prefix, so the prime overwrites X (bytes 1 to 32) and Y stays as it
  // was. Coordinates must be below p, which makes p itself the smallest value out of range.
  std::copy(prime.begin(), prime.end(), atPrime.begin() + 1);
  std::vector<std::uint8_t> offCurve = point;
  // Byte 64 is the last of Y. Changing its lowest bit keeps the length and prefix valid, so only
  // the curve equation can reject the point.
  offCurve[64] ^= 1;
  std::vector<std::uint8_t> longer = point;
  longer.push_back(0);

  struct Case {
    std::string name;
    std::string key;
    std::string nonce;
    std::string_view why;
  };
  // The reason depends on the stage that fails: text that does not decode is a bad offer, while
  // decoded bytes of the wrong length or value are blamed on the nonce or the key. The 15- and
  // 17-byte nonces sit on either side of the accepted 16.
  const std::vector<Case> cases = {
      {"key not base64", "not base64!", peer.nonce(), "bad key offer"},
      {"nonce not base64", peer.publicKey(), "####", "bad key offer"},
      {"nonce of 15 bytes", peer.publicKey(), crypto::toBase64(std::vector<std::uint8_t>(15)),
       "bad nonce"},
      {"nonce of 17 bytes", peer.publicKey(), crypto::toBase64(std::vector<std::uint8_t>(17)),
       "bad nonce"},
      {"key of 64 bytes", withPoint({point.begin(), point.end() - 1}), peer.nonce(),
       "bad public key"},
      {"key of 66 bytes", withPoint(longer), peer.nonce(), "bad public key"},
      {"compressed 0x02", changed(0, 0x02), peer.nonce(), "bad public key"},
      {"compressed 0x03", changed(0, 0x03), peer.nonce(), "bad public key"},
      {"leading 0x00", changed(0, 0x00), peer.nonce(), "bad public key"},
      {"X equal to p", withPoint(atPrime), peer.nonce(), "bad public key"},
      {"off the curve", withPoint(offCurve), peer.nonce(), "bad public key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)own.agree(true, "", c.key, c.nonce, "join");
      // Reached only if agree returns, so a bad offer that is accepted fails the test instead of
      // passing silently.
      ADD_FAILURE() << "agreed";
    } catch (const KeyOfferError& e) {
      EXPECT_EQ(std::string_view(e.what()), c.why);
    }
  }
}
