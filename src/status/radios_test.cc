/*
 * Runs the radio, Bluetooth list and settings page functions against `SimDevices`, one simulated
 * machine. A test sets up devices, calls the function, then reads back the radio states, the JSON
 * or the log of calls. `fail_call` makes a named system call fail, which shows whether an error is
 * hidden behind empty values or handed to the caller. JSON is compared as text, so key order is
 * checked too.
 */
#include "status/radios.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_devices.h"
#include "status/bluetooth_devices.h"
#include "status/windows_pages.h"
#include "status/wifi.h"

namespace tarnel::status {
namespace {

using namespace platform;
using platform::sim::SimBluetoothDevice;
using platform::sim::SimDevices;
using platform::sim::SimRadio;

// One `SimDevices` acts as the radios, the Bluetooth stack and, behind `NetshWifi`, the program
// runner and console, so a change made to it is seen by all of them.
class RadiosTest : public ::testing::Test {
 protected:
  RadioState read() { return system_radios(*devices, netsh, *devices); }
  // Reads the simulated radios directly, in the order given to `set_radios`, so checks on
  // switching do not depend on `system_radios`.
  std::vector<bool> on() {
    std::vector<bool> out;
    for (const auto& r : devices->radios()) out.push_back(r.on);
    return out;
  }
  std::shared_ptr<SimDevices> devices = std::make_shared<SimDevices>();
  AirplaneSaved saved;
  // Must be declared after `devices`, which its initializer dereferences.
  NetshWifi netsh{*devices, *devices};
};

TEST_F(RadiosTest, NoRadiosAtAll) {
  EXPECT_EQ(read().to_json().dump(),
            R"({"wifiPresent":false,"wifiOn":false,"ssid":null,"bluetoothPresent":false,"bluetoothOn":false,)"
            R"("bluetoothConnected":[],"airplane":false})");
  // Airplane mode has nothing to switch here and succeeds both ways, while switching a named kind
  // reports the missing device.
  EXPECT_TRUE(system_airplane_set(*devices, saved, true));
  EXPECT_TRUE(system_airplane_set(*devices, saved, false));
  EXPECT_EQ(system_radio_set(*devices, RadioKind_WiFi, true).error(), "Perangkat radio tidak ditemukan");
}

TEST_F(RadiosTest, StateAggregatesKindsAndLooksUpNamesOnlyWhenOn) {
  // One covered radio that is off is enough for airplane mode, though no Wi-Fi is present.
  devices->set_radios({{RadioKind_MobileBroadband, false}});
  auto mobile_only = read();
  EXPECT_TRUE(mobile_only.airplane);
  EXPECT_FALSE(mobile_only.wifi_present);

  // The simulated Wi-Fi is connected while its radio is off below, so a null `ssid` shows that the
  // lookup was skipped.
  devices->set_wifi({.networks = {{"Rumah", {50}}}, .profiles = {"Rumah"}, .connected = "Rumah"});
  devices->set_bluetooth({SimBluetoothDevice{.id = "b", .name = "Buds", .connected = true},
                          SimBluetoothDevice{.id = "a", .name = "Aa Mouse", .major_class = 5, .connected = true},
                          SimBluetoothDevice{.id = "c", .name = "Speaker", .connected = false}});
  devices->set_radios({{RadioKind_WiFi, false}, {RadioKind_Bluetooth, true}, {99, true}});
  auto s = read();
  // "Aa Mouse" comes before "Buds" although it was added second: the names follow the order of the
  // device query. "Speaker" is left out because it is not connected.
  EXPECT_EQ(s.to_json().dump(),
            R"({"wifiPresent":true,"wifiOn":false,"ssid":null,"bluetoothPresent":true,"bluetoothOn":true,)"
            R"("bluetoothConnected":["Aa Mouse","Buds"],"airplane":false})");

  devices->set_radios({{RadioKind_WiFi, true}});
  EXPECT_EQ(read().ssid, "Rumah");
  // A failed listing hides behind empty values.
  devices->fail_call("GetRadiosAsync", 1);
  EXPECT_FALSE(read().wifi_present);
}

TEST_F(RadiosTest, SetSwitchesEveryRadioOfTheKindAndReportsTheLastRefusal) {
  // Kinds are matched by exact case, so "WiFi" is refused although "wifi" is known.
  EXPECT_EQ(check_radio_kind("WiFi").error(), "Jenis radio tidak dikenal: WiFi");
  EXPECT_EQ(check_radio_kind("Bluetooth").error(), "Jenis radio tidak dikenal: Bluetooth");
  EXPECT_TRUE(check_radio_kind("bluetooth"));

  // The refusing radio sits between two willing ones: the third must still go off, and the
  // Bluetooth radio must stay on.
  devices->set_radios({{RadioKind_WiFi, true}, {RadioKind_WiFi, true, RadioAccessStatus_DeniedByUser},
                       {RadioKind_WiFi, true}, {RadioKind_Bluetooth, true}});
  auto r = system_radio_set(*devices, RadioKind_WiFi, false);
  EXPECT_EQ(r.error(), "Windows menolak mengubah radio (kode 2)");
  EXPECT_EQ(on(), (std::vector<bool>{false, true, false, true}));

  // A failed switch and a failed listing both hand their system text on unchanged.
  devices->fail_call("SetStateAsync", 1);
  EXPECT_EQ(system_radio_set(*devices, RadioKind_Bluetooth, false).error(), "The device is not ready for use. (0x80070015)");
  devices->fail_call("GetRadiosAsync", 1);
  EXPECT_EQ(system_radio_set(*devices, RadioKind_Bluetooth, false).error(), "The RPC server is unavailable. (0x800706BA)");
}

TEST_F(RadiosTest, AirplaneSavesWhatWasOnAndRestoresOnlyThat) {
  devices->set_radios({{RadioKind_WiFi, true}, {RadioKind_Bluetooth, false}, {RadioKind_MobileBroadband, false}});
  // Saves Wi-Fi alone, the one kind that is on.
  ASSERT_TRUE(system_airplane_set(*devices, saved, true));
  EXPECT_EQ(on(), (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(read().airplane);
  // A second airplane-on with everything off keeps the first save.
  ASSERT_TRUE(system_airplane_set(*devices, saved, true));
  ASSERT_TRUE(system_airplane_set(*devices, saved, false));
  EXPECT_EQ(on(), (std::vector<bool>{true, false, false}));
  // Nothing is ever switched off by airplane-off, and the save stays.
  devices->set_radios({{RadioKind_WiFi, false}, {RadioKind_Bluetooth, true}});
  ASSERT_TRUE(system_airplane_set(*devices, saved, false));
  // Wi-Fi is on because it was saved; Bluetooth is on because airplane-off did not touch it.
  EXPECT_EQ(on(), (std::vector<bool>{true, true}));
}

TEST_F(RadiosTest, AirplaneOffWithNothingSavedSwitchesWifiAndBluetoothOn) {
  devices->set_radios({{RadioKind_WiFi, false}, {RadioKind_Bluetooth, false}, {RadioKind_MobileBroadband, false}});
  ASSERT_TRUE(system_airplane_set(*devices, saved, true));  // everything off: nothing saved
  ASSERT_TRUE(system_airplane_set(*devices, saved, false));
  // The default for an empty save leaves mobile broadband off.
  EXPECT_EQ(on(), (std::vector<bool>{true, true, false}));
}

TEST(BluetoothList, ConnectedFirstThenNameBytesAndBlankNamesSkipped) {
  auto devices = std::make_shared<SimDevices>();
  devices->set_bluetooth({SimBluetoothDevice{.id = "1", .name = "apple"},
                          SimBluetoothDevice{.id = "2", .name = "Zebra"},
                          SimBluetoothDevice{.id = "3", .name = "   "},
                          SimBluetoothDevice{.id = "4", .name = "zz", .connected = true},
                          SimBluetoothDevice{.id = "5", .name = " Mouse "}});
  devices->fail_call("DeviceInformation 2", 1);  // skipped: cannot be fetched
  auto list = query_bluetooth_devices(*devices);
  ASSERT_TRUE(list);
  // The connected "zz" leads in spite of its name. Next comes " Mouse ", since a space (0x20)
  // sorts before "a" (0x61); the name keeps its spaces, as trimming only decides whether it is
  // blank.
  EXPECT_EQ(bluetooth_list_json(*list).dump(),
            R"([{"id":"4","name":"zz","connected":true},{"id":"5","name":" Mouse ","connected":false},)"
            R"({"id":"1","name":"apple","connected":false}])");
  // A connection that cannot be read lists the device as not connected.
  devices->fail_call("ConnectionStatus");
  // Connected devices sort first, so an unconnected first entry means none is listed as connected.
  EXPECT_FALSE((*query_bluetooth_devices(*devices))[0].connected);
  devices->fail_call("FindAllAsync", 1);
  EXPECT_EQ(query_bluetooth_devices(*devices).error(), "The RPC server is unavailable. (0x800706BA)");
}

TEST(SettingsPages, KnownPagesStartCmdAndOthersAreRefused) {
  auto devices = std::make_shared<SimDevices>();
  StartPages pages{*devices};
  EXPECT_TRUE(system_open_page(pages, "wifi"));
  EXPECT_TRUE(system_open_page(pages, "bluetooth"));
  EXPECT_EQ(system_open_page(pages, "WiFi").error(), "Halaman tidak dikenal: WiFi");
  // Two entries for three requests: the refused page started nothing.
  EXPECT_EQ(devices->calls(), (std::vector<std::string>{"start ms-availablenetworks:", "start ms-settings:bluetooth"}));
  devices->fail_call("cmd", 1);
  EXPECT_EQ(system_open_page(pages, "wifi").error(), "The system cannot find the file specified. (os error 2)");
}

}  // namespace
}  // namespace tarnel::status
