/*
 * Checks how a party membership is read from JSON, written back and judged to be expired. parse
 * gives nothing when a required key is missing or malformed; otherwise it fills the record and
 * passes over optional values it cannot use. The tests start from one valid record and change or
 * drop a single key, so each result can be traced to that key. Times are passed in as
 * milliseconds, so no clock is read.
 */
#include "party/controller/membership.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"

using namespace quillet;

namespace {

using Clock = std::chrono::system_clock;

// The keys stand in the order in which toJson writes them, because the round trip below compares
// whole texts.
const char* const validText = R"({"partyId":"abcd1234efgh5678","online":false,"host":false,
  "code":"4821","team":"Night Owls","id":"p1x2y3z4","secret":"0123456789abcdef0123",
  "peers":[{"address":"192.168.1.20","port":41000}],"seen":1700000000000})";

Json valid() {
  return Json::parse(validText);
}

// Replaces the key or adds it if the record has none, as with "resume" and "state", which the
// valid text lacks.
Json with(const char* key, Json value) {
  Json j = valid();
  j[key] = std::move(value);
  return j;
}

Json without(const char* key) {
  Json j = valid();
  j.erase(key);
  return j;
}

// Takes Json for both values so that a test can pass the wrong type, such as a number for the
// address.
Json peer(Json address, Json port) {
  Json p = Json::object();
  p["address"] = std::move(address);
  p["port"] = std::move(port);
  return p;
}

// Repeats whole strings, which a character of more than one byte such as é needs; the fill
// constructor of std::string repeats a single char.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

Clock::time_point at(std::int64_t millis) {
  return Clock::time_point(
      std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(millis)));
}

}  // namespace

TEST(PartyMembership, TheRequiredKeysDecideWhetherItIsReadable) {
  struct Case {
    const char* name;
    Json value;
    bool readable;
  };
  // Cases come in pairs around the limits: a partyId of 32 is read and one of 33 is not, and
  // likewise a secret of 128 and one of 129. An empty code is allowed but a missing one is not,
  // and the two flags must be real booleans, not a text or a number.
  const std::vector<Case> cases = {
      {"valid", valid(), true},
      {"not an object", Json::array({valid()}), false},
      {"partyId short", with("partyId", "abcd123"), false},
      {"partyId 32", with("partyId", std::string(32, 'a')), true},
      {"partyId 33", with("partyId", std::string(33, 'a')), false},
      {"partyId with a dash", with("partyId", "abcd-1234efgh"), false},
      {"partyId missing", without("partyId"), false},
      {"id of 3", with("id", "abc"), false},
      {"id a number", with("id", 12345), false},
      {"secret upper-case", with("secret", "0123456789ABCDEF"), false},
      {"secret of 15", with("secret", "0123456789abcde"), false},
      {"secret of 128", with("secret", std::string(128, 'f')), true},
      {"secret of 129", with("secret", std::string(129, 'f')), false},
      {"code empty", with("code", ""), true},
      {"code lower-case", with("code", "abcdef"), false},
      {"code of 9", with("code", "ABCDEFGH2"), false},
      {"code missing", without("code"), false},
      {"online as the text true", with("online", "true"), false},
      {"host as 1", with("host", 1), false},
      {"host missing", without("host"), false},
      // The other keys never make it unreadable.
      {"team a number", with("team", 7), true},
      {"peers an object", with("peers", Json::object()), true},
      {"seen a text", with("seen", "yesterday"), true},
      {"no seen", without("seen"), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PartyMembership::parse(c.value).has_value(), c.readable) << c.name;
  }
}

TEST(PartyMembership, PeersAreReadUpToSixteenAndUnusableOnesSkipped) {
  Json twenty = Json::array();
  // All twenty are usable, so only the limit can shorten the list, and the first sixteen end at
  // 10.0.0.15.
  for (int i = 0; i < 20; ++i) twenty.push_back(peer("10.0.0." + std::to_string(i), 4000 + i));
  const auto many = PartyMembership::parse(with("peers", twenty));
  ASSERT_TRUE(many);
  ASSERT_EQ(many->peers.size(), 16u);
  EXPECT_EQ(many->peers.front().address, "10.0.0.0");
  EXPECT_EQ(many->peers.back().address, "10.0.0.15");

  // Skipped entries still count towards the first sixteen.
  Json mixed =
      Json::array({peer(std::string(45, 'a'), 1), peer(std::string(46, 'a'), 80),
                   peer("10.0.0.1", 0), peer("10.0.0.2", 65536), peer("10.0.0.3", "80"),
                   peer("10.0.0.4", 80.5), peer(7, 80), Json("10.0.0.5"), peer("10.0.0.6", 65535),
                   peer("10.0.0.7", -1), peer("10.0.0.8", Json(18446744073709551615ull))});
  for (int i = 0; i < 10; ++i) mixed.push_back(peer("10.0.1." + std::to_string(i), 9000));
  const auto m = PartyMembership::parse(with("peers", mixed));
  ASSERT_TRUE(m);
  // These two mark the limits: an address of 45 characters is kept and one of 46 is not, and ports
  // run from 1 to 65535. The huge unsigned port is refused and not wrapped into range.
  std::vector<PartyMembership::Peer> want = {{std::string(45, 'a'), 1}, {"10.0.0.6", 65535}};
  for (int i = 0; i < 5; ++i) want.push_back({"10.0.1." + std::to_string(i), 9000});
  EXPECT_EQ(m->peers, want);
}

