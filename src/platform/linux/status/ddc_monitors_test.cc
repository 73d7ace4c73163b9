// External monitors through the ddcutil program: its reports read, and the
// brightness commands run against a stand-in ddcutil (a script that keeps
// each bus's level in a file and logs how it was called) and against the
// machine's own ddcutil.
#include "platform/linux/status/ddc_monitors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>

#include "common/fake_process_runner.h"
#include "common/test_files.h"
#include "platform/linux/status/backlight_brightness.h"
#include "platform/linux/testing/test_child.h"
#include "status/brightness.h"

namespace tarnel::platform::linux_desktop {
namespace {

using tarnel::testing::put;
using tarnel::testing::slurp;
using tarnel::testing::TempDir;

constexpr const char* kDetectReport = R"(Invalid display
   I2C bus:  /dev/i2c-1
   DRM connector:        card0-eDP-1
   Monitor:              BOE::
Display 1
   I2C bus:  /dev/i2c-4
   DRM connector:        card0-DP-1
   Monitor:              DEL:DELL U2415:CFV9N7
Phantom display
   I2C bus:  /dev/i2c-9
   Monitor:              DEL:DELL U2415:CFV9N7

Display 2
   I2C bus:  /dev/i2c-7
   Monitor:              GSM:LG: ULTRA:WIDE :0x0001
)";

TEST(DdcReports, DetectKeepsTheDisplaysThatAnswered) {
  EXPECT_EQ(parse_ddc_detect(kDetectReport),
            (std::vector<DdcDisplay>{{4, "DELL U2415"}, {7, "LG: ULTRA:WIDE"}}));
  // No displays, a display without a bus (USB), a bus that is not a number.
  EXPECT_TRUE(parse_ddc_detect("").empty());
  EXPECT_TRUE(parse_ddc_detect("No displays found.\n").empty());
  EXPECT_TRUE(parse_ddc_detect("Display 1\n   USB bus:device:  3.4\n   Monitor:  A:B:C\n").empty());
  EXPECT_TRUE(parse_ddc_detect("Display 1\n   I2C bus:  /dev/i2c-x\n").empty());
  // A report that never ends lists no more than the cap.
  std::string many;
  for (int i = 0; i < 100; ++i) many += "Display " + std::to_string(i + 1) + "\n   I2C bus:  /dev/i2c-" + std::to_string(i) + "\n";
  EXPECT_EQ(parse_ddc_detect(many).size(), kMaxDdcDisplays);
}

TEST(DdcReports, BrightnessReading) {
  struct Case {
    const char* report;
    std::optional<MonitorBrightness> reading;
    const char* error;
  };
  const Case cases[] = {
      {"VCP 10 C 60 100\n", MonitorBrightness{0, 60, 100}, nullptr},
      {"VCP 10 C 300 65535", MonitorBrightness{0, 300, 65535}, nullptr},
      {"VCP 10 ERR\n", std::nullopt, "ddcutil: VCP 10 ERR"},
      {"VCP 10 SNC x01\n", std::nullopt, "ddcutil: unexpected reading 'VCP 10 SNC x01'"},
      {"VCP 10 C 99999999999 100\n", std::nullopt, "ddcutil: unexpected reading 'VCP 10 C 99999999999 100'"},
      {"VCP 10 C -1 100\n", std::nullopt, "ddcutil: unexpected reading 'VCP 10 C -1 100'"},
      {"VCP 10 C 60\n", std::nullopt, "ddcutil: unexpected reading 'VCP 10 C 60'"},
      {"", std::nullopt, "ddcutil: no VCP 10 reading"},
  };
  for (const auto& c : cases) {
    auto r = parse_ddc_brightness(c.report);
    if (c.reading) {
      ASSERT_TRUE(r) << c.report << r.error();
      EXPECT_EQ(r->current, c.reading->current) << c.report;
      EXPECT_EQ(r->maximum, c.reading->maximum) << c.report;
      EXPECT_EQ(r->minimum, 0u);
    } else {
      ASSERT_FALSE(r) << c.report;
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

// A ddcutil of the test's own: displays on buses 4 (maximum 100) and 7
// (maximum 200); each bus's level in the file "level-<bus>"; "hang-<bus>"
// makes it never answer, "refuse-<bus>" makes it fail as ddcutil does;
// while "detect-held" is there a detection waits (its pid in "detect-pid").
class FakeDdcutil : public ::testing::Test {
 protected:
  void SetUp() override {
    put(dir_.path() / "detect.txt", kDetectReport);
    put(program_, R"(#!/bin/sh
d=$(dirname "$0")
echo "$*" >> "$d/calls"
case "$1" in
  detect)
    echo $$ > "$d/detect-pid"
    while [ -e "$d/detect-held" ]; do sleep 0.02; done
    if [ -e "$d/detect-fails" ]; then echo 'No /dev/i2c devices exist.' >&2; exit 1; fi
    cat "$d/detect.txt" ;;
  getvcp)
    bus=$5
    [ -e "$d/hang-$bus" ] && exec sleep 600
    max=100; [ "$bus" = 7 ] && max=200
    echo "VCP 10 C $(cat "$d/level-$bus" 2>/dev/null || echo 30) $max" ;;
  setvcp)
    bus=$5
    if [ -e "$d/refuse-$bus" ]; then echo "Setting value failed for feature x10, rc=-3003" >&2; exit 1; fi
    echo "$3" > "$d/level-$bus" ;;
esac
)");
    ::chmod(program_.c_str(), 0755);
  }
  // Detecting on the enumeration's thread, so that the schedule shows at
  // once.
  std::shared_ptr<DdcMonitors> monitors() {
    return std::make_shared<DdcMonitors>(make_posix_process_runner(), program_.string(), [this] { return now_; },
                                         DdcMonitors::Detecting::InCaller);
  }
  // The calls since the last look, one a line.
  std::string calls() {
    auto text = slurp(dir_.path() / "calls");
    std::filesystem::remove(dir_.path() / "calls");
    return text;
  }

  TempDir dir_, root_;
  std::filesystem::path program_ = dir_.path() / "ddcutil";
  std::chrono::steady_clock::time_point now_{};
  // The brightness commands' other ways: no panel in the root, no PowerShell.
  FakeProcessRunner windows_programs_;
  status::DdcLock lock_;
};

TEST_F(FakeDdcutil, DetectsOnceReadsTheFirstMonitorAndSetsEvery) {
  auto ddc = monitors();
  BacklightBrightness display(nullptr, root_.path(), ddc);
  EXPECT_EQ(status::get_display_brightness(display, windows_programs_, lock_).to_json().dump(),
            R"({"supported":true,"level":30,"source":"external","name":"DELL U2415","reason":null})");
  EXPECT_EQ(calls(), "detect --terse\ngetvcp 10 --terse --bus 4\ngetvcp 10 --terse --bus 7\n");

  // Within the poll the readings are kept: a change talks to the bus only to
  // write, each monitor at its own scale.
  ASSERT_TRUE(status::set_display_brightness(display, windows_programs_, lock_, 50));
  EXPECT_EQ(calls(), "setvcp 10 50 --bus 4\nsetvcp 10 100 --bus 7\n");
  EXPECT_EQ(status::get_display_brightness(display, windows_programs_, lock_).level, 50);
  EXPECT_EQ(calls(), "");

  // Once the reading is older than that, the monitor is asked again (and a
  // change made on its own buttons shows).
  put(dir_.path() / "level-4", "80\n");
  now_ += kDdcReadingFresh;
  EXPECT_EQ(status::get_display_brightness(display, windows_programs_, lock_).level, 80);
  EXPECT_EQ(calls(), "getvcp 10 --terse --bus 4\ngetvcp 10 --terse --bus 7\n");
  EXPECT_TRUE(windows_programs_.commands().empty());
}

TEST_F(FakeDdcutil, AMonitorThatHangsOrRefusesIsPassedBy) {
  auto ddc = monitors();
  BacklightBrightness display(nullptr, root_.path(), ddc);
  // The first monitor never answers: killed at the time limit, the second reads.
  put(dir_.path() / "hang-4", "");
  EXPECT_EQ(status::get_display_brightness(display, windows_programs_, lock_).to_json().dump(),
            R"({"supported":true,"level":15,"source":"external","name":"LG: ULTRA:WIDE","reason":null})");
  EXPECT_EQ(ddc->get(1).error(), "ddcutil: killed at its time limit");
  // Both refuse: ddcutil's own words, and the panel is not tried.
  std::filesystem::remove(dir_.path() / "hang-4");
  put(dir_.path() / "refuse-4", "");
  put(dir_.path() / "refuse-7", "");
  now_ += kDdcReadingFresh;
  auto set = status::set_display_brightness(display, windows_programs_, lock_, 40);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error(), "ddc: SetMonitorBrightness gagal: ddcutil: Setting value failed for feature x10, rc=-3003");
  EXPECT_TRUE(windows_programs_.commands().empty());
}

