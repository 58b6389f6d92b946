/*
 * Checks the text and address rules of LAN discovery without opening a socket in the test code.
 * The first group writes datagrams and compares them byte for byte, then feeds well-formed and
 * damaged ones to the readers to pin down what is accepted, repaired or refused. The next part
 * settles which of two hosts of one party gives way. The last group derives broadcast targets and
 * local addresses from made-up interface lists, and only the call to localAddresses() without
 * arguments depends on the machine. Most tests walk a table of cases, with SCOPED_TRACE naming the
 * case that failed.
 */
#include "net/discovery/discovery.hpp"

#include <gtest/gtest.h>

#include "platform/json_in.hpp"

using namespace quillet;
using discovery::InterfaceAddress;

namespace {

// A datagram padded (inside a text member, so that it stays one JSON object) to `size`.
std::string paddedTo(std::string datagram, std::size_t size) {
  // Drops the closing brace and opens one more member, so the datagram must be an object that ends
  // in '}' and already has a member before the added comma.
  const std::string head = datagram.substr(0, datagram.size() - 1) + R"(,"pad":")";
  // The 2 is the closing quote and brace. For kV2 (81 bytes) the head is 88 bytes, so a size of
  // 2048 gives 1958 fill characters. The size must be at least the head plus 2, because the
  // subtraction is unsigned and would wrap.
  const std::size_t fill = size - head.size() - 2;
  return head + std::string(fill, 'x') + "\"}";
}

// Gives nullopt both for text that is not JSON and for JSON that GameInfo refuses, so the cases
// that expect a refusal have to be valid JSON to test the second.
std::optional<GameInfo> infoOf(std::string_view text) {
  std::optional<JsonDocument> doc = JsonDocument::parse(text, 1 << 16);
  if (!doc) return std::nullopt;
  return GameInfo::parse(doc->root());
}

// A complete version 2 announcement, accepted as it stands, so that the padded copies can differ
// from it in length alone.
const std::string kV2 =
    R"({"app":"quillet","v":2,"id":"abc123","port":4000,"party":"p1","epoch":3,"rank":1})";

}  // namespace

// The expected texts are whole strings, so a change in member order, spacing or escaping fails
// here even when the JSON would mean the same.
TEST(DiscoveryDatagrams, AreWrittenInTheirKeyOrder) {
  EXPECT_EQ(discovery::announcement("k3j9x0a1b2", {"party42", 7, 2}, 51234),
            R"({"app":"quillet","v":2,"id":"k3j9x0a1b2","port":51234,"party":"party42",)"
            R"("epoch":7,"rank":2})");
  // The notice has the members of the version 1 form plus "newer". Its players and code values are
  // within that form's bounds, yet the table in the next test expects GameAnnouncement::parse to
  // refuse it.
  EXPECT_EQ(discovery::updateNotice("k3j9x0a1b2", 51234),
            R"({"app":"quillet","v":1,"newer":2,"id":"k3j9x0a1b2","port":51234,)"
            R"("host":"QUILLET 2","title":"Update QUILLET to join this game","players":1,)"
            R"("code":false,"color":0})");
  // The initializer gives host before title while the JSON has title first; the quotes in the host
  // show that text is escaped.
  GameInfo info{"Ann \"A\"", "Sunday", 3, true, 5};
  EXPECT_EQ(info.toJson(),
            R"({"t":"info","app":"quillet","title":"Sunday","host":"Ann \"A\"","color":5,)"
            R"("players":3,"code":true})");
  // What the writers make, the readers take back.
  std::optional<JsonDocument> doc = JsonDocument::parse(info.toJson(), 4096);
  ASSERT_TRUE(doc);
  EXPECT_EQ(GameInfo::parse(doc->root()), info);
  // The address comes from the second argument, which stands for the sender, since the datagram
  // itself has no address member.
  std::optional<GameAnnouncement> own =
      GameAnnouncement::parse(discovery::announcement("k3j9x0a1b2", {"p", 1, 0}, 9), "10.0.0.2");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->id, "k3j9x0a1b2");
  EXPECT_EQ(own->port, 9);
  EXPECT_EQ(own->address, "10.0.0.2");
  // A version 2 announcement has no title, host or player count, so info stays empty until it is
  // obtained some other way.
  EXPECT_FALSE(own->info);
  EXPECT_FALSE(own->outdated);
}

