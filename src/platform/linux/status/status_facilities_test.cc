// The status facilities against python3-dbusmock's templates on a private
// bus, and against kernel files laid out in a folder: the replies must be
// the ones the status commands give for those states.
#include "platform/linux/status/status_facilities.h"

#include <gtest/gtest.h>
#include <linux/rfkill.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "common/fake_process_runner.h"
#include "common/test_files.h"
#include "platform/linux/status/backlight_brightness.h"
#include "platform/linux/status/bluez_bluetooth.h"
#include "platform/linux/status/linux_pages.h"
#include "platform/linux/status/linux_radios.h"
#include "platform/linux/status/nm_wifi.h"
#include "platform/linux/status/ppd_power_saver.h"
#include "platform/linux/status/proc_net.h"
#include "platform/linux/testing/test_bus.h"
#include "platform/linux/testing/test_dbusmock.h"
#include "platform/linux/status/upower_power.h"
#include "status/battery_saver.h"
#include "status/bluetooth_devices.h"
#include "status/brightness.h"
#include "status/headset.h"
#include "status/net_rates.h"
#include "status/power_status.h"
#include "status/radios.h"
#include "status/wifi.h"

namespace tarnel::platform::linux_desktop {
namespace {

using tarnel::testing::slurp;

// Lays a kernel file out in the test's root, with its folders.
void lay_out(const std::filesystem::path& file, const std::string& text) {
  // The folders must exist before the file is written, and a test names only the file.
  std::filesystem::create_directories(file.parent_path());
  tarnel::testing::put(file, text);
}
using tarnel::testing::TempDir;

// A{sv} of one property.
GVariant* one(const char* key, GVariant* value) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&b, "{sv}", key, value);
  // The builder returns a floating reference, which the tuple built around it in update() takes
  // over, so nothing is released here.
  return g_variant_builder_end(&b);
}

// Base fixture: a private bus, the mocked services a test starts on it, and a folder that serves
// as the root for kernel files. No service runs until start() is called, so a test can also look
// at a machine without them.
class SystemServices : public PrivateBusTest {
 protected:
  // Starts a template; fails the test when it does not come up.
  MockService& start(const std::string& template_name, const std::string& name) {
    // Held through unique_ptr so that the reference start() returns stays valid when a later
    // start() makes the vector grow.
    mocks_.push_back(std::make_unique<MockService>(*bus_, daemon_.address(), template_name, name));
    EXPECT_TRUE(mocks_.back()->ready()) << template_name << " did not start (is python3-dbusmock installed?)";
    return *mocks_.back();
  }
  Result<Variant> mock(const std::string& name, const std::string& path, const std::string& method, GVariant* args) {
    return bus_->call(name, path, kMockIface, method, args, 10000);
  }
  // The BlueZ template's own helpers (AddAdapter, AddDevice, PairDevice).
  Result<Variant> bluez(const std::string& method, GVariant* args) {
    return bus_->call("org.bluez", "/", "org.bluez.Mock", method, args, 10000);
  }
  void update(const std::string& name, const std::string& path, const char* iface, const char* key, GVariant* value) {
    // The "@" in the format means that a ready-made GVariant is passed, here the one-entry
    // dictionary, instead of separate values.
    auto r = mock(name, path, "UpdateProperties", g_variant_new("(s@a{sv})", iface, one(key, value)));
    ASSERT_TRUE(r) << r.error();
  }

  std::vector<std::unique_ptr<MockService>> mocks_;
  TempDir root_;
};

// ---- power ----

