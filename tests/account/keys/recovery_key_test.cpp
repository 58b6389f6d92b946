/*
 * Pins down the recovery key's text form, what its parser accepts, and the keys, signature and
 * message derived from it. The counting key gives fixed values to compare with, while generated
 * keys check the way from text() back through parse(). Other devices and the server depend on the
 * same values, so a change that breaks an expected value here also breaks keys already in use.
 */
#include "account/keys/recovery_key.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "account/keys/test_keys.hpp"
#include "platform/crypto.hpp"

using namespace quillet;

namespace {
RecoveryKey counting() {
  return testing_support::countingKey();
}
}  // namespace

TEST(RecoveryKey, TextFormAndItsShape) {
  // Each character holds five bits, highest first: the bytes 00 01 02 begin with 00000 00000 00000
  // 10000, which reads 0, 0, 0 and G (16).
  EXPECT_EQ(counting().text(), "QL1-000G-40R4-0M30-E209-185G-R38E-1W");
  EXPECT_EQ(counting().lastGroup(), "1W");
  for (int i = 0; i < 50; ++i) {
    const RecoveryKey key = RecoveryKey::generate();
    const std::string text = key.text();
    // Three characters of prefix, seven dashes and 26 characters of key make 36.
    ASSERT_EQ(text.size(), 36u);
    EXPECT_TRUE(text.starts_with("QL1-"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '-'), 7);
    EXPECT_EQ(key.lastGroup().size(), 2u);
    // 26 characters hold 130 bits and the key has 128, so the last two bits are zero and the last
    // digit is a multiple of four: 0, 4, 8, 12 (C) and so on up to 28 (W).
    EXPECT_NE(std::string("048CGMRW").find(text.back()), std::string::npos) << text;
    ASSERT_TRUE(RecoveryKey::parse(text));
    EXPECT_EQ(*RecoveryKey::parse(text), key);
  }
  EXPECT_NE(RecoveryKey::generate(), RecoveryKey::generate());
}

TEST(RecoveryKey, ParsingForgivesTypingAndRefusesWhatIsNoKey) {
  const RecoveryKey key = counting();
  struct Case {
    std::string text;
    bool reads;
  };
  // The last digit W is 28, binary 11100. X (29) and Y (30) differ from it only in the two
  // left-over bits and are refused, so that one key does not have several spellings.
  const Case cases[] = {
      {"QL1-000G-40R4-0M30-E209-185G-R38E-1W", true},
      {"ql1-000g-40r4-0m30-e209-185g-r38e-1w", true},      // lower case
      {" QL1 000G_40R4.0M30 E209\t185G R38E 1W\n", true},  // spaces, underscores, dots
      {"000G40R40M30E209185GR38E1W", true},                // no prefix
      {"OOOG-4OR4-OM3O-E2O9-I85G-R38E-LW", true},          // O for 0, I and L for 1
      {"QL1-000G-40R4-0M30-E209-185G-R38E-1", false},      // 25 characters
      {"QL1-000G-40R4-0M30-E209-185G-R38E-1WW", false},    // 27 characters
      {"QL1-000G-40R4-0M30-E209-185G-R38E-1X", false},     // left-over bits not zero
      {"QL1-000G-40R4-0M30-E209-185G-R38E-1Y", false},
      {"QL1-000G-40R4-0M30-E209-185G-R38E-1U", false},  // U is no digit
      {"QL1-000G-40R4-0M30-E209-185G-R38E-1!", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = RecoveryKey::parse(c.text);
    ASSERT_EQ(parsed.has_value(), c.reads);
    if (parsed) {
      EXPECT_EQ(*parsed, key);
    }
  }
  // Every last character that leaves two zero bits reads; the others do not.
  const std::string stem = "000G40R40M30E209185GR38E1";
  for (char c : std::string("0123456789ABCDEFGHJKMNPQRSTVWXYZ")) {
    const bool zeroBits = std::string("048CGMRW").find(c) != std::string::npos;
    EXPECT_EQ(RecoveryKey::parse(stem + c).has_value(), zeroBits) << c;
  }
}

TEST(RecoveryKey, DerivationsMatchKnownAnswers) {
  // Computed apart from this code (HKDF-SHA256 and Ed25519 of another library) with the
  // fixed salt and labels: every device and the server must derive these.
  const RecoveryKey key = counting();
  EXPECT_EQ(crypto::toHex(key.encryptionKey()),
            "fb54cce7a5e8f8de39c6eeb3eee4658776f4bb6977475a85be8f9f170cce5f59");
  EXPECT_EQ(crypto::toHex(key.signingKeyPair().seed),
            "239b839b2756e9384d5cd22c78f3a52c426e98b49e433d756cb12b9c75dd3afc");
  EXPECT_EQ(key.publicKeyHex(), "b17ad4d40fd0b5a7649647a2095c462741d17da4ec55b689ff8748bbee65e232");
  const auto message = signInMessage("https://sync.example", "abc", key.publicKeyHex());
  // Ed25519 signatures are deterministic, so the same key and message can be compared with a fixed
  // value.
  EXPECT_EQ(signWithRecoveryKey(key, message),
            "e7ff7162ea728c8b0ca3756d956386a99015b07480d2d4589cba715ce9019328d4d9bff7e1d96184733520"
            "0d50fcd4299f3888d055ce30f9665b35e50f0d0d0f");
  EXPECT_EQ(recovery_key::salt.size(), 26u);
  EXPECT_EQ(recovery_key::syncKeyLabel.size(), 29u);
  EXPECT_EQ(recovery_key::signInKeyLabel.size(), 21u);
  EXPECT_EQ(recovery_key::messageLabel.size(), 20u);
  // Two devices parsing the same text derive the same keys.
  const auto again = RecoveryKey::parse(key.text());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->encryptionKey(), key.encryptionKey());
  EXPECT_EQ(again->publicKeyHex(), key.publicKeyHex());
}

TEST(RecoveryKey, SignInMessageLayout) {
  const RecoveryKey key = counting();
  const std::string pub = key.publicKeyHex();
  const auto bytes = signInMessage("https://a.example", "c-1", pub);
  const std::string text(bytes.begin(), bytes.end());
  // The label brings its own line break, 19 characters and one more making the 20 checked above,
  // and nothing follows the public key.
  EXPECT_EQ(text, "quillet key sign-in\nhttps://a.example\nc-1\n" + pub);
  EXPECT_TRUE(text.ends_with(pub));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  EXPECT_EQ(_hex(std::vector<std::uint8_t>{0x00, 0xab, 0x0f}), "00ab0f");
}
