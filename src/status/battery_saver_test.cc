/*
 * Tests the parsing of powercfg's output, the cycle of enabling and restoring, and the error
 * texts. The fixture passes SimDevices as the process runner, so PowercfgSaver's own commands and
 * parsing run against a simulated power scheme. The tests compare the simulated threshold with the
 * file's text, and use the call log to show when nothing was run. The last test scripts the
 * program's output with FakeProcessRunner instead.
 */
#include "status/battery_saver.h"

#include <gtest/gtest.h>

#include "common/fake_process_runner.h"
#include "common/test_files.h"
#include "platform/sim/sim_devices.h"

namespace tarnel::status {
namespace {

using platform::sim::SimDevices;
using platform::sim::SimPowerScheme;

TEST(BatteryThreshold, LastHexValueOfTheQueryWins) {
  // The values before the last line, such as the maximum 0x64, are passed over; 0x14 is 20.
  EXPECT_EQ(parse_threshold("Min: 0x00000000\r\nMax: 0x00000064\r\nInc: 0x00000001\r\nAC: 0x00000000\r\nDC: 0x00000014\r\n"), 20u);
  struct Case {
    std::string output;
    std::optional<uint32_t> value;
  };
  // In "0xg1" reading stops before any digit, so there is no value. In the three-line case 0x10
  // stands because neither later line yields a number.
  for (const auto& c : std::vector<Case>{{"DC: 0x", std::nullopt},
                                         {"DC: 0xg1", std::nullopt},
                                         {"DC: 0x123456789", std::nullopt},  // nine digits overflow
                                         {"DC: 0x00000000FFFFFFFF", 0xFFFFFFFFu},  // leading zeros do not count
                                         {"DC: 0x1A tail 0x2", 0x1Au},  // the first 0x of a line
                                         {"A: 0x10\nB: 0x\nC: nothing", 0x10u},
                                         {"units: %", std::nullopt}})
    EXPECT_EQ(parse_threshold(c.output), c.value) << c.output;
}

class BatterySaverTest : public ::testing::Test {
 protected:
  Result<std::string> enable() { return battery_saver_enable(*devices, saved, file); }
  Status restore() { return battery_saver_restore(*devices, saved, file); }
  // Usable only while a power scheme is set.
  uint32_t dc() { return devices->power_scheme()->dc_threshold; }

