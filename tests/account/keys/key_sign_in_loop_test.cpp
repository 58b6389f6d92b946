/*
 * Checks the proof-of-work helpers and then the key sign-in against a fake server. The client
 * fetches a challenge, signs it with the recovery key and sends the result to the finish address;
 * creating adds proof of work and, if the server asks for it, a human check. awaitTask drives each
 * coroutine to its end within 30 seconds, and the tests then read the requests that the server
 * recorded.
 */
#include "account/keys/key_sign_in.hpp"

#include <gtest/gtest.h>

#include "account/keys/recovery_key.hpp"
#include "account/server/accounts_api.hpp"
#include "l10n/l10n.hpp"
#include "platform/crypto.hpp"
#include "platform/crypto_keys.hpp"
#include "platform/json.hpp"
#include "support/fake_account_server.hpp"
#include "support/loop_support.hpp"

using namespace quillet;
using namespace quillet::testing_support;
using namespace std::chrono_literals;

namespace {
// Requests of the key sign-in to a fake server, with a fresh key.
class KeySignInTest : public ::testing::Test {
 protected:
  static AccountsApi apiOn(const FakeAccountServer& server) {
    AccountsApi::Options options;
    options.base = server.origin();
    return AccountsApi(options);
  }
  // The server has to be declared before `api`, whose initialiser reads its origin.
  FakeAccountServer server;
  const AccountsApi api = apiOn(server);
  const RecoveryKey key = RecoveryKey::generate();
};

// Takes two digits for each byte; a single digit left at the end is dropped, so "abc" gives only
// 0xab.
std::vector<std::uint8_t> fromHex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}
}  // namespace

TEST(KeySignIn, ZeroBitsAndProgress) {
  struct Case {
    std::vector<std::uint8_t> digest;
    int bits;
  };
  // Bits are counted from the top bit of the first byte, and whole zero bytes add eight: 00 00 10
  // gives 8 + 8 + 3 = 19. A digest of zeros alone gives its full length.
  const Case cases[] = {
      {{0x80, 0}, 0},
      {{0x40}, 1},
      {{0x01}, 7},
      {{0x00, 0xff}, 8},
      {{0x00, 0x00, 0x10}, 19},
      {std::vector<std::uint8_t>(32, 0), 256},
  };
  for (const Case& c : cases) EXPECT_EQ(key_sign_in::leadingZeroBits(c.digest), c.bits);
  // Twelve bits take 2^12 = 4096 tries on average, and at that point the progress is one half. It
  // stops at 0.99 because luck may need many more tries, so only a found nonce means the end.
  EXPECT_DOUBLE_EQ(key_sign_in::progressAfter(4096, 12), 0.5);
  EXPECT_DOUBLE_EQ(key_sign_in::progressAfter(0, 12), 0.0);
  EXPECT_DOUBLE_EQ(key_sign_in::progressAfter(1u << 30, 1), 0.99);
  EXPECT_EQ(key_sign_in::powLabel.size(), 17u);
}

TEST(KeySignIn, ProofOfWorkFindsANonceAndStops) {
  std::vector<double> progress;
  auto found =
      awaitTask(solvePow("chal", "ab", 10, nullptr, [&](double p) { progress.push_back(p); }), 30s);
  ASSERT_TRUE(found);
  // The hashed text is the label, the challenge, the public key and the nonce, with a line break
  // after the challenge and after the key. "ab" stands in the key's place here.
  const std::string message = std::string(key_sign_in::powLabel) + "chal\nab\n" + *found;
  EXPECT_GE(key_sign_in::leadingZeroBits(crypto::sha256(message)), 10);
  // The first nonce that does: none below it has ten zero bits.
  const std::uint64_t nonce = std::stoull(*found);
  for (std::uint64_t n = 0; n < nonce; ++n) {
    const std::string earlier =
        std::string(key_sign_in::powLabel) + "chal\nab\n" + std::to_string(n);
    ASSERT_LT(key_sign_in::leadingZeroBits(crypto::sha256(earlier)), 10) << n;
  }
  for (double p : progress) EXPECT_TRUE(p > 0.0 && p <= 0.99);
  // Asked to stop after the first slice: none, after 4096 tries.
  int asked = 0;
  // 256 zero bits would take a digest of nothing but zeros, so in practice only the stop callback
  // can end this search. It says yes the first time, hence exactly one question.
  auto stopped = awaitTask(solvePow(
                               "chal", "ab", 256, [&] { return ++asked >= 1; }, nullptr),
                           30s);
  EXPECT_FALSE(stopped);
  EXPECT_EQ(asked, 1);
}

