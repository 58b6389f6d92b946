/*
 * Checks how a record is turned into a text blob and read back, plain when there is no key and
 * encrypted when there is one. One test compares a blob with a fixed expected text, the next sends
 * records through sealing and opening, and the last goes through a table of blobs that are
 * damaged, malformed or paired with the wrong key or name. That table relies on a helper that
 * turns the outcome of opening into an optional flag. The tests share no state beyond the helpers
 * for keys.
 */
#include "account/records/envelope.hpp"

#include <gtest/gtest.h>

#include "account/keys/recovery_key.hpp"
#include "account/keys/test_keys.hpp"
#include "platform/crypto.hpp"

using namespace quillet;

namespace {
// The known answer holds only while this gives the same key on each call; a random one would
// change the sealed text.
crypto::XChaChaKey syncKey() {
  return testing_support::countingKey().encryptionKey();
}
crypto::XChaChaKey otherKey() {
  return RecoveryKey::generate().encryptionKey();
}
// Whether opening fails, and with which kind.
std::optional<bool> failureOf(std::string_view name, std::string_view blob,
                              const std::optional<crypto::XChaChaKey>& key) {
  // The result has three values: nullopt when opening succeeds, true for a key problem, false for
  // another sealed failure. An engaged false is not nullopt, so compare whole optionals and don't
  // test them as booleans. Other exception types pass through and fail the test.
  try {
    envelope::open(name, blob, key);
    return std::nullopt;
  } catch (const SealedException& e) {
    return e.keyProblem;
  }
}
}  // namespace

TEST(Envelope, SealedFormMatchesTheKnownAnswer) {
  // Computed apart from this code: the sync key of the counting recovery key, the nonce
  // 00 01 … 17, the record {"a":1} under the name "settings" and the fixed label.
  crypto::XChaChaNonce nonce{};
  for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<std::uint8_t>(i);
  const std::string blob = envelope::sealWith("settings", Json{{"a", 1}}, syncKey(), nonce);
  EXPECT_EQ(blob, R"({"v":1,"enc":"xchacha20poly1305","nonce":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYX",)"
                  R"("data":"UlSlD1uu0Hz5aa6pH6wsoWhrBF3prnQ"})");
  EXPECT_EQ(envelope::aadLabel.size(), 20u);
  EXPECT_EQ(envelope::open("settings", blob, syncKey())->dump(), R"({"a":1})");
}

TEST(Envelope, PlainAndSealedRoundTrips) {
  const Json record = {{"b", {{"v", true}, {"t", 5}}}, {"a", 1.5}};
  const std::string plain = envelope::sealWithNonce("feeds", record, std::nullopt);
  // The text is compared exactly, so "b" must stay ahead of "a": members keep the order in which
  // they were given.
  EXPECT_EQ(plain, R"({"v":1,"enc":"none","data":{"b":{"v":true,"t":5},"a":1.5}})");
  EXPECT_EQ(envelope::open("feeds", plain, std::nullopt)->dump(), record.dump());

  const std::string one = envelope::sealWithNonce("feeds", record, syncKey());
  const std::string two = envelope::sealWithNonce("feeds", record, syncKey());
  // The same record and key must still give different blobs, because each sealing needs its own
  // nonce; repeating one under a stream cipher exposes how the plaintexts differ.
  EXPECT_NE(one, two);
  EXPECT_EQ(Json::parse(one)["nonce"].get<std::string>().size(), 32u);
  // The 24 nonce bytes fill 32 characters exactly, but the 30-byte record plus its 16-byte tag
  // makes 46 bytes, which standard base64 would end with "==".
  EXPECT_EQ(one.find('='), std::string::npos);
  EXPECT_EQ(envelope::open("feeds", one, syncKey())->dump(), record.dump());
  EXPECT_EQ(envelope::open("feeds", two, syncKey())->dump(), record.dump());
  // A record given as its compact text is sealed the same way.
  EXPECT_EQ(envelope::sealTextWithNonce("feeds", record.dump(), std::nullopt), plain);
  const std::string fromText = envelope::sealTextWithNonce("feeds", record.dump(), syncKey());
  EXPECT_EQ(envelope::open("feeds", fromText, syncKey())->dump(), record.dump());
  // The name is authenticated along with the data, so a blob moved to another record fails just as
  // a wrong key does.
  EXPECT_EQ(failureOf("settings", fromText, syncKey()), std::optional<bool>(true));
  // The empty blob is a deleted record, with or without a key.
  EXPECT_FALSE(envelope::open("feeds", "", std::nullopt));
  EXPECT_FALSE(envelope::open("feeds", "", syncKey()));
}