  std::shared_ptr<SimDevices> devices = std::make_shared<SimDevices>();
  SavedBatteryThreshold saved;
  tarnel::testing::TempDir temp;
  // Declared after temp because members are initialised in order and this one uses its path. The
  // "data" folder is left for the save to create.
  std::filesystem::path file = temp.path() / "data" / kBatterySaverFileName;
};

TEST_F(BatterySaverTest, EnableSavesTheOldThresholdAndRestorePutsItBack) {
  ASSERT_EQ(*enable(), "enabled");
  EXPECT_EQ(dc(), 100u);
  EXPECT_EQ(tarnel::testing::slurp(file), "20");
  // Enabling twice keeps the first saved value.
  ASSERT_EQ(*enable(), "enabled");
  // The second enable reads 100, which already counts as saving, so nothing is saved over the 20.
  EXPECT_EQ(tarnel::testing::slurp(file), "20");
  ASSERT_TRUE(restore());
  EXPECT_EQ(dc(), 20u);
  EXPECT_FALSE(std::filesystem::exists(file));
  // Nothing saved now: a restore changes nothing.
  devices->clear_calls();
  ASSERT_TRUE(restore());
  // With memory and file both empty, restore returns before it runs powercfg.
  EXPECT_TRUE(devices->calls().empty());
}

TEST_F(BatterySaverTest, AThresholdOfAHundredIsNotSaved) {
  // The battery threshold is already 100, so enabling succeeds without remembering anything.
  devices->set_power_scheme(SimPowerScheme{0, 100, std::nullopt});
  ASSERT_EQ(*enable(), "enabled");
  EXPECT_FALSE(std::filesystem::exists(file));
  devices->clear_calls();
  ASSERT_TRUE(restore());
  EXPECT_TRUE(devices->calls().empty());
}

TEST_F(BatterySaverTest, AfterARestartTheFileDecides) {
  struct Case {
    std::string text;
    std::optional<uint32_t> restored;
  };
  // Nothing was enabled, so memory is empty and restore has to read the file, as after a restart.
  // 4294967296 is one more than 32 bits can hold.
  for (const auto& c : std::vector<Case>{{"+20", 20u}, {" 35\n", 35u}, {"-5", std::nullopt}, {"abc", std::nullopt},
                                         {"+", std::nullopt}, {"4294967296", std::nullopt}}) {
    // Set back for each case, since a restore before it may have changed the threshold; an
    // unreadable text must leave it at 100.
    devices->set_power_scheme(SimPowerScheme{0, 100, std::nullopt});
    std::filesystem::create_directories(file.parent_path());
    tarnel::testing::put(file, c.text);
    ASSERT_TRUE(restore()) << c.text;
    EXPECT_EQ(dc(), c.restored.value_or(100)) << c.text;
    EXPECT_FALSE(std::filesystem::exists(file)) << c.text;
  }
}

TEST_F(BatterySaverTest, AFailedRestoreKeepsTheValueForTheNextPlugIn) {
  ASSERT_EQ(*enable(), "enabled");
  devices->fail_call("powercfg", 1);
  auto failed = restore();
  EXPECT_EQ(failed.error(), "The system cannot find the file specified. (os error 2)");
  // Restore removes the file before it switches, so finding 20 here shows that the failed switch
  // wrote it again.
  EXPECT_EQ(tarnel::testing::slurp(file), "20");
  ASSERT_TRUE(restore());
  EXPECT_EQ(dc(), 20u);
}

TEST_F(BatterySaverTest, WithoutPowercfgTheSettingsPageOpens) {
  devices->set_power_scheme(std::nullopt);
  ::testing::internal::CaptureStderr();
  auto r = enable();
  auto err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(*r, "settings");
  EXPECT_EQ(err, "Battery Saver otomatis gagal, membuka Pengaturan: The system cannot find the file specified. (os error 2)\n");
  // The fallback is the last thing run, after the failed powercfg.
  EXPECT_EQ(devices->calls().back(), "start ms-settings:batterysaver");
  // Now the page cannot open either, and enable returns that error instead of "settings".
  devices->fail_call("cmd", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(enable().error(), "The system cannot find the file specified. (os error 2)");
  ::testing::internal::GetCapturedStderr();
}

TEST(Powercfg, ErrorTextsOfTheRun) {
  FakeProcessRunner fake;
  const std::string powercfg = "C:\\Windows\\System32\\powercfg.exe";
  // Each stream is trimmed by itself and the two are joined by one space.
  fake.once(powercfg, FakeProcessRunner::exits(1, " Invalid Parameters \r\n", "\r\nno\r\n"));
  EXPECT_EQ(run_powercfg(fake, {"/x"}).error(), "powercfg gagal: Invalid Parameters no");
  fake.once(powercfg, FakeProcessRunner::exits(0, " out \r\n"));
  EXPECT_EQ(*run_powercfg(fake, {"/x"}), " out \r\n");
  // The query's output gives no value.
  fake.on(powercfg, FakeProcessRunner::exits(0, "nothing here"));
  // Both programs succeed here; it is the missing 0x value that makes current fail and the page
  // open.
  fake.on("C:\\Windows\\System32\\cmd.exe", FakeProcessRunner::exits(0));
  SavedBatteryThreshold saved;
  ::testing::internal::CaptureStderr();
  // The path is not written, because enabling fails before there is a setting to save.
  EXPECT_EQ(*battery_saver_enable(fake, saved, "/nonexistent/x"), "settings");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Battery Saver otomatis gagal, membuka Pengaturan: Ambang Penghemat Baterai tidak terbaca\n");
  EXPECT_TRUE(fake.commands()[0].time_limit);
}

}  // namespace
}  // namespace tarnel::status
