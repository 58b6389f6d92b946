#include "platform/crypto.hpp"

#include <gtest/gtest.h>

using namespace quillet;

TEST(Crypto, Sha1MatchesKnownDigests) {
  EXPECT_EQ(crypto::sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(crypto::sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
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
  EXPECT_NE(crypto::randomBytes(32), crypto::randomBytes(32));
  EXPECT_TRUE(crypto::randomBytes(0).empty());
}