TEST_F(SystemServices, BatteryFromUPowersDisplayDevice) {
  UPowerPower power(bus_);
  // No UPower: the query fails, so every field is false.
  EXPECT_EQ(status::read_power_status(power).to_json().dump(),
            R"({"present":false,"percent":0,"charging":false,"plugged":false})");
  start("upower", "org.freedesktop.UPower");
  // A desktop: the display device is no battery.
  EXPECT_EQ(status::read_power_status(power).to_json().dump(),
            R"({"present":false,"percent":100,"charging":false,"plugged":true})");
  const char* up = "org.freedesktop.UPower";
  const char* display = "/org/freedesktop/UPower/devices/DisplayDevice";
  const char* device = "org.freedesktop.UPower.Device";
  // Type and IsPresent turn the display device into a present battery; until then the same object
  // read as a machine without one.
  update(up, display, device, "Type", g_variant_new_uint32(2));
  update(up, display, device, "IsPresent", g_variant_new_boolean(true));
  update(up, display, device, "State", g_variant_new_uint32(2));
  update(up, "/org/freedesktop/UPower", up, "OnBattery", g_variant_new_boolean(true));
  // A battery that discharges.
  for (double percent : {57.4, 56.6, 3.0}) {
    update(up, display, device, "Percentage", g_variant_new_double(percent));
    // The reading is rounded, not cut: 57.4 and 56.6 both give 57, and 3.0 gives 3.
    EXPECT_EQ(status::read_power_status(power).percent, uint8_t(std::lround(percent)));
    EXPECT_FALSE(status::read_power_status(power).plugged);
  }
  // The charger comes back.
  update(up, "/org/freedesktop/UPower", up, "OnBattery", g_variant_new_boolean(false));
  update(up, display, device, "State", g_variant_new_uint32(1));
  // The 3 percent is left from the last round of the loop above; only the mains and the state have
  // changed since.
  EXPECT_EQ(status::read_power_status(power).to_json().dump(),
            R"({"present":true,"percent":3,"charging":true,"plugged":true})");
  // Full on mains: present, not charging.
  update(up, display, device, "State", g_variant_new_uint32(4));
  update(up, display, device, "Percentage", g_variant_new_double(100));
  EXPECT_EQ(status::read_power_status(power).to_json().dump(),
            R"({"present":true,"percent":100,"charging":false,"plugged":true})");
}

// ---- network rates ----

TEST(ProcNet, OnlyPhysicalEthernetAndWifiThatAreUpCount) {
  TempDir root;
  struct Iface {
    std::string name, type, operstate;
    std::vector<std::string> marks;  // entries that say what it is
  };
  // Each row fails or passes for its own reason: enp4s0 is down, docker0 and veth12 have no device
  // link, tun0 and wwan0 are not Ethernet-framed, and bnep0 passes as Ethernet but is dropped by
  // its description. That leaves wlp2s0 and enp3s0.
  for (const auto& i : std::vector<Iface>{{"lo", "772", "unknown", {}},
                                          {"wlp2s0", "1", "up", {"wireless", "device"}},
                                          {"enp3s0", "1", "up", {"device"}},
                                          {"enp4s0", "1", "down", {"device"}},
                                          {"docker0", "1", "up", {"bridge"}},
                                          {"veth12", "1", "up", {}},
                                          {"tun0", "65534", "up", {}},
                                          {"bnep0", "1", "up", {"device"}},
                                          {"wwan0", "519", "up", {"device"}}}) {
    auto dir = root.path() / "sys/class/net" / i.name;
    lay_out(dir / "type", i.type + "\n");
    lay_out(dir / "operstate", i.operstate + "\n");
    lay_out(dir / "ifindex", std::to_string(std::hash<std::string>{}(i.name) % 1000) + "\n");
    for (const auto& m : i.marks) std::filesystem::create_directories(dir / m);
  }
  // Writes the whole counter file for step n, with n * 1000 bytes received and n * 100 sent on
  // each interface. Uncounted interfaces move just as much, so counting one by mistake would
  // change the rates.
  auto dev = [&](uint64_t n) {
    std::string text =
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
        "carrier compressed\n";
    for (const char* name : {"lo", "wlp2s0", "enp3s0", "enp4s0", "docker0", "veth12", "tun0", "bnep0", "wwan0"})
      text += std::string(name) + ": " + std::to_string(n * 1000) + " 1 0 0 0 0 0 0 " + std::to_string(n * 100) +
              " 1 0 0 0 0 0 0\n";
    lay_out(root.path() / "proc/net/dev", text);
  };
  ProcNetInterfaces net(root.path());
  status::NetSample sample;
  // A fixed time point is passed in, so the rates depend on the counters and not on how fast the
  // test runs.
  auto t0 = std::chrono::steady_clock::time_point(std::chrono::seconds(100));
  dev(1);
  // The first reading has nothing to compare with, so both rates are zero although the counters
  // are not.
  EXPECT_EQ(status::read_net_rates(sample, net, t0).to_json().dump(), R"({"down":0.0,"up":0.0})");
  dev(3);
  // Two counted interfaces, each 2000 bytes down and 200 up in 2 s.
  EXPECT_EQ(status::read_net_rates(sample, net, t0 + std::chrono::seconds(2)).to_json().dump(),
            R"({"down":2000.0,"up":200.0})");
  auto rows = *net.get_if_table2();
  std::vector<std::string> counted;
  for (const auto& r : rows)
    if (status::adapter_counted(r)) counted.emplace_back(r.description.begin(), r.description.end());
  EXPECT_EQ(counted, (std::vector<std::string>{"wlp2s0", "enp3s0"}));
  // Without proc/net/dev the table is an error, not an empty list.
  EXPECT_FALSE(ProcNetInterfaces(root.path() / "missing").get_if_table2());
}