TEST_F(KeySignInTest, SignInAndNewSyncRequests) {
  // The same two replies serve the sign-in and the creation below; the sign-in succeeds without
  // any human check although the challenge offers one.
  server.answer(
      "/auth/key/challenge", 200,
      R"({"id":"c1","challenge":"xyz","pow":4,"turnstile":{"page":"https://h.example/p","site_key":"sk"}})");
  server.answer("/auth/key/finish", 200, R"({"token":"new","enc":true,"created":true})");

  const SignInResult in = awaitTask(api.signInWithKey(key, std::string("cur"), true), 30s);
  EXPECT_EQ(in.token, "new");
  EXPECT_TRUE(in.enc);
  ASSERT_EQ(server.received().size(), 2u);
  // The challenge is asked for without the account's token; "cur" goes only with the finish
  // request.
  EXPECT_EQ(server.received()[0].body, "{}");
  EXPECT_FALSE(server.received()[0].authorization);
  const Json finish = Json::parse(server.received()[1].body);
  EXPECT_EQ(server.received()[1].authorization, "Bearer cur");
  EXPECT_EQ(finish["id"], "c1");
  EXPECT_EQ(finish["create"], false);
  EXPECT_EQ(finish["reauth"], true);
  EXPECT_FALSE(finish.contains("link"));
  EXPECT_EQ(finish["platform"], "linux");
  // The server can check the signature with the public key alone.
  const std::string hex = finish["public_key"];
  const std::vector<std::uint8_t> publicKey = fromHex(hex);
  const std::vector<std::uint8_t> signature = fromHex(finish["signature"]);
  EXPECT_TRUE(
      crypto::ed25519Verify(publicKey, signInMessage(server.origin(), "xyz", hex), signature));
  // With one letter of the challenge changed the same signature must fail, which shows that it is
  // bound to this challenge.
  EXPECT_FALSE(
      crypto::ed25519Verify(publicKey, signInMessage(server.origin(), "xyw", hex), signature));

  // Creation has two steps: this one fetches the challenge and does the work, and
  // finishKeyCreation sends the result. In between the caller can deal with the human check.
  const KeyCreation creation = awaitTask(api.prepareKeyCreation(key, nullptr, nullptr), 30s);
  EXPECT_EQ(creation.id, "c1");
  EXPECT_EQ(creation.publicKey, key.publicKeyHex());
  ASSERT_TRUE(creation.humanCheck);
  EXPECT_EQ(creation.humanCheck->page, "https://h.example/p");
  EXPECT_EQ(creation.humanCheck->siteKey, "sk");
  const std::string work =
      std::string(key_sign_in::powLabel) + "xyz\n" + creation.publicKey + "\n" + creation.powNonce;
  EXPECT_GE(key_sign_in::leadingZeroBits(crypto::sha256(work)), 4);
  // No human answer: the local "human_needed"; with one, its members are sent.
  try {
    awaitTask(api.finishKeyCreation(key, creation, nullptr), 30s);
    ADD_FAILURE() << "finished without the human check";
  } catch (const AccountError& error) {
    EXPECT_EQ(error.status, 400);
    EXPECT_EQ(error.code, "human_needed");
    EXPECT_EQ(error.message, L10n::current().accountErrorHumanRequired());
  }
  // The callback gets the challenge's id and the check, and the pairs it returns become members of
  // the finish request. Its parameters are taken by value, so they live as long as the coroutine.
  AccountsApi::PassHuman pass =
      [](std::string id,
         HumanCheck) -> Task<std::optional<std::vector<std::pair<std::string, std::string>>>> {
    std::vector<std::pair<std::string, std::string>> members{{"human_code", "code-" + id},
                                                             {"human_verifier", "v"}};
    co_return members;
  };
  const SignInResult made = awaitTask(api.finishKeyCreation(key, creation, pass), 30s);
  EXPECT_TRUE(made.created);
  const Json sent = Json::parse(server.received().back().body);
  EXPECT_EQ(sent["create"], true);
  EXPECT_EQ(sent["pow_nonce"], creation.powNonce);
  EXPECT_EQ(sent["human_code"], "code-c1");
  // Creating sends no account token, unlike the sign-in above.
  EXPECT_FALSE(server.received().back().authorization);
}

TEST_F(KeySignInTest, DifficultiesOutOfReachAndStoppedWork) {
  struct Case {
    std::string pow;
    std::string code;
  };
  // The limit lies between 64 and 65: a higher demand is refused as "unavailable", while 64 is
  // taken on and then ends as "cancelled" because the callback asks to stop. Neither error comes
  // from a server reply, hence status 0.
  const Case cases[] = {{"300", "unavailable"}, {"65", "unavailable"}, {"64", "cancelled"}};
  for (const Case& c : cases) {
    server.answer("/auth/key/challenge", 200, R"({"id":"i","challenge":"c","pow":)" + c.pow + "}");
    try {
      awaitTask(api.prepareKeyCreation(
                    key, [] { return true; }, nullptr),
                30s);
      ADD_FAILURE() << c.pow;
    } catch (const AccountError& error) {
      EXPECT_EQ(error.code, c.code) << c.pow;
      EXPECT_EQ(error.status, 0);
    }
  }
  // Here `pow` is a text and not a number, and it counts as no work at all: with zero bits wanted,
  // the first nonce tried, 0, already passes.
  server.answer("/auth/key/challenge", 200, R"({"id":"i","challenge":"c","pow":"9"})");
  EXPECT_EQ(awaitTask(api.prepareKeyCreation(key, nullptr, nullptr), 30s).powNonce, "0");
}
