/*
 * Exercises the headset watcher, its wake channel, its guarded step, its one-time start and the
 * battery reading against simulated devices and a fake program runner, with no real waiting for
 * the re-check. The watcher tests share one pattern: change the simulated world, run a pass,
 * compare the returned events. What a pass reports depends on what earlier passes remembered, so
 * the order of passes and changes within a test matters. The later tests cover exceptions and
 * failed starts, then the parsing of battery output and what is handed to the script.
 */
#include "status/headset.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "common/fake_process_runner.h"
#include "platform/sim/sim_devices.h"

namespace tarnel::status {
namespace {

using namespace std::chrono_literals;
using platform::sim::SimBluetoothDevice;
using platform::sim::SimDevices;

SimBluetoothDevice headset(std::string id, std::string name, uint64_t address, bool connected = false) {
  return SimBluetoothDevice{.id = std::move(id), .name = std::move(name), .address = address, .connected = connected};
}

HeadsetEmit connected(std::string name, std::string address) { return {"headset-connected", {name, address}}; }
HeadsetEmit disconnected(std::string name, std::string address) { return {"headset-disconnected", {name, address}}; }

class HeadsetWatchTest : public ::testing::Test {
 protected:
  // Runs one pass of the same watch object, so its memory carries over from call to call within a
  // test.
  std::vector<HeadsetEmit> pass() { return watch.pass(*devices, wake, pause); }