// ---- radios, Wi-Fi, Bluetooth ----

class Radios : public SystemServices {
 protected:
  // Sets up a laptop with one Wi-Fi card, four access points, one saved network, one Bluetooth
  // adapter with two paired devices, and a modem that exists only as an rfkill switch. Tests
  // derived from this one start from that state.
  void SetUp() override {
    SystemServices::SetUp();
    // A failed ASSERT in the base only leaves the base's SetUp, so this must be checked before the
    // bus is used.
    if (HasFatalFailure()) return;
    start("networkmanager", kNmName);
    start("bluez5", "org.bluez");
    auto dev = mock(kNmName, "/org/freedesktop", "AddWiFiDevice", g_variant_new("(ssi)", "wlan0", "wlan0", 30));
    ASSERT_TRUE(dev) << dev.error();
    wifi_device_ = string_of(*dev);
    // Two access points share the name Rumah, at 40 and 92, and one has no name. The expected
    // lists below show Rumah once, at 92, and leave the nameless one out.
    add_ap("ap1", "Rumah", 40);
    add_ap("ap2", "Rumah", 92);
    add_ap("ap3", "Kafe", 60);
    add_ap("ap4", "", 80);
    auto saved = mock(kNmName, "/org/freedesktop", "AddWiFiConnection",
                      g_variant_new("(ssss)", wifi_device_.c_str(), "rumah", "Rumah", "wpa-psk"));
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_TRUE(bluez("AddAdapter", g_variant_new("(ss)", "hci0", "laptop")));
    buds_ = add_device("1A:2B:3C:4D:5E:6F", "Buds Pro", 0x240404);
    mouse_ = add_device("00:00:00:00:00:AB", "Mouse", 0x002580);
    // The folder name gives index 3. With soft and hard both 0 the modem counts as on.
    lay_out(root_.path() / "sys/class/rfkill/rfkill3/type", "wwan\n");
    lay_out(root_.path() / "sys/class/rfkill/rfkill3/soft", "0\n");
    lay_out(root_.path() / "sys/class/rfkill/rfkill3/hard", "0\n");
    // write_rfkill opens without creating, so the file must exist. A plain file keeps the event
    // bytes, which the test can then read back.
    lay_out(root_.path() / "dev/rfkill", "");
  }
  // The text belongs to the reply's child, a temporary; copying it into a std::string in the same
  // expression is what makes it outlive the call.
  static std::string string_of(const Variant& reply) { return g_variant_get_string(reply.child(0).get(), nullptr); }
  void add_ap(const char* id, const char* ssid, uint8_t strength) {
    auto r = mock(kNmName, "/org/freedesktop", "AddAccessPoint",
                  g_variant_new("(ssssuuuyu)", wifi_device_.c_str(), id, ssid, "00:11:22:33:44:55", 2u, 2412u,
                                54000u, strength, 0u));
    ASSERT_TRUE(r) << r.error();
  }
  std::string add_device(const char* address, const char* name, uint32_t cls) {
    auto path = bluez("AddDevice", g_variant_new("(sss)", "hci0", address, name));
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(path) << path.error();
    EXPECT_TRUE(bluez("PairDevice", g_variant_new("(ssi)", "hci0", address, 0)));
    auto p = string_of(*path);
    update("org.bluez", p, "org.bluez.Device1", "Class", g_variant_new_uint32(cls));
    return p;
  }
  void connect(const std::string& device, bool on) {
    update("org.bluez", device, "org.bluez.Device1", "Connected", g_variant_new_boolean(on));
  }
  std::string radios_json(LinuxRadios& radios, NmWifi& wifi, BluezBluetooth& bt) {
    return status::system_radios(radios, wifi, bt).to_json().dump();
  }

  std::string wifi_device_, buds_, mouse_;
};

