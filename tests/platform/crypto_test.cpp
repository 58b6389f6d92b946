#include "platform/crypto.hpp"

#include <gtest/gtest.h>

using namespace quillet;

TEST(Crypto, Sha1MatchesKnownDigests) {
  EXPECT_EQ(crypto::sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(crypto::sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(crypto::toHex(crypto::sha1("abc")), crypto::sha1Hex("abc"));
}