TEST(Envelope, FailuresAndTheirKinds) {
  const Json record = {{"a", 1}};
  const std::string plain = envelope::sealWithNonce("settings", record, std::nullopt);
  const std::string sealed = envelope::sealWithNonce("settings", record, syncKey());
  const Json parts = Json::parse(sealed);
  const auto withParts = [&](const std::string& nonce, const std::string& data) {
    Json blob = parts;
    blob["nonce"] = nonce;
    blob["data"] = data;
    return blob.dump();
  };
  const std::string nonce = parts["nonce"].get<std::string>();
  const std::string data = parts["data"].get<std::string>();
  const auto bytes = crypto::fromBase64Url(data).value();
  std::string tampered = data;
  // Swapping in another valid base64 character makes authentication fail, not decoding. Index 4
  // carries six bits of the fourth byte, whereas the last of the 31 characters has two spare bits.
  tampered[4] = tampered[4] == 'A' ? 'B' : 'A';
  // A sealed list: authenticates, but is no record.
  crypto::XChaChaNonce fixed{};
  const std::string listBlob = envelope::sealWith("settings", Json::array({1}), syncKey(), fixed);
  struct Case {
    std::string what;
    std::string name;
    std::string blob;
    std::optional<crypto::XChaChaKey> key;
    std::optional<bool> failure;  // none: opens
  };
  // The plain blob is refused once a key is given, so unencrypted data can't stand in for sealed
  // data. The lengths sit right beside the limits: 23 and 25 around a 24-byte nonce, and 15 just
  // under the 16-byte tag.
  const Case cases[] = {
      {"plain with a key", "settings", plain, syncKey(), false},
      {"plain without", "settings", plain, std::nullopt, std::nullopt},
      {"sealed without a key", "settings", sealed, std::nullopt, true},
      {"sealed, other key", "settings", sealed, otherKey(), true},
      {"sealed, other name", "feeds", sealed, syncKey(), true},
      {"sealed, altered", "settings", withParts(nonce, tampered), syncKey(), true},
      {"nonce of 23 bytes", "settings",
       withParts(crypto::toBase64Url(std::vector<std::uint8_t>(23, 1)), data), syncKey(), false},
      {"nonce of 25 bytes", "settings",
       withParts(crypto::toBase64Url(std::vector<std::uint8_t>(25, 1)), data), syncKey(), false},
      {"data of 15 bytes", "settings",
       withParts(nonce, crypto::toBase64Url(std::span(bytes).first(15))), syncKey(), false},
      {"bad base64", "settings", withParts(nonce, "***"), syncKey(), false},
      {"sealed list", "settings", listBlob, syncKey(), false},
      {"not JSON", "settings", "{", syncKey(), false},
      {"not an object", "settings", "[1]", std::nullopt, false},
      {"version 2", "settings", R"({"v":2,"enc":"none","data":{}})", std::nullopt, false},
      {"version 1.0", "settings", R"({"v":1.0,"enc":"none","data":{}})", std::nullopt, false},
      {"plain data no object", "settings", R"({"v":1,"enc":"none","data":[]})", std::nullopt,
       false},
      {"other cipher", "settings", R"({"v":1,"enc":"aes","data":""})", syncKey(), false},
      {"nonce no text", "settings", R"({"v":1,"enc":"xchacha20poly1305","nonce":1,"data":""})",
       syncKey(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf(c.name, c.blob, c.key), c.failure) << c.what;
  }
}
