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

TEST(CastLan, TheSearchFindsTheChromecastByMdnsAndScanAndTheFireTvBySsdp) {
  if (env("QUILLET_CAST_PEER").empty() || env("QUILLET_LAN_NETNS").empty())
    GTEST_FAIL() << "run through ctest: QUILLET_CAST_PEER and QUILLET_LAN_NETNS unset";
  // A test that cannot make its namespaces has shown nothing: that is a failure.
  ASSERT_EQ(std::system("unshare -rnm ip link add lan0 type bridge >/dev/null 2>&1"), 0)
      << "unprivileged user and network namespaces are refused here";
  const std::string peer = env("QUILLET_CAST_PEER");
  const std::string all =
      run("unshare -rnm " + env("QUILLET_LAN_NETNS") + " 24 14 'tv=192.168.77.20:" + peer +
          " tv 192.168.77.20' 'phone=192.168.77.2:" + peer + " search 12' 2>&1");
  SCOPED_TRACE(all);
  std::map<std::string, std::vector<std::string>> lines;
  std::istringstream in(all);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string who = line.substr(0, colon);
    EXPECT_FALSE(who.ends_with("(stderr)")) << line;
    lines[who].push_back(line.substr(colon + 2));
  }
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
