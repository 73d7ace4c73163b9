#pragma once
// External monitors over DDC/CI through Debian's `ddcutil` program, run
// through the product's process runner (it is GPL: run, never linked). It
// reads the I2C buses of the graphics card (/dev/i2c-*, open to the user
// where the i2c group or a udev rule allows it).
//
// The displays are detected once per process (`ddcutil detect --terse`, at
// the first enumeration): a monitor plugged in later is found at the next
// start. A detection that fails (ddcutil cannot run, ends in error, say
// before the i2c-dev module is loaded, or runs out of time) is no answer: it
// is made again at an enumeration once kDdcDetectRetryFirst has passed, the
// wait doubling after each failure up to kDdcDetectRetryMost, so a machine
// without DDC/CI pays a run every ten minutes at most. Each display is then
// addressed by its I2C bus, which spares ddcutil a detection of its own on
// every run. Brightness is VCP feature 0x10: read with `getvcp 10 --terse`,
// written with `setvcp 10 <value>`. Every run has a time limit, and a
// display that does not answer in it reads as failed.
//
// Readings are kept for kDdcReadingFresh, shorter than the quick menu's
// brightness poll: each poll still asks the monitor, while the enumeration
// that starts a change reuses the poll's reading instead of talking to the
// bus twice. A value written replaces the kept reading.
//
// Safe for concurrent use (one mutex; the callers serialise DDC/CI under
// DDC_LOCK anyway). Handles stay valid for the life of the object.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/process_runner.h"
#include "platform/display_brightness.h"

namespace tarnel::platform::linux_desktop {

// A detection probes every bus, with the protocol's waits on each.
inline constexpr std::chrono::milliseconds kDdcDetectLimit{15000};
// The waits before a failed detection is made again.
inline constexpr std::chrono::seconds kDdcDetectRetryFirst{30};
inline constexpr std::chrono::seconds kDdcDetectRetryMost{600};
// One feature read or write, retries included.
inline constexpr std::chrono::milliseconds kDdcVcpLimit{3000};
inline constexpr std::chrono::milliseconds kDdcReadingFresh{2000};
// ddcutil's reports are a few lines a display.
inline constexpr size_t kDdcOutputCapBytes = 64 * 1024;
inline constexpr size_t kMaxDdcDisplays = 16;

struct DdcDisplay {
  int bus = 0;        // /dev/i2c-<bus>
  std::string model;  // the EDID's model name
  bool operator==(const DdcDisplay&) const = default;
};

// The displays of `ddcutil detect --terse` that answered DDC/CI ("Display
// <n>" blocks with an I2C bus; invalid and phantom displays are left out),
// in its order, at most kMaxDdcDisplays.
std::vector<DdcDisplay> parse_ddc_detect(std::string_view report);
// `ddcutil getvcp 10 --terse`: "VCP 10 C <current> <maximum>"; the minimum
// of a continuous feature is 0.
Result<MonitorBrightness> parse_ddc_brightness(std::string_view report);

class DdcMonitors {
 public:
  using Now = std::function<std::chrono::steady_clock::time_point()>;
  // `program`: the ddcutil to run (a path found on the search path).
  DdcMonitors(std::shared_ptr<ProcessRunner> programs, std::string program,
              Now now = [] { return std::chrono::steady_clock::now(); });
  // One Hmonitor per display that answered DDC/CI at detection.
  std::vector<Hmonitor> enumerate();
  // The one physical monitor of a display (its model name).
  Result<std::vector<PhysicalMonitor>> physical(Hmonitor monitor);
  Result<MonitorBrightness> get(PhysicalMonitorHandle monitor);
  Status set(PhysicalMonitorHandle monitor, uint32_t value);

 private:
  struct Display {
    DdcDisplay found;
    std::optional<std::chrono::steady_clock::time_point> read_at;
    Result<MonitorBrightness> reading = fail("");
  };
  Result<ProcessOutput> run(std::vector<std::string> args, std::chrono::milliseconds limit);
  // The display behind a handle; none when there is no such display.
  Display* display(uint64_t handle);
  const std::vector<Display>& detected();

  std::shared_ptr<ProcessRunner> programs_;
  std::string program_;
  Now now_;
  // Guards everything below: the displays of the detection, made by the
  // first caller and kept once it succeeded, each with its last reading;
  // after a failed one, when the next may be made and the wait after that.
  std::mutex mutex_;
  std::vector<Display> displays_;
  bool detected_ = false;
  std::optional<std::chrono::steady_clock::time_point> detect_again_at_;
  std::chrono::seconds detect_wait_ = kDdcDetectRetryFirst;
};

}  // namespace tarnel::platform::linux_desktop
