/*
 * Checks the percent arithmetic, the order in which the brightness routes are tried, and the error
 * texts. The fixture passes one SimDevices as both the display and the process runner, so a single
 * object simulates monitors, panel and WMI and records calls. Its tests set up the hardware and
 * then go through get and set. PowerShell runs are also checked on their own with scripted results
 * from FakeProcessRunner.
 */
#include "status/brightness.h"

#include <gtest/gtest.h>

#include "common/fake_process_runner.h"
#include "platform/sim/sim_devices.h"

namespace tarnel::status {
namespace {

using platform::sim::SimDdcMonitor;
using platform::sim::SimDevices;
using platform::sim::SimPanel;

TEST(BrightnessArithmetic, MonitorLevelsValuesAndPanelSteps) {
  // (30 * 100 + 30) / 60 is 50 in integer division.
  EXPECT_EQ(ddc_level(20, 50, 80), 50);
  EXPECT_EQ(ddc_level(20, 10, 80), 0);   // below the minimum
  EXPECT_EQ(ddc_level(0, 200, 100), 100);  // above the maximum
  EXPECT_EQ(ddc_value(20, 80, 50), 50u);
  EXPECT_EQ(ddc_value(20, 80, 0), 20u);
  EXPECT_EQ(ddc_value(20, 80, 100), 80u);
  // Both steps are 10 away, and the earlier one is kept.
  EXPECT_EQ(nearest_level({40, 60}, 50), 40);
  // 62 is 12 away from 50 but 13 away from 75.
  EXPECT_EQ(nearest_level({0, 25, 50, 75, 100}, 62), 50);
  EXPECT_EQ(nearest_level({}, 62), 62);
}

// GoogleTest builds a new fixture for each test, so no hardware, lock state or recorded calls
// carry over.
class BrightnessTest : public ::testing::Test {
 protected:
  DisplayBrightnessReply get() { return get_display_brightness(*devices, *devices, lock); }
  Status set(uint8_t level) { return set_display_brightness(*devices, *devices, lock, level); }
  std::shared_ptr<SimDevices> devices = std::make_shared<SimDevices>();
  DdcLock lock;
};

TEST_F(BrightnessTest, FirstUsableExternalMonitorAnswersAndAllAreSetAndDestroyed) {
  // The first array must yield no answer: Flat has the empty range 50 to 50. The reading therefore
  // has to come from the second array.
  devices->set_ddc({{SimDdcMonitor{"Broken", false}, SimDdcMonitor{"Flat", true, 50, 50, 50}},
                    {SimDdcMonitor{"DELL U2720Q", true, 20, 50, 80}, SimDdcMonitor{"LG", true, 0, 30, 100}}});
  EXPECT_EQ(get().to_json().dump(), R"({"supported":true,"level":50,"source":"external","name":"DELL U2720Q","reason":null})");
  ASSERT_TRUE(set(100));
  auto ddc = devices->ddc();
  // Full brightness is each monitor's own maximum, so 80 and 100 stand for the same percentage.
  EXPECT_EQ(ddc[1][0].current, 80u);
  EXPECT_EQ(ddc[1][1].current, 100u);
  // Covers the reading and the setting, as both enumerate and have to destroy what they obtained.
  EXPECT_EQ(devices->open_physical_monitor_arrays(), 0u);

  // One refusal is fine; when every monitor refuses, the panel is not tried.
  ddc[1][0].accepts = false;
  devices->set_ddc(ddc);
  EXPECT_TRUE(set(10));
  ddc[1][1].accepts = false;
  devices->set_ddc(ddc);
  // With a panel present, falling through to it would leave a recorded call.
  devices->set_panel(SimPanel{.device = true});
  // Clearing here makes the empty list below speak for the refused set alone.
  devices->clear_calls();
  auto refused = set(10);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("ddc: SetMonitorBrightness gagal: ")) << refused.error();
  EXPECT_TRUE(devices->calls().empty());
  EXPECT_EQ(devices->open_physical_monitor_arrays(), 0u);
}

TEST_F(BrightnessTest, PanelThroughTheDriverControl) {
  // Policy 2 means battery power, so the dc level is expected and not the ac level.
  devices->set_panel(SimPanel{.device = true, .policy = 2, .ac = 80, .dc = 35, .supported = {0, 25, 50, 75, 100}});
  EXPECT_EQ(get().to_json().dump(), R"({"supported":true,"level":35,"source":"internal","name":null,"reason":null})");
  ASSERT_TRUE(set(62));
  // 62 goes to the step 50, written for both supplies under policy 3.
  EXPECT_EQ(devices->calls(), std::vector<std::string>{"IOCTL_VIDEO_SET_DISPLAY_BRIGHTNESS 3 50 50"});
}

TEST_F(BrightnessTest, ReasonChainWhenNothingAnswers) {
  const std::string no_lcd = "\\\\.\\LCD tidak bisa dibuka: The system cannot find the file specified. (os error 2)";
  auto r = get();
  EXPECT_FALSE(r.supported);
  EXPECT_EQ(r.source, "none");
  EXPECT_EQ(*r.reason, "ddc: tidak ada monitor eksternal yang mendukung DDC/CI | ioctl: " + no_lcd +
                           " | wmi: WmiMonitorBrightness kosong (bukan panel internal / driver tidak mendukung)");
  // Setting names two routes where reading names three: the absence of monitors is not reported.
  EXPECT_EQ(set(40).error(), "ioctl: " + no_lcd + " | wmi: WmiMonitorBrightnessMethods kosong");
  // Two bytes are one short of the policy and its two levels.
  devices->set_panel(SimPanel{.device = true, .reply_bytes = 2});
  EXPECT_NE(get().reason->find("| ioctl: respons ioctl terlalu pendek (2 byte) | wmi: "), std::string::npos);
}

TEST_F(BrightnessTest, WmiReadingAndSetting) {
  struct Case {
    std::string output;
    std::string expected;
  };
  // In turn, a level over 100 is capped, a plus sign and further lines are accepted, words are
  // refused, and 300 does not fit eight bits.
  for (const auto& c : std::vector<Case>{
           {"150\r\n", R"({"supported":true,"level":100,"source":"internal","name":null,"reason":null})"},
           {"+42\r\nmore\r\n", R"({"supported":true,"level":42,"source":"internal","name":null,"reason":null})"},
           {"abc\r\n", "wmi: keluaran WMI tidak terbaca: 'abc'"},
           {"300", "wmi: keluaran WMI tidak terbaca: '300'"},
       }) {
    devices->set_panel(SimPanel{.device = false, .wmi = true, .wmi_output = c.output});
    auto r = get();
    // A refusal is compared by its ending, because the reasons of the earlier routes come first.
    if (r.supported) EXPECT_EQ(r.to_json().dump(), c.expected);
    else EXPECT_TRUE(r.reason->ends_with(c.expected)) << *r.reason;
  }
  // The last panel of the loop is still in place, with WMI but no device, so the level has to
  // arrive through WMI.
  ASSERT_TRUE(set(70));
  EXPECT_EQ(devices->panel().wmi_level, 70u);
}

TEST(PowerShellBrightness, ErrorsOfTheRun) {
  FakeProcessRunner fake;
  const std::string ps = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
  // Blank lines come first and a position line last; only the trimmed message between them may be
  // returned.
  fake.once(ps, FakeProcessRunner::exits(1, "", "\r\n  \r\n  Access denied  \r\nAt line:1\r\n"));
  EXPECT_EQ(run_powershell_brightness(fake, "x").error(), "Access denied");
  // Standard error is empty here, which leaves the exit code to report.
  fake.once(ps, FakeProcessRunner::exits(5));
  EXPECT_EQ(run_powershell_brightness(fake, "x").error(), "powershell berhenti dengan exit code 5");
  fake.once(ps, FakeProcessRunner::cannot_start("The system cannot find the file specified. (os error 2)"));
  EXPECT_EQ(run_powershell_brightness(fake, "x").error(),
            "powershell gagal dijalankan: The system cannot find the file specified. (os error 2)");
  fake.once(ps, FakeProcessRunner::exits(0, "  61 \r\n"));
  EXPECT_EQ(*run_powershell_brightness(fake, "x"), "61");
  auto seen = fake.commands().back();
  EXPECT_EQ(seen.args, (std::vector<std::string>{"-NoLogo", "-NoProfile", "-NonInteractive", "-Command", "x"}));
  EXPECT_TRUE(seen.time_limit);
}

}  // namespace
}  // namespace tarnel::status