TEST(DiscoveryDatagrams, AnnouncementsAreReadWithTheirBounds) {
  const std::string v1 =
      R"({"app":"quillet","v":1,"id":"old1","port":5000,"host":"Bo","title":"T","players":2,"code":false})";
  // `outdated` also tells whether info is expected, because only the version 1 form brings its own
  // information.
  struct Case {
    std::string datagram;
    bool read;
    bool outdated = false;
  };
  // Limits are tested from both sides: 2048 and 2049 bytes, ids of 32 and 33 characters, ports
  // 65535 and 65536. The short version 2 entries that are accepted have no party, epoch or rank,
  // so a game can be read without them. A capital letter in the id, a port given as text, bytes
  // that are not UTF-8 and anything after the object each cause a refusal.
  const std::vector<Case> cases = {
      {kV2, true},
      {paddedTo(kV2, 2048), true},
      {paddedTo(kV2, 2049), false},
      {R"({"app":"quillet","v":2,"id":"Abc123","port":4000})", false},
      {R"({"app":"quillet","v":2,"id":")" + std::string(33, 'a') + R"(","port":4000})", false},
      {R"({"app":"quillet","v":2,"id":")" + std::string(32, 'a') + R"(","port":4000})", true},
      {R"({"app":"quillet","v":2,"id":"","port":4000})", false},
      {R"({"app":"quillet","v":2,"id":"abc","port":0})", false},
      {R"({"app":"quillet","v":2,"id":"abc","port":65536})", false},
      {R"({"app":"quillet","v":2,"id":"abc","port":65535})", true},
      {R"({"app":"quillet","v":2,"id":"abc","port":"4000"})", false},
      {R"({"app":"quillet","v":2,"id":"abc","port":4000.5})", false},
      {R"({"app":"other","v":2,"id":"abc","port":4000})", false},
      {R"({"v":2,"id":"abc","port":4000})", false},
      {R"({"app":"quillet","v":3,"id":"abc","port":4000})", false},
      {R"({"app":"quillet","v":"2","id":"abc","port":4000})", false},
      {R"({"app":"quillet","id":"abc","port":4000})", false},
      {R"([{"app":"quillet","v":2,"id":"abc","port":4000}])", false},
      {R"({"app":"quillet","v":2,"id":"abc","port":4000} x)", false},
      {"{\"app\":\"quillet\",\"v\":2,\"id\":\"abc\",\"port\":4000,\"x\":\"\xff\"}", false},
      {"", false},
      // The older form: listed with its own information, unless it is a newer program's notice.
      {v1, true, true},
      {discovery::updateNotice("abc", 4000), false},
      {R"({"app":"quillet","v":1,"id":"old1","port":5000,"host":"Bo","title":"T","players":17,"code":false})",
       false},
      {R"({"app":"quillet","v":1,"id":"old1","port":5000,"host":"Bo","title":"T","players":2})",
       false},
  };
  for (const Case& c : cases) {
    // The text is cut because padded datagrams run to 2 KB; the byte count is what tells the 2048
    // and 2049 cases apart, as their first 120 characters are equal.
    SCOPED_TRACE(c.datagram.substr(0, 120) + " (" + std::to_string(c.datagram.size()) + " bytes)");
    std::optional<GameAnnouncement> read = GameAnnouncement::parse(c.datagram, "10.1.2.3");
    // A mismatch here ends the whole test, so the cases after it are not run.
    ASSERT_EQ(read.has_value(), c.read);
    if (!read) continue;
    EXPECT_EQ(read->outdated, c.outdated);
    EXPECT_EQ(read->info.has_value(), c.outdated);
    EXPECT_EQ(read->address, "10.1.2.3");
  }
  // The table shows only that info is present for the older form; this checks that its values come
  // from the datagram.
  std::optional<GameAnnouncement> old = GameAnnouncement::parse(v1, "10.1.2.3");
  ASSERT_TRUE(old && old->info);
  EXPECT_EQ(old->info->host, "Bo");
  EXPECT_EQ(old->info->players, 2);
}

