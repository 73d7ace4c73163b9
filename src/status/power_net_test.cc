#include <gtest/gtest.h>

#include "platform/sim/sim_devices.h"
#include "status/net_rates.h"
#include "status/power_status.h"

namespace tarnel::status {
namespace {

using namespace std::chrono_literals;
using platform::SystemPowerStatus;
using platform::sim::SimAdapter;
using platform::sim::SimDevices;

TEST(PowerStatus, FlagsPercentAndMains) {
  struct Case {
    SystemPowerStatus raw;
    PowerStatus expected;
  };
  for (const auto& c : std::vector<Case>{
           // desktop: no battery, unknown percent, on mains
           {{1, 128, 255}, {false, 100, false, true}},
           // laptop at 100 % on mains, not charging
           {{1, 0, 100}, {true, 100, false, true}},
           // charging at 40 %
           {{1, 8 | 1, 40}, {true, 40, true, true}},
           // unknown status (255) reads as no battery, also with the charging bit
           {{0, 255, 50}, {false, 50, false, false}},
           // known flag but unknown percent: not present, never charging
           {{1, 8, 255}, {false, 100, false, true}},
           // AC line unknown (255) is not mains
           {{255, 2, 10}, {true, 10, false, false}},
       }) {
    EXPECT_EQ(power_status_from(c.raw), c.expected) << int(c.raw.battery_flag) << " " << int(c.raw.battery_life_percent);
  }
  EXPECT_EQ(power_status_from(fail("x")), PowerStatus{});
  EXPECT_EQ(PowerStatus({true, 40, true, true}).to_json().dump(),
            R"({"present":true,"percent":40,"charging":true,"plugged":true})");
}

platform::IfRow row(std::u16string description, uint32_t type = platform::IF_TYPE_IEEE80211,
                    uint32_t status = platform::IfOperStatusUp) {
  platform::IfRow r;
  r.description = std::move(description);
  r.type = type;
  r.oper_status = status;
  return r;
}

TEST(NetRates, AdapterFilter) {
  using namespace platform;
  EXPECT_TRUE(adapter_counted(row(u"Intel(R) Wi-Fi 6 AX201 160MHz")));
  EXPECT_TRUE(adapter_counted(row(u"Realtek PCIe GbE Family Controller", IF_TYPE_ETHERNET_CSMACD)));
  for (const auto& skipped : {u"Hyper-V Virtual Ethernet Adapter", u"TAP-Windows Adapter V9",
                              u"BLUETOOTH DEVICE (Personal Area Network)", u"VMware Virtual Ethernet Adapter",
                              u"WireGuard VPN Tunnel", u"Microsoft Kernel Debug Network Adapter pseudo",
                              // the Kelvin sign's lower case is an ASCII k
                              u"Npcap Loopbac\u212A Adapter"})
    EXPECT_FALSE(adapter_counted(row(skipped, IF_TYPE_ETHERNET_CSMACD))) << std::string(skipped, skipped + 5);
  // "tap-" keeps its hyphen: a description merely containing "tap" counts.
  EXPECT_TRUE(adapter_counted(row(u"Desktap Ethernet", IF_TYPE_ETHERNET_CSMACD)));
  EXPECT_FALSE(adapter_counted(row(u"Intel Wi-Fi", IF_TYPE_IEEE80211, IfOperStatusDown)));
  EXPECT_FALSE(adapter_counted(row(u"Mobile Broadband", IF_TYPE_WWANPP)));
  EXPECT_FALSE(adapter_counted(row(u"Loopback Pseudo-Interface 1", IF_TYPE_SOFTWARE_LOOPBACK)));
}

class NetRatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devices->set_adapters({SimAdapter{.luid = 1, .description = "Intel Wi-Fi", .type = 71, .in_octets = 1000, .out_octets = 500},
                           SimAdapter{.luid = 2, .description = "Hyper-V Virtual Ethernet Adapter", .in_octets = 9999}});
  }
  NetRates read(MonoTime at) { return read_net_rates(sample, *devices, at); }
  void add(uint64_t luid, uint64_t in, uint64_t out) {
    devices->edit_adapter(luid, [&](SimAdapter& a) { a.in_octets += in, a.out_octets += out; });
  }
  std::shared_ptr<SimDevices> devices = std::make_shared<SimDevices>();
  NetSample sample;
  MonoTime t0 = MonoTime{} + 1h;
};

TEST_F(NetRatesTest, FirstCallAndLongGapsReadZero) {
  auto first = read(t0);
  EXPECT_EQ(first.down, 0);
  add(1, 2000, 1000);
  auto second = read(t0 + 2s);
  EXPECT_DOUBLE_EQ(second.down, 1000);
  EXPECT_DOUBLE_EQ(second.up, 500);
  add(1, 2000, 1000);
  auto late = read(t0 + 2s + 5001ms);
  EXPECT_EQ(late.down, 0);
  EXPECT_EQ(late.up, 0);
  // ...and the late reading is the new base.
  add(1, 100, 0);
  EXPECT_DOUBLE_EQ(read(t0 + 2s + 6001ms).down, 100);
  EXPECT_EQ((NetRates{1.5, 0}.to_json().dump()), R"({"down":1.5,"up":0.0})");
}

TEST_F(NetRatesTest, SameTickDividesByAMillisecondAndACounterGoingDownIsZero) {
  read(t0);
  add(1, 3, 0);
  EXPECT_DOUBLE_EQ(read(t0).down, 3000);
  devices->edit_adapter(1, [](SimAdapter& a) { a.in_octets = 10, a.out_octets += 50; });
  auto r = read(t0 + 1s);
  EXPECT_EQ(r.down, 0);
  EXPECT_DOUBLE_EQ(r.up, 50);
}

TEST_F(NetRatesTest, AnAdapterComingUpOrAFailedReadingCausesNoSpike) {
  read(t0);
  // A second adapter comes up with a large counter: only deltas count.
  devices->set_adapters({SimAdapter{.luid = 1, .description = "Intel Wi-Fi", .type = 71, .in_octets = 1100, .out_octets = 500},
                         SimAdapter{.luid = 3, .description = "USB Ethernet", .in_octets = 50'000'000}});
  EXPECT_DOUBLE_EQ(read(t0 + 1s).down, 100);
  add(3, 200, 0);
  EXPECT_DOUBLE_EQ(read(t0 + 2s).down, 200);

  // A failed reading answers zero and keeps the stored sample: the next
  // good one is measured against real counters, not against zeros.
  devices->fail_call("GetIfTable2", 1);
  EXPECT_EQ(read(t0 + 3s).down, 0);
  add(3, 300, 0);
  EXPECT_DOUBLE_EQ(read(t0 + 4s).down, 150);
}

}  // namespace
}  // namespace tarnel::status