  std::shared_ptr<SimDevices> devices = std::make_shared<SimDevices>();
  HeadsetWatch watch;
  int wakes = 0;
  // Registered devices call this on a connection change; counting the calls shows that the
  // handlers were really attached.
  std::function<void()> wake = [this] { ++wakes; };
  // What happens during the 700 ms re-check; the world as it is by default.
  std::function<void()> during_recheck = [] {};
  int rechecks = 0;
  // Stands in for the wait before a departed device is listed again. Running during_recheck here
  // lets a test change the world between the first listing and the second, which is the only
  // moment a brief drop-out can be told from a real departure.
  HeadsetWatch::Pause pause = [this](std::chrono::milliseconds d) {
    EXPECT_EQ(d, kRecheckWait);
    ++rechecks;
    during_recheck();
  };
};

TEST_F(HeadsetWatchTest, AlreadyConnectedIsSilentThenChangesAreAnnounced) {
  devices->set_bluetooth({headset("1", "Buds", 0x1A2B3C4D5E6F, true), headset("2", "Old", 0xABC)});
  // The first pass has nothing to compare with, so it only records that Buds is connected.
  EXPECT_TRUE(pass().empty());
  EXPECT_EQ(watch.registered(), 2u);

  devices->set_bluetooth_connected("1", false);
  EXPECT_EQ(pass(), std::vector<HeadsetEmit>{disconnected("Buds", "1A2B3C4D5E6F")});
  // The re-check is made for a departure: the silent first pass did not pause, so the count is 1
  // here.
  EXPECT_EQ(rechecks, 1);
  devices->set_bluetooth_connected("1", true);
  EXPECT_EQ(pass(), std::vector<HeadsetEmit>{connected("Buds", "1A2B3C4D5E6F")});
  devices->set_bluetooth_connected("2", true);
  // The address is padded with zeros to 12 digits: 0xABC becomes 000000000ABC.
  EXPECT_EQ(pass(), std::vector<HeadsetEmit>{connected("Old", "000000000ABC")});
  EXPECT_TRUE(pass().empty());
  EXPECT_EQ(wakes, 3);  // every change went through the handlers
}

TEST_F(HeadsetWatchTest, ABriefDropOutIsNoEventAndConnectsComeBeforeDisconnects) {
  devices->set_bluetooth({headset("1", "Buds", 1, true), headset("2", "Head", 2), headset("3", "Pods", 3)});
  pass();
  devices->set_bluetooth_connected("1", false);
  // Buds is missing from the first listing but back in the second, so the departure is dropped and
  // no event results.
  during_recheck = [&] { devices->set_bluetooth_connected("1", true); };
  EXPECT_TRUE(pass().empty());

  during_recheck = [] {};
  devices->set_bluetooth_connected("1", false);
  devices->set_bluetooth_connected("2", true);
  devices->set_bluetooth_connected("3", true);
  // Buds left before the other two arrived, yet its event comes last: arrivals are reported ahead
  // of departures whatever order the changes happened in.
  EXPECT_EQ(pass(), (std::vector<HeadsetEmit>{connected("Head", "000000000002"), connected("Pods", "000000000003"),
                                              disconnected("Buds", "000000000001")}));
}

TEST_F(HeadsetWatchTest, FailedListingsChangeNothing) {
  devices->set_bluetooth({headset("1", "Buds", 1, true), headset("2", "Head", 2)});
  pass();
  devices->fail_call("FindAllAsync", 1);
  EXPECT_TRUE(pass().empty());
  // A failed re-list counts every earlier device as still there, while a
  // new arrival in the same pass is still announced.
  devices->set_bluetooth_connected("1", false);
  devices->set_bluetooth_connected("2", true);
  // Arming the failure inside the pause lets the first listing of the pass succeed and makes only
  // the re-list fail.
  during_recheck = [&] { devices->fail_call("FindAllAsync", 1); };
  EXPECT_EQ(pass(), std::vector<HeadsetEmit>{connected("Head", "000000000002")});
  during_recheck = [] {};
  // Buds was kept as connected by the failed re-list, so its departure is still found and
  // announced one pass later.
  EXPECT_EQ(pass(), std::vector<HeadsetEmit>{disconnected("Buds", "000000000001")});
}

TEST_F(HeadsetWatchTest, OnlyAudioDevicesWithAnAddressCountAndFailedRegistrationsAreRetried) {
  auto mouse = headset("m", "Mouse", 7);
  mouse.major_class = platform::BluetoothMajorClass_Peripheral;
  auto no_address = headset("n", "Nameless", 0);
  // Clearing the address differs from the address 0 given above: it models a device whose address
  // cannot be read.
  no_address.address.reset();
  devices->set_bluetooth({mouse, no_address, headset("1", "   ", 1), headset("2", "Buds", 2)});
  devices->fail_call("ConnectionStatusChanged", 1);
  pass();
  EXPECT_EQ(watch.registered(), 1u);  // the first registration failed
  pass();
  // The failed registration was not remembered as done, so this pass tries it again and the count
  // rises from 1 to 2.
  EXPECT_EQ(watch.registered(), 2u);
  devices->set_bluetooth_connected("m", true);
  devices->set_bluetooth_connected("n", true);
  // The mouse has the wrong device class and Nameless has no address, so neither connection makes
  // an event.
  EXPECT_TRUE(pass().empty());
  devices->set_bluetooth_connected("2", true);
  EXPECT_EQ(pass(), std::vector<HeadsetEmit>{connected("Buds", "000000000002")});
}

TEST(HeadsetWake, HandlersRunOnAnotherThreadAndWakeTheWatcher) {
  auto devices = std::make_shared<SimDevices>();
  devices->set_bluetooth({headset("1", "Buds", 1)});
  HeadsetWatch watch;
  WakeChannel channel;
  std::thread::id handler_thread;
  watch.pass(*devices, [&] { handler_thread = std::this_thread::get_id(), channel.send(); }, [](auto) {});
  // Registering a handler sends nothing by itself; the zero wait makes this a plain poll.
  EXPECT_FALSE(channel.wait_for(0ms));
  // The checks below read handler_thread without a lock and poll with a zero wait, so they rely on
  // the handler having finished when this returns.
  devices->set_bluetooth_connected("1", true);
  EXPECT_NE(handler_thread, std::this_thread::get_id());
  EXPECT_TRUE(channel.wait_for(0ms));
  // Two messages are queued, so the empty poll after drain shows that it takes them all and not
  // just one.
  channel.send(), channel.send();
  channel.drain();
  EXPECT_FALSE(channel.wait_for(0ms));
  EXPECT_EQ(HeadsetEvent({"Buds", "000000000001"}).to_json().dump(), R"({"name":"Buds","address":"000000000001"})");
}

// A Bluetooth whose listing throws while `throwing` is set, as a broken
// driver or an out-of-memory would.
class ThrowingBluetooth : public platform::Bluetooth {
 public:
  explicit ThrowingBluetooth(std::shared_ptr<SimDevices> inner) : inner_(std::move(inner)) {}
  bool throwing = true;
  Result<std::string> device_selector_from_pairing_state(bool paired) override {
    // Throws instead of returning a failed Result: an error result is handled inside a pass, while
    // an exception has to be caught by the guarded step.
    if (throwing) throw std::runtime_error("driver gone");
    return inner_->device_selector_from_pairing_state(paired);
  }
  Result<std::vector<Result<platform::DeviceInformationEntry>>> find_all(const std::string& selector) override {
    return inner_->find_all(selector);
  }
  Result<std::shared_ptr<platform::BluetoothDevice>> from_id(const std::string& id) override {
    return inner_->from_id(id);
  }