TEST(DiscoveryDatagrams, GameInformationIsCleanedAndBounded) {
  const std::string longTitle(130, 't');
  struct Case {
    std::string json;
    std::optional<GameInfo> info;
  };
  // A colour that is missing or a whole number out of range (8 or -1) becomes 0, but one of the
  // wrong type ("1" or 1.5) refuses the whole information. A player count is never adjusted: 0 and
  // 16 pass, -1 and 17 refuse. Text is trimmed, loses control characters and is cut, and a blank
  // host becomes "Player". The objects here have no "t" or "app", so the reader does not need
  // them.
  const std::vector<Case> cases = {
      {R"({"host":"Ann","title":"Sunday","players":16,"code":true,"color":7})",
       GameInfo{"Ann", "Sunday", 16, true, 7}},
      {R"({"host":"Ann","title":"Sunday","players":0,"code":false})",
       GameInfo{"Ann", "Sunday", 0, false, 0}},
      {R"({"host":"Ann","title":"S","players":1,"code":false,"color":8})",
       GameInfo{"Ann", "S", 1, false, 0}},
      {R"({"host":"Ann","title":"S","players":1,"code":false,"color":-1})",
       GameInfo{"Ann", "S", 1, false, 0}},
      {R"({"host":"  ","title":"  S  ","players":1,"code":false})",
       GameInfo{"Player", "S", 1, false, 0}},
      {R"({"host":"Ann\u0007 Lee","title":"S","players":1,"code":false})",
       GameInfo{"Ann Lee", "S", 1, false, 0}},
      {R"({"host":"Ann","title":")" + longTitle + R"(","players":1,"code":false})",
       GameInfo{"Ann", std::string(120, 't'), 1, false, 0}},
      {R"({"host":"Ann","title":"S","players":17,"code":false})", std::nullopt},
      {R"({"host":"Ann","title":"S","players":-1,"code":false})", std::nullopt},
      {R"({"host":"Ann","title":"S","players":"2","code":false})", std::nullopt},
      {R"({"host":"Ann","title":"S","players":2,"code":false,"color":"1"})", std::nullopt},
      {R"({"host":"Ann","title":"S","players":2,"code":false,"color":1.5})", std::nullopt},
      {R"({"host":5,"title":"S","players":2,"code":false})", std::nullopt},
      {R"({"host":"Ann","players":2,"code":false})", std::nullopt},
      {R"({"host":"Ann","title":"S","players":2,"code":1})", std::nullopt},
      {R"({"host":"Ann","title":"S","players":2})", std::nullopt},
      {R"(["Ann"])", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(infoOf(c.json), c.info);
  }
  // A host name is cut to 24 characters.
  std::optional<GameInfo> cut =
      infoOf(R"({"host":")" + std::string(40, 'h') + R"(","title":"S","players":1,"code":false})");
  ASSERT_TRUE(cut);
  // size() counts bytes, which equals characters here because the name is plain ASCII.
  EXPECT_EQ(cut->host.size(), 24u);
}

TEST(DiscoveryDatagrams, AWatchTakesOnlyOtherHostsOfItsParty) {
  // An empty epoch means that the datagram must be ignored.
  struct Case {
    std::string datagram;
    std::optional<std::int64_t> epoch;
  };
  // The id and party are put in quotes, but epoch and rank go in as raw JSON, which lets a case
  // pass "\"3\"" for a text value or "1.5" for a fraction.
  const auto with = [](std::string_view id, std::string_view party, std::string_view epoch,
                       std::string_view rank) {
    return std::string(R"({"app":"quillet","v":2,"id":")") + std::string(id) +
           R"(","port":4000,"party":")" + std::string(party) + R"(","epoch":)" +
           std::string(epoch) + R"(,"rank":)" + std::string(rank) + "}";
  };
  // The lowest accepted epoch is 1 and the lowest accepted rank is 0. Unlike
  // GameAnnouncement::parse, this reader refuses version 1 and a missing party, since a host
  // cannot be compared without its standing.
  const std::vector<Case> cases = {
      {with("other1", "p1", "3", "1"), 3},
      {with("other1", "p1", "1", "0"), 1},
      {with("self01", "p1", "3", "1"), std::nullopt},
      {with("other1", "p2", "3", "1"), std::nullopt},
      {with("other1", "p1", "0", "1"), std::nullopt},
      {with("other1", "p1", "-2", "1"), std::nullopt},
      {with("other1", "p1", "3", "-1"), std::nullopt},
      {with("other1", "p1", "\"3\"", "1"), std::nullopt},
      {with("other1", "p1", "3", "1.5"), std::nullopt},
      {paddedTo(with("other1", "p1", "3", "1"), 2048), 3},
      {paddedTo(with("other1", "p1", "3", "1"), 2049), std::nullopt},
      {R"({"app":"quillet","v":1,"id":"other1","port":4000,"party":"p1","epoch":3,"rank":1})",
       std::nullopt},
      {R"({"app":"quillet","v":2,"id":"other1","port":0,"party":"p1","epoch":3,"rank":1})",
       std::nullopt},
      {R"({"app":"quillet","v":2,"id":"other1","port":4000,"epoch":3,"rank":1})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.datagram.substr(0, 120) + " (" + std::to_string(c.datagram.size()) + " bytes)");
    std::optional<discovery::OtherHost> other =
        discovery::readOtherHost(c.datagram, "p1", "self01");
    // Comparing presence first makes `*c.epoch` below valid: once `other` holds a value, the case
    // has an epoch too.
    ASSERT_EQ(other.has_value(), c.epoch.has_value());
    if (!other) continue;
    EXPECT_EQ(other->epoch, *c.epoch);
    // Port and id can be constants because the accepted cases all use 4000 and "other1".
    EXPECT_EQ(other->port, 4000);
    EXPECT_EQ(other->id, "other1");
  }
}

TEST(DiscoveryDatagrams, OfTwoHostsOfOnePartyExactlyOneGivesWay) {
  using discovery::HostStanding;
  struct Case {
    HostStanding own, other;
    bool givesWay;
  };
  // Members are epoch, rank and id, compared in that order: the lower epoch gives way, then the
  // higher rank, then the higher id. So {2, 9, "a"} yields to {3, 1, "b"} on the epoch alone, and
  // rank is not looked at.
  const Case cases[] = {
      {{2, 2, "b"}, {2, 1, "a"}, true},  // one generation: the later rank gives way
      {{2, 2, "a"}, {2, 1, "b"}, true},  // whatever the ids
      {{2, 1, "b"}, {2, 2, "a"}, false},
      {{2, 9, "a"}, {3, 1, "b"}, true},      // the older generation gives way
      {{3, 1, "a"}, {2, 9, "b"}, false},     // ... whatever the ranks
      {{5, 4, "kq3"}, {5, 4, "kq2"}, true},  // one generation and rank: the higher id
      {{5, 4, "kq2"}, {5, 4, "kq3"}, false},
      {{5, 4, "kq"}, {5, 4, "kq2"}, false},  // a shorter id sorts first
      {{1, 0, "a"}, {1, 0, "a"}, false},     // itself: never
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own.id + "@" + std::to_string(c.own.epoch) + "/" + std::to_string(c.own.rank) +
                 " vs " + c.other.id + "@" + std::to_string(c.other.epoch) + "/" +
                 std::to_string(c.other.rank));
    EXPECT_EQ(discovery::givesWay(c.own, c.other), c.givesWay);
  }
  // Any two hosts with different ids: exactly one gives way to the other.
  std::vector<HostStanding> hosts;
  // Three epochs, three ranks and four ids make 36 hosts, so the pairs include ties in epoch, in
  // rank and in both. "a" and "ab" cover an id that is the start of another.
  for (std::int64_t epoch : {1, 2, 3}) {
    for (std::int64_t rank : {0, 1, 2}) {
      for (const char* id : {"a", "ab", "b", "z9"}) hosts.push_back({epoch, rank, id});
    }
  }
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    for (std::size_t j = i + 1; j < hosts.size(); ++j) {
      // The rule is claimed for different ids only; with equal standings neither side gives way.
      if (hosts[i].id == hosts[j].id) continue;
      // Unequal answers mean one true and one false. Two false would leave both hosts running, and
      // two true would leave the party with none.
      EXPECT_NE(discovery::givesWay(hosts[i], hosts[j]), discovery::givesWay(hosts[j], hosts[i]))
          << i << " " << j;
    }
  }
}

