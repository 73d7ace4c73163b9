/*
 * Builds worlds from JSON text and reads the devices back through the calls the application would
 * use. The tests cover loading with its defaults, error texts, changes made by the timeline
 * thread, and changes applied directly through the world. The timeline case has to poll, because
 * its changes come from another thread; a direct change is finished when the call returns, so its
 * effects are checked at once. Refused changes are followed by a check that earlier values still
 * stand.
 */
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
  // Only "min" and "max" are given for this monitor; "current" is left to its default.
  EXPECT_EQ(d.ddc()[0][0].maximum, 90u);
  // "device" is not in the scenario, so this checks the default of true.
  EXPECT_TRUE(d.panel().device);
  // An explicit null means that there is no scheme, which differs from leaving the key out.
  EXPECT_FALSE(d.power_scheme());
  EXPECT_FLOAT_EQ((*world)->audio().volume(), 0.3f);
}

TEST(SimDevicesScenario, BadValuesNameThePlace) {
  auto bad = SimWorld::from_json(json::parse(R"({"devices": {"bluetooth": [{"id": "b", "address": "xyz"}]}})"));
  ASSERT_FALSE(bad);
  // The whole text is compared, as it joins the section, the device's id and the reason from the
  // address parser.
  EXPECT_EQ(bad.error(), "devices.bluetooth b: bluetooth address: expected up to 12 hexadecimal digits");
  // A missing required key surfaces as a failed result, not as an exception.
  EXPECT_FALSE(SimWorld::from_json(json::parse(R"({"devices": {"adapters": [{"description": "no luid"}]}})")));
}

TEST(SimDevicesScenario, TheTimelineChangesTheMachine) {
  auto world = SimWorld::from_json(json::parse(R"({"devices": {
      "bluetooth": [{"id": "b", "name": "Buds", "address": "1"}],
      "timeline": [{"afterMs": 0, "bluetooth": {"id": "b", "connected": true}},
                   {"afterMs": 0, "power": {"acLine": 1, "batteryFlag": 8, "percent": 30}}]}})"));
  ASSERT_TRUE(world);
  auto& d = (*world)->devices();
  // Waits at most about 5 s (2500 times 2 ms). The power change is listed second with the same
  // time, so once 30 percent shows, the Bluetooth change has been made too and can be checked
  // without another wait.
  for (int i = 0; i < 2500 && d.get_system_power_status()->battery_life_percent != 30; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(*d.device_connection_status("b"), BluetoothConnectionStatus_Connected);
  EXPECT_EQ(d.get_system_power_status()->battery_flag, 8);
}

TEST(SimDevicesScenario, AChangeAppliedNowReachesTheMachineAndItsHandlers) {
  auto world = SimWorld::from_json(json::parse(R"({
    "windows": [{"hwnd": 2, "rect": [0, 0, 10, 10]}],
    "devices": {"power": {"acLine": 0, "batteryFlag": 0, "percent": 57},
                "bluetooth": [{"id": "b", "name": "Buds", "address": "1"}]}})"));
  ASSERT_TRUE(world) << world.error();
  auto& d = (*world)->devices();
  bool told = false;
  EXPECT_EQ((*world)->facts(), json::parse(R"({"bluetoothWatched": []})"));
  ASSERT_TRUE(d.device_add_handler("b", [&] { told = true; }));
  EXPECT_EQ((*world)->facts(), json::parse(R"({"bluetoothWatched": ["b"]})"));

  // The Bluetooth part gives no "connected", so it relies on the default of true.
  ASSERT_TRUE((*world)->apply_change(json::parse(R"({"foreground": 2, "cursor": [4, 5],
      "devices": {"power": {"acLine": 1, "batteryFlag": 8, "percent": 58}, "bluetooth": {"id": "b"}}})")));
  // Made before the call returns: the handler too has run.
  EXPECT_TRUE(told);
  EXPECT_EQ(*d.device_connection_status("b"), BluetoothConnectionStatus_Connected);
  EXPECT_EQ(d.get_system_power_status()->ac_line_status, 1);
  EXPECT_EQ(d.get_system_power_status()->battery_life_percent, 58);
  EXPECT_EQ((*world)->foreground_window(), 2u);
  EXPECT_EQ((*world)->cursor_pos()->x, 4);

  // A mistyped change is refused whole, so a test never waits on a change that was not made.
  struct Case {
    const char* change;
    const char* error;
  } cases[] = {
      {R"({"devices": {"powr": {}}})", "devices change: unknown key powr"},
      {R"({"devices": {"power": {"percent": 1}, "bluetooth": {"id": "x"}}})", "devices change: no Bluetooth device x"},
      {R"({"foreground": 9, "devices": {"bluetooth": {"id": "x"}}})", "devices change: no Bluetooth device x"},
      {R"({"foregroud": 3})", "change: unknown key foregroud"},
      {R"({"foreground": -1})", "change.foreground: expected a window handle"},
      {R"({"cursor": [1], "foreground": 9})", "change.cursor: expected [x, y] of integers"},
      {R"([1])", "change: expected an object"},
  };
  // Several cases pair a valid part with a wrong one, such as percent 1 with an unknown device, or
  // window 9 with a short cursor. The checks after the loop would show if the valid part had been
  // applied.
  for (const auto& c : cases) {
    auto r = (*world)->apply_change(json::parse(c.change));
    ASSERT_FALSE(r) << c.change;
    EXPECT_EQ(r.error(), c.error) << c.change;
  }
  EXPECT_EQ(d.get_system_power_status()->battery_life_percent, 58);
  EXPECT_EQ((*world)->foreground_window(), 2u);
}

}  // namespace
}  // namespace tarnel::platform::sim
