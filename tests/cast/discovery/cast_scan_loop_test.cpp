#include <gtest/gtest.h>

#include "cast/discovery/cast_discovery.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "support/cast_receiver.hpp"
#include "support/http_server.hpp"
#include "support/loop_support.hpp"

using namespace quillet;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeCastReceiver;
using testing_support::SilentListener;

TEST(CastScan, FindsTheReceiversAmongTargetsInBatches) {
  FakeCastReceiver receiver;
  SilentListener silent;  // accepts nothing: its probe runs into the deadline
  int closedPort = 0;
  {
    FakeCastReceiver gone;
    closedPort = gone.port();
  }
  // The scan tries one port on every target; loopback addresses stand in for hosts, and
  // only 127.0.0.1 has the receiver on the scanned port.
  cast::ScanOptions options;
  options.port = receiver.port();
  options.batch = 2;
  options.deadline = 10000ms;
  options.targets = [] {
    return std::vector<std::string>{"127.0.0.2", "127.0.0.1", "127.0.0.3", "127.0.0.4",
                                    "127.0.0.5"};
  };
  std::vector<CastDevice> found = awaitTask(scanForCastDevices(options), 60s);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "127.0.0.1");
  EXPECT_EQ(found[0].address, "127.0.0.1");
  EXPECT_EQ(found[0].port, receiver.port());
  EXPECT_EQ(found[0].friendlyName, L10n::current().castDeviceAt("127.0.0.1"));
  EXPECT_TRUE(found[0].complete);
  EXPECT_EQ(receiver.connections(), 1);

  // A silent host and a refused port give nothing; the scan still ends.
  cast::ScanOptions quiet;
  quiet.port = silent.port();
  quiet.deadline = 300ms;
  quiet.targets = [] { return std::vector<std::string>{"127.0.0.1"}; };
  EXPECT_TRUE(awaitTask(scanForCastDevices(quiet), 10s).empty());
  quiet.port = closedPort;
  EXPECT_TRUE(awaitTask(scanForCastDevices(quiet), 10s).empty());
}

TEST(CastSubnet, AnAddressCountsOnlyOnAnInterfacesSubnet) {
  const std::vector<cast::CastInterface> interfaces = {
      {"192.168.77.2", std::string("255.255.255.0")}, {"10.1.2.3", std::nullopt}};
  struct Case {
    const char* address;
    bool on;
  };
  const Case cases[] = {{"192.168.77.20", true}, {"192.168.78.20", false}, {"10.1.2.200", true},
                        {"10.1.3.1", false},     {"8.8.8.8", false},       {"bogus", false}};
  for (const Case& c : cases)
    EXPECT_EQ(cast::onInterfaceSubnet(c.address, interfaces), c.on) << c.address;
}