TEST(DiscoveryInterfaces, BroadcastTargetsFollowEachNetmask) {
  struct Case {
    std::string name;
    std::vector<InterfaceAddress> interfaces;
    std::vector<std::string> extra;  // after 255.255.255.255 and 127.0.0.1
  };
  const std::vector<Case> cases = {
      {"a /24 subnet", {{"192.168.1.20", "255.255.255.0"}}, {"192.168.1.255"}},
      {"a /16 subnet", {{"172.16.5.9", "255.255.0.0"}}, {"172.16.255.255"}},
      {"a /22 subnet", {{"10.0.5.9", "255.255.252.0"}}, {"10.0.7.255"}},
      {"a /8 subnet", {{"10.20.30.40", "255.0.0.0"}}, {"10.255.255.255"}},
      {"no netmask given", {{"192.168.7.3", std::nullopt}}, {"192.168.7.255"}},
      {"loopback, link-local and IPv6 left out",
       {{"127.0.0.1", "255.0.0.0"},
        {"169.254.3.4", "255.255.0.0"},
        {"fe80::1", std::nullopt},
        {"2001:db8::5", std::nullopt},
        {"10.9.0.2", "255.255.0.0"}},
       {"10.9.255.255"}},
      {"repeats dropped, order kept",
       {{"10.1.0.2", "255.255.0.0"}, {"192.168.0.4", "255.255.255.0"}, {"10.1.3.3", "255.255.0.0"}},
       {"10.1.255.255", "192.168.0.255"}},
      {"no interfaces", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two fixed targets are expected even with no interfaces, and comparing vectors checks the
    // order as well.
    std::vector<std::string> want = {"255.255.255.255", "127.0.0.1"};
    want.insert(want.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(discovery::broadcastTargets(c.interfaces), want);
  }
}

TEST(DiscoveryInterfaces, LocalAddressesLeaveOutLoopbackAndLinkLocal) {
  const std::vector<InterfaceAddress> interfaces = {
      {"127.0.0.1", "255.0.0.0"},      {"192.168.1.20", "255.255.255.0"},
      {"::1", std::nullopt},           {"fe80::a00:27ff:fe4e:66a1", std::nullopt},
      {"169.254.10.1", "255.255.0.0"}, {"2001:db8::7", std::nullopt},
      {"10.0.0.3", "255.0.0.0"},       {"febf::1", std::nullopt},
      {"fec0::1", std::nullopt}};
  // IPv6 addresses are kept here, though broadcastTargets drops them. Link-local IPv6 is
  // fe80::/10, which reaches up to febf, so febf::1 is left out while fec0::1 stays.
  EXPECT_EQ(discovery::localAddresses(interfaces),
            (std::vector<std::string>{"192.168.1.20", "2001:db8::7", "10.0.0.3", "fec0::1"}));
  // The machine's own list holds no loopback or link-local address either.
  for (const std::string& address : discovery::localAddresses()) {
    // The list depends on the machine running the test; when it is empty, the loop checks nothing
    // and the test still passes.
    EXPECT_FALSE(discovery::isLoopback(address)) << address;
    EXPECT_FALSE(address.starts_with("169.254.") || address.starts_with("fe80:")) << address;
  }
}

TEST(DiscoveryInterfaces, LoopbackAddressesAreKnown) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"127.0.0.1", true},  {"127.3.4.5", true}, {"::1", true},  {"::ffff:127.0.0.1", true},
      {"128.0.0.1", false}, {"10.0.0.1", false}, {"::2", false}, {"not an address", false}};
  for (const auto& [address, loopback] : cases)
    EXPECT_EQ(discovery::isLoopback(address), loopback) << address;
}
