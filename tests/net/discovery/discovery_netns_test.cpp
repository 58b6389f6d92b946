// LAN discovery between peers in network namespaces that each test makes (lan_netns.sh
// under `unshare -rnm`): the announcer broadcasts on the namespaces' own LAN, never on the
// machine's interfaces.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/netns_run.hpp"

namespace {

using quillet::testing_support::env;
using quillet::testing_support::has;
using quillet::testing_support::run;

bool namespacesWork() {
  return std::system("unshare -rnm ip link add lan0 type bridge >/dev/null 2>&1") == 0;
}

// Each peer's lines, by peer name.
using Lines = std::map<std::string, std::vector<std::string>>;

struct Peer {
  std::string name;
  std::string address;
  std::string command;  // arguments of discovery_peer
};

// Runs the peers and gives their output lines; a peer that wrote anything on its error
// output (a sanitizer's report, a GLib warning) fails the test.
Lines runLan(int prefix, int seconds, const std::vector<Peer>& peers, std::string* all) {
  std::string command = "unshare -rnm " + env("QUILLET_LAN_NETNS") + " " + std::to_string(prefix) +
                        " " + std::to_string(seconds);
  for (const Peer& p : peers)
    command += " '" + p.name + "=" + p.address + ":" + env("QUILLET_DISCOVERY_PEER") + " " +
               p.command + "'";
  *all = run(command + " 2>&1");
  Lines lines;
  std::istringstream in(*all);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string peer = line.substr(0, colon);
    EXPECT_FALSE(peer.ends_with("(stderr)")) << line;
    lines[peer].push_back(line.substr(colon + 2));
  }
  return lines;
}

std::string lineStarting(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& line : lines)
    if (line.starts_with(start)) return line;
  return "";
}

class DiscoveryLan : public testing::Test {
 protected:
  void SetUp() override {
    if (env("QUILLET_DISCOVERY_PEER").empty() || env("QUILLET_LAN_NETNS").empty())
      GTEST_FAIL() << "run through ctest: QUILLET_DISCOVERY_PEER and QUILLET_LAN_NETNS unset";
    // A test that cannot make its namespaces has shown nothing: that is a failure.
    if (!namespacesWork())
      GTEST_FAIL() << "the kernel refuses unprivileged user and network namespaces here";
  }
};

}  // namespace

// A browser finds a host in another namespace on a /24 and on a /16 subnet; on the /16 the
// two peers differ in their third number, so only the subnet's real broadcast address
// (not a.b.c.255) reaches the browser.
TEST_F(DiscoveryLan, ABrowserFindsAHostOnEverySubnetSize) {
  struct Case {
    int prefix;
    std::string host;
    std::string browser;
    std::string broadcast;
  };
  const std::vector<Case> cases = {
      {24, "10.47.0.2", "10.47.0.3", "10.47.0.255"},
      {16, "10.48.1.2", "10.48.2.3", "10.48.255.255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("/" + std::to_string(c.prefix));
    std::string all;
    Lines lines = runLan(
        c.prefix, 4,
        {{"browser", c.browser, "browse"}, {"host", c.host, "host k3j9x0a1b2 party1 1 0 Ann"}},
        &all);
    SCOPED_TRACE(all);
    EXPECT_EQ(lineStarting(lines["host"], "targets"),
              "targets 255.255.255.255 127.0.0.1 " + c.broadcast);
    const std::string hosting = lineStarting(lines["host"], "hosting ");
    ASSERT_FALSE(hosting.empty());
    const std::string port = hosting.substr(8);
    EXPECT_TRUE(has(lines["browser"], "game k3j9x0a1b2 " + c.host + " " + port + " Ann"));
    EXPECT_TRUE(has(lines["browser"], "listed k3j9x0a1b2"));
    // The information was asked for once: the record stays while the host announces.
    EXPECT_TRUE(has(lines["host"], "requests 1"));
  }
}

// A device that floods the LAN with made-up games (and with made-up hosts of the party)
// leaves the browser bounded and the real game listed, and the watch hears only the real
// host.
TEST_F(DiscoveryLan, AFloodStaysBoundedAndMovesNobody) {
  std::string all;
  Lines lines = runLan(16, 6,
                       {{"browser", "10.49.0.3", "browse"},
                        {"watch", "10.49.0.4", "watch party1 w0w0w0"},
                        {"flood", "10.49.7.9", "flood 300 party1"},
                        {"host", "10.49.1.2", "host k3j9x0a1b2 party1 2 0 Ann"}},
                       &all);
  SCOPED_TRACE(all);
  ASSERT_TRUE(has(lines["watch"], "watching"));
  const std::string sent = lineStarting(lines["flood"], "sent ");
  ASSERT_FALSE(sent.empty());
  EXPECT_GT(std::stol(sent.substr(5)), 10000);
  const std::string most = lineStarting(lines["browser"], "most records ");
  ASSERT_FALSE(most.empty());
  std::istringstream counts(most.substr(13));
  std::size_t records = 0;
  std::string word;
  std::size_t requests = 0;
  counts >> records >> word >> requests;
  EXPECT_LE(records, 64u);
  EXPECT_GE(records, 4u);  // the flood did reach the browser
  EXPECT_LE(requests, 4u);
  EXPECT_TRUE(has(lines["browser"], "listed k3j9x0a1b2"));
  // The watch heard the real host only: the flood's made-up hosts have epoch 0.
  const std::string hosting = lineStarting(lines["host"], "hosting ");
  ASSERT_FALSE(hosting.empty());
  std::vector<std::string> others;
  for (const std::string& line : lines["watch"])
    if (line.starts_with("other ")) others.push_back(line);
  ASSERT_FALSE(others.empty());
  for (const std::string& other : others)
    EXPECT_EQ(other, "other 10.49.1.2 " + hosting.substr(8) + " 2 0");
}