TEST_F(FakeDdcutil, ADetectionThatFailsIsMadeAgainLessAndLessOftenUntilItSucceeds) {
  put(dir_.path() / "detect-fails", "");
  auto ddc = monitors();
  EXPECT_TRUE(ddc->enumerate().empty());
  EXPECT_FALSE(ddc->get(1));
  EXPECT_EQ(calls(), "detect --terse\n");

  // Not again before the first wait is over, then once; the next wait is
  // twice as long.
  now_ += kDdcDetectRetryFirst - std::chrono::seconds(1);
  EXPECT_TRUE(ddc->enumerate().empty());
  EXPECT_EQ(calls(), "");
  now_ += std::chrono::seconds(1);
  EXPECT_TRUE(ddc->enumerate().empty());
  EXPECT_EQ(calls(), "detect --terse\n");
  now_ += kDdcDetectRetryFirst;
  EXPECT_TRUE(ddc->enumerate().empty());
  EXPECT_EQ(calls(), "");
  now_ += kDdcDetectRetryFirst;
  EXPECT_TRUE(ddc->enumerate().empty());
  EXPECT_EQ(calls(), "detect --terse\n");

  // The waits stop growing at their bound.
  for (int i = 0; i < 8; ++i) {
    now_ += kDdcDetectRetryMost;
    EXPECT_TRUE(ddc->enumerate().empty());
    EXPECT_EQ(calls(), "detect --terse\n") << i;
  }

  // Once it succeeds, its monitors stand and no detection is made again.
  std::filesystem::remove(dir_.path() / "detect-fails");
  now_ += kDdcDetectRetryMost;
  EXPECT_EQ(ddc->enumerate().size(), 2u);
  EXPECT_EQ(ddc->get(1)->current, 30u);
  now_ += kDdcDetectRetryMost * 10;
  put(dir_.path() / "detect-fails", "");
  EXPECT_EQ(ddc->enumerate().size(), 2u);
  EXPECT_EQ(calls(), "detect --terse\ngetvcp 10 --terse --bus 4\n");
}

