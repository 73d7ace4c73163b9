#include "platform/sim/sim_devices.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "platform/sim/sim_world.h"

namespace tarnel::platform::sim {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

TEST(SimDevicesScenario, FillsEveryFacility) {
  auto world = SimWorld::from_json(json::parse(R"({
    "audio": {"volume": 0.3, "muted": true},
    "devices": {
      "power": {"acLine": 0, "batteryFlag": 1, "percent": 64},
      "adapters": [{"luid": 7, "description": "Intel Wi-Fi", "type": 71, "in": 100}],
      "radios": [{"kind": 1, "on": false}, {"kind": 3, "access": 2}],
      "wifi": {"networks": [{"ssid": "Rumah"}], "profiles": ["Rumah"], "connected": "Rumah"},
      "bluetooth": [{"id": "b", "name": "Buds", "address": "1a2b", "battery": 5}],
      "ddc": [[{"name": "Dell", "min": 10, "max": 90}]],
      "panel": {"policy": 2, "dc": 40},
      "powercfg": null
    }})"));
  ASSERT_TRUE(world) << world.error();
  auto& d = (*world)->devices();
  EXPECT_EQ(d.get_system_power_status()->battery_life_percent, 64);
  EXPECT_EQ((*d.get_if_table2())[0].in_octets, 100u);
  EXPECT_EQ(d.radios()[1].access, RadioAccessStatus_DeniedByUser);
  EXPECT_EQ(d.wifi().connected, "Rumah");
  EXPECT_EQ(*d.device_address("b"), 0x1a2bu);
  EXPECT_EQ(d.ddc()[0][0].maximum, 90u);
  EXPECT_TRUE(d.panel().device);
  EXPECT_FALSE(d.power_scheme());
  EXPECT_FLOAT_EQ((*world)->audio().volume(), 0.3f);
}

TEST(SimDevicesScenario, BadValuesNameThePlace) {
  auto bad = SimWorld::from_json(json::parse(R"({"devices": {"bluetooth": [{"id": "b", "address": "xyz"}]}})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "devices.bluetooth b: bluetooth address: expected up to 12 hexadecimal digits");
  EXPECT_FALSE(SimWorld::from_json(json::parse(R"({"devices": {"adapters": [{"description": "no luid"}]}})")));
}

TEST(SimDevicesScenario, TheTimelineChangesTheMachine) {
  auto world = SimWorld::from_json(json::parse(R"({"devices": {
      "bluetooth": [{"id": "b", "name": "Buds", "address": "1"}],
      "timeline": [{"afterMs": 0, "bluetooth": {"id": "b", "connected": true}},
                   {"afterMs": 0, "power": {"acLine": 1, "batteryFlag": 8, "percent": 30}}]}})"));
  ASSERT_TRUE(world);
  auto& d = (*world)->devices();
  for (int i = 0; i < 2500 && d.get_system_power_status()->battery_life_percent != 30; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(*d.device_connection_status("b"), BluetoothConnectionStatus_Connected);
  EXPECT_EQ(d.get_system_power_status()->battery_flag, 8);
}

}  // namespace
}  // namespace tarnel::platform::sim
