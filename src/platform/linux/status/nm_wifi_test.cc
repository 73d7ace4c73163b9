#include "platform/linux/status/nm_wifi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/testing/test_bus.h"

namespace tarnel::platform::linux_desktop {
namespace {

const std::string kNetworkManager = std::string(TARNEL_SOURCE_DIR) + "/src/platform/linux/testing/test_network_manager.py";

// A listing asks every access point in turn; with NetworkManager silent on
// each, the whole listing still ends at its one limit: the first question
// takes it, and no other is asked.
TEST(NmWifi, AListingOfSilentAccessPointsEndsAtOneLimit) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ready());
  std::string dir = fresh_folder("nm");
  std::string log = dir + "/asked";
  Child nm({"/usr/bin/python3", kNetworkManager, bus.address(), log, "40"});
  auto connection = open_test_bus(bus.address());
  ASSERT_TRUE(connection) << connection.error();
  ASSERT_TRUE(wait_until([&] { return bool(nm_wifi_devices(**connection)); }));
  NmWifi wifi(*connection);
  EXPECT_TRUE(wifi.in_range().empty());
  std::ifstream in(log);
  size_t asked = 0;
  for (std::string line; std::getline(in, line);) ++asked;
  EXPECT_EQ(asked, 1u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