// A detection runs for seconds: the brightness commands meanwhile go the
// next way without waiting for it, start no second one, and find the
// monitors once it has answered.
TEST_F(FakeDdcutil, TheCommandsGoOnWhileADetectionRuns) {
  put(dir_.path() / "detect-held", "");
  auto ddc = std::make_shared<DdcMonitors>(make_posix_process_runner(), program_.string(), [this] { return now_; });
  BacklightBrightness display(nullptr, root_.path(), ddc);
  struct Release {
    std::filesystem::path held;
    ~Release() { std::filesystem::remove(held); }
  } release{dir_.path() / "detect-held"};
  auto answered = [](auto& call) {
    return wait_until([&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  };
  // Whether the held detection still runs: a time limit would have ended it.
  auto detection_runs = [&] {
    auto pid = slurp(dir_.path() / "detect-pid");
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    return !pid.empty() && ::kill(std::stoi(pid), 0) == 0;
  };

  auto first = std::async(std::launch::async, [&] { return status::get_display_brightness(display, windows_programs_, lock_); });
  ASSERT_TRUE(answered(first));
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(dir_.path() / "detect-pid"); }));
  auto set = std::async(std::launch::async, [&] { return status::set_display_brightness(display, windows_programs_, lock_, 50); });
  ASSERT_TRUE(answered(set));
  EXPECT_TRUE(detection_runs());
  auto reply = first.get();
  EXPECT_EQ(reply.source, "none");
  EXPECT_TRUE(reply.reason->starts_with("ddc: tidak ada monitor eksternal yang mendukung DDC/CI | ")) << *reply.reason;
  EXPECT_FALSE(set.get());
  EXPECT_TRUE(ddc->enumerate().empty());
  EXPECT_EQ(calls(), "detect --terse\n");

  std::filesystem::remove(dir_.path() / "detect-held");
  ASSERT_TRUE(wait_until([&] { return ddc->enumerate().size() == 2; }));
  EXPECT_EQ(status::get_display_brightness(display, windows_programs_, lock_).source, "external");
}

// A detection that succeeds finding no monitor is an answer: it stands.
TEST_F(FakeDdcutil, ADetectionThatFindsNoMonitorIsNotRepeated) {
  put(dir_.path() / "detect.txt", "No displays found.\n");
  auto ddc = monitors();
  EXPECT_TRUE(ddc->enumerate().empty());
  now_ += kDdcDetectRetryMost;
  EXPECT_TRUE(ddc->enumerate().empty());
  EXPECT_EQ(calls(), "detect --terse\n");
}

// The machine's own ddcutil (installed by the setup script). Where it finds
// no monitor (no I2C devices in a container) brightness is the next way or
// absent, and nothing of ddcutil's reaches our output.
TEST(MachineDdcutil, WithoutMonitorsBrightnessIsTheNextWayAndNothingIsPrinted) {
  if (!std::filesystem::exists("/usr/bin/ddcutil")) GTEST_SKIP() << "no /usr/bin/ddcutil";
  TempDir root;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Detected on the call's thread: the reading is the one after detection.
  auto ddc = std::make_shared<DdcMonitors>(make_posix_process_runner(), "/usr/bin/ddcutil",
                                           [] { return std::chrono::steady_clock::now(); },
                                           DdcMonitors::Detecting::InCaller);
  BacklightBrightness display(nullptr, root.path(), ddc);
  FakeProcessRunner programs;
  status::DdcLock lock;
  auto reply = status::get_display_brightness(display, programs, lock);
  auto out = ::testing::internal::GetCapturedStdout();
  auto err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  if (reply.source == "external") {
    EXPECT_TRUE(reply.supported);  // a machine with a DDC/CI monitor reads it
  } else {
    EXPECT_TRUE(reply.reason->starts_with("ddc: tidak ada monitor eksternal yang mendukung DDC/CI | ioctl: "))
        << *reply.reason;
  }
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