TEST_F(Radios, WifiListConnectAndAnAccessPointThatAppears) {
  NmWifi wifi(bus_);
  // Nothing is connected yet. Rumah is marked as saved through the profile made in SetUp, and Kafe
  // is not.
  EXPECT_EQ(status::wifi_list(wifi).to_json().dump(),
            R"({"connected":null,"networks":[)"
            R"({"ssid":"Rumah","signal":92,"saved":true,"connected":false},)"
            R"({"ssid":"Kafe","signal":60,"saved":false,"connected":false}]})");
  ASSERT_TRUE(status::wifi_connect(wifi, "Rumah"));
  EXPECT_EQ(status::current_wifi_ssid(wifi), "Rumah");
  // Only saved networks connect.
  EXPECT_EQ(status::wifi_connect(wifi, "Kafe").error(),
            "Tidak ada profil \"Kafe\" yang ditetapkan untuk antarmuka yang ditentukan.");
  add_ap("ap5", "Warung", 99);
  // The new access point shows up without any refresh step, because in_range asks again at each
  // call. Connected Rumah comes before Warung despite the weaker signal, 92 against 99.
  EXPECT_EQ(status::wifi_list(wifi).to_json().dump(),
            R"({"connected":"Rumah","networks":[)"
            R"({"ssid":"Rumah","signal":92,"saved":true,"connected":true},)"
            R"({"ssid":"Warung","signal":99,"saved":false,"connected":false},)"
            R"({"ssid":"Kafe","signal":60,"saved":false,"connected":false}]})");
  EXPECT_TRUE(status::wifi_disconnect(wifi));
}

TEST_F(Radios, RadiosBluetoothListAndAirplaneMode) {
  LinuxRadios radios(bus_, root_.path());
  NmWifi wifi(bus_);
  BluezBluetooth bt(bus_);
  connect(buds_, true);
  ASSERT_TRUE(status::wifi_connect(wifi, "Rumah"));
  // Three radios are on here: Wi-Fi through NetworkManager, Bluetooth through BlueZ and the modem
  // through rfkill. The reply has no modem field, but the modem still counts for airplane mode.
  EXPECT_EQ(radios_json(radios, wifi, bt),
            R"({"wifiPresent":true,"wifiOn":true,"ssid":"Rumah","bluetoothPresent":true,"bluetoothOn":true,)"
            R"("bluetoothConnected":["Buds Pro"],"airplane":false})");
  EXPECT_EQ(status::bluetooth_list_json(*status::query_bluetooth_devices(bt)).dump(),
            R"([{"id":")" + buds_ + R"(","name":"Buds Pro","connected":true},{"id":")" + mouse_ +
                R"(","name":"Mouse","connected":false}])");

  // This goes through WirelessEnabled, so the SSID turns to null as well. Airplane stays false
  // while Bluetooth and the modem are on.
  ASSERT_TRUE(status::system_radio_set(radios, RadioKind_WiFi, false));
  EXPECT_EQ(radios_json(radios, wifi, bt),
            R"({"wifiPresent":true,"wifiOn":false,"ssid":null,"bluetoothPresent":true,"bluetoothOn":true,)"
            R"("bluetoothConnected":["Buds Pro"],"airplane":false})");

  // Airplane on with Wi-Fi off: Bluetooth and the modem are saved and go off.
  status::AirplaneSaved saved;
  ASSERT_TRUE(status::system_airplane_set(radios, saved, true));
  auto event = slurp(root_.path() / "dev/rfkill");
  // One event of the V1 size. write_rfkill opens the file anew and writes from its start, so the
  // file holds the latest event and not a history.
  ASSERT_EQ(event.size(), size_t(RFKILL_EVENT_SIZE_V1));
  rfkill_event e{};
  // Copied into a real struct instead of cast, since the string's bytes need not be aligned for
  // rfkill_event.
  std::memcpy(&e, event.data(), event.size());
  // Index 3 comes from the folder name rfkill3, and soft 1 asks for a block.
  EXPECT_EQ(e.idx, 3u);
  EXPECT_EQ(e.op, RFKILL_OP_CHANGE);
  EXPECT_EQ(e.soft, 1);
  // Writing to a plain file changes nothing under sys, so the test has to play this part before it
  // reads the state again.
  lay_out(root_.path() / "sys/class/rfkill/rfkill3/soft", "1\n");  // what the kernel does
  EXPECT_TRUE(status::system_radios(radios, wifi, bt).airplane);
  // Wi-Fi was already off when airplane mode began, so it is not among the radios to bring back.
  EXPECT_TRUE(saved.bluetooth && saved.mobile_broadband && !saved.wifi);

  // Airplane off: only what was on comes back.
  lay_out(root_.path() / "dev/rfkill", "");
  ASSERT_TRUE(status::system_airplane_set(radios, saved, false));
  std::memcpy(&e, slurp(root_.path() / "dev/rfkill").data(), RFKILL_EVENT_SIZE_V1);
  // Soft 0 lifts the block. The file was emptied before the call, so this event can only come from
  // turning airplane mode off.
  EXPECT_EQ(e.soft, 0);
  lay_out(root_.path() / "sys/class/rfkill/rfkill3/soft", "0\n");
  auto state = status::system_radios(radios, wifi, bt);
  // Wi-Fi stays off, as the user had left it, and airplane is false because the other radios are
  // on again.
  EXPECT_FALSE(state.wifi_on);
  EXPECT_TRUE(state.bluetooth_on);
  EXPECT_FALSE(state.airplane);
}

