// Casting searches between peers in network namespaces that the test makes (lan_netns.sh
// under `unshare -rnm`): mDNS questions, the subnet scan and SSDP searches go only to the
// namespaces' own LAN, never to the machine's interfaces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/netns_run.hpp"

using quillet::testing_support::env;
using quillet::testing_support::has;
using quillet::testing_support::run;

namespace {

using Lines = std::map<std::string, std::vector<std::string>>;

// Runs the peers ("name=address:arguments of cast_peer") on a /24 LAN for `seconds` and
// gives each peer's lines (and all of them in `all`). Nothing may come on a peer's standard
// error.
Lines runLan(int seconds, const std::vector<std::string>& peers, std::string& all) {
  std::string command =
      "unshare -rnm " + env("QUILLET_LAN_NETNS") + " 24 " + std::to_string(seconds);
  for (const std::string& p : peers) {
    const std::size_t colon = p.find(':');
    command +=
        " '" + p.substr(0, colon + 1) + env("QUILLET_CAST_PEER") + " " + p.substr(colon + 1) + "'";
  }
  all = run(command + " 2>&1");
  Lines lines;
  std::istringstream in(all);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string who = line.substr(0, colon);
    EXPECT_FALSE(who.ends_with("(stderr)")) << line;
    lines[who].push_back(line.substr(colon + 2));
  }
  return lines;
}

// The lines of `from` that begin with `prefix`.
std::vector<std::string> starting(const std::vector<std::string>& from, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : from)
    if (l.starts_with(prefix)) out.push_back(l);
  return out;
}

// A test that cannot make its namespaces has shown nothing: that is a failure.
void requireNamespaces() {
  if (env("QUILLET_CAST_PEER").empty() || env("QUILLET_LAN_NETNS").empty())
    GTEST_FAIL() << "run through ctest: QUILLET_CAST_PEER and QUILLET_LAN_NETNS unset";
  ASSERT_EQ(std::system("unshare -rnm ip link add lan0 type bridge >/dev/null 2>&1"), 0)
      << "unprivileged user and network namespaces are refused here";
}

}  // namespace

TEST(CastLan, TheSearchFindsTheChromecastByMdnsAndScanAndTheFireTvBySsdp) {
  requireNamespaces();
  if (::testing::Test::HasFatalFailure()) return;
  std::string all;
  Lines lines =
      runLan(19, {"tv=192.168.77.20:tv 192.168.77.20", "phone=192.168.77.2:search 17"}, all);
  SCOPED_TRACE(all);
  EXPECT_TRUE(has(lines["tv"], "ready"));
  const std::vector<std::string>& phone = lines["phone"];
  // By mDNS: the TXT id, the A record's address on the LAN and the SRV port.
  EXPECT_TRUE(has(phone, "cast feedface 192.168.77.20:8009 Den TV"));
  // By the scan of 192.168.77.0/24 in batches of 64: the receiver at .20, nothing else.
  EXPECT_TRUE(has(phone, "scan 192.168.77.20 Cast device at 192.168.77.20"));
  EXPECT_TRUE(has(phone, "scan done"));
  EXPECT_EQ(std::count_if(phone.begin(), phone.end(),
                          [](const std::string& l) { return l.starts_with("scan 1"); }),
            1);
  // By SSDP and its description: the Fire TV with the app.
  EXPECT_TRUE(has(phone, "firetv uuid:fire-77 Attic Fire installed"));
}

// A host with a relay on its own loopback brings the LAN's TVs into its party every way there
// is: a Chromecast by a relay ticket and by its reported code, a receiver without the app, a
// receiver whose key changed, and a Fire TV launched for its code.
TEST(CastLan, EveryWayToATvEndsAtTheRelay) {
  requireNamespaces();
  if (::testing::Test::HasFatalFailure()) return;
  std::string all;
  Lines lines = runLan(
      45,
      {"den=192.168.77.20:tv 192.168.77.20",
       "hall=192.168.77.21:tv 192.168.77.21 hall01 Hall_TV missing",
       "loft=192.168.77.22:tv 192.168.77.22 loft02 Loft_TV swap", "phone=192.168.77.2:sender"},
      all);
  SCOPED_TRACE(all);
  const std::vector<std::string>& phone = lines["phone"];
  const std::vector<std::string>& den = lines["den"];
  const std::vector<std::string>& loft = lines["loft"];
  ASSERT_TRUE(has(phone, "done"));
  ASSERT_EQ(starting(phone, "room ").size(), 1u);

  // The ticket the relay issued reaches the TV app as it was issued, and the TV is in.
  const std::vector<std::string> issued = starting(phone, "issued ");
  ASSERT_EQ(issued.size(), 2u);  // the Den TV's, then the Loft TV's first
  const std::vector<std::string> denJoins = starting(den, "join ");
  ASSERT_EQ(denJoins.size(), 1u);
  EXPECT_EQ(denJoins[0].substr(5), issued[0].substr(7));
  EXPECT_EQ(denJoins[0].substr(5, 7), starting(phone, "room ")[0].substr(5) + " ");
  EXPECT_EQ(starting(phone, "Den TV: "),
            (std::vector<std::string>{"Den TV: in the party", "Den TV: in the party"}));
  // Without a ticket the app is asked for its code once, and that code is claimed.
  EXPECT_EQ(starting(den, "app "), std::vector<std::string>{"app claim"});
  EXPECT_EQ(starting(den, "launch ").size(), 2u);

  // No app on the receiver.
  EXPECT_TRUE(has(phone, "Hall TV: castNotRegistered"));
  EXPECT_TRUE(starting(lines["hall"], "join ").empty());

  // The Loft TV's first key is remembered; with another key it gets neither a ticket nor a
  // claim, and the user is sent to type the code the TV shows.
  EXPECT_EQ(starting(phone, "Loft TV: "),
            (std::vector<std::string>{"Loft TV: in the party", "Loft TV: castFireTvNoCode"}));
  EXPECT_EQ(starting(loft, "join ").size(), 1u);
  EXPECT_EQ(starting(loft, "join ")[0].substr(5), issued[1].substr(7));
  EXPECT_TRUE(starting(loft, "app ").empty());

  // Fire TVs with and without the app; the launch's code is claimed at the relay.
  EXPECT_TRUE(has(phone, "firetv Attic Fire installed"));
  EXPECT_TRUE(has(phone, "firetv Hall TV Fire missing"));
  EXPECT_TRUE(has(phone, "firetv Loft TV Fire installed"));
  EXPECT_EQ(starting(den, "dial launch "), std::vector<std::string>{"dial launch lang=en_US"});
  EXPECT_TRUE(has(phone, "firetv FVT3KM2XQR: in the party"));

  // All the relay saw: the two codes claimed and the two tickets asked for.
  EXPECT_EQ(starting(phone, "relay "),
            (std::vector<std::string>{"relay claim K7PM2XQRHT", "relay claim FVT3KM2XQR",
                                      "relay tickets 2"}));
}