TEST(PartyMembership, TheTeamIsCleanedAndCut) {
  // Runs of white space become one space and the ends are trimmed. The cut is at 32 characters,
  // not bytes, so 35 é become 32, which is 64 bytes in UTF-8. After 31 x the cut would leave a
  // space at the end, and that goes too. A value that is not a text gives an empty team.
  const std::vector<std::pair<Json, std::string>> cases = {
      {"Night Owls", "Night Owls"},
      {"  Night\tOwls\n", "Night Owls"},
      {std::string(40, 'x'), std::string(32, 'x')},
      {std::string(31, 'x') + " yz", std::string(31, 'x')},
      {repeat("é", 35), repeat("é", 32)},
      {Json(42), ""},
      {Json(nullptr), ""},
  };
  for (const auto& [team, want] : cases) {
    const auto m = PartyMembership::parse(with("team", team));
    ASSERT_TRUE(m) << team.dump();
    EXPECT_EQ(m->team, want) << team.dump();
  }
}

TEST(PartyMembership, ItExpiresTwoHoursAfterSeen) {
  const std::int64_t seen = 1700000000000;
  const std::int64_t twoHours = 7200000;
  struct Case {
    const char* name;
    Json seenValue;
    std::int64_t now;
    bool expired;
  };
  // The limit itself still counts as valid: 7200000 ms after seen is not expired, 7200001 is.
  // Without a usable seen, a fraction included, the record does not expire. Adding two hours to
  // the largest 64-bit value would overflow, so the extreme cases show that the comparison copes
  // with them.
  const std::vector<Case> cases = {
      {"just seen", seen, seen, false},
      {"exactly two hours", seen, seen + twoHours, false},
      {"a millisecond more", seen, seen + twoHours + 1, true},
      {"seen in the future", seen, seen - 1000, false},
      {"no seen", nullptr, seen + 100 * twoHours, false},
      // Far out of range: the far future never expires, the far past has.
      {"far future", Json(9223372036854775807ll), seen, false},
      {"beyond int64", Json(18446744073709551615ull), seen, false},
      {"far past", Json(-9223372036854775807ll), seen, true},
      {"a fraction", 1700000000000.5, seen + 100 * twoHours, false},
  };
  for (const Case& c : cases) {
    // A null in the table means that the key is dropped, not that null is written.
    const Json value = c.seenValue.is_null() ? without("seen") : with("seen", c.seenValue);
    const auto m = PartyMembership::parse(value);
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ(m->expiredAt(at(c.now)), c.expired) << c.name;
  }
}

TEST(PartyMembership, ItsJsonKeepsTheKeyOrderAndReadsBack) {
  const auto m = PartyMembership::parse(valid());
  ASSERT_TRUE(m);
  // The valid text is parsed and dumped as well, which removes its line breaks and leaves only
  // keys, order and values to compare.
  EXPECT_EQ(m->toJson().dump(), Json::parse(validText).dump());
  EXPECT_EQ(PartyMembership::parse(m->toJson()), m);

  PartyMembership unseen = *m;
  unseen.seen.reset();
  // An unset time is left out altogether and not written as null.
  EXPECT_EQ(unseen.toJson().dump().find("seen"), std::string::npos);

  EXPECT_EQ(PartyMembership::millisOf(at(1700000000123)), 1700000000123);
  // This is 4.999 ms before the epoch. Rounding down gives -5, where cutting towards zero would
  // give -4.
  EXPECT_EQ(PartyMembership::millisOf(at(-5) + std::chrono::microseconds(1)), -5);
}

TEST(PartyMembership, AHostsRoomTokenAndStateAreKeptOnlyWhenWellFormed) {
  const std::string token = "0123456789abcdef01234567";
  struct Case {
    const char* name;
    const char* key;
    Json value;
    std::string resume;
    std::string state;
  };
  // A token must be 24 lower-case hex digits, so one of 23 is dropped. A state must be an object
  // and is kept as its JSON text; the same content inside a string is not accepted. A bad value
  // leaves its field empty.
  const std::vector<Case> cases = {
      {"a token", "resume", token, token, ""},
      {"a token in upper case", "resume", "0123456789ABCDEF01234567", "", ""},
      {"a token one short", "resume", token.substr(1), "", ""},
      {"a token as a number", "resume", 5, "", ""},
      {"a state", "state", Json::parse(R"({"id":"abcd1234efgh5678","epoch":3})"), "",
       R"({"id":"abcd1234efgh5678","epoch":3})"},
      {"a state as a text", "state", R"({"id":"abcd1234efgh5678"})", "", ""},
  };
  for (const Case& c : cases) {
    const auto m = PartyMembership::parse(with(c.key, c.value));
    ASSERT_TRUE(m) << c.name << ": the record stays readable";
    EXPECT_EQ(m->resume, c.resume) << c.name;
    EXPECT_EQ(m->state, c.state) << c.name;
  }

  // Both go between "peers" and "seen", and read back.
  auto m = PartyMembership::parse(valid());
  m->resume = token;
  m->state = R"({"id":"abcd1234efgh5678","epoch":3})";
  const std::string text = m->toJson().dump();
  // Compares positions in the text, because equality after reading back would not show a change in
  // the order of the keys.
  EXPECT_LT(text.find("\"peers\""), text.find("\"resume\""));
  EXPECT_LT(text.find("\"resume\""), text.find("\"state\""));
  EXPECT_LT(text.find("\"state\""), text.find("\"seen\""));
  EXPECT_EQ(PartyMembership::parse(m->toJson()), m);
  // An empty token is not written, so a record without one keeps its plain form.
  EXPECT_EQ(PartyMembership::parse(valid())->toJson().dump().find("resume"), std::string::npos);
}