// Covers the fallback in get_radios: with neither service on the bus, what it returns depends on
// the rfkill folder alone, first missing and then holding one wlan switch.
TEST_F(SystemServices, WithoutServicesRadiosComeFromRfkillOrAreAbsent) {
  LinuxRadios radios(bus_, root_.path());
  NmWifi wifi(bus_);
  BluezBluetooth bt(bus_);
  EXPECT_EQ(status::system_radios(radios, wifi, bt).to_json().dump(),
            R"({"wifiPresent":false,"wifiOn":false,"ssid":null,"bluetoothPresent":false,"bluetoothOn":false,)"
            R"("bluetoothConnected":[],"airplane":false})");
  // The list of radios is empty, so there is nothing to switch and the answer is an error, not a
  // silent success.
  EXPECT_EQ(status::system_radio_set(radios, RadioKind_WiFi, true).error(), "Perangkat radio tidak ditemukan");
  EXPECT_EQ(status::wifi_list(wifi).to_json().dump(), R"({"connected":null,"networks":[]})");
  // Bluetooth devices differ from the Wi-Fi list here: without BlueZ the query is an error, where
  // wifi_list gives an empty list.
  EXPECT_FALSE(status::query_bluetooth_devices(bt));
  // A Wi-Fi card without NetworkManager is still switched, through rfkill;
  // a refused write is the radio's refusal.
  lay_out(root_.path() / "sys/class/rfkill/rfkill0/type", "wlan\n");
  lay_out(root_.path() / "sys/class/rfkill/rfkill0/soft", "1\n");
  lay_out(root_.path() / "sys/class/rfkill/rfkill0/hard", "0\n");
  auto state = status::system_radios(radios, wifi, bt);
  // Soft 1 makes the one radio present but off. As no other radio is on, airplane reads true.
  EXPECT_TRUE(state.wifi_present && !state.wifi_on && state.airplane);
  // dev/rfkill was not laid out in this test, so open fails with ENOENT. That is the Failed case,
  // not Denied, and its text travels through set_state to the caller unchanged.
  EXPECT_EQ(status::system_radio_set(radios, RadioKind_WiFi, true).error(),
            "/dev/rfkill: No such file or directory");
}

// ---- headsets ----

class Headsets : public Radios {};

