// Two headless party peers on a LAN of network namespaces that the test makes
// (party_netns.sh under `unshare -rnm`): a guest joins the host across a /16, both type,
// and the host killed by its process id leaves the guest with its host lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/netns_run.hpp"

namespace {

using quillet::testing_support::env;
using quillet::testing_support::has;
using quillet::testing_support::run;

}  // namespace

TEST(PartyPeerLan, AGuestPlaysAcrossNamespacesAndSeesTheKilledHostLost) {
  if (std::system("unshare -rnm ip link add lan0 type bridge >/dev/null 2>&1") != 0) {
    GTEST_FAIL() << "network namespaces are not available";
  }
  const std::string out =
      run("unshare -rnm " + env("QUILLET_PARTY_NETNS") + " " + env("QUILLET_PARTY_PEER") + " " +
          env("QUILLET_FIXTURES") + "/ipuz/written/daily.puz 2>&1");
  std::vector<std::string> host, guest;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_EQ(line.find("(stderr)"), std::string::npos) << line;
    if (line.starts_with("host: ")) host.push_back(line.substr(6));
    if (line.starts_with("guest: ")) guest.push_back(line.substr(7));
  }
  EXPECT_TRUE(has(host, "players 2")) << out;
  EXPECT_TRUE(has(host, "cell 5 D")) << out;
  EXPECT_TRUE(has(guest, "cell 6 F")) << out;
  EXPECT_TRUE(has(guest, "lost")) << out;
  // The host took the port it was asked to try first.
  EXPECT_TRUE(std::any_of(host.begin(), host.end(), [](const std::string& l) {
    return l.starts_with("hosting 47900 ");
  })) << out;
}