 private:
  std::shared_ptr<SimDevices> inner_;
};

TEST(HeadsetWatchGuard, AThrowingPassOrEmitIsSurvivedAndTheNextPassWorks) {
  auto devices = std::make_shared<SimDevices>();
  devices->set_bluetooth({headset("1", "Buds", 1)});
  ThrowingBluetooth bluetooth(devices);
  HeadsetWatch watch;
  std::vector<HeadsetEmit> emitted;
  bool emit_throws = false;
  auto emit = [&](const HeadsetEmit& e) {
    if (emit_throws) throw std::bad_alloc();
    emitted.push_back(e);
  };
  auto step = [&] { return headset_watch_step(watch, bluetooth, [] {}, [](auto) {}, emit); };
  EXPECT_FALSE(step());
  bluetooth.throwing = false;
  EXPECT_TRUE(step());  // the first listing: nothing announced
  devices->set_bluetooth_connected("1", true);
  emit_throws = true;
  // The pass itself succeeds and remembers Buds as connected; only the emit throws, so this
  // announcement is lost and not repeated.
  EXPECT_FALSE(step());
  emit_throws = false;
  devices->set_bluetooth_connected("1", false);
  EXPECT_TRUE(step());
  // The disconnect can be reported only because the watch had stored the connection whose
  // announcement failed.
  EXPECT_EQ(emitted, std::vector<HeadsetEmit>{disconnected("Buds", "000000000001")});
}

TEST(HeadsetWatchStart, AFailedStartLeavesTheFlagClearAndIsRetried) {
  std::mutex lock;
  std::atomic<bool> started{false};
  int spawned = 0;
  bool fails = true;
  auto spawn = [&] {
    // The same exception type that std::thread throws when the system cannot create a thread.
    if (fails) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    ++spawned;
  };
  auto first = start_headset_watch_once(lock, started, spawn);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "Resource temporarily unavailable (os error 11)");
  // A flag left set here would make the next call report success with no watcher running.
  EXPECT_FALSE(started);
  fails = false;
  EXPECT_TRUE(start_headset_watch_once(lock, started, spawn));
  EXPECT_TRUE(started);
  std::vector<std::thread> callers;
  // The watcher already runs, so each caller gets success without calling spawn and spawned stays
  // at 1.
  for (int i = 0; i < 4; ++i) callers.emplace_back([&] { EXPECT_TRUE(start_headset_watch_once(lock, started, spawn)); });
  for (auto& t : callers) t.join();
  EXPECT_EQ(spawned, 1);
}

TEST(HeadsetBattery, OutputParsing) {
  struct Case {
    std::string output;
    std::optional<uint32_t> level;
  };
  // The first non-empty line alone decides: "abc" followed by 50 gives none, it does not fall
  // through to the 50. 101 is a readable number but lies above 100, so it is none as well.
  for (const auto& c : std::vector<Case>{{"\r\n 85 \r\n", 85u}, {"\r\n42\r\n", 42u}, {"+7", 7u}, {"100", 100u},
                                         {"101", std::nullopt}, {"abc\r\n50", std::nullopt}, {"", std::nullopt},
                                         {"+", std::nullopt}, {"-5", std::nullopt}})
    EXPECT_EQ(parse_battery_output(c.output), c.level) << c.output;
}

TEST(HeadsetBattery, NamesAreMatchedLiterallyAndOnlyRealAddressesArePassed) {
  auto devices = std::make_shared<SimDevices>();
  auto other = headset("2", "BudsX1 Pro", 0xB);
  other.battery = 40;
  auto mine = headset("1", "Buds_1", 0xA);  // reports no battery
  auto percent = headset("3", "100% Sound", 0xC);
  percent.battery = 90;
  devices->set_bluetooth({mine, other, percent});
  ::testing::internal::CaptureStderr();
  // "_" is no wildcard: Buds_1 does not match BudsX1 Pro's reading.
  EXPECT_EQ(headset_battery(*devices, "Buds_1", "not-an-address"), std::nullopt);
  EXPECT_EQ(headset_battery(*devices, "BudsX1", "00000000000B"), 40u);
  // With an empty address a part of the name is enough: "100%" is found inside "100% Sound".
  EXPECT_EQ(headset_battery(*devices, "100%", ""), 90u);
  // As a wildcard pattern "1%" would match "100% Sound"; taken literally, that name contains "0%"
  // but not "1%".
  EXPECT_EQ(headset_battery(*devices, "1%", ""), std::nullopt);
  auto err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.substr(0, err.find('\n')),
            "[headset] baterai tidak terbaca: name=Buds_1 addr=not-an-address stdout= stderr=");

  FakeProcessRunner fake;
  fake.on("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", FakeProcessRunner::exits(0, "12"));
  // This text is not exactly 12 hexadecimal digits, so the script receives an empty address and
  // still runs, with the name alone.
  EXPECT_EQ(headset_battery(fake, "X", "1a2b3c4d5e6f%' OR Name LIKE '"), 12u);
  EXPECT_EQ(headset_battery(fake, "X", "1a2b3c4d5e6f"), 12u);
  auto seen = fake.commands();
  EXPECT_EQ(seen[0].env, (std::vector<std::pair<std::string, std::string>>{{"TARNEL_BT_NAME", "X"}, {"TARNEL_BT_ADDR", ""}}));
  // A valid address is passed on as given, with its lower case kept.
  EXPECT_EQ(seen[1].env[1].second, "1a2b3c4d5e6f");
  EXPECT_TRUE(seen[0].time_limit);
  fake.on("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", FakeProcessRunner::cannot_start("gone"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(headset_battery(fake, "X", ""), std::nullopt);
  // A program that cannot start gives none silently, unlike an unreadable answer, which writes a
  // line.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace tarnel::status