TEST_F(Headsets, ConnectsAndDisconnectsAreAnnouncedAfterASilentFirstPass) {
  auto bt = std::make_shared<BluezBluetooth>(bus_);
  connect(buds_, true);
  // Atomic, so the callback may raise it from whichever thread delivers the bus signals.
  std::atomic<int> wakes{0};
  auto wake = [&] { ++wakes; };
  status::HeadsetWatch watch;
  // The re-check after a departure sees the world as it is then.
  auto pause = [](std::chrono::milliseconds) {};
  ASSERT_TRUE(bt->add_devices_changed(wake));
  // The first pass only takes note of what is connected, so headphones in use at startup are not
  // announced as new.
  EXPECT_TRUE(watch.pass(*bt, wake, pause).empty());  // already connected: silent
  EXPECT_EQ(watch.registered(), 1u);                  // the mouse is no headset

  connect(buds_, false);
  // The signal arrives some time after the property call returns, so the test waits for it instead
  // of checking at once.
  ASSERT_TRUE(wait_until([&] { return wakes >= 1; })) << "no wake-up for the disconnect";
  // The second value is the device address without its colons: 1A:2B:3C:4D:5E:6F becomes
  // 1A2B3C4D5E6F.
  EXPECT_EQ(watch.pass(*bt, wake, pause),
            (std::vector<status::HeadsetEmit>{{"headset-disconnected", {"Buds Pro", "1A2B3C4D5E6F"}}}));

  // A second headset is paired (a device appears) and both connect.
  int before = wakes;
  auto other = add_device("00:00:00:00:0C:0D", "Earbuds", 0x240418);
  ASSERT_TRUE(wait_until([&] { return wakes > before; })) << "no wake-up for a new device";
  connect(other, true);
  connect(buds_, true);
  // No wait is needed here: connect() returns after the mock has answered, so the pass already
  // reads both devices as connected. One pass reports both.
  EXPECT_EQ(watch.pass(*bt, wake, pause),
            (std::vector<status::HeadsetEmit>{{"headset-connected", {"Earbuds", "000000000C0D"}},
                                              {"headset-connected", {"Buds Pro", "1A2B3C4D5E6F"}}}));
  // With nothing changed since the last pass there is nothing to announce.
  EXPECT_TRUE(watch.pass(*bt, wake, pause).empty());
}

TEST_F(Headsets, BatteryFromBluezBattery1) {
  BluezHeadsetBattery battery(bus_);
  // The device exists but has no Battery1 interface yet, which gives no value and not 0.
  EXPECT_EQ(status::headset_battery(battery, "Buds Pro", "1A2B3C4D5E6F"), std::nullopt);
  // Adds the interface to the existing device object, so the same battery object finds it at its
  // next query.
  auto r = mock("org.bluez", buds_, "AddProperties",
                g_variant_new("(s@a{sv})", "org.bluez.Battery1", one("Percentage", g_variant_new_byte(85))));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(status::headset_battery(battery, "Buds Pro", "1A2B3C4D5E6F"), 85u);
  // With an empty address the name decides: "Buds" is the start of "Buds Pro".
  EXPECT_EQ(status::headset_battery(battery, "Buds", ""), 85u);  // by the name's start
  EXPECT_EQ(status::headset_battery(battery, "bUDS p", ""), 85u);  // in any letter case
  // The mouse is known under this address but has no battery interface, so the percentage of the
  // buds must not leak into its answer.
  EXPECT_EQ(status::headset_battery(battery, "Mouse", "0000000000AB"), std::nullopt);
}

// ---- battery saver ----

class PowerProfiles : public SystemServices {
 protected:
  // Reads the profile straight from the bus, not through PpdPowerSaver, so the class under test is
  // not checked against itself.
  std::string active() {
    auto v = bus_->get_property("net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles",
                                "ActiveProfile", 5000);
    return v ? g_variant_get_string(v->get(), nullptr) : "";
  }
  // Initialised from root_, which works because the base class and its folder are constructed
  // before this member.
  std::filesystem::path file = root_.path() / "data" / status::kBatterySaverFileName;
  std::shared_ptr<FakeProcessRunner> programs = std::make_shared<FakeProcessRunner>();
};

TEST_F(PowerProfiles, SaverOnRemembersTheProfileAndRestorePutsItBack) {
  // Only the net.hadess name is on the bus, so each read and write in this test first fails on the
  // newer name and then goes on to the second entry of kServices.
  start("power_profiles_daemon", "net.hadess.PowerProfiles");
  PpdPowerSaver saver(bus_);
  LinuxPages pages(programs, "");
  status::SavedBatteryThreshold saved;
  // The user had picked performance.
  ASSERT_TRUE(bus_->set_property("net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles",
                                 "ActiveProfile", g_variant_new_string("performance"), 5000));
  EXPECT_EQ(*status::battery_saver_enable(saver, pages, saved, file), "enabled");
  EXPECT_EQ(active(), "power-saver");
  EXPECT_EQ(slurp(file), "performance");
  // A second enable keeps the first remembered profile.
  EXPECT_EQ(*status::battery_saver_enable(saver, pages, saved, file), "enabled");
  EXPECT_EQ(slurp(file), "performance");
  ASSERT_TRUE(status::battery_saver_restore(saver, saved, file));
  EXPECT_EQ(active(), "performance");
  EXPECT_FALSE(std::filesystem::exists(file));
  // After a restart the file decides; a text that is no profile restores nothing.
  for (auto [text, expected] : std::vector<std::pair<std::string, std::string>>{{" balanced\n", "balanced"},
                                                                                 {"turbo", "balanced"}}) {
    // A fresh, empty memory is what a restarted program has, so the restore must rely on the file.
    status::SavedBatteryThreshold fresh;
    lay_out(file, text);
    ASSERT_TRUE(status::battery_saver_restore(saver, fresh, file));
    // " balanced\n" is trimmed and applied. "turbo" is rejected by parse_saved, so the profile
    // stays at the balanced of the round before, and the file is removed in both rounds.
    EXPECT_EQ(active(), expected) << text;
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  // No settings program was started, so the saver worked through the daemon each time.
  EXPECT_TRUE(programs->commands().empty());
}

TEST_F(PowerProfiles, WithoutTheDaemonTheDesktopsPowerSettingsOpen) {
  PpdPowerSaver saver(bus_);
  status::SavedBatteryThreshold saved;
  // No settings program at all: a clear error.
  LinuxPages none(programs, (root_.path() / "bin").string());
  ::testing::internal::CaptureStderr();
  // With no daemon, reading the profile fails and enable turns to the settings pages. The search
  // folder does not exist yet, so that fails too and its error is what the caller gets.
  auto refused = status::battery_saver_enable(saver, none, saved, file);
  auto line = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(line.starts_with("Battery Saver otomatis gagal, membuka Pengaturan: ")) << line;
  EXPECT_EQ(refused.error(),
            "No settings program found: gnome-control-center, systemsettings, xfce4-power-manager-settings");
  lay_out(root_.path() / "bin/gnome-control-center", "#!/bin/sh\n");
  // The file is made executable so that it can be found as a program; the fake runner answers for
  // its path, so the script itself does not run.
  std::filesystem::permissions(root_.path() / "bin/gnome-control-center", std::filesystem::perms::owner_all);
  programs->on((root_.path() / "bin/gnome-control-center").string(), FakeProcessRunner::exits(0));
  ::testing::internal::CaptureStderr();
  // The same pages object now finds the program, so the lookup happens at each call. The answer
  // "settings" tells the caller that a window was opened and no profile was set.
  EXPECT_EQ(*status::battery_saver_enable(saver, none, saved, file), "settings");
  ::testing::internal::GetCapturedStderr();
  // Exactly one command: the refused attempt before it started nothing.
  ASSERT_EQ(programs->commands().size(), 1u);
  EXPECT_EQ(programs->commands()[0].args, std::vector<std::string>{"power"});
  // The Wi-Fi and Bluetooth pages the same way; other pages are refused first.
  EXPECT_TRUE(status::system_open_page(none, "bluetooth"));
  EXPECT_EQ(programs->commands().back().args, std::vector<std::string>{"bluetooth"});
  // Page names are matched by exact case, and the refusal comes although a settings program is
  // there.
  EXPECT_EQ(status::system_open_page(none, "WiFi").error(), "Halaman tidak dikenal: WiFi");
}

// ---- brightness ----

TEST_F(SystemServices, PanelBrightnessThroughLogindAndTheBacklightFolder) {
  auto& logind = start("logind", "org.freedesktop.login1");
  (void)logind;
  auto session = mock("org.freedesktop.login1", "/org/freedesktop/login1", "AddSession",
                      g_variant_new("(ssusb)", "auto", "seat0", 1000u, "user", TRUE));
  ASSERT_TRUE(session) << session.error();
  auto panel = root_.path() / "sys/class/backlight/panel0";
  // Level 5 of a maximum of 10 is the 50 expected below.
  lay_out(panel / "type", "raw\n");
  lay_out(panel / "max_brightness", "10\n");
  lay_out(panel / "brightness", "5\n");
  // logind writes the level where the kernel would.
  std::string code = "open('" + panel.string() + "/' + 'brightness', 'w').write(str(args[2]))";
  // Adds SetBrightness to the mocked session. Its signature "ssu" makes args[2] the level, which
  // the Python code writes into the panel's brightness file.
  auto added = mock("org.freedesktop.login1", "/org/freedesktop/login1/session/auto", "AddMethod",
                    g_variant_new("(sssss)", "org.freedesktop.login1.Session", "SetBrightness", "ssu", "",
                                  code.c_str()));
  ASSERT_TRUE(added) << added.error();

  // Built without ddcutil monitors, so the panel is the one display that can answer.
  BacklightBrightness display(bus_, root_.path());
  FakeProcessRunner programs;
  status::DdcLock lock;
  EXPECT_EQ(status::get_display_brightness(display, programs, lock).to_json().dump(),
            R"({"supported":true,"level":50,"source":"internal","name":null,"reason":null})");
  // Ten steps: 62 % is nearest to 60 %, step 6.
  ASSERT_TRUE(status::set_display_brightness(display, programs, lock, 62));
  EXPECT_EQ(slurp(panel / "brightness"), "6");
  EXPECT_EQ(status::get_display_brightness(display, programs, lock).level, 60);
  EXPECT_TRUE(programs.commands().empty());

  // No panel: every way gives its reason.
  std::filesystem::remove_all(root_.path() / "sys/class/backlight");
  auto none = status::get_display_brightness(display, programs, lock);
  EXPECT_FALSE(none.supported);
  EXPECT_TRUE(none.reason->starts_with("ddc: tidak ada monitor eksternal yang mendukung DDC/CI | ioctl: "
                                       "\\\\.\\LCD tidak bisa dibuka: no backlight in /sys/class/backlight | "
                                       "wmi: "))
      << *none.reason;
}

// ---- the whole desktop ----

TEST_F(SystemServices, ARestartedServiceIsFoundAgainWithItsSignals) {
  BluezBluetooth bt(bus_);
  std::atomic<int> wakes{0};
  // Registered before any BlueZ is on the bus; the same registration has to serve both the first
  // service and the one started after it.
  ASSERT_TRUE(bt.add_devices_changed([&] { ++wakes; }));
  // The ASSERTs end only this lambda, not the test. The device keeps its address in both rounds
  // and changes its name, so a list left over from the first service would show "Buds Pro" in the
  // second and fail.
  auto with_device = [&](const char* name) {
    ASSERT_TRUE(bluez("AddAdapter", g_variant_new("(ss)", "hci0", "laptop")));
    int before = wakes;
    ASSERT_TRUE(bluez("AddDevice", g_variant_new("(sss)", "hci0", "1A:2B:3C:4D:5E:6F", name)));
    ASSERT_TRUE(bluez("PairDevice", g_variant_new("(ssi)", "hci0", "1A:2B:3C:4D:5E:6F", 0)));
    ASSERT_TRUE(wait_until([&] { return wakes > before; })) << "no wake-up for " << name;
    auto listed = status::query_bluetooth_devices(bt);
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].name, name);
  };
  start("bluez5", "org.bluez");
  with_device("Buds Pro");

  // Killed, then started again with another device: its signals and its
  // objects are the new service's.
  mocks_.back()->stop();
  // The bus drops the name a little after the process ends. Waiting for that keeps the next query
  // from reaching a service that is still going away.
  ASSERT_TRUE(wait_until([&] {
    auto names = bus_->list_names(5000);
    return names && std::find(names->begin(), names->end(), "org.bluez") == names->end();
  }));
  EXPECT_FALSE(status::query_bluetooth_devices(bt));
  start("bluez5", "org.bluez");
  with_device("Earbuds");
}

TEST_F(SystemServices, AdoptionSaysWhatIsThere) {
  start("upower", "org.freedesktop.UPower");
  Platform base;
  // Set before adoption, because adopt_status passes it on to the settings pages.
  base.programs = std::make_shared<FakeProcessRunner>();
  std::vector<FacilityState> states;
  // An empty file is enough: adoption checks that it exists and does not read counters.
  lay_out(root_.path() / "proc/net/dev", "");
  adopt_status(base, states, {bus_, root_.path(), ""});
  // UPower is the only service started. The empty search path finds no ddcutil, and the root has
  // no backlight folder, so brightness is absent as well.
  EXPECT_EQ(describe(states),
            "real: network rates (/proc/net/dev), power (UPower); absent: wifi (no NetworkManager now), bluetooth "
            "(no BlueZ now), brightness (no ddcutil, no backlight), battery saver (no power-profiles-daemon now)");
  // Facilities reported as absent are installed all the same, so that a service which starts later
  // is used without a new adoption.
  EXPECT_TRUE(base.power && base.net && base.radios && base.wifi && base.bluetooth && base.headset_battery &&
              base.brightness && base.power_saver && base.pages);
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
